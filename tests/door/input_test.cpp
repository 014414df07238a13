#include "door/input.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "door/door_fixtures.h"
#include "door/key_code.h"
#include "door/sysop_keys.h"
#include "support/fakes.h"

namespace gazette {
namespace {

using testing::CountOf;
using testing::DoorHarness;
using testing::LocalCells;
using testing::MakeRemotePlainCaller;
using testing::StartClockAt;

// A std::string rather than a literal, so that kEsc + "[1;1f" concatenates; two literals cannot be
// joined with +.
const std::string kEsc = "\x1b";

// n must not be negative: the cast would turn it into an enormous length.
std::string Repeat(char ch, int n) { return std::string(static_cast<std::size_t>(n), ch); }

std::string Repeat(const std::string& text, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += text;
  return out;
}

void PreparePlain(DoorHarness& h) {
  MakeRemotePlainCaller(h);
  StartClockAt(h, 12, 0, 0);
  h.door.localKeys = DispatchSysopKey;
}

// The menus' call: no limit, bright red echo, return at the limit, echo on.
void ReadAnswer(DoorHarness& h, std::string_view prompt = "") {
  // By position after the door: longest answer, time limit in seconds, echo colour, then in sixth
  // place what happens at the longest answer. The prompt and its colour follow, and the last
  // argument switches the echo. Zero for either limit means none.
  GetInput(h.door, 0, 0, 12, 0, 1, prompt, 11, 0, 0, 0, 1);
}

struct TypedCase {
  std::string typed;
  std::string answer;
  std::string sent;
};

// The case by its name in test output, not as a dump of its bytes.
void PrintTo(const TypedCase& c, std::ostream* out) { *out << "typed " << ::testing::PrintToString(c.typed); }

class TypedLineTest : public ::testing::TestWithParam<TypedCase> {};

// RunToExit gives nullopt when the call came back by itself, so a case that ended the door fails
// here instead of comparing a half-finished answer.
TEST_P(TypedLineTest, AnswerAndEchoOfAPlainCaller) {
  const TypedCase& c = GetParam();
  DoorHarness h;
  PreparePlain(h);
  h.link.QueueInput(c.typed);
  ASSERT_EQ(h.RunToExit([&] { ReadAnswer(h); }), std::nullopt);
  EXPECT_EQ(h.door.rec.InputLine, c.answer);
  EXPECT_EQ(h.link.sent, c.sent);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, TypedLineTest,
    ::testing::Values(
        TypedCase{"\r", "", "\r\n"},                                // Enter alone
        TypedCase{"abc\r", "abc", "abc\r\n"},                       //
        TypedCase{"ab\bc\r", "ac", "ab\b \bc\r\n"},                 // backspace erases
        TypedCase{"\b\b\r", "", "\r\n"},                            // nothing to erase
        TypedCase{"a\x1b\x01\tb\r", "ab", "ab\r\n"},                // control codes ignored
        TypedCase{"1\x1b[A\x1b[D2\r", "12", "12\r\n"},             // cursor keys swallowed whole
        TypedCase{"\x1bOP\x1b[15~\x1b[[A3\r", "3", "3\r\n"},       // function keys too
        TypedCase{"\x1b[12;40R4\r", "4", "4\r\n"},                 // a late cursor report
        TypedCase{"\x1b]11;rgb:0/0/0\a5\r", "5", "5\r\n"},        // a colour query's answer
        TypedCase{"a\x80\xff" "b\r", "ab", "ab\r\n"},               // codes 128-255 ignored
        TypedCase{"ab\x7f" "c\r", "ac", "ab\b \bc\r\n"},             // DEL erases too
        TypedCase{"\x7f\x7f" "a\r", "a", "a\r\n"},                    // DEL with nothing to erase
        TypedCase{"ab\x7f\b\x7f" "c\r", "c", "ab\b \b\b \bc\r\n"},      // DEL and BS mixed
        TypedCase{"^x^ %}y}\r", "^x^ %}y}", "^x^ %}y}\r\n"},        // codes shown as typed
        TypedCase{"one\rtwo\r", "one", "one\r\n"}));                // one answer per call

TEST(GetInputTest, AnsiEchoIsPositionedAndColoured) {
  DoorHarness h;
  h.MakeRemoteAnsiCaller();
  StartClockAt(h, 12, 0, 0);
  h.link.QueueInput("a\r");
  ReadAnswer(h);
  // Every drawn piece is a position, a colour, the text and a reset. Prompt colour 11 goes out as
  // 1;36;40 and echo colour 12 as 1;31;40. An empty prompt still sends its frame, but the closing
  // line end has none.
  EXPECT_EQ(h.link.sent, kEsc + "[1;1f" + kEsc + "[1;36;40m" + kEsc + "[0m" +  // empty prompt
                             kEsc + "[1;1f" + kEsc + "[1;31;40ma" + kEsc + "[0m" + "\r\n");
  EXPECT_EQ(LocalCells(h, 1, 1, 2), "a ");
}

// After ab the cursor stands in column 3 and the backspace must take it to 2, where c is then
// drawn. The echo is positioned from that cursor, so if only the local screen moved it, a door
// with its display off would put c in column 3.
TEST(GetInputTest, BackspaceMovesTheSharedCursorBackWhetherOrNotTheLocalScreenIsOn) {
  for (std::int16_t localDisplay : {std::int16_t{-1}, std::int16_t{0}}) {
    DoorHarness h;
    h.MakeRemoteAnsiCaller();
    h.door.rec.LocalDisplay = localDisplay;
    StartClockAt(h, 12, 0, 0);
    h.link.QueueInput("ab\bc\r");
    ReadAnswer(h);
    EXPECT_EQ(h.door.rec.InputLine, "ac");
    const std::string echoC = kEsc + "[1;2f" + kEsc + "[1;31;40mc" + kEsc + "[0m";
    EXPECT_NE(h.link.sent.find("\b \b" + echoC), std::string::npos) << localDisplay;
    if (localDisplay == -1) {
      EXPECT_EQ(LocalCells(h, 1, 1, 3), "ac ");
    }
  }
}

TEST(GetInputTest, EchoOffShowsNothingButStillEndsTheLine) {
  DoorHarness h;
  PreparePlain(h);
  h.link.QueueInput("abc\r");
  GetInput(h.door, 0, 0, 12, 0, 1, "", 11, 0, 0, 0, 0);
  EXPECT_EQ(h.door.rec.InputLine, "abc");
  // The line end is not part of the echo: it goes out even when the typed characters are held
  // back.
  EXPECT_EQ(h.link.sent, "\r\n");
  EXPECT_EQ(LocalCells(h, 1, 1, 3), "   ");
}

TEST(GetInputTest, PendingPromptSuppressesTheLineEndOnce) {
  DoorHarness h;
  PreparePlain(h);
  // The flag is used up by the call: this line gets no CR LF, and the reset to 0 lets the next
  // line end normally.
  h.door.rec.PromptPending = 1;
  h.link.QueueInput("abc\r");
  ReadAnswer(h);
  EXPECT_EQ(h.link.sent, "abc");
  EXPECT_EQ(h.door.rec.PromptPending, 0);
}

// A maxLength of zero or less means no limit. With a limit, returnAtMax 1 ends the call on the
// last character that fits, 0 refuses further ones with a bell, and 2 takes them anyway.
struct LimitCase {
  int maxLength;
  int returnAtMax;
  std::string typed;
  std::string answer;
  std::string sent;
  std::string leftUnread;
};

// The case by its name in test output, not as a dump of its bytes.
void PrintTo(const LimitCase& c, std::ostream* out) { *out << "at most " << c.maxLength << ", typed " << ::testing::PrintToString(c.typed); }

class LengthLimitTest : public ::testing::TestWithParam<LimitCase> {};

TEST_P(LengthLimitTest, ReturnRefuseOrIgnore) {
  const LimitCase& c = GetParam();
  DoorHarness h;
  PreparePlain(h);
  h.link.QueueInput(c.typed);
  GetInput(h.door, c.maxLength, 0, 12, 0, c.returnAtMax, "", 11, 0, 0, 0, 1);
  EXPECT_EQ(h.door.rec.InputLine, c.answer);
  EXPECT_EQ(h.link.sent, c.sent);
  // Draining what is left shows that the call took no byte beyond its answer. The loop stops on 0,
  // so a case must not leave a NUL unread.
  std::string unread;
  while (int ch = h.door.serial.SerialReadChar()) unread.push_back(static_cast<char>(ch));
  EXPECT_EQ(unread, c.leftUnread);
}

// In "abcd\be" with a limit of 3, d is refused, the backspace therefore removes c rather than d,
// and e fits in its place: abe. With a limit of 1 that returns at once, the y after x stays on the
// link for the next call.
INSTANTIATE_TEST_SUITE_P(
    Limits, LengthLimitTest,
    ::testing::Values(
        LimitCase{1, 1, "xy", "x", "x\r\n", "y"},             // first key returns at once
        LimitCase{1, 1, "\ry", "", "\r\n", "y"},               // Enter alone: empty answer
        LimitCase{3, 0, "abcd\r", "abc", "abc\a\r\n", ""},     // refused with a bell
        LimitCase{3, 0, "abcd\be\r", "abe", "abc\a\b \be\r\n", ""},
        LimitCase{3, 0, "abcdefg\r", "abc", "abc\a\a\a\a\r\n", ""},  // a bell each
        LimitCase{1, 1, "\x7fy", "y", "y\r\n", ""},            // DEL is no key to answer
        LimitCase{3, 2, "abcd\r", "abcd", "abcd\r\n", ""},     // limit not enforced
        LimitCase{0, 0, "abcdef\r", "abcdef", "abcdef\r\n", ""},
        LimitCase{-4, 1, "abcdef\r", "abcdef", "abcdef\r\n", ""}));

// A refused character is answered with the bell alone: nothing is drawn, so
// the caller's screen and cursor stay as they were and a caller who types on
// gets one byte back for each byte sent.
TEST(GetInputTest, ARefusedCharacterCostsAnAnsiCallerOneBell) {
  DoorHarness h;
  h.MakeRemoteAnsiCaller();
  StartClockAt(h, 12, 0, 0);
  // Three characters fit, so d, e and the thousand z's are refused: 1002 bells.
  h.link.QueueInput("abcde" + Repeat('z', 1000));
  h.link.QueueInput("\b!\r", 10);
  GetInput(h.door, 3, 0, 12, 0, 0, "", 11, 0, 0, 0, 1);
  EXPECT_EQ(h.door.rec.InputLine, "ab!");
  const std::string prompt = kEsc + "[1;1f" + kEsc + "[1;36;40m" + kEsc + "[0m";
  // What one accepted character costs an ANSI caller; a refused one must send none of this.
  auto echo = [](int column, char ch) {
    return kEsc + "[1;" + std::to_string(column) + "f" + kEsc + "[1;31;40m" + ch + kEsc + "[0m";
  };
  // The erase starts from column 4, where the cursor stayed after c, so the exclamation mark lands
  // in column 3. Had a refused character moved the cursor, this position would differ.
  EXPECT_EQ(h.link.sent, prompt + echo(1, 'a') + echo(2, 'b') + echo(3, 'c') +
                             Repeat('\a', 1002) + "\b \b" + echo(3, '!') + "\r\n");
  EXPECT_EQ(LocalCells(h, 1, 1, 4), "ab! ");
}

// Answers that fill the wrapped-line store are refused the same way.
TEST(GetInputTest, ACharacterRefusedForAFullStoreCostsOneBellToo) {
  DoorHarness h;
  h.MakeRemoteAnsiCaller();
  StartClockAt(h, 12, 0, 0);
  const std::string typed = Repeat("abcd ", 500);
  h.link.QueueInput(typed + "\r");
  ReadAnswer(h);
  // The word abcd is carried over each time a line fills, which leaves fifteen groups of five, 75
  // characters, on each of the twenty stored lines. The current line then takes 78 more, 1578 in
  // all, and the other 922 of the 2500 typed are refused.
  const std::size_t taken = 20 * 75 + 78;
  EXPECT_EQ(h.door.rec.InputLine, typed.substr(0, taken));
  const std::size_t bells = h.link.sent.find('\a');
  ASSERT_NE(bells, std::string::npos);
  // Comparing everything from the first bell to the end proves that no character was accepted or
  // drawn once refusing began.
  EXPECT_EQ(h.link.sent.substr(bells), Repeat('\a', int(typed.size() - taken)) + "\r\n");
}

// DEL, which most terminals send for their Backspace key, erases exactly as
// Backspace does: the same bytes to the caller, the same answer, the same
// local screen, across wrapped lines too.
TEST(GetInputTest, DelFromTheCallerErasesLikeBackspace) {
  const std::string first = Repeat('a', 70) + " ";
  // x is erased and replaced by y, so y, 70 a's and a blank come before the b's and the line
  // overflows within them. The ten erasures take the eight b's on both rows, the blank and one a,
  // which leaves y, 69 a's and the final z.
  const std::string script = "x\by" + first + Repeat('b', 8) + Repeat('\b', 10) + "z\r";
  struct Run {
    std::string answer, sent, row1, row2;
  };
  // Each run gets a fresh harness and the same script with only the erasing code exchanged, so any
  // difference comes from that code.
  auto run = [&](char erase) {
    DoorHarness h;
    h.MakeRemoteAnsiCaller();
    StartClockAt(h, 12, 0, 0);
    std::string typed = script;
    for (char& ch : typed) {
      if (ch == '\b') ch = erase;
    }
    h.link.QueueInput(typed);
    ReadAnswer(h);
    return Run{h.door.rec.InputLine, h.link.sent, h.door.screen.RowText(1),
               h.door.screen.RowText(2)};
  };
  const Run backspace = run('\b');
  const Run del = run('\x7f');
  // Only the Backspace run is held against a written-out answer; without it, two runs that were
  // wrong in the same way would still agree.
  EXPECT_EQ(backspace.answer, "y" + Repeat('a', 69) + "z");
  EXPECT_EQ(del.answer, backspace.answer);
  EXPECT_EQ(del.sent, backspace.sent);
  EXPECT_EQ(del.row1, backspace.row1);
  EXPECT_EQ(del.row2, backspace.row2);
}

TEST(GetInputTest, LocalKeysAnswerToo) {
  DoorHarness h;
  PreparePlain(h);
  h.console.QueueKey("h");
  h.console.QueueKey("i");
  h.console.QueueKey("\r");
  ReadAnswer(h);
  EXPECT_EQ(h.door.rec.InputLine, "hi");
  EXPECT_EQ(h.link.sent, "hi\r\n");  // the caller sees what the sysop types
}

TEST(GetInputTest, APrintableLocalKeyWinsOverTheCallersCharacterOfTheSameTurn) {
  DoorHarness h;
  PreparePlain(h);
  h.link.QueueInput("x");
  h.console.QueueKey("y");
  // Enter comes 10 ms later, so that it is not part of the turn in which x and y compete. The
  // losing x is dropped, not kept for the next turn: it is in neither the answer nor the echo.
  h.link.QueueInput("\r", 10);
  ReadAnswer(h);
  EXPECT_EQ(h.door.rec.InputLine, "y");
  EXPECT_EQ(h.link.sent, "y\r\n");
}

TEST(GetInputTest, AnExtendedLocalKeyDoesNotHideTheCallersCharacter) {
  DoorHarness h;
  PreparePlain(h);
  h.link.QueueInput("x");
  h.console.QueueExtendedKey(0x3B);  // F1: no sysop key
  h.link.QueueInput("\r", 10);
  ReadAnswer(h);
  EXPECT_EQ(h.door.rec.InputLine, "x");
}

// The routine hands every local key to the handler the door installed, with
// its key code, and ends the answer when the handler says so; with none
// installed a local key does nothing.
std::vector<std::int16_t> handedKeys;
bool KeepAnswering(Door&, std::int16_t key) {
  handedKeys.push_back(key);
  return false;
}
bool EndAnswer(Door&, std::int16_t key) {
  handedKeys.push_back(key);
  return true;
}

TEST(GetInputTest, LocalKeysGoToTheInstalledHandler) {
  struct Case {
    const char* name;
    bool (*handler)(Door&, std::int16_t);
    std::vector<std::int16_t> handed;
    std::string answer;
    std::string sent;
  };
  for (const Case& c : {Case{"none", nullptr, {}, "xy", "xy\r\n"},
                        Case{"keeps answering", KeepAnswering, {kKeyF9, 'y'}, "xy", "xy\r\n"},
                        Case{"ends the answer", EndAnswer, {kKeyF9}, "x", "x"}}) {
    SCOPED_TRACE(c.name);
    handedKeys.clear();
    DoorHarness h;
    PreparePlain(h);
    h.door.localKeys = c.handler;
    h.link.QueueInput("x");
    h.console.QueueExtendedKey(0x43, 5);
    h.console.QueueKey("y", 10);
    h.link.QueueInput("\r", 20);
    ASSERT_EQ(h.RunToExit([&] { ReadAnswer(h); }), std::nullopt);
    EXPECT_EQ(handedKeys, c.handed);
    EXPECT_EQ(h.door.rec.InputLine, c.answer);
    EXPECT_EQ(h.link.sent, c.sent);
  }
}

TEST(GetInputTest, LocalSessionsNeverReadTheLink) {
  DoorHarness h;
  PreparePlain(h);
  h.door.rec.LocalMode = 1;
  h.link.QueueInput("zz\r");
  h.console.QueueKey("o", 5);
  h.console.QueueKey("k");
  h.console.QueueKey("\r");
  ReadAnswer(h);
  EXPECT_EQ(h.door.rec.InputLine, "ok");
  EXPECT_EQ(h.link.sent, "");
  // The caller's bytes are still waiting, which shows they were left unread and not merely read
  // and ignored.
  EXPECT_TRUE(h.link.InputDue());
}

TEST(GetInputTest, TimeLimitAnswersMinusOneWithoutALineEnd) {
  // The sign of the limit makes no difference; both values must time out alike.
  for (std::int32_t limit : {10, -10}) {
    DoorHarness h;
    PreparePlain(h);
    const auto before = h.clock.NowMs();
    GetInput(h.door, 0, limit, 12, 0, 1, "", 11, 0, 0, 0, 1);
    EXPECT_EQ(h.door.rec.InputLine, "-1");
    EXPECT_EQ(h.link.sent, "");
    // The limit has to be exceeded, not just reached: ten seconds still count as within it, so the
    // call ends at the eleventh.
    EXPECT_EQ(h.clock.NowMs() - before, 11'000) << limit;
  }
}

TEST(GetInputTest, TimeLimitRunsOutAcrossMidnight) {
  DoorHarness h;
  PreparePlain(h);
  StartClockAt(h, 23, 59, 55);
  GetInput(h.door, 0, 10, 12, 0, 1, "", 11, 0, 0, 0, 1);
  EXPECT_EQ(h.door.rec.InputLine, "-1");
  // Eleven seconds after 23:59:55. Elapsed time taken from a seconds-of-day count without allowing
  // for the wrap would be negative here and the limit would not be reached.
  EXPECT_EQ(h.clock.Now().TimeText(), "00:00:06");
}

TEST(GetInputTest, TimeLimitIsCountedFromTheStartNotFromTheLastKey) {
  DoorHarness h;
  PreparePlain(h);
  h.link.QueueInput("a", 4'000);
  h.link.QueueInput("b", 4'000);
  GetInput(h.door, 0, 10, 12, 0, 1, "", 11, 0, 0, 0, 1);
  // The timeout answer replaces what was typed: ab was echoed to the caller but is not kept.
  EXPECT_EQ(h.door.rec.InputLine, "-1");
  EXPECT_EQ(h.link.sent, "ab");
}

TEST(GetInputTest, AnIdleCallWaitsOnceASecondInsteadOfSpinning) {
  DoorHarness h;
  PreparePlain(h);
  h.door.rec.LocalMode = 1;  // no idle re-open to interleave
  h.console.QueueKey("\r", 60'000);
  GetInput(h.door, 0, 0, 12, 0, 1, "", 11, 0, 0, 0, 1);
  // One wait for each second until Enter arrives at 60 seconds; a loop that polled without waiting
  // would not give this count.
  EXPECT_EQ(h.waiter.waits, 60);
  EXPECT_GE(h.console.presents, 60);
}

TEST(GetInputTest, WaitsEndOnTheWholeSecondOrWhenInputComes) {
  DoorHarness h;
  PreparePlain(h);
  // Moves the clock off the whole second before the input is queued, so its delay of 3000 ms ends
  // at 3.25 seconds.
  h.clock.Advance(250);
  h.link.QueueInput("a\r", 3'000);
  ReadAnswer(h);
  // .25 -> 1, 1 -> 2, 2 -> 3, 3 -> 3.25 when the caller types.
  EXPECT_EQ(h.waiter.waits, 4);
  EXPECT_EQ(h.door.rec.InputLine, "a");
  EXPECT_EQ(h.clock.Now().TimeText(), "12:00:03");
  EXPECT_EQ(h.clock.Now().millisecond, 250);
}

// A link that reports every read to the test, so it can watch what the loop
// did in the turn that read.
class WatchedLink : public LinkBackend {
 public:
  // Keeps a reference to the wrapped link, which must outlive this object.
  WatchedLink(LinkBackend& inner, std::function<void()> onReceive)
      : inner_(inner), on_receive_(std::move(onReceive)) {}
  bool Open(int port, std::int32_t speed, int flowControl) override {
    return inner_.Open(port, speed, flowControl);
  }
  void Close() override { inner_.Close(); }
  bool IsOpen() const override { return inner_.IsOpen(); }
  bool Send(std::string_view bytes) override { return inner_.Send(bytes); }
  // The callback runs before the read is passed on, so it sees the state as it was before this
  // byte could change anything.
  std::optional<std::uint8_t> Receive() override {
    on_receive_();
    return inner_.Receive();
  }
  bool Carrier() override { return inner_.Carrier(); }
  void FlushInput() override { inner_.FlushInput(); }

 private:
  LinkBackend& inner_;
  std::function<void()> on_receive_;
};

// A link that, like a real one, reads whatever has arrived in one go and
// hands it out byte by byte: what it holds no longer shows to the waiter.
class ChunkReadingLink : public LinkBackend {
 public:
  // Takes the concrete MemoryLink, not the interface, because sent_through reads its record of
  // sent bytes.
  explicit ChunkReadingLink(testing::MemoryLink& inner) : inner_(inner) {}
  bool Open(int port, std::int32_t speed, int flowControl) override {
    return inner_.Open(port, speed, flowControl);
  }
  void Close() override { inner_.Close(); }
  bool IsOpen() const override { return inner_.IsOpen(); }
  bool Send(std::string_view bytes) override { return inner_.Send(bytes); }
  const std::string& sent_through() const { return inner_.sent; }
  std::optional<std::uint8_t> Receive() override {
    // Refills only once the held bytes are used up, so order is kept. With "ab" due, the first
    // call takes both and returns a; the second returns b without touching the inner link.
    if (held_.empty()) {
      while (auto byte = inner_.Receive()) held_.push_back(*byte);
    }
    if (held_.empty()) return std::nullopt;
    const std::uint8_t byte = held_.front();
    held_.erase(held_.begin());
    return byte;
  }
  bool Carrier() override { return inner_.Carrier(); }
  // Both places must be emptied, or bytes already taken from the inner link would survive the
  // flush.
  void FlushInput() override {
    held_.clear();
    inner_.FlushInput();
  }

 private:
  testing::MemoryLink& inner_;
  std::vector<std::uint8_t> held_;
};

// A cursor key whose bytes come in two reads is still one key; a key typed
// after a lone ESC counts.
TEST(GetInputTest, EscapeSequencesAcrossReadsAndALoneEsc) {
  struct Case {
    const char* name;
    std::string first;
    std::int64_t gapMs;
    std::string rest;
    std::string answer;
  };
  for (const Case& c : {Case{"split cursor key", "1\x1b", 30, "[A2\r", "12"},
                        Case{"split report", "\x1b[12;", 100, "40R\r", ""},
                        Case{"lone ESC, then a key", "\x1b", 3'000, "q\r", "q"},
                        Case{"lone ESC, then Enter", "\x1b", 0, "\r", ""}}) {
    SCOPED_TRACE(c.name);
    DoorHarness h;
    PreparePlain(h);
    h.link.QueueInput(c.first);
    h.link.QueueInput(c.rest, c.gapMs);
    ASSERT_EQ(h.RunToExit([&] { ReadAnswer(h); }), std::nullopt);
    EXPECT_EQ(h.door.rec.InputLine, c.answer);
    EXPECT_EQ(h.link.sent, c.answer + "\r\n") << "only what was typed is echoed";
  }
}

// Bytes the routine does not take (NUL, other control codes, codes above
// 127, the caller's cursor keys) still came from the caller: the loop reads
// on without waiting, so what follows them is answered at once.
TEST(GetInputTest, IgnoredBytesDoNotMakeTheLoopWaitWhileMoreIsBuffered) {
  for (const std::string& ignored : {std::string(1, '\0'), std::string("\x01"), std::string("\x1b[A"),
                                    std::string("\x80"), std::string("\xff")}) {
    SCOPED_TRACE(::testing::PrintToString(ignored));
    DoorHarness h;
    PreparePlain(h);
    ChunkReadingLink link(h.link);
    Door door(Platform{h.clock, h.waiter, link, h.console, h.processes, h.environment, h.files});
    door.rec = h.door.rec;
    std::int16_t irq = 0;
    ASSERT_TRUE(door.serial.SerialOpen(1, irq, 0, 0, 0, 3, 0));
    const std::int64_t start = h.clock.NowMs();
    h.link.QueueInput(Repeat(ignored, 100) + "q\r");
    ASSERT_EQ(h.RunToExit([&] { GetInput(door, 0, 0, 12, 0, 1, "", 11, 0, 0, 0, 1); }),
              std::nullopt);
    EXPECT_EQ(door.rec.InputLine, "q");
    EXPECT_EQ(link.sent_through(), "q\r\n");
    EXPECT_EQ(h.waiter.waits, 0);
    EXPECT_EQ(h.clock.NowMs(), start);
  }
}

TEST(GetInputTest, StatusLineIsRedrawnOnceInEachThirtiethSecond) {
  DoorHarness h;
  std::vector<std::int64_t> redrawnAt;
  Door* watched = nullptr;
  constexpr std::int16_t kUntouched = 77;
  // The redraw recomputes MinutesRemaining; the link marks it before the
  // next turn, so a changed value tells that this turn redrew.
  WatchedLink link(h.link, [&] {
    if (watched->rec.MinutesRemaining != kUntouched) redrawnAt.push_back(h.clock.NowMs());
    watched->rec.MinutesRemaining = kUntouched;
  });
  Door door(Platform{h.clock, h.waiter, link, h.console, h.processes, h.environment, h.files});
  watched = &door;
  door.rec.LocalDisplay = -1;
  door.rec.ComPort = 1;
  door.rec.MinutesLeft = 60;
  door.rec.MinutesRemaining = kUntouched;
  door.rec.CursorRow = 1;
  door.rec.CursorColumn = 1;
  std::int16_t irq = 0;
  ASSERT_TRUE(door.serial.SerialOpen(1, irq, 0, 0, 0, 3, 0));
  h.clock.Set(1994, 3, 14, 12, 0, 28);
  door.rec.DoorStartMinute = 12 * 60;
  const std::int64_t start = h.clock.NowMs();
  h.link.QueueInput("a", 2'100);   // 30.1
  h.link.QueueInput("b", 2'200);   // 30.2
  h.link.QueueInput("c", 32'500);  // 60.5
  h.link.QueueInput("\r", 33'000); // 61.0
  GetInput(door, 0, 0, 12, 0, 1, "", 11, 0, 0, 0, 1);
  EXPECT_EQ(door.rec.InputLine, "abc");
  ASSERT_EQ(redrawnAt.size(), 2u);
  EXPECT_EQ(redrawnAt[0] - start, 2'000);
  EXPECT_EQ(redrawnAt[1] - start, 32'000);
}

// Wrapping: the word being typed moves to the next line at the right edge.
TEST(WrapTest, TheCarriedWordMovesToTheNextLine) {
  DoorHarness h;
  PreparePlain(h);
  const std::string first = Repeat('a', 70) + " ";
  h.link.QueueInput(first + Repeat('b', 8) + "c\r");
  ReadAnswer(h);
  EXPECT_EQ(h.door.rec.InputLine, first + Repeat('b', 8) + "c");
  // The 71 characters and eight b's fill 79 columns. A plain caller cannot be sent cursor
  // positions, so the b's are backed over, blanked out and sent again after a line end, where c
  // joins them.
  EXPECT_EQ(h.link.sent, first + Repeat('b', 8) + Repeat('\b', 8) + Repeat(' ', 8) + "\r\n" +
                             Repeat('b', 8) + "c\r\n");
  EXPECT_EQ(h.door.screen.RowText(1), first + Repeat(' ', 9));
  EXPECT_EQ(LocalCells(h, 2, 1, 10), "bbbbbbbbc ");
}

TEST(WrapTest, BackspacingAwayTheCarriedWordBringsThePreviousLineBack) {
  DoorHarness h;
  PreparePlain(h);
  const std::string first = Repeat('a', 70) + " ";
  // Eight erasures empty the second row, so z must continue the first one, in the column right
  // after its blank.
  h.link.QueueInput(first + Repeat('b', 8) + Repeat('\b', 8) + "z\r");
  ReadAnswer(h);
  EXPECT_EQ(h.door.rec.InputLine, first + "z");
  EXPECT_EQ(h.door.screen.RowText(1), first + "z" + Repeat(' ', 8));
  EXPECT_EQ(h.door.screen.RowText(2), Repeat(' ', 80));
}

TEST(WrapTest, APromptBeforeTheAnswerIsAllowedForWhenTheFirstLineComesBack) {
  DoorHarness h;
  PreparePlain(h);
  // Five characters shorter than in the test above, so that with the five of "Say: " the row fills
  // at the same point. The prompt belongs to the row but not to the answer.
  const std::string first = Repeat('a', 65) + " ";
  h.link.QueueInput(first + Repeat('b', 8) + Repeat('\b', 8) + "z\r");
  ReadAnswer(h, "Say: ");
  EXPECT_EQ(h.door.rec.InputLine, first + "z");
  EXPECT_EQ(h.door.screen.RowText(1), "Say: " + first + "z" + Repeat(' ', 8));
}

TEST(WrapTest, BackspacingAcrossTwoWrappedLines) {
  DoorHarness h;
  PreparePlain(h);
  const std::string first = Repeat('a', 70) + " ";
  // The second row holds eight b's, a blank and 70 c's, 79 again, so the c's are carried to a
  // third row. Erasing all 70 gives the second row back, and z follows its blank.
  const std::string typed = first + Repeat('b', 8) + " " + Repeat('c', 70);
  h.link.QueueInput(typed);
  h.link.QueueInput(Repeat('\b', 70) + "z\r");
  ReadAnswer(h);
  EXPECT_EQ(h.door.rec.InputLine, first + Repeat('b', 8) + " z");
  EXPECT_EQ(h.door.screen.RowText(1), first + Repeat(' ', 9));
  EXPECT_EQ(LocalCells(h, 2, 1, 11), "bbbbbbbb z ");
  EXPECT_EQ(h.door.screen.RowText(3), Repeat(' ', 80));
}

TEST(WrapTest, BackspacingFurtherEatsIntoTheRestoredLine) {
  DoorHarness h;
  PreparePlain(h);
  const std::string first = Repeat('a', 70) + " ";
  // Eight erasures use up the b's; the ninth takes the blank and the tenth an a, so 69 remain.
  h.link.QueueInput(first + Repeat('b', 8) + Repeat('\b', 10) + "\r");
  ReadAnswer(h);
  EXPECT_EQ(h.door.rec.InputLine, Repeat('a', 69));
  EXPECT_EQ(h.door.screen.RowText(1), Repeat('a', 69) + Repeat(' ', 11));
}

TEST(WrapTest, ALineWithoutABlankIsNotWrapped) {
  DoorHarness h;
  PreparePlain(h);
  h.link.QueueInput(Repeat('x', 85) + "\r");
  ReadAnswer(h);
  EXPECT_EQ(h.door.rec.InputLine, Repeat('x', 85));
  // With no blank there is no word to carry, so the characters go out as typed, with no erasing
  // and no line end in between.
  EXPECT_EQ(h.link.sent, Repeat('x', 85) + "\r\n");
}

TEST(WrapTest, AFullStoreOfWrappedLinesRefusesFurtherCharacters) {
  DoorHarness h;
  PreparePlain(h);
  const std::string typed = Repeat("abcd ", 500);
  h.link.QueueInput(typed + "\r");
  ReadAnswer(h);
  // Twenty wrapped lines of 75, then the 21st line fills to column 79.
  EXPECT_EQ(h.door.rec.InputLine, typed.substr(0, 20 * 75 + 78));
  EXPECT_EQ(CountOf(h.link.sent, '\a'), 2500 - (20 * 75 + 78));
}

TEST(KeyCodeTest, TwoCharactersAsALittleEndianWord) {
  struct Case {
    std::string key;
    std::int16_t code;
  };
  // The first character is the low byte and the second the high one: "ab" is 0x61 + 0x62 * 256 =
  // 0x6261, and a third is ignored. Keys that begin with NUL need an explicit length, since a
  // plain literal would end at the NUL and give an empty string.
  for (const Case& c : {Case{"", 0}, Case{"\r", 13}, Case{"\x1b", 27},
                        Case{std::string("\0H", 2), 0x4800}, Case{std::string("\0D", 2), 0x4400},
                        Case{std::string("\0-", 2), 0x2D00}, Case{"ab", 0x6261},
                        Case{"abc", 0x6261}, Case{"\xff\xff", -1}}) {
    DoorHarness h;
    EXPECT_EQ(KeyCode(h.door, c.key), c.code);
    EXPECT_EQ(h.door.rec.LastKey, c.code);
  }
}

}  // namespace
}  // namespace gazette
