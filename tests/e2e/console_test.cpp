// The sysop's console in a real terminal emulator: the door runs in a tmux
// pane as a sysop would start it, the sysop's keys go in with send-keys and
// the screen comes back with capture-pane.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "drop_files/sample_drop_files.h"
#include "pcscreen/screen_model.h"
#include "pty_support.h"
#include "tmux_support.h"

namespace gazette::e2e {
namespace {

using Rows = std::vector<std::string>;

// The door in a pane of its own, with this terminal as its console; the
// exit code lands in exit.txt.
std::string DoorCommand(const std::string& arguments) {
  return std::string("env -u GAZETTE_CONSOLE -u GAZETTE_LINK LANG=C.UTF-8 ") + GAZETTE_BINARY + " " +
         arguments + "; echo $? > exit.txt";
}

std::string Rail() { return "  ║ ║ ║" + std::string(64, ' ') + "║ ║ ║"; }

// Waits for `text` at 1-based `row` and `column` of the pane.
::testing::AssertionResult ShowsAt(const TmuxPane& pane, int row, int column, const std::string& text) {
  std::size_t width = 0;
  for (unsigned char c : text) width += (c & 0xC0) != 0x80;
  const bool seen = pane.WaitFor([&](const Rows& rows) {
    return rows.size() >= static_cast<std::size_t>(row) &&
           Columns(rows[row - 1], static_cast<std::size_t>(column - 1), width) == text;
  });
  if (seen) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\"" << text << "\" not at row " << row << ", column " << column
                                       << "; the screen:\n" << pane.Dump();
}

// Whether every row of the pane is blank.
bool AllBlank(const Rows& rows) {
  for (const std::string& row : rows) {
    if (row.find_first_not_of(' ') != std::string::npos) return false;
  }
  return true;
}

// The status line redraws itself at every 30-second step of the clock and
// counts whole minutes; a test that reads it starts in a quiet stretch, at
// least ten seconds before the next step, so its checks (a fraction of a
// second) never straddle a redraw or the turn of a minute.
void StartInAQuietStretchOfTheClock() {
  for (;;) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const int step = local.tm_sec % 30;
    if (step >= 1 && step <= 20) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

// The door's own pid: the pane runs a shell that starts the door and
// records its exit status in exit.txt, so the status does not depend on
// tmux's bookkeeping of dead panes.
pid_t DoorPid(const TmuxPane& pane) {
  const std::string shell = pane.Query("#{pane_pid}");
  std::ifstream children("/proc/" + shell + "/task/" + shell + "/children");
  pid_t pid = 0;
  children >> pid;
  return pid;
}

// Waits for the shell around the door to write the door's exit status.
std::string ExitStatus(const NodeDir& dir) {
  for (int i = 0; i < 150; ++i) {
    const std::string status = dir.Read("exit.txt");
    if (!status.empty() && status.back() == '\n') return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return "(no exit status)";
}

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveProgram("tmux")) GTEST_SKIP() << "tmux is not installed";
    WriteNode(dir_);
  }
  NodeDir dir_;
};

TEST_F(ConsoleTest, TheLocalScreenTheStatusLineAndTheSysopsKeys) {
  StartInAQuietStretchOfTheClock();
  TmuxPane pane(dir_.path(), DoorCommand("LOCAL"));
  ASSERT_TRUE(pane.WaitForText("Brought to you by")) << pane.Dump();
  // The status line on rows 24 and 25, in its columns and colours.
  EXPECT_TRUE(ShowsAt(pane, 24, 1, "1 (LOCAL) SysOp"));
  EXPECT_TRUE(ShowsAt(pane, 24, 30, "Gazette Version 2.2"));
  EXPECT_TRUE(ShowsAt(pane, 25, 60, "HOME=Help"));
  EXPECT_TRUE(ShowsAt(pane, 25, 70, " 999"));
  const Rows coloured = pane.Screen(true);
  ASSERT_GE(coloured.size(), 25u);
  EXPECT_NE(coloured[23].find("\x1b[93m\x1b[41m1 \x1b[30m\x1b[47m(LOCAL) SysOp"), std::string::npos)
      << ::testing::PrintToString(coloured[23]);

  // The menu's box characters are box characters, in their colours.
  pane.Keys({"Enter"});
  ASSERT_TRUE(pane.WaitForText("Your Selection?")) << pane.Dump();
  EXPECT_TRUE(ShowsAt(pane, 1, 1, Rail()));
  EXPECT_TRUE(ShowsAt(pane, 3, 1, "════║════════════════════    THE GAZETTE DAILY DOOR    ═"));
  EXPECT_TRUE(ShowsAt(pane, 6, 1, "  ║ ║ ║  [1] Legal Issues of the Day      [10] Issues of the Day"));
  const Rows menu = pane.Screen(true);
  EXPECT_NE(menu[1].find("\x1b[91m══\x1b[96m║\x1b[91m═══\x1b[96m║"), std::string::npos)
      << ::testing::PrintToString(menu[1]);

  // Arrows: Up gives the caller five minutes, Down takes them again.
  pane.Keys({"Up"});
  EXPECT_TRUE(ShowsAt(pane, 25, 70, "1004"));
  pane.Keys({"Down", "Down"});
  EXPECT_TRUE(ShowsAt(pane, 25, 70, " 994"));
  pane.Keys({"Right"});
  EXPECT_TRUE(ShowsAt(pane, 25, 15, "Sec(0)=1"));

  // Home shows the key help; F3, F4 and F7 switch what it shows.
  pane.Keys({"Home"});
  EXPECT_TRUE(ShowsAt(pane, 25, 1, "  F3=Print[N]  F4=Page[N]  F5=Shell  F7=Alarm[N]  F8=Dump  F9=Display  F10=Chat"));
  EXPECT_TRUE(ShowsAt(pane, 24, 3, " ↑ = Add Time     ↓ = Subtract Time"));
  pane.Keys({"F3"});
  EXPECT_TRUE(ShowsAt(pane, 25, 11, "[Y]"));
  pane.Keys({"F4", "F7"});
  EXPECT_TRUE(ShowsAt(pane, 25, 23, "[Y]"));
  EXPECT_TRUE(ShowsAt(pane, 25, 46, "[Y]"));
  pane.Keys({"Home"});
  EXPECT_TRUE(ShowsAt(pane, 25, 60, "HOME=Help"));

  // F10 opens a chat, ESC ends it, and the door is back where it was.
  pane.Keys({"F10"});
  ASSERT_TRUE(pane.WaitForText("Sysop CHAT active at")) << pane.Dump();
  pane.Keys({"-l", "hello caller"});
  EXPECT_TRUE(pane.WaitForText("hello caller")) << pane.Dump();
  pane.Keys({"Escape"});
  ASSERT_TRUE(pane.WaitForText("Sysop CHAT ended at")) << pane.Dump();
  ASSERT_TRUE(pane.WaitForText("to Continue")) << pane.Dump();
  pane.Keys({"Enter"});
  EXPECT_TRUE(ShowsAt(pane, 1, 1, Rail()));

  // F9 hides the local screen and brings it back with a fresh status line.
  pane.Keys({"F9"});
  EXPECT_TRUE(pane.WaitFor(AllBlank)) << pane.Dump();
  pane.Keys({"F9"});
  EXPECT_TRUE(ShowsAt(pane, 25, 60, "HOME=Help"));

  pane.Keys({"q", "Enter"});
  ASSERT_TRUE(pane.WaitFor([&](const Rows&) { return pane.Dead(); })) << pane.Dump();
  EXPECT_EQ(dir_.Read("exit.txt"), "0\n");
  EXPECT_EQ(pane.Query("#{alternate_on}"), "0") << "the terminal is handed back as it was";
}

// F5: the sysop's shell runs on the console in its normal mode, and the
// door's screen comes back afterwards.
TEST_F(ConsoleTest, TheSysopsShellGetsTheTerminalAndGivesItBack) {
  // What the terminal showed before the door started must not come back
  // for the shell.
  TmuxPane pane(dir_.path(), "echo earlier output of this terminal; PS1='sysop-shell> ' COMSPEC=/bin/sh " +
                                 DoorCommand("LOCAL"));
  ASSERT_TRUE(pane.WaitForText("Brought to you by")) << pane.Dump();
  pane.Keys({"Enter"});
  ASSERT_TRUE(pane.WaitForText("Your Selection?")) << pane.Dump();
  pane.Keys({"F5"});
  // The shell starts on a cleared screen with its cursor at the top.
  EXPECT_TRUE(pane.WaitFor([&](const Rows& rows) {
    // capture-pane leaves out the prompt's trailing blank.
    if (rows.empty() || rows[0] != "sysop-shell>") return false;
    for (std::size_t i = 1; i < rows.size(); ++i) {
      if (rows[i].find_first_not_of(' ') != std::string::npos) return false;
    }
    return pane.Query("#{cursor_y},#{cursor_x}") == "0,13";
  })) << pane.Dump() << pane.Query("#{cursor_y},#{cursor_x}");
  // Cooked mode: the shell's line editing and echo work.
  pane.Keys({"-l", "stty -a | grep -o ' icanon' > mode.txt; echo shell-was-here"});
  pane.Keys({"Enter"});
  ASSERT_TRUE(pane.WaitForText("shell-was-here")) << pane.Dump();
  pane.Keys({"-l", "exit"});
  pane.Keys({"Enter"});
  ASSERT_TRUE(pane.WaitForText("I'm back. Thanks for waiting!")) << pane.Dump();
  EXPECT_EQ(dir_.Read("mode.txt"), " icanon\n");
  EXPECT_TRUE(ShowsAt(pane, 25, 60, "HOME=Help"));
  pane.Keys({"Enter"});
  EXPECT_TRUE(ShowsAt(pane, 1, 1, Rail()));
  pane.Keys({"q", "Enter"});
  ASSERT_TRUE(pane.WaitFor([&](const Rows&) { return pane.Dead(); })) << pane.Dump();
  EXPECT_EQ(dir_.Read("exit.txt"), "0\n");
}

// A PCBoard session (local, from its drop file) has the Alt keys.
void WritePcboardNode(const NodeDir& dir) {
  std::string sys(128, ' ');
  auto put = [&](std::size_t at, const std::string& text) { sys.replace(at, text.size(), text); };
  auto word = [&](std::size_t at, std::uint16_t value) {
    sys[at] = static_cast<char>(value & 0xFF);
    sys[at + 1] = static_cast<char>(value >> 8);
  };
  put(0, "-1 0 0 0");
  put(9, " 0YN");
  put(13, "LOCAL");
  put(18, "LOCAL");
  word(23, 1);
  put(25, "JOHN");
  word(52, 720);
  word(54, 0);
  put(56, "12:00");
  word(61, 60);
  word(63, 1024);
  put(84, "JOHN DOE");
  word(109, 60);
  sys[111] = 1;
  sys[125] = '1';
  dir.Write("PCBOARD.SYS", sys);
  WritePcboardBoardFiles(dir);
  dir.Write("pcb.cfg", "PCBOARD.SYS\r\nTest Board\r\nSysop\r\nPerson\r\n\r\nY\r\n");
}

TEST_F(ConsoleTest, AltXAndAltNSetTheHostsFlagOnAPcboardCall) {
  WritePcboardNode(dir_);
  StartInAQuietStretchOfTheClock();
  TmuxPane pane(dir_.path(), DoorCommand("pcb.cfg"));
  ASSERT_TRUE(pane.WaitForText("Brought to you by")) << pane.Dump();
  EXPECT_TRUE(ShowsAt(pane, 24, 74, " "));
  pane.Keys({"M-x"});
  EXPECT_TRUE(ShowsAt(pane, 24, 74, "X"));
  const Rows coloured = pane.Screen(true);
  EXPECT_NE(coloured[23].find("\x1b[5mX"), std::string::npos) << ::testing::PrintToString(coloured[23]);
  pane.Keys({"M-n"});
  EXPECT_TRUE(ShowsAt(pane, 24, 74, "N"));
  pane.Keys({"M-n"});
  EXPECT_TRUE(ShowsAt(pane, 24, 74, " "));
  pane.Keys({"M-X"});
  EXPECT_TRUE(ShowsAt(pane, 24, 74, "X"));
  pane.Keys({"Home"});
  EXPECT_TRUE(ShowsAt(pane, 24, 3, "ALT-N = NEXT   ALT-X = DOS    ↑ = Time+"));
  pane.Keys({"Enter"});
  ASSERT_TRUE(pane.WaitForText("Your Selection?")) << pane.Dump();
  pane.Keys({"q", "Enter"});
  ASSERT_TRUE(pane.WaitFor([&](const Rows&) { return pane.Dead(); })) << pane.Dump();
  EXPECT_EQ(dir_.Read("exit.txt"), "0\n");
  // The flag went back to the host with the caller's record.
  EXPECT_EQ(dir_.Read("PCBOARD.SYS").substr(8, 1), "X");
}

TEST_F(ConsoleTest, ATerminalTooSmallForTheScreenSaysSoUntilItIsBigEnough) {
  TmuxPane pane(dir_.path(), DoorCommand("LOCAL"), 70, 20);
  ASSERT_TRUE(pane.WaitForText("The sysop's screen needs 80x25; this terminal is 70x20.")) << pane.Dump();
  pane.Resize(80, 25);
  EXPECT_TRUE(ShowsAt(pane, 25, 60, "HOME=Help"));
  EXPECT_TRUE(pane.WaitForText("Brought to you by")) << pane.Dump();
  pane.Keys({"Enter"});
  ASSERT_TRUE(pane.WaitForText("Your Selection?")) << pane.Dump();
  pane.Keys({"q", "Enter"});
  EXPECT_TRUE(pane.WaitFor([&](const Rows&) { return pane.Dead(); })) << pane.Dump();
}

// A remote call watched on the console: the host's SIGTERM ends the call
// through the carrier-loss path, and the sysop's terminal is handed back.
TEST_F(ConsoleTest, ASignalEndsTheCallAndTheTerminalIsHandedBack) {
  const Pty pty = OpenPty();
  CallerEnd caller(pty.master);
  const int hold = open(pty.slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  TmuxPane pane(dir_.path(), std::string("env -u GAZETTE_CONSOLE LANG=C.UTF-8 GAZETTE_LINK=") +
                                 pty.slave_path + " " + GAZETTE_BINARY + " gazette.cfg; echo $? > exit.txt");
  ASSERT_TRUE(caller.ToTheOpeningScreen());
  caller.Send("\r");
  ASSERT_TRUE(caller.WaitFor("  Your Selection? "));
  // The sysop sees what the caller sees, above the caller's status line.
  EXPECT_TRUE(ShowsAt(pane, 1, 1, Rail()));
  EXPECT_TRUE(ShowsAt(pane, 24, 1, "1 (9600E) JOHN DOE"));
  // Drawn on the terminal's own screen, so that it stays after the call.
  ASSERT_EQ(pane.Query("#{alternate_on}"), "0");
  const ino_t before = dir_.Inode("DOOR.SYS");
  const pid_t door = DoorPid(pane);
  ASSERT_GT(door, 0);
  kill(door, SIGTERM);
  // The two-second write-back is measured in the signal tests; here the
  // wait is generous because tmux itself is slow on a loaded machine.
  EXPECT_EQ(ExitStatus(dir_), "0\n") << pane.Dump();
  ASSERT_TRUE(pane.WaitFor([&](const Rows&) { return pane.Dead(); }, 15000)) << pane.Dump();
  EXPECT_EQ(pane.Query("#{alternate_on}"), "0");
  EXPECT_NE(dir_.Inode("DOOR.SYS"), before) << "the caller's record was written back";
  close(hold);
}

// A local session has no carrier to lose, but a hang-up still ends it
// (through the carrier-loss path, well before the hang-up watchdog would),
// and the terminal comes back.
TEST_F(ConsoleTest, ALocalSessionEndsOnAHangupAndHandsTheTerminalBack) {
  TmuxPane pane(dir_.path(), std::string("env -u GAZETTE_CONSOLE LANG=C.UTF-8 ") + GAZETTE_BINARY +
                                 " LOCAL; echo $? > exit.txt");
  ASSERT_TRUE(pane.WaitForText("Brought to you by")) << pane.Dump();
  const pid_t door = DoorPid(pane);
  ASSERT_GT(door, 0);
  const auto signalled = std::chrono::steady_clock::now();
  kill(door, SIGHUP);
  EXPECT_EQ(ExitStatus(dir_), "0\n") << pane.Dump();
  EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(8))
      << "ended by the watchdog, not by the carrier-loss path";
  ASSERT_TRUE(pane.WaitFor([&](const Rows&) { return pane.Dead(); }, 15000)) << pane.Dump();
  EXPECT_EQ(pane.Query("#{alternate_on}"), "0");
}

// However a call ends, its last screen stays in front of the sysop, and the
// terminal is left as it was found: cursor shown, the mode it had, and the
// cursor on the row below the door's 25.
struct EndOfCall {
  const char* name;
  bool remote;             // a caller on a pseudo-terminal, else LOCAL
  const char* lastScreen;  // text that must still be on the terminal
};

void PrintTo(const EndOfCall& end, std::ostream* out) { *out << end.name; }

class LastScreenTest : public ConsoleTest, public ::testing::WithParamInterface<EndOfCall> {};

TEST_P(LastScreenTest, StaysOnTheTerminalAfterTheDoorHasEnded) {
  const EndOfCall& end = GetParam();
  const std::string name = end.name;
  if (name == "ErrorScreen") dir_.Write("gazette.cfg", "NOWHERE/DOOR.SYS\r\nTest Board\r\nSysop\r\nPerson\r\n\r\nY\r\n");
  Pty pty;
  std::optional<CallerEnd> caller;
  std::string link = "-u GAZETTE_LINK";
  if (end.remote) {
    pty = OpenPty();
    caller.emplace(pty.master);
    link = "GAZETTE_LINK=" + pty.slave_path;
  }
  TmuxPane pane(dir_.path(), "stty -g > before.txt; env -u GAZETTE_CONSOLE " + link + " LANG=C.UTF-8 " +
                                 GAZETTE_BINARY + (end.remote || name == "ErrorScreen" ? " gazette.cfg" : " LOCAL") +
                                 "; echo $? > exit.txt; stty -g > after.txt; exec sleep 600");
  if (name == "QuitLocally") {
    ASSERT_TRUE(pane.WaitForText("Brought to you by")) << pane.Dump();
    pane.Keys({"Enter"});
    ASSERT_TRUE(pane.WaitForText("Your Selection?")) << pane.Dump();
    pane.Keys({"q", "Enter"});
  } else if (end.remote) {
    ASSERT_TRUE(caller->ToTheOpeningScreen());
    caller->Send("\r");
    ASSERT_TRUE(caller->WaitFor("  Your Selection? "));
    ASSERT_TRUE(pane.WaitForText("Your Selection?")) << pane.Dump();
    if (name == "CallerHangsUp") {
      caller->Close();
    } else {
      pane.Keys({"F8"});
    }
  }
  EXPECT_EQ(ExitStatus(dir_), "0\n") << pane.Dump();
  // The pane's shell goes on quietly after the door, so nothing but the
  // door has written to the terminal when it is read.
  ASSERT_TRUE(pane.WaitFor([&](const Rows&) { return !dir_.Read("after.txt").empty(); }, 20000))
      << pane.Dump();
  EXPECT_TRUE(pane.WaitForText(end.lastScreen, 1000)) << pane.Dump();
  EXPECT_EQ(pane.Query("#{alternate_on}"), "0");
  EXPECT_EQ(pane.Query("#{cursor_flag}"), "1") << "the cursor is shown";
  // The door's 25 rows filled the pane; the terminal scrolled once so that
  // the cursor is on an empty row below them, with the status line above.
  EXPECT_EQ(pane.Query("#{cursor_y},#{cursor_x}"), "24,0") << pane.Dump();
  const Rows rows = pane.Screen();
  if (name != "ErrorScreen") {
    ASSERT_GE(rows.size(), 24u);
    EXPECT_NE(rows[22].find("Gazette Version 2.2"), std::string::npos) << pane.Dump();
    EXPECT_NE(rows[23].find("HOME=Help"), std::string::npos) << pane.Dump();
  }
  EXPECT_FALSE(dir_.Read("before.txt").empty());
  EXPECT_EQ(dir_.Read("after.txt"), dir_.Read("before.txt")) << "the terminal's mode is put back";
}

INSTANTIATE_TEST_SUITE_P(
    WaysOut, LastScreenTest,
    ::testing::Values(EndOfCall{"QuitLocally", false, "Returning you to DOS"},
                      EndOfCall{"CallerHangsUp", true, "Carrier lost ... Loading Test Board"},
                      EndOfCall{"SysopThrowsTheCallerOut", true, "Please wait while Test Board reloads."},
                      EndOfCall{"ErrorScreen", false, "File not found  Aborting"}),
    [](const auto& info) { return std::string(info.param.name); });

// A page of the reader fills rows 1-22 of the sysop's window and the prompt
// takes row 23: no row of the page is scrolled away.
TEST_F(ConsoleTest, TheSysopSeesEveryLineOfAReaderPage) {
  TmuxPane pane(dir_.path(), DoorCommand("LOCAL"));
  ASSERT_TRUE(pane.WaitForText("Brought to you by")) << pane.Dump();
  pane.Keys({"Enter"});
  ASSERT_TRUE(pane.WaitForText("Your Selection?")) << pane.Dump();
  pane.Keys({"1", "Enter"});
  ASSERT_TRUE(pane.WaitForText("to Exit")) << pane.Dump();
  EXPECT_TRUE(ShowsAt(pane, 1, 1, "Legal line 01"));
  EXPECT_TRUE(ShowsAt(pane, 22, 1, "Legal line 22"));
  EXPECT_TRUE(pane.WaitFor([](const Rows& rows) {
    return rows.size() >= 23 && rows[22].find("Press (ENTER) to Continue or (E) to Exit") != std::string::npos;
  })) << pane.Dump();
  pane.Keys({"Enter"});
  EXPECT_TRUE(ShowsAt(pane, 1, 1, "Legal line 23"));
  EXPECT_TRUE(ShowsAt(pane, 8, 1, "Legal line 30"));
  pane.Keys({"Enter"});
  ASSERT_TRUE(pane.WaitForText("Your Selection?")) << pane.Dump();
  pane.Keys({"q", "Enter"});
  EXPECT_EQ(ExitStatus(dir_), "0\n") << pane.Dump();
}

// The caller's line named by another name of the console's own terminal:
// the door must see that they are one terminal and draw no sysop's screen
// onto the caller's line.
struct SharedTerminal {
  const char* name;
  const char* settings;  // evaluated by the pane's shell
};

void PrintTo(const SharedTerminal& shared, std::ostream* out) { *out << shared.name; }

class SharedTerminalTest : public ConsoleTest, public ::testing::WithParamInterface<SharedTerminal> {};

TEST_P(SharedTerminalTest, TheConsoleIsNeverDrawnOnTheCallersLine) {
  TmuxPane pane(dir_.path(), std::string("env -u GAZETTE_CONSOLE -u GAZETTE_LINK LANG=C.UTF-8 ") +
                                 GetParam().settings + " " + GAZETTE_BINARY + " gazette.cfg; echo $? > exit.txt");
  // The caller's terminal (tmux) answers the door's probe itself.
  ASSERT_TRUE(pane.WaitForText("to Continue")) << pane.Dump();
  pane.Keys({"Enter"});
  ASSERT_TRUE(pane.WaitForText("Your Selection?")) << pane.Dump();
  EXPECT_EQ(pane.Query("#{alternate_on}"), "0");
  // A console on this terminal would draw the whole sysop's screen again
  // after a resize, status line and all, at the door's next wait.
  pane.Resize(80, 26);
  pane.Keys({"x", "Enter"});
  ASSERT_TRUE(pane.WaitForText("Invalid Menu Selection!")) << pane.Dump();
  // What the pane shows is the caller's screen alone: no status line.
  for (const std::string& row : pane.Screen()) {
    EXPECT_EQ(row.find("HOME=Help"), std::string::npos) << pane.Dump();
    EXPECT_EQ(row.find("JOHN DOE"), std::string::npos) << pane.Dump();
  }
  ASSERT_TRUE(pane.WaitForText("Your Selection?")) << pane.Dump();
  pane.Keys({"q", "Enter"});
  EXPECT_EQ(ExitStatus(dir_), "0\n") << pane.Dump();
}

INSTANTIATE_TEST_SUITE_P(
    Names, SharedTerminalTest,
    ::testing::Values(SharedTerminal{"LinkIsDevTty", "GAZETTE_LINK=/dev/tty"},
                      SharedTerminal{"LinkIsDevTtyConsoleIsItsOwnName",
                                     "GAZETTE_LINK=/dev/tty GAZETTE_CONSOLE=$(tty)"},
                      SharedTerminal{"ConsoleIsDevTtyLinkIsItsOwnName",
                                     "GAZETTE_LINK=$(tty) GAZETTE_CONSOLE=/dev/tty"}),
    [](const auto& info) { return std::string(info.param.name); });

// Whether lrzsz's sx runs in `dir` (the transfer of a download in progress).
bool TransferRunning(const NodeDir& dir) {
  for (pid_t pid : ProcessesIn(dir.path())) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    if (name == "sx" || name == "lsx") return true;
  }
  return false;
}

