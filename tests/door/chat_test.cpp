// Sysop chat, the screen replay after a chat or shell, and the rule that the
// caller's bytes never act as sysop keys.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "door/input.h"
#include "door/interruption.h"
#include "door/sysop_harness.h"
#include "door/sysop_keys.h"
#include "pcscreen/attributes.h"
#include "screen/clear.h"
#include "screen/display.h"
#include "session/door.h"

namespace gazette {
namespace {

using testing::Blanks;
using testing::CallerScreen;
using testing::kEsc;
using testing::SameRows;
using testing::SysopHarness;

// A match may overlap the one before, because the search resumes one byte further on: "aa" is
// found twice in "aaa". The tests compare this count with 1, which also catches a line sent twice,
// where a plain find would not.
int Occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// One caller key every 20 seconds from `fromMs` up to `toMs` (times from the
// start of the test), so a long chat never looks like an idle caller.
void KeepCallerBusy(SysopHarness& h, std::int64_t fromMs, std::int64_t toMs) {
  // The first key falls 20 seconds after `fromMs` and `toMs` itself is left out: 0 to 60000 queues
  // keys at 20000 and 40000, and a span of 20 seconds or less queues none.
  for (std::int64_t at = fromMs + 20000; at < toMs; at += 20000) h.link.QueueInput(".", at);
}

// The last screen shown while the chat ran.
struct ChatWatch {
  // The hook keeps the address of this object and of the harness, so the watch must stay where it
  // was built and be alive while the door draws. The tests declare it after the harness and before
  // MenuInput.
  explicit ChatWatch(SysopHarness& h) {
    h.console.on_present = [this, &h](const ScreenModel& screen) {
      // Frames drawn after the chat are passed over; otherwise the replayed menu would replace the
      // chat screen in `last`.
      if (h.door.rec.ChatMode == 1) {
        seen = true;
        last = screen;
      }
    };
  }
  // Tells a chat that was never drawn from one that left a blank screen; the tests assert it
  // before they read `last`.
  bool seen = false;
  ScreenModel last;
};

// Compares the whole byte stream of a caller without ANSI colours, so a stray escape sequence, a
// missing line end or an extra echo fails the test.
TEST(ChatTest, PlainCallerGetsTheFrameTheLinesAndTheScreenBack) {
  SysopHarness h;
  DisplayText(h.door, "Menu", 14, 0, 0, 0, 0, 0, 1);
  // Drops the bytes of the menu itself, so that the comparison starts with the first byte the chat
  // sends.
  h.link.sent.clear();
  h.console.QueueExtendedKey(0x44);
  h.console.QueueKey("H", 100);
  h.console.QueueKey("i", 0);
  h.console.QueueKey("\r", 0);
  h.console.QueueKey(kEsc, 100);
  h.link.QueueInput("x", 1000);   // Press (ENTER)
  h.link.QueueInput("\r", 1000);  // the menu's answer
  h.MenuInput();

  // A form feed clears the caller's screen, then rows 1 to 23 follow at full width: "Menu" and 76
  // blanks make 80 columns. Row 23 goes out without a line end, which would scroll the top row
  // away.
  std::string replay = "\f" + std::string("Menu") + Blanks(76) + "\r\n";
  for (int row = 2; row <= 22; ++row) replay += Blanks(80) + "\r\n";
  replay += Blanks(80);
  // The prompt is 27 characters long, so 53 of the 80 columns are left over: 27 blanks go before
  // it and 26 columns stay free after it. The "x" that answers it is not echoed, and the closing
  // line end is the echo of the menu's own Enter.
  const std::string expected = "\fSysop CHAT active at 12:00\r\n" + std::string("Hi\r\n") +
                               "\r\n\r\nSysop CHAT ended at 12:00\r\n" + "\r\n" + Blanks(27) +
                               " Press (ENTER) to Continue " + replay + "\r\n";
  EXPECT_EQ(h.link.sent, expected);
  // Neither the chat's "Hi" nor the "x" may leak into the answer to the menu, which is Enter
  // alone.
  EXPECT_EQ(h.door.rec.InputLine, "");
  EXPECT_EQ(h.door.rec.ChatMode, 0);
  EXPECT_EQ(h.door.rec.TimeAdjust, 0);
}

// The minutes given back are the difference between the two clock times shown in hours and
// minutes, not the chat's length rounded, so each case states the start to the second.
struct GiveBackCase {
  const char* name;
  int hour, minute, second;
  std::int64_t chatMs;  // from F10 to the sysop's ESC
  int minutesBack;
  std::string started;
  std::string ended;
};

// The case by its name in test output, not as a dump of its bytes.
void PrintTo(const GiveBackCase& c, std::ostream* out) { *out << c.name; }

class ChatTimeTest : public ::testing::TestWithParam<GiveBackCase> {};

// F10 is queued at the start of the test, so `chatMs` is both the length of the chat and the time
// of the ESC. The "x" a second later answers the prompt after the chat, and the Enter queued
// behind it answers the menu.
TEST_P(ChatTimeTest, ChatMinutesGoBackToTheCaller) {
  const GiveBackCase& c = GetParam();
  SysopHarness h;
  h.SetClock(c.hour, c.minute, c.second);
  h.console.QueueExtendedKey(0x44);
  KeepCallerBusy(h, 0, c.chatMs);
  h.console.QueueKey(kEsc, c.chatMs);
  h.link.QueueInput("x", c.chatMs + 1000);
  h.link.QueueInput("\r", 0);
  h.MenuInput();

  // A negative TimeAdjust gives minutes to the caller: a chat from 23:58 to 00:03 must leave -5
  // here, not a figure thrown off by the clock's return to zero.
  EXPECT_EQ(h.door.rec.TimeAdjust, -c.minutesBack);
  EXPECT_EQ(Occurrences(h.link.sent, "Sysop CHAT active at " + c.started + "\r\n"), 1);
  EXPECT_EQ(Occurrences(h.link.sent, "Sysop CHAT ended at " + c.ended + "\r\n"), 1);
  // The minutes in the door are all given back (the key press after the
  // chat takes the last second).
  EXPECT_EQ(h.door.rec.MinutesInDoor, c.minutesBack);
  // The result is 60 for a chat of no minutes as for one of five, since the time in the door and
  // the adjustment cancel out.
  EXPECT_EQ(h.door.rec.MinutesRemaining, 60);
}

// Two cases pin down how minutes are counted. From 12:00:50, 15 seconds reach 12:01:05 and give
// one minute back; from 12:00:05, 40 seconds reach 12:00:45 and give none. The names become part
// of the test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Chat, ChatTimeTest,
    ::testing::Values(GiveBackCase{"ThreeMinutes", 12, 0, 0, 180000, 3, "12:00", "12:03"},
                      GiveBackCase{"AcrossMidnight", 23, 58, 0, 300000, 5, "23:58", "00:03"},
                      GiveBackCase{"IntoTheFirstMinute", 23, 59, 30, 60000, 1, "23:59", "00:00"},
                      GiveBackCase{"SecondsOverAMinuteEdge", 12, 0, 50, 15000, 1, "12:00", "12:01"},
                      GiveBackCase{"WithinOneMinute", 12, 0, 5, 40000, 0, "12:00", "12:00"}),
    [](const auto& info) { return std::string(info.param.name); });

// A second F10 that opened a chat within the chat would announce itself again, which is why the
// banners are counted and not just looked for.
TEST(ChatTest, F10DuringChatIsIgnored) {
  SysopHarness h;
  h.console.QueueExtendedKey(0x44);
  h.console.QueueExtendedKey(0x44, 100);
  h.console.QueueKey(kEsc, 100);
  h.link.QueueInput("x", 1000);
  h.link.QueueInput("\r", 0);
  h.MenuInput();
  EXPECT_EQ(Occurrences(h.link.sent, "Sysop CHAT active at"), 1);
  EXPECT_EQ(Occurrences(h.link.sent, "Sysop CHAT ended at"), 1);
  EXPECT_EQ(h.door.rec.ChatMode, 0);
}

// "Hello ", 70 letters and a blank fill 77 columns, which leaves three for the eight letters of
// "wrapword". The word therefore has to move to row 4 as a whole, and the three columns it had
// begun to fill must be blank again.
TEST(ChatTest, BothSidesTypeIntoOneLineThatWrapsAtTheEdge) {
  SysopHarness h;
  ChatWatch watch(h);
  h.console.QueueExtendedKey(0x44);
  h.console.QueueKey("H", 100);
  for (const char* key : {"e", "l", "l", "o", " "}) h.console.QueueKey(key);
  h.link.QueueInput(std::string(70, 'a') + " wrapword", 1000);
  h.console.QueueKey(kEsc, 2000);
  h.link.QueueInput("x", 3000);
  h.link.QueueInput("\r", 0);
  h.MenuInput();

  ASSERT_TRUE(watch.seen);
  EXPECT_EQ(watch.last.RowText(1), "Sysop CHAT active at 12:00" + Blanks(54));
  EXPECT_EQ(watch.last.RowText(3), "Hello " + std::string(70, 'a') + " " + Blanks(3));
  EXPECT_EQ(watch.last.RowText(4), "wrapword" + Blanks(72));
  // The sysop's part echoed to the caller too, in bright green.
  EXPECT_NE(h.link.sent.find("Hello "), std::string::npos);
}

// The chat has to turn the sysop's screen on for its own duration and then restore the off state.
// The watch sees the first half; the checks after MenuInput see the second.
TEST(ChatTest, StartedWithTheLocalDisplayOffIsShownAndBlankedAgain) {
  SysopHarness h;
  DispatchSysopKey(h.door, kKeyF9);
  ASSERT_EQ(h.door.rec.LocalDisplay, 0);
  ChatWatch watch(h);
  h.console.QueueExtendedKey(0x44);
  h.console.QueueKey("H", 100);
  h.console.QueueKey("i", 0);
  h.console.QueueKey(kEsc, 500);
  h.link.QueueInput("x", 1000);
  h.link.QueueInput("\r", 0);
  h.MenuInput();

  ASSERT_TRUE(watch.seen);
  EXPECT_EQ(watch.last.RowText(1).substr(0, 26), "Sysop CHAT active at 12:00");
  EXPECT_EQ(watch.last.RowText(3).substr(0, 3), "Hi ");
  // Offset 59 is column 60 of the status line, so the line with the key hint is back while the
  // chat runs, not just the chat text.
  EXPECT_EQ(watch.last.RowText(25).substr(59, 9), "HOME=Help");

  EXPECT_EQ(h.door.rec.LocalDisplay, 0);
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(h.door.screen.RowText(row), Blanks(80)) << row;
  EXPECT_NE(h.link.sent.find("Sysop CHAT ended at 12:00"), std::string::npos);
}

// --- Caller bytes are never sysop keys --------------------------------------

struct CallerBytesCase {
  const char* name;
  // A std::string with an explicit length is needed for the cases that begin with NUL, since a
  // plain literal would end before its first byte. NulAltN splits its literal because "\01" would
  // be read as one octal character.
  std::string bytes;
};

// What function and arrow keys send on the common terminals, and the
// NUL-prefixed scan codes of PC terminal programs.
const std::vector<CallerBytesCase> kCallerKeys = {
    {"AnsiUp", "\x1b[A"},
    {"AnsiDown", "\x1b[B"},
    {"AnsiRight", "\x1b[C"},
    {"AnsiLeft", "\x1b[D"},
    {"AnsiHome", "\x1b[H"},
    {"Vt100F1", "\x1bOP"},
    {"VtF3", "\x1b[13~"},
    {"VtF5", "\x1b[15~"},
    {"VtF8", "\x1b[19~"},
    {"VtF9", "\x1b[20~"},
    {"VtF10", "\x1b[21~"},
    {"BareEsc", "\x1b"},
    {"NulUp", std::string("\0H", 2)},
    {"NulDown", std::string("\0P", 2)},
    {"NulLeft", std::string("\0K", 2)},
    {"NulRight", std::string("\0M", 2)},
    {"NulHome", std::string("\0G", 2)},
    {"NulF3", std::string("\0=", 2)},
    {"NulF4", std::string("\0>", 2)},
    {"NulF5", std::string("\0?", 2)},
    {"NulF7", std::string("\0A", 2)},
    {"NulF8", std::string("\0B", 2)},
    {"NulF9", std::string("\0C", 2)},
    {"NulF10", std::string("\0D", 2)},
    {"NulAltX", std::string("\0-", 2)},
    {"NulAltN", std::string("\0"
                            "1",
                            2)},
};

// The case by its name in test output, not as a dump of its bytes.
void PrintTo(const CallerBytesCase& c, std::ostream* out) { *out << c.name; }

class CallerBytesTest : public ::testing::TestWithParam<CallerBytesCase> {};

// Sends each key sequence at the menu prompt and checks the fields a sysop key could have changed.
// PrinterOn, PageBell, CallerAlarm and SysopFlagChar are among those PcbSysImage puts into the
// host's PCBOARD.SYS record, so a change here would outlast the door.
TEST_P(CallerBytesTest, ChangeNothingTheSysopControls) {
  SysopHarness h;
  h.door.rec.DropFileType = kDropPcboardSys;
  h.link.QueueInput(GetParam().bytes, 0);
  h.link.QueueInput("\r", 1000);
  EXPECT_EQ(h.RunToExit([&] { h.MenuInput(); }), std::nullopt);
  const SessionRecord& r = h.door.rec;
  EXPECT_EQ(r.TimeAdjust, 0);
  EXPECT_EQ(r.SecurityLevel, 10);
  EXPECT_EQ(r.PrinterOn, 0);
  EXPECT_EQ(r.PageBell, 0);
  EXPECT_EQ(r.CallerAlarm, 0);
  EXPECT_EQ(r.SysopFlagChar, "");
  EXPECT_EQ(r.LocalDisplay, kYes);
  EXPECT_EQ(r.StatusLineState, 0);
  EXPECT_EQ(r.ChatMode, 0);
  // No program run and no console suspended means that no shell was opened; the missing word
  // "Sysop" in the caller's bytes means that no chat was announced.
  EXPECT_TRUE(h.processes.runs.empty());
  EXPECT_EQ(h.console.suspends, 0);
  EXPECT_EQ(h.link.sent.find("Sysop"), std::string::npos);
  EXPECT_EQ(h.door.screen.RowText(25).substr(59, 9), "HOME=Help");
}

TEST_P(CallerBytesTest, DoNotEndAChat) {
  SysopHarness h;
  h.console.QueueExtendedKey(0x44);
  // Times below are from the start of the test.
  KeepCallerBusy(h, 0, 60000);
  // The same bytes come before and after an Enter, so they are tried both within a line of chat
  // and at the start of a new one.
  h.link.QueueInput(GetParam().bytes, 60000);
  h.link.QueueInput("\r", 60000);
  h.link.QueueInput(GetParam().bytes, 60000);
  KeepCallerBusy(h, 60000, 120000);
  // Only the sysop's ESC, two minutes in, ends it.
  h.console.QueueKey(kEsc, 120000);
  h.link.QueueInput("x", 121000);
  h.link.QueueInput("\r", 0);
  h.MenuInput();
  // The ESC at two minutes gives -2 and an end at 12:02. Had the caller's bytes at 60 seconds
  // ended the chat, the result would be -1 and 12:01.
  EXPECT_EQ(h.door.rec.TimeAdjust, -2);
  EXPECT_EQ(Occurrences(h.link.sent, "Sysop CHAT ended at 12:02"), 1);
  EXPECT_EQ(Occurrences(h.link.sent, "Sysop CHAT active at"), 1);
  EXPECT_EQ(h.door.rec.SecurityLevel, 10);
  EXPECT_TRUE(h.processes.runs.empty());
}

INSTANTIATE_TEST_SUITE_P(Security, CallerBytesTest, ::testing::ValuesIn(kCallerKeys),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Round trip: the door goes on exactly where it was ------------------------

// A menu in colour, a prompt on row 20 and the caller's first two digits.
void DrawMenu(SysopHarness& h) {
  ClearScreen(h.door, 0);
  DisplayText(h.door, "USA TODAY", 14, 1, 0, 0, 0, 0, 1, 1);
  DisplayText(h.door, " 1) News", 11, 0, 0, 0, 3, 1, 1);
  DisplayText(h.door, " 2) Sports ", 10, 0);
  DisplayText(h.door, "NEW", 12, 0, 1, 0, 0, 0, 1);
  // Four box-drawing bytes from column 77 on end in column 80 of row 6, so the replay is also
  // tried at the right edge.
  DisplayText(h.door, std::string("\xC9\xCD\xCD\xBB", 4), 9, 0, 0, 0, 6, 77);
}

void AskSelection(SysopHarness& h) {
  GetInput(h.door, 0, 0, 12, 0, 1, "  Your Selection? ", 11, 0, 20, 1, 1);
}

// Times in the scripts are from the start of the test: the caller's "12"
// comes at 1 s and the "3" that completes the answer at 45 s.
struct Interruption {
  const char* name;
  // The script just queues keys and input for later times; they take effect once AskSelection
  // waits for the answer. It must stay between 1 s and 45 s to fall inside the half-typed answer.
  std::function<void(SysopHarness&)> script;
};

// The case by its name in test output, not as a dump of its bytes.
void PrintTo(const Interruption& c, std::ostream* out) { *out << c.name; }

class RoundTripTest : public ::testing::TestWithParam<Interruption> {
 protected:
  // Both doors draw the screen with `draw` and ask for a selection; the
  // caller types "12" at 1 s and "3" at 45 s, and the case's script
  // interrupts one of them in between.
  void Run(const std::function<void(SysopHarness&)>& draw) {
    // The order of the calls matches the order of the times: "12" is queued before the script's
    // input and "3\r" after it, so the caller's bytes stand in the link's queue in the order they
    // are due.
    for (SysopHarness* h : {&plain, &interrupted}) {
      draw(*h);
      h->link.QueueInput("12", 1000);
    }
    GetParam().script(interrupted);
    for (SysopHarness* h : {&plain, &interrupted}) {
      h->link.QueueInput("3\r", 45000);
      AskSelection(*h);
    }
  }
  // The uninterrupted door is the yardstick: it gets the same drawing and the same answer, and
  // what it ends up with is what the interrupted one must show.
  SysopHarness plain{true};
  SysopHarness interrupted{true};
};

TEST_P(RoundTripTest, RestoresBothScreensAndThePendingAnswer) {
  Run(DrawMenu);

  EXPECT_EQ(interrupted.door.rec.InputLine, "123");
  EXPECT_EQ(plain.door.rec.InputLine, "123");
  EXPECT_EQ(interrupted.door.rec.CursorRow, plain.door.rec.CursorRow);
  EXPECT_EQ(interrupted.door.rec.CursorColumn, plain.door.rec.CursorColumn);
  // The comparison stops at row 23 because rows 24 and 25 belong to the status line.
  EXPECT_TRUE(SameRows(interrupted.door.screen, plain.door.screen, 23));
  // The two byte streams differ by the chat or shell and the replay, so they are played into
  // screens and the resulting screens are compared.
  const ScreenModel plainCaller = CallerScreen(plain.link.sent);
  const ScreenModel interruptedCaller = CallerScreen(interrupted.link.sent);
  EXPECT_TRUE(SameRows(interruptedCaller, plainCaller, 23));
  // SameRows has covered these rows already; comparing the drawn ones again as text makes a
  // failure show the row and its contents.
  for (int row : {1, 3, 4, 6, 20}) {
    EXPECT_EQ(interruptedCaller.RowText(row), plainCaller.RowText(row)) << row;
    EXPECT_EQ(interrupted.door.screen.RowText(row), plain.door.screen.RowText(row)) << row;
  }
  // Guards against two screens that match because both are wrong. The prompt takes 18 columns and
  // the answer three, 21 in all.
  EXPECT_EQ(plainCaller.RowText(20).substr(0, 21), "  Your Selection? 123");
}

// The local screen switched off (F9) between two parts of the caller's
// screen: the chat or shell still gives the caller back exactly the screen
// they had, and the sysop's screen stays off and blank.
TEST_P(RoundTripTest, WithTheLocalScreenOffGivesTheCallerTheirScreenBack) {
  Run([](SysopHarness& h) {
    DrawMenu(h);
    DispatchSysopKey(h.door, kKeyF9);
    // Drawn after F9, this line reaches the caller but not the sysop's blank screen, so a replay
    // copied from what the sysop sees would lose it.
    DisplayText(h.door, " 3) Weather", 13, 0, 0, 0, 12, 1, 1);
  });

  EXPECT_EQ(interrupted.door.rec.InputLine, "123");
  EXPECT_EQ(interrupted.door.rec.CursorRow, plain.door.rec.CursorRow);
  EXPECT_EQ(interrupted.door.rec.CursorColumn, plain.door.rec.CursorColumn);
  const ScreenModel plainCaller = CallerScreen(plain.link.sent);
  const ScreenModel interruptedCaller = CallerScreen(interrupted.link.sent);
  EXPECT_TRUE(SameRows(interruptedCaller, plainCaller, 23));
  for (int row : {1, 3, 4, 6, 12, 20}) {
    EXPECT_EQ(interruptedCaller.RowText(row), plainCaller.RowText(row)) << row;
  }
  EXPECT_EQ(plainCaller.RowText(12).substr(0, 11), " 3) Weather");
  EXPECT_EQ(interrupted.door.rec.LocalDisplay, 0);
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(interrupted.door.screen.RowText(row), Blanks(80)) << row;
}

INSTANTIATE_TEST_SUITE_P(SysopKeys, RoundTripTest,
                         ::testing::Values(Interruption{"Chat",
                                                        [](SysopHarness& h) {
                                                          // F10 comes at 2 s, after the caller's "12", and the
                                                          // "x" at 12 s answers the prompt that follows the
                                                          // ESC at 10 s. The chat text in between must not end
                                                          // up in the answer "123".
                                                          h.console.QueueExtendedKey(0x44, 2000);
                                                          h.console.QueueKey("H", 3000);
                                                          h.console.QueueKey("i", 3000);
                                                          h.console.QueueKey("\r", 3000);
                                                          h.link.QueueInput("yo\r", 4000);
                                                          h.console.QueueKey(kEsc, 10000);
                                                          h.link.QueueInput("x", 12000);
                                                        }},
                                           Interruption{"Shell",
                                                        [](SysopHarness& h) {
                                                          // 0x3F is the scan code of F5, the shell key. The
                                                          // "x" answers the prompt shown after the shell.
                                                          h.console.QueueExtendedKey(0x3F, 2000);
                                                          h.link.QueueInput("x", 12000);
                                                        }},
                                           Interruption{
                                               "ChatWithAShellInside",
                                               [](SysopHarness& h) {
                                                 // The shell must give back the chat's screen and the
                                                 // chat must then give back the menu's. If the inner
                                                 // one overwrote the outer one's saved screen, the
                                                 // menu would be lost.
                                                 h.console.QueueExtendedKey(0x44, 2000);
                                                 h.link.QueueInput("yo ", 3000);
                                                 h.console.QueueExtendedKey(0x3F, 4000);
                                                 h.link.QueueInput(
                                                     "x", 5000);  // the shell's Press (ENTER)
                                                 h.console.QueueKey(kEsc, 8000);
                                                 h.link.QueueInput("x", 12000);  // the chat's
                                               }}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The replay itself ----------------------------------------------------------

constexpr std::uint16_t Cell(char ch, std::uint8_t attr) {
  // The character is the low byte and the attribute the high byte: 'A' in 0x0E is 0x0E41. Without
  // the cast to unsigned char, a character from 128 up could be sign-extended and overwrite the
  // attribute with ones.
  return static_cast<std::uint16_t>(static_cast<unsigned char>(ch) | (attr << 8));
}

SavedScreen BlankScreen(std::uint8_t attr) {
  SavedScreen saved;
  saved.fill(Cell(' ', attr));
  return saved;
}

// Rows and columns count from 1: row 23, column 80 is index 22 * 80 + 79 = 1839. Text that passes
// column 80 goes on in the next row, so callers keep it within the row.
void Put(SavedScreen& saved, int row, int column, const std::string& text, std::uint8_t attr) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    saved[static_cast<std::size_t>((row - 1) * 80 + column - 1) + i] = Cell(text[i], attr);
  }
}

// When the attribute changes, the changed cell is sent alone and a new run in its colours starts
// one column further on. If the next cell changes again, that run is empty but its position and
// colours are still sent, as after C and after D.
TEST(RedrawScreenTest, SendsRunsAndEachChangedCellAloneInItsColours) {
  SysopHarness h(true);
  SavedScreen saved = BlankScreen(0x07);
  Put(saved, 1, 1, "AB", 0x0E);
  Put(saved, 1, 3, "C", 0x1F);
  Put(saved, 1, 4, "D", 0x8C);
  RedrawScreen(h.door, saved);

  const std::string reset = kEsc + "[0m";
  std::string expected = kEsc + "[1;37;40m" + kEsc + "[2J";
  expected += kEsc + "[1;1f" + kEsc + "[1;33;40mAB" + reset;
  expected += kEsc + "[1;3f" + kEsc + "[1;37;44mC" + reset;
  expected += kEsc + "[1;4f" + kEsc + "[1;37;44m" + reset;  // the run after C: empty
  // The high bit of 0x8C means blinking: the colour sequence goes out first, then a second one
  // with blink.
  expected += kEsc + "[1;4f" + kEsc + "[1;31;40m" + kEsc + "[5;31;40mD" + reset;
  expected += kEsc + "[1;5f" + kEsc + "[1;31;40m" + kEsc + "[5;31;40m" + reset;
  expected += kEsc + "[1;5f" + kEsc + "[0;37;40m " + reset;
  // The blank in column 5 was the changed cell, so the run starts in column 6 and its 75 blanks
  // reach column 80.
  expected += kEsc + "[1;6f" + kEsc + "[0;37;40m" + Blanks(75) + reset + "\r\n";
  for (int row = 2; row <= 23; ++row) {
    expected += kEsc + "[" + std::to_string(row) + ";1f" + kEsc + "[0;37;40m" + Blanks(80) + reset;
    if (row < 23) expected += "\r\n";
  }
  EXPECT_EQ(h.link.sent, expected);
}

// Rows 2 and 22 are full and row 23 has a character in its last column, the places where an
// automatic wrap or a scroll would shift the rows. Both the sysop's screen and the one rebuilt
// from the caller's bytes are checked.
TEST(RedrawScreenTest, RebuildsRowsOneToTwentyThreeOnBothScreensWithoutScrolling) {
  SysopHarness h(true);
  SavedScreen saved = BlankScreen(0x0F);
  Put(saved, 1, 1, "Top row", 0x0E);
  Put(saved, 2, 1, std::string(80, '-'), 0x09);  // a full row
  Put(saved, 10, 30, "blinking", 0x8C);
  Put(saved, 11, 1, "on white", 0x70);
  Put(saved, 12, 5, "yellow on red", 0x4E);
  Put(saved, 22, 1, std::string(80, '='), 0x0B);
  Put(saved, 23, 1, std::string(79, '~'), 0x0A);
  Put(saved, 23, 80, "Z", 0x1E);  // the bottom-right cell
  // Rows 24 and 25 of a copy hold the old status line; they are not replayed.
  Put(saved, 24, 1, "old status line", 0x70);
  RedrawScreen(h.door, saved);

  ScreenModel expected;
  for (int row = 1; row <= 23; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const std::uint16_t c = saved[static_cast<std::size_t>((row - 1) * 80 + column - 1)];
      // Splits each word back into character and attribute. The type needs its namespace here
      // because the function Cell above hides it.
      expected.PutCell(
          row, column,
          gazette::Cell{static_cast<std::uint8_t>(c & 0xFF), static_cast<std::uint8_t>(c >> 8)});
    }
  }
  EXPECT_TRUE(SameRows(h.door.screen, expected, 23));
  EXPECT_TRUE(SameRows(CallerScreen(h.link.sent), expected, 23));
  // Row 24 shows the current status line and not the "old status line" put into the copy, and the
  // scrolling window still ends above it.
  EXPECT_EQ(h.door.screen.RowText(24).substr(0, 8), "1 (2400)");
  EXPECT_EQ(h.door.screen.WindowBottom(), 23);
  EXPECT_EQ(h.door.rec.CursorRow, 23);
}

// Eight codes that would move the cursor, clear the screen or beep, NUL among them, become one
// blank each, while 0x01, 0xC4 and 0xFE go out unchanged. Row 1 is thus 8 + 4 + 68 = 80 columns
// wide.
TEST(RedrawScreenTest, ControlCodesInCellsAreReplayedAsBlanks) {
  SysopHarness h;
  SavedScreen saved = BlankScreen(0x07);
  Put(saved, 1, 1, std::string("\x1b\r\n\b\a\f\t\0", 8) + "A\x01\xC4\xFE", 0x07);
  Put(saved, 2, 1, "second", 0x07);
  RedrawScreen(h.door, saved);

  std::string expected =
      "\f" + Blanks(8) + "A\x01\xC4\xFE" + Blanks(68) + "\r\n" + "second" + Blanks(74) + "\r\n";
  for (int row = 3; row <= 22; ++row) expected += Blanks(80) + "\r\n";
  expected += Blanks(80);
  EXPECT_EQ(h.link.sent, expected);
  EXPECT_EQ(h.door.screen.RowText(2).substr(0, 6), "second");
  // The A stays in column 9, so the codes before it were replaced and not dropped.
  EXPECT_EQ(h.door.screen.At(1, 9).ch, 'A');
}

TEST(RedrawScreenTest, WithTheLocalDisplayOffOnlyTheCallerIsRedrawn) {
  SysopHarness h;
  DispatchSysopKey(h.door, kKeyF9);
  SavedScreen saved = BlankScreen(0x07);
  Put(saved, 1, 1, "caller only", 0x0E);
  RedrawScreen(h.door, saved);
  // Twelve bytes are the form feed that clears the screen and the 11 characters of the text.
  EXPECT_EQ(h.link.sent.substr(0, 12), "\fcaller only");
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(h.door.screen.RowText(row), Blanks(80)) << row;
}

}  // namespace
}  // namespace gazette
