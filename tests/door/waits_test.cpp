/*
 * Checks the door's two timed waits on a simulated clock, so elapsed time can be compared exactly.
 * Both show the screen once before waiting. WaitSeconds runs its full time, while WaitSecondsOrKey
 * also ends on a console key and removes that key from the queue.
 */
#include "door/waits.h"

#include <gtest/gtest.h>

#include <string>

#include "support/fakes.h"

namespace gazette {
namespace {

using testing::DoorHarness;
using namespace std::string_literals;

TEST(WaitSeconds, WaitsOnTheDoorsClockAfterPresenting) {
  struct Case {
    // A count of zero returns without even presenting the screen.
    unsigned count;
    std::int64_t waitedMs;
    int presents;
  } cases[] = {{0, 0, 0}, {1, 1000, 1}, {2, 2000, 1}, {5, 5000, 1}};
  for (const Case& c : cases) {
    DoorHarness h;
    const std::int64_t start = h.clock.NowMs();
    WaitSeconds(h.door, c.count);
    EXPECT_EQ(h.clock.NowMs() - start, c.waitedMs) << c.count;
    EXPECT_EQ(h.console.presents, c.presents) << c.count;
  }
}

TEST(WaitSeconds, RingsTheBellsTheScreenSaw) {
  DoorHarness h;
  h.door.screen.Write("\a\a");
  WaitSeconds(h.door, 1);
  EXPECT_EQ(h.console.bells, 2);
}

TEST(WaitSecondsOrKey, EndsEarlyOnAKeyAndConsumesIt) {
  DoorHarness h;
  h.console.QueueKey("x", 1500);
  h.console.QueueKey("y", 1600);
  const std::int64_t start = h.clock.NowMs();
  WaitSecondsOrKey(h.door, 3);
  EXPECT_EQ(h.clock.NowMs() - start, 1500);
  EXPECT_EQ(h.console.presents, 1);
  // "x" was taken, "y" is still to come.
  h.clock.Advance(100);
  EXPECT_EQ(h.console.ReadKey(), "y");
}

TEST(WaitSecondsOrKey, AKeyAlreadyWaitingEndsItAtOnce) {
  DoorHarness h;
  // The s suffix keeps the leading zero byte, at which a plain C string would end. Both bytes form
  // one key and are consumed together.
  h.console.QueueKey("\0\x48"s);
  const std::int64_t start = h.clock.NowMs();
  WaitSecondsOrKey(h.door, 4);
  EXPECT_EQ(h.clock.NowMs() - start, 0);
  EXPECT_EQ(h.console.ReadKey(), "");
}

TEST(WaitSecondsOrKey, WithoutAKeyTheFullWait) {
  DoorHarness h;
  const std::int64_t start = h.clock.NowMs();
  WaitSecondsOrKey(h.door, 3);
  EXPECT_EQ(h.clock.NowMs() - start, 3000);
}

TEST(WaitSecondsOrKey, CallerInputDoesNotEndOrSpinTheWait) {
  // The waiter wakes at once for the caller's bytes, which this wait does
  // not read; it must still wait its time and then return.
  DoorHarness h;
  h.MakeRemoteAnsiCaller();
  h.link.QueueInput("abc");
  const std::int64_t start = h.clock.NowMs();
  WaitSecondsOrKey(h.door, 2);
  EXPECT_EQ(h.clock.NowMs() - start, 2000);
  // Bounds the number of wake-ups: unread caller bytes must not turn the two seconds into a busy
  // loop.
  EXPECT_LT(h.waiter.waits, 100);
}

TEST(WaitSecondsOrKey, ZeroReturnsAtOnceAndLeavesTheKey) {
  DoorHarness h;
  h.console.QueueKey("k");
  WaitSecondsOrKey(h.door, 0);
  EXPECT_EQ(h.console.ReadKey(), "k");
}

}  // namespace
}  // namespace gazette
