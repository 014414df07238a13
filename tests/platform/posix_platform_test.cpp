// The small real pieces: the clock, the environment and the idle wait.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <time.h>

#include <chrono>

#include "platform/headless_console.h"
#include "platform/posix_clock.h"
#include "platform/posix_environment.h"
#include "platform/posix_waiter.h"
#include "platform/signals.h"
#include "platform/descriptor_fixtures.h"
#include "platform/stream_link.h"

namespace gazette {
namespace {

using std::chrono::steady_clock;

TEST(PosixClockTest, NowIsTheLocalTimeOfDay) {
  PosixClock clock;
  // time() reads the kernel's coarse clock, which can still show the last
  // second for a few milliseconds after the precise clock the door reads has
  // turned; bracket the reading with the precise clock instead.
  const auto seconds = [] {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_sec;
  };
  for (int attempt = 0; attempt < 3; ++attempt) {
    const time_t before = seconds();
    const LocalTime now = clock.Now();
    const time_t after = seconds();
    if (before != after) continue;  // a second boundary in between: look again
    tm expected{};
    localtime_r(&before, &expected);
    EXPECT_EQ(now.year, expected.tm_year + 1900);
    EXPECT_EQ(now.month, expected.tm_mon + 1);
    EXPECT_EQ(now.day, expected.tm_mday);
    EXPECT_EQ(now.hour, expected.tm_hour);
    EXPECT_EQ(now.minute, expected.tm_min);
    EXPECT_EQ(now.second, expected.tm_sec);
    EXPECT_GE(now.millisecond, 0);
    EXPECT_LT(now.millisecond, 1000);
    return;
  }
  FAIL() << "the clock kept crossing seconds";
}

TEST(PosixEnvironmentTest, ReadsTheProcessEnvironment) {
  setenv("GAZETTE_TEST_VALUE", "C:\\PCB", 1);
  setenv("GAZETTE_TEST_EMPTY", "", 1);
  unsetenv("GAZETTE_TEST_UNSET");
  PosixEnvironment environment;
  EXPECT_EQ(environment.Get("GAZETTE_TEST_VALUE"), "C:\\PCB");
  EXPECT_EQ(environment.Get("GAZETTE_TEST_EMPTY"), "");
  EXPECT_EQ(environment.Get("GAZETTE_TEST_UNSET"), std::nullopt);
}

class PosixWaiterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallSignalHandlers();
    ClearHangupForTesting();
    ASSERT_TRUE(link_.Open(1, 0, 3));
  }
  void TearDown() override { ClearHangupForTesting(); }

  // A wait that should end at once; a minute would mean it did not.
  std::chrono::milliseconds TimedWait() {
    const auto start = steady_clock::now();
    waiter_.WaitForInput(60000);
    return std::chrono::duration_cast<std::chrono::milliseconds>(steady_clock::now() - start);
  }

  testing::SocketPair pair_;
  StreamLink link_{pair_.door.get(), pair_.door.get()};
  HeadlessConsole console_;
  PosixWaiter waiter_{link_, console_};
};

TEST_F(PosixWaiterTest, WakesWhenTheCallerTypes) {
  testing::WriteAll(pair_.caller.get(), "1");
  EXPECT_LT(TimedWait().count(), 10000);
  EXPECT_EQ(link_.Receive(), '1');
}

TEST_F(PosixWaiterTest, WakesWhenTheCallerHangsUp) {
  pair_.caller.reset();
  EXPECT_LT(TimedWait().count(), 10000);
  EXPECT_FALSE(link_.Carrier());
}

TEST_F(PosixWaiterTest, WakesOnAHangUpSignalAndDoesNotWaitAfterIt) {
  raise(SIGTERM);
  EXPECT_LT(TimedWait().count(), 10000);
  EXPECT_LT(TimedWait().count(), 10000);
}

TEST_F(PosixWaiterTest, SleepsTheWholeTimeWhenNothingHappens) {
  const auto start = steady_clock::now();
  waiter_.WaitForInput(30);
  EXPECT_GE(steady_clock::now() - start, std::chrono::milliseconds(25));
}

// A wait with nothing gives the link's buffers back; what was received and
// not yet read, and what is held for the caller, are kept to the byte, and
// the link carries a long paste and a screen past the held bound after it.
TEST_F(PosixWaiterTest, AnIdleWaitLosesNothingReceivedOrHeld) {
  // Short enough to come in one read.
  std::string paste;
  for (int i = 0; paste.size() < 500; ++i) paste += "line " + std::to_string(i) + "\r";
  testing::WriteAll(pair_.caller.get(), paste);
  EXPECT_LT(TimedWait().count(), 10000);
  std::string got;
  for (int i = 0; i < 10; ++i) got += static_cast<char>(*link_.Receive());
  ASSERT_TRUE(link_.Send("\x1b[2Jheld for the caller"));
  // The whole paste is in the link, none on the socket: the wait times out.
  waiter_.WaitForInput(30);
  link_.ReleaseIdleMemory();
  while (const auto byte = link_.Receive()) got += static_cast<char>(*byte);
  EXPECT_EQ(got, paste);
  ASSERT_TRUE(link_.Flush());
  EXPECT_EQ(testing::ReadQuiet(pair_.caller.get()), "\x1b[2Jheld for the caller");

  // After the buffers went: a paste longer than one read, and a screen
  // longer than the held bound.
  std::string longer;
  for (int i = 0; longer.size() < 20000; ++i) longer += static_cast<char>('A' + i % 26);
  testing::WriteAll(pair_.caller.get(), longer);
  std::string again;
  while (again.size() < longer.size()) {
    waiter_.WaitForInput(5000);
    while (const auto byte = link_.Receive()) again += static_cast<char>(*byte);
  }
  EXPECT_EQ(again, longer);
  waiter_.WaitForInput(30);
  const std::string screen(3 * kHeldOutputBound + 17, 'z');
  ASSERT_TRUE(link_.Send(screen.substr(0, 5000)));
  waiter_.WaitForInput(30);
  ASSERT_TRUE(link_.Send(screen.substr(5000)));
  ASSERT_TRUE(link_.Flush());
  std::string written;
  ASSERT_TRUE(testing::ReadUntil(pair_.caller.get(), written,
                                 [&](const std::string& s) { return s.size() >= screen.size(); }));
  EXPECT_EQ(written, screen);
}

TEST_F(PosixWaiterTest, AClosedLinkIsNotWatched) {
  testing::WriteAll(pair_.caller.get(), "ignored while closed");
  link_.Close();
  const auto start = steady_clock::now();
  waiter_.WaitForInput(30);
  EXPECT_GE(steady_clock::now() - start, std::chrono::milliseconds(25));
}

}  // namespace
}  // namespace gazette
