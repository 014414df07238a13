/*
 * Exercises the sysop's keys during a call. A key is either queued on the fake console as a scan
 * code, to be picked up while MenuInput waits for the caller, or handed straight to
 * DispatchSysopKey. With queued keys, a carriage return on the caller's link usually arrives a
 * second later and ends the answer, so the keys have been handled by then. The tests then compare
 * the session record, the status lines in rows 24 and 25 and the bytes sent to the caller, who
 * should notice nothing of most keys; the shell and the throw-out are the exceptions.
 */
#include "door/sysop_keys.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "door/exit.h"
#include "door/input.h"
#include "door/interruption.h"
#include "door/sysop_harness.h"
#include "pcscreen/attributes.h"
#include "platform/program_exit.h"
#include "screen/clear.h"
#include "screen/display.h"
#include "session/door.h"
#include "support/fakes.h"

namespace gazette {
namespace {

using testing::FakeProcessRunner;

using testing::Blanks;
using testing::kEsc;
using testing::SysopHarness;

// --- Time and level --------------------------------------------------------

struct ArrowCase {
  // Also becomes part of the test's name, so it must be unique within the suite and made of
  // letters and digits only.
  const char* name;
  std::vector<std::uint8_t> scans;
  // Minutes taken from the caller, so a negative value is a gift: -15 leaves 60 + 15 = 75.
  int timeAdjust;
  // The level reached after the keys, counted from the harness's 10.
  int level;
  std::string remainingCells;  // row 25, columns 71-73
  std::string levelCells;      // row 25 from column 15
};

// The case by its name in test output, not as a dump of its bytes.
void PrintTo(const ArrowCase& c, std::ostream* out) { *out << c.name; }

class ArrowKeyTest : public ::testing::TestWithParam<ArrowCase> {};

TEST_P(ArrowKeyTest, ChangesTheRecordAndTheStatusLineButNotTheCaller) {
  const ArrowCase& c = GetParam();
  SysopHarness h;
  // These have no delay, so the whole sequence is handled before the return at one second ends the
  // answer.
  for (std::uint8_t scan : c.scans) h.console.QueueExtendedKey(scan);
  h.link.QueueInput("\r", 1000);
  h.MenuInput();

  EXPECT_EQ(h.door.rec.TimeAdjust, c.timeAdjust);
  EXPECT_EQ(h.door.rec.SecurityLevel, c.level);
  EXPECT_EQ(h.door.rec.MinutesRemaining, 60 - c.timeAdjust);
  EXPECT_EQ(h.Cells(25, 71, 3), c.remainingCells);
  // The expected text has a fixed width with trailing blanks, so a drop from 10 to 9 also proves
  // that the old second digit was wiped.
  EXPECT_EQ(h.Cells(25, 15, static_cast<int>(c.levelCells.size())), c.levelCells);
  // The caller sees only the line end of the answer.
  EXPECT_EQ(h.link.sent, "\r\n");
}

// An arrow up gives five minutes and an arrow down takes five; right and left move the level by
// one. Up, down, down is -5 + 5 + 5 = 5, leaving 55 minutes. In the last case the level goes 10,
// 11, 10, 9 while the single up leaves 65 minutes.
INSTANTIATE_TEST_SUITE_P(
    SysopKeys, ArrowKeyTest,
    ::testing::Values(
        ArrowCase{"ThreeUpGiveFifteen", {0x48, 0x48, 0x48}, -15, 10, " 75", "Sec(0)=10 "},
        ArrowCase{"DownTakesFive", {0x50}, 5, 10, " 55", "Sec(0)=10 "},
        ArrowCase{"UpAndDownCancel", {0x48, 0x50, 0x50}, 5, 10, " 55", "Sec(0)=10 "},
        ArrowCase{"RightRaisesLevel", {0x4D, 0x4D}, 0, 12, " 60", "Sec(0)=12 "},
        ArrowCase{"LeftLowersLevel", {0x4B}, 0, 9, " 60", "Sec(0)=9  "},
        ArrowCase{"TimeAndLevelTogether", {0x4D, 0x48, 0x4B, 0x4B}, -5, 9, " 65", "Sec(0)=9  "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SysopKeyLimitsTest, TimeAdjustStopsAtTheEndsOfItsRange) {
  SysopHarness h;
  // A full step would give -32771, which a 16-bit field cannot hold, so the value stops at -32768.
  // At the other end 32765 + 5 stops at 32767 in the same way.
  h.door.rec.TimeAdjust = -32766;
  DispatchSysopKey(h.door, kKeyUp);
  EXPECT_EQ(h.door.rec.TimeAdjust, -32768);
  h.door.rec.TimeAdjust = 32765;
  DispatchSysopKey(h.door, kKeyDown);
  EXPECT_EQ(h.door.rec.TimeAdjust, 32767);
  // The highest 32-bit value; one more would overflow, so the key must leave it alone.
  h.door.rec.SecurityLevel = 2147483647;
  DispatchSysopKey(h.door, kKeyRight);
  EXPECT_EQ(h.door.rec.SecurityLevel, 2147483647);
}

// --- Help page and the host's switches ---------------------------------------

const std::string kHelpRow25 =
    "  F3=Print[N]  F4=Page[N]  F5=Shell  F7=Alarm[N]  F8=Dump  F9=Display  F10=Chat ";

TEST(HelpPageTest, HomeShowsTheHelpPageAndHomeAgainTheInformationPage) {
  SysopHarness h;
  h.console.QueueExtendedKey(0x47);
  h.link.QueueInput("\r", 1000);
  h.MenuInput();
  EXPECT_EQ(h.door.rec.StatusLineState, 1);
  EXPECT_EQ(h.Row(25), kHelpRow25);

  // The page state lives in the record and outlasts the answer, so the second press in a new
  // MenuInput finds the help page and goes back.
  h.console.QueueExtendedKey(0x47);
  h.link.QueueInput("\r", 1000);
  h.MenuInput();
  EXPECT_EQ(h.door.rec.StatusLineState, 0);
  EXPECT_EQ(h.Cells(25, 60, 9), "HOME=Help");
  EXPECT_EQ(h.link.sent, "\r\n\r\n");
}

struct SwitchCase {
  const char* name;
  std::uint8_t scan;
  // A pointer to the member lets one test body check three different switches of the record.
  std::int16_t SessionRecord::*flag;
  int column;  // where the help page shows its state
};

// The case by its name in test output, not as a dump of its bytes.
void PrintTo(const SwitchCase& c, std::ostream* out) { *out << c.name; }

class SwitchKeyTest : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(SwitchKeyTest, TogglesAndShowsTheNewStateOnTheHelpPage) {
  const SwitchCase& c = GetParam();
  SysopHarness h;
  h.console.QueueExtendedKey(c.scan);
  h.link.QueueInput("\r", 1000);
  h.MenuInput();
  EXPECT_EQ(h.door.rec.*c.flag, kYes);
  // The session began on the information page, so the switch key itself has brought up the help
  // page.
  EXPECT_EQ(h.door.rec.StatusLineState, 1);
  std::string expected = kHelpRow25;
  // Columns count from 1 and string positions from 0: the printer's state in column 12 is
  // character 11. Comparing the whole row also shows that the other two switches still read N.
  expected[static_cast<std::size_t>(c.column - 1)] = 'Y';
  EXPECT_EQ(h.Row(25), expected);

  // A second press switches back and still shows the help page, not the
  // information page the first press would otherwise toggle back to.
  h.console.QueueExtendedKey(c.scan);
  h.link.QueueInput("\r", 1000);
  h.MenuInput();
  EXPECT_EQ(h.door.rec.*c.flag, 0);
  EXPECT_EQ(h.door.rec.StatusLineState, 1);
  EXPECT_EQ(h.Row(25), kHelpRow25);
  EXPECT_EQ(h.link.sent, "\r\n\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    SysopKeys, SwitchKeyTest,
    ::testing::Values(SwitchCase{"F3Printer", 0x3D, &SessionRecord::PrinterOn, 12},
                      SwitchCase{"F4PageBell", 0x3E, &SessionRecord::PageBell, 24},
                      SwitchCase{"F7Alarm", 0x41, &SessionRecord::CallerAlarm, 47}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SwitchKeyTest, OnlyTheNamedSwitchChanges) {
  SysopHarness h;
  // Called directly, without an answer in progress, so that just the record is compared.
  DispatchSysopKey(h.door, kKeyF4);
  EXPECT_EQ(h.door.rec.PrinterOn, 0);
  EXPECT_EQ(h.door.rec.PageBell, kYes);
  EXPECT_EQ(h.door.rec.CallerAlarm, 0);
}

// --- Sysop-next and exit-to-DOS flags -------------------------------------

struct FlagCase {
  const char* name;
  std::int16_t dropFileType;
  // Placed straight in the record without drawing it, so a letter on the screen afterwards comes
  // from the key handling.
  std::string before;
  std::vector<std::uint8_t> scans;
  std::string after;
  char cell74;  // row 24, column 74 afterwards
};

// The case by its name in test output, not as a dump of its bytes.
void PrintTo(const FlagCase& c, std::ostream* out) { *out << c.name; }

class SysopFlagTest : public ::testing::TestWithParam<FlagCase> {};

TEST_P(SysopFlagTest, AltXAndAltNReplaceEachOtherOnThePcboardKindsOnly) {
  const FlagCase& c = GetParam();
  SysopHarness h;
  // Replaces the harness's CHAIN.TXT kind, since the kind of drop file decides whether the two
  // keys work.
  h.door.rec.DropFileType = c.dropFileType;
  h.door.rec.SysopFlagChar = c.before;
  for (std::uint8_t scan : c.scans) h.console.QueueExtendedKey(scan);
  h.link.QueueInput("\r", 1000);
  h.MenuInput();
  EXPECT_EQ(h.door.rec.SysopFlagChar, c.after);
  EXPECT_EQ(h.door.screen.At(24, 74).ch, static_cast<std::uint8_t>(c.cell74));
  EXPECT_EQ(h.link.sent, "\r\n");
}

// 0x2D is Alt-X and 0x31 is Alt-N. Pressing the key of the flag already set clears it to one
// blank, not to an empty string and not to the letter before it: N, X, blank. For the kinds that
// ignore the keys the record keeps its old value, and column 74 stays blank even where that value
// is N.
INSTANTIATE_TEST_SUITE_P(
    SysopKeys, SysopFlagTest,
    ::testing::Values(FlagCase{"AltXOverN", kDropPcboardSys, "N", {0x2D}, "X", 'X'},
                      FlagCase{"AltXTwiceClears", kDropPcboardSys, "N", {0x2D, 0x2D}, " ", ' '},
                      FlagCase{"AltNFromBlank", kDropPcboardSys, "", {0x31}, "N", 'N'},
                      FlagCase{"AltNOverX", kDropUsersSys, "X", {0x31}, "N", 'N'},
                      FlagCase{"AltNAltXAltN", kDropUsersSys, "", {0x31, 0x2D, 0x31}, "N", 'N'},
                      FlagCase{"DoorSysIgnoresAltN", kDropDoorSys, "", {0x31}, "", ' '},
                      FlagCase{"ChainTxtIgnoresAltX", kDropChainTxt, "N", {0x2D}, "N", ' '},
                      FlagCase{"LocalSessionIgnoresAltX", kDropNone, "", {0x2D}, "", ' '}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SysopFlagTest, WithTheLocalDisplayOffTheFlagChangesButNothingIsDrawn) {
  SysopHarness h;
  h.door.rec.DropFileType = kDropPcboardSys;
  DispatchSysopKey(h.door, kKeyF9);  // off: the screen is blank
  DispatchSysopKey(h.door, kKeyAltX);
  EXPECT_EQ(h.door.rec.SysopFlagChar, "X");
  // The flag's cell is in this row, so drawing it would break the blank screen that F9 left.
  EXPECT_EQ(h.Row(24), Blanks(80));
}

// --- Keys that do nothing ---------------------------------------------------

TEST(IgnoredKeyTest, OtherKeysAndEscOutsideChatChangeNothing) {
  SysopHarness h;
  DisplayText(h.door, "Hello", 14, 0, 0, 0, 0, 0, 1);
  // Drops the bytes of the greeting, so that the later check sees only what the keys themselves
  // send.
  h.link.sent.clear();
  const SavedScreen before = SaveScreen(h.door.screen);
  // Extended keys carry their scan code in the high byte with a low byte of zero, while 27 and 'A'
  // are plain characters.
  for (std::int16_t key : {std::int16_t{27}, std::int16_t{0x3B00}, std::int16_t{0x3C00},
                           std::int16_t{0x4000}, std::int16_t{0x4900}, std::int16_t{0x5100},
                           std::int16_t{0x4F00}, std::int16_t{'A'}, std::int16_t{0x1F00}}) {
    // False reports that the key was not acted on; the comparisons below confirm it for the
    // screen, the link, the record and the shell.
    EXPECT_FALSE(DispatchSysopKey(h.door, key)) << key;
  }
  EXPECT_EQ(SaveScreen(h.door.screen), before);
  EXPECT_EQ(h.link.sent, "");
  EXPECT_EQ(h.door.rec.TimeAdjust, 0);
  EXPECT_EQ(h.door.rec.SecurityLevel, 10);
  EXPECT_EQ(h.door.rec.LocalDisplay, kYes);
  EXPECT_EQ(h.door.rec.ChatMode, 0);
  EXPECT_TRUE(h.processes.runs.empty());
}

TEST(IgnoredKeyTest, EscOutsideChatDoesNotEndTheAnswer) {
  SysopHarness h;
  h.console.QueueKey(kEsc);
  h.link.QueueInput("ab\r", 1000);
  h.MenuInput();
  // Esc neither ends the answer nor becomes part of it.
  EXPECT_EQ(h.door.rec.InputLine, "ab");
  EXPECT_EQ(h.link.sent, "ab\r\n");
}

// --- Throw-out ----------------------------------------------------------------

TEST(ThrowOutTest, F8EndsTheDoorWithTheFarewell) {
  SysopHarness h;
  h.console.QueueExtendedKey(0x42);
  // If F8 were ignored, this return would let MenuInput finish and the test would fail with
  // nullopt rather than wait on.
  h.link.QueueInput("\r", 1000);
  EXPECT_EQ(h.RunToExit([&] { h.MenuInput(); }), 0);
  EXPECT_NE(h.link.sent.find("Thank you for using Gazette"), std::string::npos);
  EXPECT_FALSE(h.link.IsOpen());
}

// --- Local display ------------------------------------------------------------

TEST(LocalDisplayTest, F9TwiceBlanksThenBringsBackAnEmptyScreenAndTheStatusLine) {
  SysopHarness h;
  DisplayText(h.door, "Today's headlines", 14, 0, 0, 0, 0, 0, 1);
  h.link.sent.clear();

  h.console.QueueExtendedKey(0x43);
  h.link.QueueInput("\r", 1000);
  h.MenuInput();
  EXPECT_EQ(h.door.rec.LocalDisplay, 0);
  // The two status rows are blanked as well, and the window grows to the full 25 rows.
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(h.Row(row), Blanks(80)) << row;
  EXPECT_FALSE(h.door.screen.CursorVisible());
  EXPECT_EQ(h.door.screen.WindowBottom(), 25);

  h.console.QueueExtendedKey(0x43);
  h.link.QueueInput("\r", 1000);
  h.MenuInput();
  EXPECT_EQ(h.door.rec.LocalDisplay, kYes);
  // The headline shown before the first press does not come back: only the status lines are drawn
  // again.
  for (int row = 1; row <= 23; ++row) EXPECT_EQ(h.Row(row), Blanks(80)) << row;
  EXPECT_EQ(h.Cells(24, 1, 16), "1 (2400) JOHN DO");
  EXPECT_EQ(h.door.screen.At(24, 1).attr, 0x4E);
  EXPECT_EQ(h.door.screen.At(24, 20).attr, 0x70);
  EXPECT_EQ(h.Cells(25, 60, 9), "HOME=Help");
  // The window shrinks to 23 rows again, which keeps scrolling text off the status lines.
  EXPECT_EQ(h.door.screen.WindowBottom(), 23);
  EXPECT_TRUE(h.door.screen.CursorVisible());
  // The caller notices nothing: two answers, two line ends.
  EXPECT_EQ(h.link.sent, "\r\n\r\n");
}

TEST(LocalDisplayTest, WhileOffTheCallerStillGetsEverything) {
  SysopHarness h;
  DispatchSysopKey(h.door, kKeyF9);
  DisplayText(h.door, "Sports", 14, 0, 0, 0, 0, 0, 1);
  EXPECT_EQ(h.link.sent, "Sports\r\n");
  EXPECT_EQ(h.Row(1), Blanks(80));
}

// --- Whose keys ---------------------------------------------------------------

// A console nobody named is the terminal the door was started on: during a
// remote call its keys are the sysop's only where the host named the
// caller's link, and its F5 never opens a shell.
TEST(SysopKeysOffered, OnlyWhereTheConsoleIsKnownToBeTheSysops) {
  // The keys are offered if the console was named, the caller's link was named or the session is
  // local. The shell needs a named console or a local session, so naming the link alone gives the
  // keys without the shell, as in the fourth case.
  const struct {
    bool consoleImplied;
    bool linkExplicit;
    std::int16_t localMode;
    bool keys;
    bool shell;
  } cases[] = {
      {false, false, 0, true, true},  {false, true, 0, true, true},  {false, false, 1, true, true},
      {true, true, 0, true, false},   {true, false, 0, false, false}, {true, false, 1, true, true},
      {true, true, 1, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "implied " << c.consoleImplied << ", link named " << c.linkExplicit
                                      << ", local " << c.localMode);
    SysopHarness h;
    h.door.host.consoleImplied = c.consoleImplied;
    h.door.host.linkExplicit = c.linkExplicit;
    h.door.rec.LocalMode = c.localMode;
    EXPECT_EQ(SysopKeysOffered(h.door), c.keys);
    EXPECT_EQ(ShellOffered(h.door), c.shell);
    const std::int16_t before = h.door.rec.TimeAdjust;
    // The dispatcher must obey the same rule as SysopKeysOffered: a refused arrow up leaves the
    // time as it was.
    DispatchSysopKey(h.door, kKeyUp);
    EXPECT_EQ(h.door.rec.TimeAdjust != before, c.keys);
    // F5 is sent only where it is refused; elsewhere it would start the shell and then wait for a
    // key that nobody has queued.
    if (!c.shell) {
      // F5 does nothing at all: no shell, no screen for it.
      DispatchSysopKey(h.door, kKeyF5);
      EXPECT_TRUE(h.processes.runs.empty());
    }
  }
}

// --- Shell ----------------------------------------------------------------------

struct ShellCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> environment;
  std::string program;
};

// The case by its name in test output, not as a dump of its bytes.
void PrintTo(const ShellCase& c, std::ostream* out) { *out << c.name; }

class ShellProgramTest : public ::testing::TestWithParam<ShellCase> {};

TEST_P(ShellProgramTest, RunsTheInterpreterWithTheTerminalHandedBack) {
  const ShellCase& c = GetParam();
  SysopHarness h;
  for (const auto& [name, value] : c.environment) h.environment.values[name] = value;
  // The value -1 cannot be a count, so it shows that the callback never ran.
  int suspendsDuringRun = -1;
  int resumesDuringRun = -1;
  // Called while the fake shell is running. The counts taken here prove the order: the console is
  // suspended before the program starts and resumed only after it has ended.
  h.processes.on_run = [&](const FakeProcessRunner::Run&) {
    suspendsDuringRun = h.console.suspends;
    resumesDuringRun = h.console.resumes;
  };
  h.console.QueueExtendedKey(0x3F);
  h.link.QueueInput("x", 1000);   // the key for "Press (ENTER)"
  h.link.QueueInput("\r", 1000);  // then the menu's answer
  h.MenuInput();

  ASSERT_EQ(h.processes.runs.size(), 1u);
  EXPECT_EQ(h.processes.runs[0].kind, "interactive");
  EXPECT_EQ(h.processes.runs[0].command, c.program);
  EXPECT_EQ(suspendsDuringRun, 1);
  EXPECT_EQ(resumesDuringRun, 0);
  EXPECT_EQ(h.console.suspends, 1);
  EXPECT_EQ(h.console.resumes, 1);
}

// COMSPEC wins over SHELL, and /bin/sh is the last resort. An empty variable is passed over like a
// missing one.
INSTANTIATE_TEST_SUITE_P(
    SysopKeys, ShellProgramTest,
    ::testing::Values(ShellCase{"ComspecFirst",
                                {{"COMSPEC", "/usr/bin/zsh"}, {"SHELL", "/bin/bash"}},
                                "/usr/bin/zsh"},
                      ShellCase{"ThenShell", {{"SHELL", "/bin/bash"}}, "/bin/bash"},
                      ShellCase{"EmptyComspecCountsAsUnset",
                                {{"COMSPEC", ""}, {"SHELL", "/bin/ksh"}},
                                "/bin/ksh"},
                      ShellCase{"DefaultShell", {}, "/bin/sh"},
                      ShellCase{"EmptyShellToo", {{"SHELL", ""}}, "/bin/sh"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ShellTest, CallerWaitsWithTheMessagesAndGetsTheScreenAndAnswerBack) {
  SysopHarness h;
  DisplayText(h.door, "Menu", 14, 0, 0, 0, 0, 0, 1);
  h.link.sent.clear();
  // Typed before F5 comes at half a second, so there is an unfinished answer on the screen that
  // must survive the shell.
  h.link.QueueInput("7", 0);
  h.console.QueueExtendedKey(0x3F, 500);
  h.link.QueueInput("x", 1000);
  h.link.QueueInput("\r", 1000);
  h.MenuInput();

  // The caller's screen is rebuilt as 23 rows of 80 columns: "Menu" and 76 blanks, "7" and 79
  // blanks, then 21 empty rows. The last row has no line end, so there are 22 line ends in all.
  std::string replay = "\f" + std::string("Menu") + Blanks(76) + "\r\n" + "7" + Blanks(79) + "\r\n";
  for (int row = 3; row <= 22; ++row) replay += Blanks(80) + "\r\n";
  replay += Blanks(80);
  // In order: the echoed 7, the notice of leaving, a cleared screen with the welcome back and the
  // prompt, the rebuilt screen, and the line end of the finished answer. The x that dismisses the
  // prompt is not echoed.
  const std::string expected = "7" + std::string("\r\nSysop has exited to DOS ...\r\n\r\n") +
                               "\f\r\n\r\nI'm back. Thanks for waiting!\r\n" + "\r\n" + Blanks(27) +
                               " Press (ENTER) to Continue " + replay + "\r\n";
  EXPECT_EQ(h.link.sent, expected);
  // The x was used up by the prompt and did not join the answer.
  EXPECT_EQ(h.door.rec.InputLine, "7");
  EXPECT_EQ(h.Cells(1, 1, 5), "Menu ");
  EXPECT_EQ(h.Cells(2, 1, 2), "7 ");
}

TEST(ShellTest, TimeInTheShellIsNotIdlenessButCountsAgainstTheCaller) {
  SysopHarness h;
  // Ten minutes at the shell, twice the keyboard timeout.
  h.processes.on_run = [&](const FakeProcessRunner::Run&) { h.clock.Advance(10 * 60 * 1000); };
  h.console.QueueExtendedKey(0x3F);
  EXPECT_EQ(h.RunToExit([&] {
    h.link.QueueInput("x", 1000);
    h.link.QueueInput("\r", 1000);
    h.MenuInput();
  }),
            std::nullopt);
  // Sixty minutes less the ten in the shell. TimeAdjust stays at 0 because the clock charges the
  // time, not a correction in the record.
  EXPECT_EQ(h.door.rec.MinutesRemaining, 50);
  EXPECT_EQ(h.door.rec.TimeAdjust, 0);
}

TEST(ShellTest, AShellThatCannotStartIsReported) {
  SysopHarness h;
  h.processes.interactive_fails = true;
  h.console.QueueExtendedKey(0x3F);
  EXPECT_EQ(h.RunToExit([&] { h.MenuInput(); }), 0);
  // The terminal is taken back even though no program ran.
  EXPECT_EQ(h.console.resumes, 1);
  EXPECT_EQ(h.Cells(20, 20, 14), "File not found");
  const std::string log = h.dir.Read("WICKET.ERR");
  // A search limited to position 0 tests how the log begins. The seconds are left out of the
  // comparison, so the entry may fall anywhere in the first minute.
  EXPECT_EQ(log.rfind("Wicket: ERROR #  53  in Line 9906  ON 03-14-1994 AT 12:00:", 0), 0u) << log;
  EXPECT_FALSE(h.link.IsOpen());
}

}  // namespace
}  // namespace gazette
