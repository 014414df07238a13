/*
 * Checks how MakeConsole picks the sysop's console from an optional setting, the caller's link and
 * a flag saying that the caller is on standard input and output. The choice holds the console, a
 * terminal pointer that is null when it is headless, and a problem text for a path that could not
 * be used. Pseudo-terminals stand in for real screens: the door draws on the slave side and the
 * test reads the master. The last test also runs programs on the console and checks that its mode
 * changes and comes back.
 */
#include "platform/console_setup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <fstream>
#include <sstream>

#include "platform/headless_console.h"
#include "platform/posix_process.h"
#include "platform/signals.h"
#include "platform/terminal_console.h"
#include "platform/descriptor_fixtures.h"
#include "platform/device_link.h"
#include "platform/stream_link.h"
#include "support/platform_fakes.h"

namespace gazette {
namespace {

using testing::Pty;

class ConsoleSetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallSignalHandlers();
    setenv("TERM", "xterm-256color", 1);
    pty_.Resize(25, 80);
  }
  Pty pty_;
  // Must be declared before `socket_link_`, which is built from its descriptor.
  testing::SocketPair pair_;
  StreamLink socket_link_{pair_.door.get(), pair_.door.get()};
};

TEST_F(ConsoleSetupTest, NoneIsHeadless) {
  const ConsoleChoice choice = MakeConsole(std::string("none"), socket_link_, false);
  ASSERT_NE(choice.console, nullptr);
  EXPECT_EQ(choice.terminal, nullptr);
  EXPECT_EQ(choice.problem, "");
  EXPECT_EQ(choice.console->ReadKey(), "");
  EXPECT_EQ(choice.console->KeyboardFd(), -1);
}

TEST_F(ConsoleSetupTest, UnsetWithTheCallerOnStandardInputAndOutputIsHeadless) {
  const ConsoleChoice choice = MakeConsole(std::nullopt, socket_link_, true);
  EXPECT_EQ(choice.terminal, nullptr);
  EXPECT_EQ(choice.problem, "");
}

// Standard input and output put back when the test is done with them.
class SavedStandardDescriptors {
 public:
  // Copies of the descriptors are kept because the tests put others in their place; the destructor
  // restores them even after a failed ASSERT returns early.
  SavedStandardDescriptors() : in_(dup(STDIN_FILENO)), out_(dup(STDOUT_FILENO)) {}
  ~SavedStandardDescriptors() {
    dup2(in_, STDIN_FILENO);
    dup2(out_, STDOUT_FILENO);
    close(in_);
    close(out_);
  }

 private:
  int in_;
  int out_;
};

TEST_F(ConsoleSetupTest, UnsetWithoutATerminalOnStandardInputIsHeadless) {
  SavedStandardDescriptors saved;
  testing::Fd slave = pty_.OpenSlave();
  // Standard output is a terminal in both rounds, so standard input alone decides the result.
  dup2(slave.get(), STDOUT_FILENO);
  // The redirected round has to come first: with descriptor 0 closed, `open` would return 0
  // itself, and the `close(null)` below would close it again.
  for (const bool closed : {false, true}) {
    if (closed) {
      close(STDIN_FILENO);
    } else {
      const int null = open("/dev/null", O_RDONLY);
      dup2(null, STDIN_FILENO);
      close(null);
    }
    const ConsoleChoice choice = MakeConsole(std::nullopt, socket_link_, false);
    EXPECT_EQ(choice.terminal, nullptr) << (closed ? "closed" : "redirected");
    EXPECT_EQ(choice.console->ReadKey(), "");
    EXPECT_EQ(choice.console->KeyboardFd(), -1);
  }
}

TEST_F(ConsoleSetupTest, UnsetWithTheCallersTerminalOnStandardInputAndOutputIsHeadless) {
  SavedStandardDescriptors saved;
  testing::Fd slave = pty_.OpenSlave();
  dup2(slave.get(), STDIN_FILENO);
  dup2(slave.get(), STDOUT_FILENO);
  // The link is on the same device as standard input, so a console there would draw over the
  // caller's own screen.
  DeviceLink link(pty_.slave_path, false);
  const ConsoleChoice choice = MakeConsole(std::nullopt, link, false);
  EXPECT_EQ(choice.terminal, nullptr);
  EXPECT_EQ(choice.problem, "");
}

