#include "platform/signals.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/posix_clock.h"
#include "platform/descriptor_fixtures.h"

namespace gazette {
namespace {

class SignalsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallSignalHandlers();
    ClearHangupForTesting();
  }
  void TearDown() override { ClearHangupForTesting(); }
};

bool WakeReadable() {
  pollfd p{SignalWakeFd(), POLLIN, 0};
  return poll(&p, 1, 0) == 1;
}

TEST_F(SignalsTest, HangUpAndTerminationMarkTheCallerGoneAndWakeTheDoor) {
  for (int s : {SIGHUP, SIGTERM, SIGINT, SIGQUIT}) {
    ClearHangupForTesting();
    ASSERT_FALSE(HangupSignalled());
    ASSERT_FALSE(WakeReadable());
    raise(s);
    EXPECT_TRUE(HangupSignalled()) << s;
    EXPECT_TRUE(WakeReadable()) << s;
    DrainSignalWakes();
    EXPECT_FALSE(WakeReadable()) << s;
    EXPECT_TRUE(HangupSignalled()) << "the hang-up outlives the wake-up";
  }
}

TEST_F(SignalsTest, ABrokenPipeDoesNotKillTheDoor) {
  raise(SIGPIPE);
  EXPECT_FALSE(HangupSignalled());
}

TEST_F(SignalsTest, WindowChangesAreNotedOnce) {
  TakeWindowResized();
  raise(SIGWINCH);
  EXPECT_TRUE(WakeReadable());
  EXPECT_TRUE(TakeWindowResized());
  EXPECT_FALSE(TakeWindowResized());
  EXPECT_FALSE(HangupSignalled());
}

TEST_F(SignalsTest, WhileAShellHasTheKeyboardCtrlCIsNotAHangUp) {
  {
    KeyboardSignalsIgnored keyboard;
    raise(SIGINT);
    raise(SIGQUIT);
    EXPECT_FALSE(HangupSignalled());
    raise(SIGHUP);  // a real hang-up still is one
    EXPECT_TRUE(HangupSignalled());
  }
  ClearHangupForTesting();
  raise(SIGINT);
  EXPECT_TRUE(HangupSignalled());
}

