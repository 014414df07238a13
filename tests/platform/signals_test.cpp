#include "platform/signals.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>

#include <chrono>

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

}  // namespace
}  // namespace gazette