// A remote caller watched on the console, at the start of an Xmodem
// download that the caller never receives.
class TransferOnTheConsoleTest : public ConsoleTest {
 protected:
  void StartTransfer() {
    if (!HaveProgram("sx") || !HaveProgram("zip")) GTEST_SKIP() << "lrzsz or zip is not installed";
    pty_ = OpenPty();
    caller_.emplace(pty_.master);
    pane_.emplace(dir_.path(), std::string("env -u GAZETTE_CONSOLE LANG=C.UTF-8 PATH=") + GAZETTE_SOURCE_DIR +
                                   "/contrib:$PATH GAZETTE_LINK=" + pty_.slave_path + " " + GAZETTE_BINARY +
                                   " gazette.cfg; echo $? > exit.txt");
    ASSERT_TRUE(caller_->ToTheOpeningScreen());
    caller_->Send("\r");
    ASSERT_TRUE(caller_->WaitFor("  Your Selection? "));
    caller_->Mark();
    caller_->Send("D\r");
    ASSERT_TRUE(caller_->WaitFor(" Your Selection? "));
    caller_->Send("X\r");
    ASSERT_TRUE(caller_->WaitFor("Starting transfer of usatoday.zip", 60000));
    const long long deadline = NowMs() + 30000;
    while (!TransferRunning(dir_) && NowMs() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(TransferRunning(dir_));
    caller_->Mark();
  }
  // The transfer program has gone with the door.
  ::testing::AssertionResult TransferGone() {
    const long long deadline = NowMs() + 10000;
    while (TransferRunning(dir_)) {
      if (NowMs() > deadline) return ::testing::AssertionFailure() << "the transfer program runs on";
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return ::testing::AssertionSuccess();
  }
  Pty pty_;
  std::optional<CallerEnd> caller_;
  std::optional<TmuxPane> pane_;
};

// The sysop's keys and the caller's time stay in force during a transfer.
TEST_F(TransferOnTheConsoleTest, TheSysopThrowsTheCallerOutDuringATransfer) {
  StartTransfer();
  if (IsSkipped() || HasFatalFailure()) return;
  const ino_t before = dir_.Inode("DOOR.SYS");
  pane_->Keys({"F8"});
  EXPECT_TRUE(caller_->WaitFor("Thank you for using")) << ::testing::PrintToString(caller_->SinceMark());
  EXPECT_EQ(ExitStatus(dir_), "0\n") << pane_->Dump();
  EXPECT_TRUE(TransferGone());
  EXPECT_NE(dir_.Inode("DOOR.SYS"), before) << "the caller's record was written back";
}

TEST_F(TransferOnTheConsoleTest, TheCallersTimeRunsOutDuringATransfer) {
  StartTransfer();
  if (IsSkipped() || HasFatalFailure()) return;
  // Twelve times five minutes taken: nothing left of the caller's hour.
  std::vector<std::string> keys(12, "Down");
  pane_->Keys(keys);
  EXPECT_TRUE(caller_->WaitFor("Sorry, but your time has expired!")) << ::testing::PrintToString(caller_->SinceMark());
  EXPECT_EQ(ExitStatus(dir_), "0\n") << pane_->Dump();
  EXPECT_TRUE(TransferGone());
}

// A hang-up while the sysop's shell runs a long job: the record is written
// back and the job ends with the door.
TEST_F(ConsoleTest, AHangupEndsTheSysopsShellAndItsJob) {
  const Pty pty = OpenPty();
  CallerEnd caller(pty.master);
  // The console named, as the shell in a remote call needs it.
  TmuxPane pane(dir_.path(), std::string("env GAZETTE_CONSOLE=$(tty) LANG=C.UTF-8 PS1='sysop-shell> ' COMSPEC=/bin/sh "
                                         "GAZETTE_LINK=") +
                                 pty.slave_path + " " + GAZETTE_BINARY + " gazette.cfg; echo $? > exit.txt");
  ASSERT_TRUE(caller.ToTheOpeningScreen());
  caller.Send("\r");
  ASSERT_TRUE(caller.WaitFor("  Your Selection? "));
  pane.Keys({"F5"});
  ASSERT_TRUE(pane.WaitForText("sysop-shell>")) << pane.Dump();
  pane.Keys({"-l", "sh -c 'echo $$ > job.pid; exec sleep 300'"});
  pane.Keys({"Enter"});
  pid_t job = 0;
  ASSERT_TRUE(pane.WaitFor([&](const Rows&) {
    std::ifstream in(dir_.path() + "/job.pid");
    return static_cast<bool>(in >> job) && job > 0;
  })) << pane.Dump();
  const ino_t before = dir_.Inode("DOOR.SYS");
  const pid_t door = DoorPid(pane);
  ASSERT_GT(door, 0);
  kill(door, SIGHUP);
  EXPECT_EQ(ExitStatus(dir_), "0\n") << pane.Dump();
  EXPECT_NE(dir_.Inode("DOOR.SYS"), before) << "the caller's record was written back";
  const long long deadline = NowMs() + 10000;
  auto alive = [&] {
    std::ifstream stat("/proc/" + std::to_string(job) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return false;
    const std::size_t close = text.rfind(')');
    return !(close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z');
  };
  while (alive() && NowMs() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(alive()) << "the sysop's job " << job << " runs on";
}

// A remote caller on a pseudo-terminal that the command line names with
// --link, the door on the console in a pane of its own.
class WatchedCall {
 public:
  WatchedCall(const NodeDir& dir, const std::string& config) : pty_(OpenPty()), caller_(pty_.master) {
    pane_.emplace(dir.path(), std::string("env -u GAZETTE_CONSOLE -u GAZETTE_LINK LANG=C.UTF-8 ") + GAZETTE_BINARY +
                                  " --link=" + pty_.slave_path + " " + config + "; echo $? > exit.txt");
  }
  CallerEnd& caller() { return caller_; }
  TmuxPane& pane() { return *pane_; }
  ::testing::AssertionResult ToTheMenu() {
    if (!caller_.WaitFor("\x1b[6n")) return ::testing::AssertionFailure() << "no probe";
    caller_.Send("\x1b[12;40R");
    if (!caller_.WaitFor("to Continue")) return ::testing::AssertionFailure() << "no opening screen";
    caller_.Mark();
    caller_.Send("\r");
    if (!caller_.WaitFor("  Your Selection? ")) return ::testing::AssertionFailure() << "no menu";
    return ::testing::AssertionSuccess();
  }

 private:
  Pty pty_;
  CallerEnd caller_;
  std::optional<TmuxPane> pane_;
};

// Lines joined with CR LF, as a host writes a drop file.
std::string DosLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The harness's DOOR.SYS with the caller's name on line 10.
std::string DoorSysNamed(const std::string& name) {
  std::string text = DoorSys();
  const std::string old = "\nJOHN DOE\n";
  text.replace(text.find(old), old.size(), "\n" + name + "\n");
  return text;
}

// Row 24 of the console up to column 69, the minutes left out (they count
// with the clock): what the status line shows of a remote call.
struct TopRowCase {
  const char* name;
  std::function<void(const NodeDir&)> prepare;
  std::string config;
  std::string row24;
};

void PrintTo(const TopRowCase& c, std::ostream* out) { *out << c.name; }

class TopRowTest : public ConsoleTest, public ::testing::WithParamInterface<TopRowCase> {};

TEST_P(TopRowTest, ShowsTheCallAsItIsAndKeepsItsFieldsApart) {
  const TopRowCase& c = GetParam();
  c.prepare(dir_);
  ASSERT_EQ(c.row24.size(), 69u);
  StartInAQuietStretchOfTheClock();
  WatchedCall call(dir_, c.config);
  ASSERT_TRUE(call.ToTheMenu());
  EXPECT_TRUE(ShowsAt(call.pane(), 24, 1, c.row24));
  call.caller().Send("Q\r");
  EXPECT_EQ(ExitStatus(dir_), "0\n") << call.pane().Dump();
}

std::string Padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Calls, TopRowTest,
    ::testing::Values(
        // A speed of 0 makes the record local; the link makes the call
        // remote, and the status line says what the host wrote.
        TopRowCase{"TriBbsSpeedZeroUnderALink",
                   [](const NodeDir& dir) {
                     std::vector<std::string> lines = testing::kTriBbs;
                     lines[12] = "0";
                     lines[13] = "0";
                     dir.Write("TRIBBS.SYS", DosLines(lines));
                     dir.Write("tribbs.cfg", "TRIBBS.SYS\r\nTest Board\r\nSysop\r\nPerson\r\n\r\nY\r\n");
                   },
                   "tribbs.cfg", Padded(Padded("3 (0E) JOHN SMITH", 29) + "Gazette Version 2.2", 69)},
        // A name that would end just before the program's name.
        TopRowCase{"NameUpToTheProgramName",
                   [](const NodeDir& dir) { dir.Write("DOOR.SYS", DoorSysNamed("Test Caller testers")); },
                   "gazette.cfg", Padded("1 (9600E) Test Caller teste  Gazette Version 2.2", 69)},
        // A name that would push the program's name into the minutes.
        TopRowCase{"NameIntoTheMinutes",
                   [](const NodeDir& dir) {
                     dir.Write("DOOR.SYS", DoorSysNamed("Test Caller with a name of fifty characters, nearly"));
                   },
                   "gazette.cfg",
                   Padded("1 (9600E) Test Caller with a name of fifty char  Gazette Version 2.2", 69)}),
    [](const auto& info) { return std::string(info.param.name); });

// What the caller's terminal shows of `bytes` (25 rows, no status line).
ScreenModel CallersTerminal(const std::string& bytes) {
  ScreenModel terminal;
  terminal.SetWindow(1, 25);
  terminal.Write(bytes);
  return terminal;
}

bool SameTextRows(const ScreenModel& a, const ScreenModel& b) {
  for (int row = 1; row <= 23; ++row) {
    for (int column = 1; column <= 80; ++column) {
      if (!(a.At(row, column) == b.At(row, column))) return false;
    }
  }
  return true;
}

// F9 hides the caller from the sysop, F10 chats all the same: when the chat
// is over the caller gets back the very screen they had, and the console
// is blank again.
TEST_F(ConsoleTest, AChatWithTheLocalDisplayOffGivesTheCallerTheirScreenBack) {
  WatchedCall call(dir_, "gazette.cfg");
  ASSERT_TRUE(call.ToTheMenu());
  const ScreenModel before = CallersTerminal(call.caller().received());
  ASSERT_NE(before.RowText(6).find("Legal"), std::string::npos) << before.RowText(6);
  TmuxPane& pane = call.pane();
  ASSERT_TRUE(pane.WaitForText("Your Selection?")) << pane.Dump();
  pane.Keys({"F9"});
  ASSERT_TRUE(pane.WaitFor(AllBlank)) << pane.Dump();
  call.caller().Mark();
  pane.Keys({"F10"});
  ASSERT_TRUE(call.caller().WaitFor("Sysop CHAT active at"));
  pane.Keys({"-l", "hello caller"});
  ASSERT_TRUE(pane.WaitForText("hello caller")) << pane.Dump();
  pane.Keys({"Escape"});
  ASSERT_TRUE(call.caller().WaitFor("to Continue"));
  call.caller().Send("\r");
  // The screen comes back row by row; the caller waits for all of it.
  const long long deadline = NowMs() + 20000;
  bool same = false;
  while (!(same = SameTextRows(CallersTerminal(call.caller().received()), before)) && NowMs() < deadline) {
    call.caller().WaitFor("\x01", 100);
  }
  const ScreenModel after = CallersTerminal(call.caller().received());
  EXPECT_TRUE(same) << "row 6 now \"" << after.RowText(6) << "\", was \"" << before.RowText(6) << "\"";
  EXPECT_TRUE(pane.WaitFor(AllBlank)) << pane.Dump();
  call.caller().Send("Q\r");
  EXPECT_EQ(ExitStatus(dir_), "0\n") << pane.Dump();
}

}  // namespace
}  // namespace gazette::e2e

namespace gazette::e2e {
namespace {

// Enter at a pause, then Q at the menu: the door ends with status 0.
void EnterThenQuit(const TmuxPane& pane, const NodeDir& dir) {
  pane.Keys({"Enter"});
  ASSERT_TRUE(pane.WaitForText("Your Selection?")) << pane.Dump();
  pane.Keys({"q", "Enter"});
  EXPECT_EQ(ExitStatus(dir), "0\n") << pane.Dump();
}

// D in the sysop's own session: there is nobody to send to, so the archive
// is built and its place shown.
TEST_F(ConsoleTest, DInALocalSessionBuildsTheArchiveAndSaysWhereItIs) {
  if (!HaveProgram("zip")) GTEST_SKIP() << "zip is not installed";
  TmuxPane pane(dir_.path(), std::string("env -u GAZETTE_CONSOLE -u GAZETTE_LINK LANG=C.UTF-8 PATH=") +
                                 GAZETTE_SOURCE_DIR + "/contrib:$PATH " + GAZETTE_BINARY +
                                 " LOCAL; echo $? > exit.txt");
  ASSERT_TRUE(pane.WaitForText("Brought to you by")) << pane.Dump();
  pane.Keys({"Enter"});
  ASSERT_TRUE(pane.WaitForText("Your Selection?")) << pane.Dump();
  pane.Keys({"d", "Enter"});
  ASSERT_TRUE(pane.WaitForText("usatoday.zip is ready in this folder:", 60000)) << pane.Dump();
  const std::string path = std::filesystem::canonical(dir_.path()).string() + "/usatoday.zip";
  EXPECT_TRUE(pane.WaitForText(" " + path)) << pane.Dump();
  EXPECT_TRUE(std::filesystem::is_regular_file(path));
  EXPECT_FALSE(std::filesystem::exists(dir_.path() + "/usatoday.log")) << "no transfer, no download logged";
  EnterThenQuit(pane, dir_);
}

// The door starts on a cleared terminal: nothing the terminal showed before
// stays beside the door's 80 columns, however wide the terminal is.
TEST_F(ConsoleTest, TheSessionStartsOnAClearedScreen) {
  TmuxPane pane(dir_.path(),
                "for i in $(seq 1 30); do printf 'earlier-%0180d\\n' $i; done; " + DoorCommand("LOCAL"), 200, 25);
  ASSERT_TRUE(pane.WaitForText("Brought to you by")) << pane.Dump();
  ASSERT_TRUE(pane.WaitForText("HOME=Help")) << pane.Dump();
  for (const std::string& row : pane.Screen()) {
    EXPECT_EQ(row.find("earlier-"), std::string::npos) << pane.Dump();
    EXPECT_EQ(row.find("0000"), std::string::npos) << pane.Dump();
  }
  EnterThenQuit(pane, dir_);
}


// A remote call on the terminal the door was started on, which nobody
// named as the sysop's console. Where the host did not name the caller's
// link either (here DOOR32.SYS hands a line over), that terminal may well be
// the caller's own: no sysop key does anything. Where the host named the
// link, the sysop's keys work but the shell (F5) is not offered. Either way
// the sysop's log says so. A digit typed last on the console reaches the
// caller's input, so the keys before it were all taken.
struct ImpliedConsoleCase {
  const char* name;
  bool linkNamed;
  const char* logged;  // the end of the console's line in the sysop's log
};

void PrintTo(const ImpliedConsoleCase& c, std::ostream* out) { *out << c.name; }

class ImpliedConsoleOfARemoteCall : public ConsoleTest, public ::testing::WithParamInterface<ImpliedConsoleCase> {};

TEST_P(ImpliedConsoleOfARemoteCall, NeverOffersTheShell) {
  const ImpliedConsoleCase& c = GetParam();
  const Pty pty = OpenPty();
  CallerEnd caller(pty.master);
  std::string link = "-u GAZETTE_LINK";
  std::string handOver;
  if (c.linkNamed) {
    link = "GAZETTE_LINK=" + pty.slave_path;
  } else {
    dir_.Write("gazette.cfg", dir_.path() + "/door32.sys\r\nTest Board\r\nSysop\r\nPerson\r\n\r\nY\r\n");
    dir_.Write("door32.sys", "1\r\n6\r\n38400\r\nTest Host 1.0\r\n7\r\nJohn Doe\r\nJD\r\n10\r\n60\r\n1\r\n2\r\n");
    handOver = " 6<>" + pty.slave_path;
  }
  TmuxPane pane(dir_.path(), "env -u GAZETTE_CONSOLE " + link + " LANG=C.UTF-8 PS1='sysop-shell> ' COMSPEC=/bin/sh " +
                                 GAZETTE_BINARY + " gazette.cfg" + handOver + "; echo $? > exit.txt");
  ASSERT_TRUE(caller.ToTheOpeningScreen());
  caller.Send("\r");
  ASSERT_TRUE(caller.WaitFor("  Your Selection? "));
  // (A DOOR32.SYS call leaves the local screen off; its keys still count.)
  if (c.linkNamed) {
    ASSERT_TRUE(pane.WaitForText("Your Selection?")) << pane.Dump();
  }
  caller.Mark();
  pane.Keys({"F5"});
  if (!c.linkNamed) {
    pane.Keys(std::vector<std::string>(12, "Down"));
    pane.Keys({"F8"});
  }
  pane.Keys({"7"});
  EXPECT_TRUE(caller.WaitFor("7")) << ::testing::PrintToString(caller.SinceMark()) << pane.Dump();
  const std::string seen = caller.SinceMark();
  EXPECT_EQ(seen.find("Sysop has exited to DOS"), std::string::npos) << pane.Dump();
  EXPECT_EQ(seen.find("time has expired"), std::string::npos);
  EXPECT_EQ(seen.find("Thank you for using"), std::string::npos);
  EXPECT_EQ(pane.Dump().find("sysop-shell>"), std::string::npos) << pane.Dump();
  if (c.linkNamed) {
    // The other keys are the sysop's: F8 throws the caller out.
    pane.Keys({"F8"});
  } else {
    caller.Send("\b");
    caller.Send("Q\r");
  }
  EXPECT_TRUE(caller.WaitFor("Thank you for using")) << ::testing::PrintToString(caller.SinceMark());
  EXPECT_EQ(ExitStatus(dir_), "0\n") << pane.Dump();
  const std::string log = dir_.Read("gazette.log");
  EXPECT_NE(log.find(" failure: console: a remote call on the terminal the door was started on, taken for the "
                     "sysop's without --console or GAZETTE_CONSOLE: " +
                     std::string(c.logged) + "\n"),
            std::string::npos)
      << log;
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, ImpliedConsoleOfARemoteCall,
    ::testing::Values(ImpliedConsoleCase{"NoLinkNamed", false,
                                         "with no caller link named (--link, GAZETTE_LINK) it may be the caller's, "
                                         "so no sysop key is offered"},
                      ImpliedConsoleCase{"LinkNamed", true, "the sysop's shell (F5) is not offered"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace gazette::e2e
