// A caller who floods the input routine at full line speed: the answer stays
// within what a screen can hold, the sysop's keys, the time limit, the
// keyboard timeout and the carrier watch all keep working, and line noise
// never counts as the caller being there.
#include <gtest/gtest.h>

#include <string>

#include "door/door_fixtures.h"
#include "door/input.h"
#include "door/supervision.h"
#include "door/sysop_keys.h"
#include "support/fakes.h"

namespace gazette {
namespace {

using testing::DoorHarness;
using testing::StartClockAt;

// Twenty wrapped lines and the current one, 80 columns each: the most an
// answer can show on the caller's screen.
constexpr std::size_t kLongestAnswer = 21 * 80;

// A remote plain caller at 12:00:00 with the carrier watched as start-up
// leaves it.
void Prepare(DoorHarness& h, int minutesLeft = 60) {
  testing::MakeRemotePlainCaller(h);
  StartClockAt(h, 12, 0, 0);
  h.door.rec.BoardName = "Flood Board";
  // CHAIN.TXT is never written back, so the exit has nothing to write.
  h.door.rec.DropFileType = kDropChainTxt;
  h.door.rec.MinutesLeft = static_cast<std::int16_t>(minutesLeft);
  h.door.rec.MinutesRemaining = static_cast<std::int16_t>(minutesLeft);
  h.door.serial.SetCarrierLossHandler([&h] { HandleCarrierLoss(h.door); });
  h.door.serial.SetCarrierLossNotification(true);
  h.door.localKeys = DispatchSysopKey;
}

// `count` bytes of `pattern`, one every `spacingMs` of fake time from now:
// a caller's terminal sending as fast as the line carries.
void Flood(DoorHarness& h, std::string_view pattern, int count, int spacingMs) {
  for (int i = 0; i < count; ++i) {
    h.link.QueueInput(pattern.substr(std::size_t(i) % pattern.size(), 1),
                      std::int64_t(i) * spacingMs);
  }
}

void ReadAnswer(DoorHarness& h) { GetInput(h.door, 0, 0, 12, 0, 1, "", 11, 0, 0, 0, 1); }

std::int64_t SecondsSinceNoon(DoorHarness& h) {
  return (h.clock.NowMs() / 1000) % 86400 - 12 * 3600;
}

struct AnswerCase {
  const char* name;
  std::string pattern;
};

// The case by its name in test output, not as a dump of its bytes.
void PrintTo(const AnswerCase& c, std::ostream* out) { *out << c.name; }

class FloodedAnswerTest : public ::testing::TestWithParam<AnswerCase> {};

// However much arrives before Enter, the answer keeps no more than a screen
// of it and the door refuses the rest with a bell.
TEST_P(FloodedAnswerTest, AnswerStaysWithinOneScreen) {
  DoorHarness h;
  Prepare(h);
  const std::string& pattern = GetParam().pattern;
  std::string typed;
  while (typed.size() < 100000) typed += pattern;
  h.link.QueueInput(typed + "\r");
  ASSERT_EQ(h.RunToExit([&] { ReadAnswer(h); }), std::nullopt);
  const std::string& answer = h.door.rec.InputLine;
  EXPECT_LE(answer.size(), kLongestAnswer);
  EXPECT_GE(answer.size(), 79u);  // a full line was taken before refusing
  EXPECT_EQ(answer, typed.substr(0, answer.size()));
  EXPECT_GE(h.door.rec.CursorRow, 1);
  EXPECT_LE(h.door.rec.CursorRow, 23);
  EXPECT_LE(h.door.rec.CursorColumn, 80);
}

INSTANTIATE_TEST_SUITE_P(Floods, FloodedAnswerTest,
                         ::testing::Values(AnswerCase{"OneLongWord", "x"},
                                           AnswerCase{"Words", "word "},
                                           AnswerCase{"BlanksOnly", " "}),
                         [](const auto& info) { return std::string(info.param.name); });

// Line noise: codes 128-255 and control codes are not typing, so the
// keyboard timeout still comes after 300 seconds of it.
TEST(FloodedSupervision, LineNoiseDoesNotHoldOffTheKeyboardTimeout) {
  DoorHarness h;
  Prepare(h);
  Flood(h, std::string_view("\xff\x80\x01\x1b\x00\x9b", 6), 40000, 10);  // 400 seconds of noise
  ASSERT_EQ(h.RunToExit([&] { ReadAnswer(h); }), 0);
  EXPECT_NE(h.link.sent.find("Keyboard timeout after 5.0 minutes . . ."), std::string::npos);
  EXPECT_GE(SecondsSinceNoon(h), 301);
  EXPECT_LE(SecondsSinceNoon(h), 305);
  EXPECT_EQ(h.door.rec.InputLine, "");
}

// Typing at full speed is activity, but the caller's time still runs out
// when the status line next shows fewer than two minutes.
TEST(FloodedSupervision, TimeLimitEndsTheCallDuringAFlood) {
  DoorHarness h;
  Prepare(h, 3);
  Flood(h, "typing without end ", 30000, 10);  // 300 seconds of typing
  ASSERT_EQ(h.RunToExit([&] {
              for (;;) ReadAnswer(h);
            }),
            0);
  EXPECT_NE(h.link.sent.find("Sorry, but your time has expired!"), std::string::npos);
  // Three minutes at 12:00:00: the redraw at 12:02:00 shows one minute.
  EXPECT_GE(SecondsSinceNoon(h), 120);
  EXPECT_LE(SecondsSinceNoon(h), 121);
}

// The sysop's F8 is read in the same turns as the flood and acts at once.
TEST(FloodedSupervision, SysopKeyIsServedDuringAFlood) {
  DoorHarness h;
  Prepare(h);
  Flood(h, "abc ", 60000, 5);  // 300 seconds of typing
  h.console.QueueExtendedKey(0x42, 7000);  // F8 after seven seconds
  ASSERT_EQ(h.RunToExit([&] {
              for (;;) ReadAnswer(h);
            }),
            0);
  EXPECT_EQ(SecondsSinceNoon(h), 7);
  EXPECT_NE(h.link.sent.find("Thank you for using "), std::string::npos);
}

// A carrier that goes while the caller floods ends the call at once,
// without another byte sent after the drop.
TEST(FloodedSupervision, CarrierLossEndsAFloodAtOnce) {
  DoorHarness h;
  Prepare(h);
  Flood(h, "abc ", 60000, 5);
  h.link.DropCarrierAfterMs(9000);
  ASSERT_EQ(h.RunToExit([&] {
              for (;;) ReadAnswer(h);
            }),
            0);
  EXPECT_EQ(SecondsSinceNoon(h), 9);
  EXPECT_NE(h.door.screen.RowText(10).find("Carrier lost ... Loading Flood Board"),
            std::string::npos);
  EXPECT_EQ(h.link.sent.find("Thank you for using "), std::string::npos);
}

}  // namespace
}  // namespace gazette
