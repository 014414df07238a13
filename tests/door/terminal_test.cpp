#include "door/terminal.h"

#include <gtest/gtest.h>

#include <string>

#include "door/door_fixtures.h"
#include "door/input.h"
#include "door/supervision.h"
#include "support/fakes.h"

namespace gazette {
namespace {

using testing::DoorHarness;
using testing::MakeRemotePlainCaller;
using testing::StartClockAt;

struct ProbeCase {
  std::string name;
  std::string before;     // what the caller sent before the probe
  std::string answer;     // what comes back ...
  std::int64_t answerMs;  // ... this long after the probe
  std::int16_t initial;
  std::int16_t detected;
  std::string nextAnswer;  // what the next GetInput reads (with a "\r" at 3 s)
};

// The case by its name in test output, not as a dump of its bytes.
void PrintTo(const ProbeCase& c, std::ostream* out) { *out << c.name; }

class DetectAnsiTest : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(DetectAnsiTest, LooksForTheStartOfACursorReport) {
  const ProbeCase& c = GetParam();
  DoorHarness h;
  MakeRemotePlainCaller(h);
  StartClockAt(h, 12, 0, 0);
  h.door.rec.AnsiTerminal = c.initial;
  h.link.QueueInput(c.before);
  if (!c.answer.empty()) h.link.QueueInput(c.answer, c.answerMs);
  // Due after the two-second probe has ended, so it completes the GetInput below and is not
  // swallowed by the probe.
  h.link.QueueInput("\r", 3'000);
  DetectAnsi(h.door);
  EXPECT_EQ(h.link.sent, "\x1b[6n");
  EXPECT_EQ(h.door.rec.AnsiTerminal, c.detected);
  // The full two seconds pass in every case, even when the report arrives after 500 ms.
  EXPECT_EQ(h.clock.Now().TimeText(), "12:00:02");
  h.door.rec.AnsiTerminal = 0;  // plain echo below
  GetInput(h.door, 0, 0, 12, 0, 1, "", 11, 0, 0, 0, 0);
  EXPECT_EQ(h.door.rec.InputLine, c.nextAnswer);
}

INSTANTIATE_TEST_SUITE_P(
    Probes, DetectAnsiTest,
    ::testing::Values(
        ProbeCase{"report", "", "\x1b[12;40R", 500, 0, -1, ""},
        ProbeCase{"silent", "", "", 0, 0, 0, ""},
        ProbeCase{"silentKeepsEarlierValue", "", "", 0, -1, -1, ""},
        ProbeCase{"keysBeforeAreThrownAway", "abc[", "", 0, 0, 0, ""},
        ProbeCase{"keysDuringAreReadAndDropped", "", "xyz", 1'000, 0, 0, ""},
        ProbeCase{"bracketAmongKeysCounts", "", "x[y", 1'000, 0, -1, ""},
        // Too late for the probe, and no answer to the prompt after it either.
        ProbeCase{"lateAnswerIsNoAnswerAtTheNextPrompt", "", "\x1b[12;40R", 2'500, 0, 0, ""}),
    [](const ::testing::TestParamInfo<ProbeCase>& info) { return info.param.name; });

TEST(DetectAnsiTest, LocalSessionsAreAnsiWithoutAProbe) {
  DoorHarness h;
  h.door.rec.LocalMode = 1;
  DetectAnsi(h.door);
  EXPECT_EQ(h.door.rec.AnsiTerminal, -1);
  EXPECT_EQ(h.link.sent, "");
  EXPECT_EQ(h.clock.Now().TimeText(), "12:00:00");
}

TEST(DetectAnsiTest, AFloodOfCharactersCannotHoldTheDoor) {
  DoorHarness h;
  MakeRemotePlainCaller(h);
  // The "[" stands behind 100,000 other characters. AnsiTerminal staying 0 shows that reading
  // stops before it gets there.
  h.link.QueueInput(std::string(100'000, 'x') + "[", 100);
  DetectAnsi(h.door);
  EXPECT_EQ(h.door.rec.AnsiTerminal, 0);
  EXPECT_FALSE(h.link.InputDue());  // the rest was thrown away
}

TEST(DetectAnsiTest, CarrierLostDuringTheWaitEndsTheDoor) {
  DoorHarness h;
  MakeRemotePlainCaller(h);
  h.door.rec.DropFileType = kDropChainTxt;
  Door& door = h.door;
  h.door.serial.SetCarrierLossHandler([&door] { HandleCarrierLoss(door); });
  h.door.serial.SetCarrierLossNotification(true);
  // One second in falls inside the probe's wait, so the loss handler must end the door from within
  // DetectAnsi.
  h.link.DropCarrierAfterMs(1'000);
  EXPECT_EQ(h.RunToExit([&] { DetectAnsi(h.door); }), 0);
  EXPECT_EQ(h.door.rec.AnsiTerminal, 0);
  EXPECT_FALSE(h.link.IsOpen());
}

}  // namespace
}  // namespace gazette