TEST_F(SignalsTest, SleepEndsAtOnceWhenTheCallerIsGone) {
  PosixClock clock;
  const auto start = std::chrono::steady_clock::now();
  NoteHangup();
  clock.Sleep(60000);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(SignalsTest, AFatalSignalPutsRegisteredTerminalsBack) {
  testing::Pty pty;
  testing::Fd slave = pty.OpenSlave();
  const termios cooked = testing::AttributesOf(slave.get());
  EXPECT_EXIT(
      {
        termios raw = cooked;
        cfmakeraw(&raw);
        tcsetattr(slave.get(), TCSANOW, &raw);
        EmergencyTerminalRestore restore(slave.get(), cooked, "\x1b[0m");
        // SIGABRT rather than SIGSEGV: sanitizer builds report a SIGSEGV
        // themselves and exit instead of dying of it.
        raise(SIGABRT);
      },
      ::testing::KilledBySignal(SIGABRT), "");
  EXPECT_EQ(testing::AttributesOf(slave.get()).c_lflag, cooked.c_lflag);
  EXPECT_EQ(testing::ReadQuiet(pty.master.get(), 50), "\x1b[0m");
}

TEST_F(SignalsTest, TheWatchdogEndsADoorThatDoesNotFinishAfterAHangUp) {
  EXPECT_EXIT(
      {
        alarm(0);
        raise(SIGALRM);  // what the watchdog's alarm delivers
        for (;;) pause();
      },
      ::testing::ExitedWithCode(0), "");
}

// A file-size limit reached while writing is a failed write (EFBIG) for the
// door to handle like a full disk, not the end of the process.
TEST_F(SignalsTest, AFileSizeLimitFailsTheWriteInsteadOfKillingTheDoor) {
  char pattern[] = "/tmp/gazette-xfsz-XXXXXX";
  const int fd = mkstemp(pattern);
  ASSERT_GE(fd, 0);
  std::remove(pattern);
  EXPECT_EXIT(
      {
        rlimit limit;
        limit.rlim_cur = limit.rlim_max = 16;
        setrlimit(RLIMIT_FSIZE, &limit);
        const std::string bytes(64, 'x');
        const ssize_t first = write(fd, bytes.data(), bytes.size());  // up to the limit
        const ssize_t second = write(fd, bytes.data(), bytes.size());
        std::exit(first == 16 && second < 0 && errno == EFBIG ? 7 : 1);
      },
      ::testing::ExitedWithCode(7), "");
  close(fd);
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The watchdog that ends a write-back after a hang-up removes the write-back's
// temporary file, appends the prepared line to the error log and exits with
// the code that tells the host the record did not arrive.
TEST_F(SignalsTest, TheWatchdogReportsAWriteBackItCutShort) {
  char pattern[] = "/tmp/gazette-watchdog-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  const std::string temp = dir + "/.DOOR.SYS.aB3xY9";
  const std::string log = dir + "/WICKET.ERR";
  std::ofstream(temp) << "half a rec";
  std::ofstream(log) << "earlier line\r\n";
  EXPECT_EXIT(
      {
        const WatchdogReportsWriteBack report(log, "Wicket: ERROR # 24 in Line 9905 ON 03-14-1994 AT 12:00:00");
        const WatchdogRemovesFile removal(temp);
        alarm(0);
        raise(SIGALRM);
        for (;;) pause();
      },
      ::testing::ExitedWithCode(kWriteBackCutShortExitCode), "");
  EXPECT_NE(kWriteBackCutShortExitCode, 0);
  EXPECT_FALSE(std::filesystem::exists(temp));
  EXPECT_EQ(FileText(log), "earlier line\r\nWicket: ERROR # 24 in Line 9905 ON 03-14-1994 AT 12:00:00\r\n");

  // Once the write-back is over, the watchdog's exit is the ordinary one and
  // the log is left alone; a log planted as a link is never written through.
  std::filesystem::remove(log);
  std::ofstream(dir + "/target") << "untouched";
  std::filesystem::create_symlink(dir + "/target", log);
  EXPECT_EXIT(
      {
        { const WatchdogReportsWriteBack report(log, "over"); }
        alarm(0);
        raise(SIGALRM);
        for (;;) pause();
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(
      {
        const WatchdogReportsWriteBack report(log, "through a link");
        alarm(0);
        raise(SIGALRM);
        for (;;) pause();
      },
      ::testing::ExitedWithCode(kWriteBackCutShortExitCode), "");
  EXPECT_EQ(FileText(dir + "/target"), "untouched");
  std::filesystem::remove_all(dir);
}

// The texts the watchdog keeps are taken in full whatever came before them:
// a short line, then a long one, and one just inside the limit arrive to the
// byte; one past it is not kept at all (nothing is reported rather than a
// cut line).
TEST_F(SignalsTest, TheWatchdogKeepsLongTextsWhole) {
  char pattern[] = "/tmp/gazette-watchdog-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  const std::string log = dir + "/WICKET.ERR";
  std::string longest;
  for (int i = 0; longest.size() < 4351; ++i) longest += static_cast<char>('a' + i % 26);
  longest.resize(4351);
  struct Case {
    std::string line;
    bool reported;
  };
  const Case cases[] = {{"short", true}, {std::string(2000, 'L') + "end", true}, {longest, true},
                        {longest + "x", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.size());
    std::ofstream(log, std::ios::trunc) << "earlier line\r\n";
    const std::string removed = dir + "/" + std::string(200, 't');
    std::ofstream(removed) << "half a record";
    EXPECT_EXIT(
        {
          { const WatchdogReportsWriteBack earlier(log, "an earlier write-back"); }
          { const WatchdogRemovesFile earlier(dir + "/x"); }
          const WatchdogReportsWriteBack report(log, c.line);
          const WatchdogRemovesFile removal(removed);
          alarm(0);
          raise(SIGALRM);
          for (;;) pause();
        },
        ::testing::ExitedWithCode(c.reported ? kWriteBackCutShortExitCode : 0), "");
    EXPECT_EQ(FileText(log), c.reported ? "earlier line\r\n" + c.line + "\r\n" : "earlier line\r\n");
    EXPECT_FALSE(std::filesystem::exists(removed));
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace gazette
