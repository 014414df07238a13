/*
 * Checks when a door call must end or its port must be cycled: keyboard timeout, expired time,
 * lost carrier and the periodic reopening of an idle port. Apart from the time-of-day conversion
 * and the cursor test, each call runs inside RunToExit, which gives the exit code if the door
 * ended and nullopt if the call simply returned. CheckLimits compares the present second of the
 * day with the caller's lastKey, so the tests set up idleness by moving lastKey back, while the
 * GetInput tests let the fake clock run. Results are read from the fake link, the fake clock, the
 * session record and the local screen.
 */
#include "door/supervision.h"

#include <gtest/gtest.h>

#include <string>

#include "door/door_fixtures.h"
#include "door/input.h"
#include "door/waits.h"
#include "screen/display.h"
#include "support/fakes.h"

namespace gazette::testing {
namespace {

// A remote plain caller at noon with an hour left, the carrier watch armed
// as start-up arms it, and a drop file without write-back.
void PrepareSession(DoorHarness& h) {
  MakeRemotePlainCaller(h);
  StartClockAt(h, 12, 0, 0);
  h.door.rec.BoardName = "The Big Board";
  h.door.rec.ProgramName = "Gazette";
  h.door.rec.DropFileType = kDropChainTxt;
  h.door.serialOpenedAtStart = true;
  Door& door = h.door;
  // The handler holds a reference into the harness, so the harness must outlive the serial port's
  // use of it. It is installed before notification is switched on, so there is no moment when a
  // loss is reported to nobody.
  h.door.serial.SetCarrierLossHandler([&door] { HandleCarrierLoss(door); });
  h.door.serial.SetCarrierLossNotification(true);
}

TEST(SecondsOfDayTest, CountsFromMidnight) {
  struct Case {
    int hour, minute, second;
    std::int32_t seconds;
  };
  // 13:45:10 is 13 * 3600 + 45 * 60 + 10 = 49510; 23:59:59 gives 86399, the highest value before
  // the count returns to 0.
  for (const Case c : {Case{0, 0, 0, 0}, Case{12, 0, 0, 43200}, Case{13, 45, 10, 49510},
                       Case{23, 59, 59, 86399}}) {
    DoorHarness h{FilesIn::kMemory};
    h.clock.Set(1994, 3, 14, c.hour, c.minute, c.second);
    EXPECT_EQ(SecondsOfDay(h.door), c.seconds);
  }
}

// Both numbers are in seconds: the limit as the record holds it, and how long ago the last key
// came.
struct TimeoutCase {
  int keyboardTimeout;
  int idle;
  const char* message;  // nullptr: no timeout
};

// The case by its name in test output, not as a dump of its bytes.
void PrintTo(const TimeoutCase& c, std::ostream* out) { *out << "timeout " << c.keyboardTimeout << ", idle " << c.idle; }

class KeyboardTimeoutTest : public ::testing::TestWithParam<TimeoutCase> {};

TEST_P(KeyboardTimeoutTest, FiresOnlyPastTheLimit) {
  const TimeoutCase& c = GetParam();
  DoorHarness h{FilesIn::kMemory};
  PrepareSession(h);
  h.door.rec.KeyboardTimeout = static_cast<std::int16_t>(c.keyboardTimeout);
  // At noon the clock reads 43200, so an idle time of 301 gives 42899. The result must not come
  // out as 0, because CheckLimits takes 0 to mean that no key time has been set.
  std::int32_t lastKey = SecondsOfDay(h.door) - c.idle;
  const auto before = h.clock.NowMs();
  const auto exit = h.RunToExit([&] { CheckLimits(h.door, lastKey); });
  // Without a timeout the call returns and the caller receives nothing, so the checks of the
  // message and farewell below do not apply.
  if (c.message == nullptr) {
    EXPECT_EQ(exit, std::nullopt);
    EXPECT_EQ(h.link.sent, "");
    return;
  }
  EXPECT_EQ(exit, 0);
  // The bell comes after the message text and before its line end. Only the start of the output is
  // compared, because the farewell follows in the same stream.
  const std::string shown = std::string("\r\n\r\n") + c.message + "\a\r\n";
  EXPECT_EQ(h.link.sent.substr(0, shown.size()), shown);
  // Then the farewell, after three seconds.
  EXPECT_NE(h.link.sent.find("Thank you for using Gazette", shown.size()), std::string::npos);
  // The three seconds are the whole fake time spent. None of the idle values lies in 50 to 55 or
  // 110 to 115, so no pause for reopening the port is mixed in.
  EXPECT_EQ(h.clock.NowMs() - before, 3000);
  EXPECT_FALSE(h.link.IsOpen());
}

// The limit itself is still allowed: 90 idle seconds pass a limit of 90, and 91 do not. Limits of
// 0 and 59 both act as 300, which is why 299 and 300 pass and 301 fires. The message names the
// limit and not the idle time, so 91 seconds against 90 still reads 1.50 minutes.
INSTANTIATE_TEST_SUITE_P(
    Limits, KeyboardTimeoutTest,
    ::testing::Values(TimeoutCase{0, 300, nullptr},
                      TimeoutCase{0, 301, "Keyboard timeout after 5.0 minutes . . ."},
                      TimeoutCase{59, 299, nullptr},
                      TimeoutCase{59, 301, "Keyboard timeout after 5.0 minutes . . ."},
                      TimeoutCase{90, 90, nullptr},
                      TimeoutCase{90, 91, "Keyboard timeout after 1.50 minutes . . ."},
                      TimeoutCase{125, 126, "Keyboard timeout after 2.8 minutes . . ."}));

TEST(CheckLimitsTest, ALimitBelowSixtyBecomesThreeHundred) {
  DoorHarness h{FilesIn::kMemory};
  PrepareSession(h);
  h.door.rec.KeyboardTimeout = 10;
  // Twenty idle seconds are past the stored limit of 10 but well inside 300, so the call survives
  // only if the limit is replaced before it is compared.
  std::int32_t lastKey = SecondsOfDay(h.door) - 20;
  EXPECT_EQ(h.RunToExit([&] { CheckLimits(h.door, lastKey); }), std::nullopt);
  EXPECT_EQ(h.door.rec.KeyboardTimeout, 300);
}

TEST(CheckLimitsTest, AnUnsetLastKeyTimeStartsNow) {
  DoorHarness h{FilesIn::kMemory};
  PrepareSession(h);
  // Zero marks an unset time. Taken literally at noon it would mean 43200 idle seconds and an
  // immediate timeout; instead CheckLimits stores the present second through the reference and
  // counts from there.
  std::int32_t lastKey = 0;
  EXPECT_EQ(h.RunToExit([&] { CheckLimits(h.door, lastKey); }), std::nullopt);
  EXPECT_EQ(lastKey, 43200);
}

TEST(CheckLimitsTest, IdleTimeIsCountedAcrossMidnight) {
  struct Case {
    int hour, minute, second;
    bool timeout;
  };
  for (const Case c : {Case{0, 4, 0, false}, Case{0, 4, 1, true}}) {
    DoorHarness h{FilesIn::kMemory};
    PrepareSession(h);
    // Well above the two minutes below which CheckLimits ends the call for lack of time, so that
    // only idleness can decide here.
    h.door.rec.MinutesRemaining = 60;
    // This is 86340. At 00:04:00 the clock reads 240, and 240 - 86340 + 86400 gives 300 idle
    // seconds, which is just allowed; one second later it is 301.
    std::int32_t lastKey = 23 * 3600 + 59 * 60;  // 23:59:00
    h.clock.Set(1994, 3, 15, c.hour, c.minute, c.second);
    const auto exit = h.RunToExit([&] { CheckLimits(h.door, lastKey); });
    EXPECT_EQ(exit.has_value(), c.timeout) << c.second;
    // An exit alone could have another cause, so the message must be present exactly when a
    // timeout is expected.
    EXPECT_EQ(h.link.sent.find("Keyboard timeout") != std::string::npos, c.timeout);
  }
}

TEST(CheckLimitsTest, TimeExpiresWhenFewerThanTwoMinutesRemain) {
  // Two minutes is the lowest value that lets the call go on; 1, 0 and a negative remainder all
  // end it.
  for (int remaining : {2, 1, 0, -3}) {
    DoorHarness h{FilesIn::kMemory};
    PrepareSession(h);
    h.door.rec.MinutesRemaining = static_cast<std::int16_t>(remaining);
    // No idle time at all, which keeps the keyboard timeout and the port reopening out of the
    // result.
    std::int32_t lastKey = SecondsOfDay(h.door);
    const auto before = h.clock.NowMs();
    const auto exit = h.RunToExit([&] { CheckLimits(h.door, lastKey); });
    if (remaining >= 2) {
      EXPECT_EQ(exit, std::nullopt);
      EXPECT_EQ(h.link.sent, "");
      continue;
    }
    EXPECT_EQ(exit, 0) << remaining;
    const std::string shown = "\r\nSorry, but your time has expired!\a\r\n\r\n";
    EXPECT_EQ(h.link.sent.substr(0, shown.size()), shown) << remaining;
    EXPECT_NE(h.link.sent.find("Thank you for using"), std::string::npos);
    EXPECT_EQ(h.clock.NowMs(), before);  // no wait before the farewell
  }
}

TEST(CheckLimitsTest, PutsTheLocalCursorBackAtTheSharedPosition) {
  DoorHarness h{FilesIn::kMemory};
  PrepareSession(h);
  h.door.rec.CursorRow = 7;
  h.door.rec.CursorColumn = 12;
  // The screen is moved away from the record's 7, 12 first; otherwise the test would pass even if
  // CheckLimits left the cursor alone.
  h.door.screen.SetCursor(24, 3);
  std::int32_t lastKey = SecondsOfDay(h.door);
  CheckLimits(h.door, lastKey);
  EXPECT_EQ(h.door.screen.CursorRow(), 7);
  EXPECT_EQ(h.door.screen.CursorColumn(), 12);
}

TEST(CheckLimitsTest, ThePortIsReopenedOnlyInTheIdleWindows) {
  struct Case {
    int idle;
    bool reopen;
  };
  // Both ends of each window are tested from inside and outside: 50 to 55 and 110 to 115 reopen,
  // while 49, 56, 109 and 116 do not.
  for (const Case c : {Case{49, false}, Case{50, true}, Case{52, true}, Case{55, true},
                       Case{56, false}, Case{109, false}, Case{110, true}, Case{115, true},
                       Case{116, false}}) {
    DoorHarness h{FilesIn::kMemory};
    PrepareSession(h);
    std::int32_t lastKey = SecondsOfDay(h.door) - c.idle;
    const auto before = h.clock.NowMs();
    ASSERT_EQ(h.RunToExit([&] { CheckLimits(h.door, lastKey); }), std::nullopt) << c.idle;
    // One open belongs to the session set-up, so a single reopen makes two opens but only one
    // close. The port stays closed for two seconds in between.
    EXPECT_EQ(h.link.opens, c.reopen ? 2 : 1) << c.idle;
    EXPECT_EQ(h.link.closes, c.reopen ? 1 : 0) << c.idle;
    EXPECT_EQ(h.clock.NowMs() - before, c.reopen ? 2000 : 0) << c.idle;
    EXPECT_TRUE(h.link.IsOpen());
    // The carrier watch must be on after the call whether or not the port was cycled, or a later
    // hang-up would not reach the handler.
    EXPECT_TRUE(h.door.serial.CarrierLossNotification());
  }
}

TEST(CheckLimitsTest, LocalSessionsNeverTouchThePort) {
  DoorHarness h{FilesIn::kMemory};
  h.door.rec.LocalMode = 1;
  h.door.rec.MinutesRemaining = 60;
  // Fifty seconds would reopen the port of a remote caller. PrepareSession is not used here, so
  // the counts start from 0 instead of from the one open of a remote session.
  std::int32_t lastKey = SecondsOfDay(h.door) - 50;
  EXPECT_EQ(h.RunToExit([&] { CheckLimits(h.door, lastKey); }), std::nullopt);
  EXPECT_EQ(h.link.opens, 0);
  EXPECT_EQ(h.link.closes, 0);
}

// A local session has no caller, but a hang-up or termination signal from
// the host still ends it through the carrier-loss path instead of leaving it
// running until the keyboard timeout.
TEST(GetInputTest, ALocalSessionEndsWhenTheHostHangsUp) {
  DoorHarness h{FilesIn::kMemory};
  h.door.rec.LocalMode = 1;
  h.door.rec.LocalDisplay = -1;
  h.door.rec.MinutesLeft = 999;
  h.door.rec.MinutesRemaining = 999;
  h.door.rec.DoorStartMinute = 12 * 60;
  h.door.rec.BoardName = "Local";
  h.door.commandTail = "LOCAL";
  h.link.DropCarrierAfterMs(3000);
  const auto exit = h.RunToExit([&] { GetInput(h.door, 0, 0, 12, 0, 1, "", 0, 0, 0, 0, 1); });
  EXPECT_EQ(exit, 0);
  // The remainder after whole days is the time since midnight in milliseconds. The hang-up comes
  // at three seconds, so the door must be gone before 12:00:05, long before a keyboard timeout
  // could explain the exit.
  EXPECT_LT(h.clock.NowMs() % (24LL * 3600 * 1000), (12LL * 3600 + 5) * 1000);
  EXPECT_EQ(LocalCells(h, 10, 20, 30), "Carrier lost ... Loading Local");

  EXPECT_EQ(h.link.opens, 0);
}

TEST(CheckLimitsTest, AReopenedPortWithoutCarrierEndsTheCall) {
  DoorHarness h{FilesIn::kMemory};
  PrepareSession(h);
  // The loss happens before the call, and the 50 idle seconds below make CheckLimits cycle the
  // port. Finding no carrier afterwards, it leaves by the same path as HandleCarrierLoss, with the
  // board's name in the message.
  h.link.DropCarrierNow();
  std::int32_t lastKey = SecondsOfDay(h.door) - 50;
  EXPECT_EQ(h.RunToExit([&] { CheckLimits(h.door, lastKey); }), 0);
  EXPECT_EQ(LocalCells(h, 10, 20, 38), "Carrier lost ... Loading The Big Board");
  EXPECT_FALSE(h.link.IsOpen());
}

TEST(CheckLimitsTest, APortThatWillNotReopenIsReportedAsUnavailable) {
  DoorHarness h{FilesIn::kMemory};
  PrepareSession(h);
  // Set only after PrepareSession, so that the first open has succeeded and just the reopen fails.
  // The 110 idle seconds below use the first second of the later window.
  h.link.fail_open = true;
  std::int32_t lastKey = SecondsOfDay(h.door) - 110;
  EXPECT_EQ(h.RunToExit([&] { CheckLimits(h.door, lastKey); }), 0);
  EXPECT_EQ(h.memory_files.Contents("WICKET.ERR"),
            "Wicket: ERROR #  68  in Line 9908  ON 03-14-1994 AT 12:00:04\r\n");
  EXPECT_EQ(LocalCells(h, 20, 20, 18), "Device unavailable");
}

TEST(CheckLimitsTest, AFossilDriverGoneAtTheReopenEndsTheDoor) {
  DoorHarness h{FilesIn::kMemory};
  PrepareSession(h);
  // The same failed open as in the previous test, but with a fossil driver it ends in a message on
  // the screen and leaves no entry in the error log.
  h.door.rec.UseFossil = 1;
  h.link.fail_open = true;
  std::int32_t lastKey = SecondsOfDay(h.door) - 50;
  const auto before = h.clock.NowMs();
  EXPECT_EQ(h.RunToExit([&] { CheckLimits(h.door, lastKey); }), 0);
  EXPECT_EQ(LocalCells(h, 10, 25, 30), "Fossil driver not initialized!");
  EXPECT_EQ(h.clock.NowMs() - before, 7000);  // 2 s closed, 5 s message
  EXPECT_FALSE(h.memory_files.Has("WICKET.ERR"));
}

TEST(CheckLimitsTest, AFossilReopenKeepsTheDriverAnswer) {
  DoorHarness h{FilesIn::kMemory};
  PrepareSession(h);
  h.door.rec.UseFossil = 1;
  std::int32_t lastKey = SecondsOfDay(h.door) - 50;
  EXPECT_EQ(h.RunToExit([&] { CheckLimits(h.door, lastKey); }), std::nullopt);
  // With the driver still there, the reopen leaves its answer in the record and the call goes on.
  EXPECT_EQ(h.door.rec.FossilStatus, 6484);
  EXPECT_TRUE(h.link.IsOpen());
}

TEST(HandleCarrierLossTest, ShowsTheLocalMessageAndLeavesWithoutFarewell) {
  DoorHarness h{FilesIn::kMemory};
  PrepareSession(h);
  h.link.DropCarrierNow();
  EXPECT_EQ(h.RunToExit([&] { HandleCarrierLoss(h.door); }), 0);
  EXPECT_EQ(LocalCells(h, 10, 20, 38), "Carrier lost ... Loading The Big Board");
  EXPECT_EQ(h.door.screen.At(10, 20).attr, 0x0C);
  // The first part of the message fills 16 columns from column 20, so the second colour begins at
  // column 36.
  EXPECT_EQ(h.door.screen.At(10, 36).attr, 0x0B);  // " Loading "
  EXPECT_EQ(h.link.sent, "");
  EXPECT_FALSE(h.link.IsOpen());
  // PrepareSession switched the watch on, so the path out must have switched it off.
  EXPECT_FALSE(h.door.serial.CarrierLossNotification());
}

TEST(HandleCarrierLossTest, WithTheLocalDisplayOffNothingIsShown) {
  DoorHarness h{FilesIn::kMemory};
  PrepareSession(h);
  h.door.rec.LocalDisplay = 0;
  h.link.DropCarrierNow();
  EXPECT_EQ(h.RunToExit([&] { HandleCarrierLoss(h.door); }), 0);
  // The switched-off display suppresses only the message; the door has still ended with code 0.
  EXPECT_EQ(h.door.screen.RowText(10), std::string(80, ' '));
}

TEST(HandleCarrierLossTest, OutputThatMeetsALostCarrierEndsTheDoor) {
  DoorHarness h{FilesIn::kMemory};
  PrepareSession(h);
  h.link.DropCarrierAfterBytes(3);
  // Stays false only if DisplayText never returns. The link takes "Hel" and then loses carrier, so
  // the door ends in the middle of the text.
  bool after = false;
  EXPECT_EQ(h.RunToExit([&] {
              DisplayText(h.door, "Hello there", 15);
              after = true;
            }),
            0);
  EXPECT_FALSE(after);
  EXPECT_EQ(h.link.sent, "Hel");
  EXPECT_EQ(LocalCells(h, 10, 20, 16), "Carrier lost ...");
}

// Idle re-opening seen from the input loop: within each window the port is
// closed and opened every two seconds while no key comes.
TEST(IdleReopenTest, TwoWindowsOfALongIdlePeriod) {
  struct Case {
    std::int64_t keyAtMs;
    int reopens;
  };
  // Each reopening takes two seconds of idle time, so the first window is met at 50, 52 and 54 and
  // left at 56, which makes three. By 120 seconds the second window has added 110, 112 and 114,
  // six in all. A key at 49 seconds comes before either.
  for (const Case c : {Case{49'000, 0}, Case{58'000, 3}, Case{120'000, 6}}) {
    DoorHarness h{FilesIn::kMemory};
    PrepareSession(h);
    h.console.QueueKey("\r", c.keyAtMs);
    ASSERT_EQ(h.RunToExit([&] { GetInput(h.door, 0, 0, 12, 0, 1, "", 11, 0, 0, 0, 1); }),
              std::nullopt);
    EXPECT_EQ(h.link.opens, 1 + c.reopens) << c.keyAtMs;
    EXPECT_EQ(h.link.closes, c.reopens) << c.keyAtMs;
  }
}

TEST(IdleReopenTest, AKeyRestartsTheIdleCount) {
  DoorHarness h{FilesIn::kMemory};
  PrepareSession(h);
  // Both delays run from now, so only nine seconds separate the two keys. Without a restart at the
  // first key, the idle count would reach the window at 50 before the second one came.
  h.link.QueueInput("a", 49'000);
  h.link.QueueInput("\r", 58'000);
  ASSERT_EQ(h.RunToExit([&] { GetInput(h.door, 0, 0, 12, 0, 1, "", 11, 0, 0, 0, 1); }),
            std::nullopt);
  EXPECT_EQ(h.door.rec.InputLine, "a");
  EXPECT_EQ(h.link.opens, 1);
}

TEST(CarrierWatchTest, CarrierLostWhileWaitingForInput) {
  DoorHarness h{FilesIn::kMemory};
  PrepareSession(h);
  h.link.DropCarrierAfterMs(5'000);
  const auto before = h.clock.NowMs();
  EXPECT_EQ(h.RunToExit([&] { GetInput(h.door, 0, 0, 12, 0, 1, "", 11, 0, 0, 0, 1); }), 0);
  // The wait ends at the moment of the loss, and the exit itself takes no further time because no
  // farewell is sent.
  EXPECT_EQ(h.clock.NowMs() - before, 5'000);
  EXPECT_EQ(LocalCells(h, 10, 20, 16), "Carrier lost ...");
  EXPECT_EQ(h.link.sent.find("Thank you"), std::string::npos);
}

}  // namespace
}  // namespace gazette::testing