TEST_F(ConsoleSetupTest, ADevicePathDrawsOnThatTerminal) {
  ConsoleChoice choice = MakeConsole(pty_.slave_path, socket_link_, false);
  ASSERT_NE(choice.terminal, nullptr) << choice.problem;
  // `terminal` points to the object that `console` owns, so it is valid only as long as the
  // console lives.
  EXPECT_EQ(choice.console.get(), choice.terminal);
  ScreenModel model;
  model.PutText(1, 1, "watching node 1", 0x07);
  choice.console->Present(model);
  std::string out;
  EXPECT_TRUE(testing::ReadUntilContains(pty_.master.get(), out, "watching node 1"));
}

TEST_F(ConsoleSetupTest, PathsThatAreNoConsoleLeaveTheDoorHeadlessWithTheReason) {
  DeviceLink link(pty_.slave_path, false);
  struct Case {
    std::string path;
    std::string problem;
  };
  const std::vector<Case> cases = {
      {"/dev/null", "GAZETTE_CONSOLE=/dev/null: not a terminal"},
      {"/gazette/no/such/tty", "GAZETTE_CONSOLE=/gazette/no/such/tty: No such file or directory"},
      {pty_.slave_path, "GAZETTE_CONSOLE=" + pty_.slave_path + ": that is the caller's line"},
  };
  for (const Case& c : cases) {
    const ConsoleChoice choice = MakeConsole(c.path, link, false);
    ASSERT_NE(choice.console, nullptr);
    EXPECT_EQ(choice.terminal, nullptr) << c.path;
    EXPECT_EQ(choice.problem, c.problem);
  }
}

TEST_F(ConsoleSetupTest, TheSysopsShellRunsOnTheConsoleInItsNormalMode) {
  // Copied into a string because a later `setlocale` call may overwrite the text the pointer
  // refers to.
  std::string saved = std::setlocale(LC_CTYPE, nullptr);
  std::setlocale(LC_CTYPE, "C.UTF-8");
  testing::ScopedTempDir dir;
  // Terminal modes belong to the device and not to a descriptor, so this second one shows what the
  // console sets.
  testing::Fd watcher = pty_.OpenSlave();
  {
    ConsoleChoice choice = MakeConsole(pty_.slave_path, socket_link_, false);
    ASSERT_NE(choice.terminal, nullptr) << choice.problem;
    ScreenModel model;
    model.PutText(1, 1, "\xc9\xcd\xbb", 0x0E);
    choice.console->Present(model);
    // Takes the first drawing off the master, so that the corner glyphs looked for later must come
    // from a new drawing.
    testing::ReadQuiet(pty_.master.get(), 50);
    ASSERT_EQ(testing::AttributesOf(watcher.get()).c_lflag & ICANON, 0u);
    PosixProcessRunner runner(socket_link_, *choice.console, choice.terminal);
    // The file is written only if standard input and error are terminals; standard output cannot
    // be tested, as it goes to the file. The relative name is later read from `dir`, so that
    // folder has to be the working directory.
    EXPECT_TRUE(runner.RunInteractive("sh -c 'test -t 0 && test -t 2 && stty -a > mode.txt'"));
    std::ifstream in(dir.path() + "/mode.txt");
    std::ostringstream mode;
    mode << in.rdbuf();
    // The leading space matters: `stty` prints a mode that is off as "-icanon", which would match
    // without it.
    EXPECT_NE(mode.str().find(" icanon"), std::string::npos) << mode.str();
    EXPECT_NE(mode.str().find(" echo"), std::string::npos) << mode.str();
    // Back in the door: raw again and the screen drawn again.
    EXPECT_EQ(testing::AttributesOf(watcher.get()).c_lflag & ICANON, 0u);
    std::string out;
    EXPECT_TRUE(testing::ReadUntilContains(pty_.master.get(), out, "\u2554\u2550\u2557"));
    // A program that cannot be started reports false, and the console must still end up in raw
    // mode.
    EXPECT_FALSE(runner.RunInteractive("/gazette/no/such/shell"));
    EXPECT_EQ(testing::AttributesOf(watcher.get()).c_lflag & ICANON, 0u);
  }
  std::setlocale(LC_CTYPE, saved.c_str());
}

}  // namespace
}  // namespace gazette
