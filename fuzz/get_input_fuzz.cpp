// The input routine fed arbitrary caller bytes, local keys and carrier drops
// on the fake clock: every answer holds only what may be typed, the cursor
// stays on the text window, and every run ends through the door's own exits
// within bounded fake time.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "door/input.h"
#include "door/supervision.h"
#include "door/sysop_keys.h"
#include "fuzz_common.h"
#include "support/fakes.h"

namespace {

using namespace gazette;

struct Answer {
  int maxLength;
  int timeLimit;
  int returnAtMax;
  int echo;
};

// `localDel`: whether the script has the local keyboard send a raw 127,
// the one way a DEL can be typed into an answer (the caller's erases).
void CheckAnswer(const SessionRecord& r, const Answer& a, bool localDel) {
  FUZZ_CHECK(r.CursorRow >= 1 && r.CursorRow <= 23);
  FUZZ_CHECK(r.CursorColumn >= 1 && r.CursorColumn <= 80);
  const std::string& line = r.InputLine;
  if (line == "-1" || line == "\x1b") return;  // time limit; end of sysop chat
  for (unsigned char ch : line) FUZZ_CHECK(ch >= 32 && (ch < 127 || (ch == 127 && localDel)));
  // No answer holds more than a screen can show: twenty wrapped lines and
  // the current one.
  FUZZ_CHECK(line.size() <= 21 * 80);
  if (a.maxLength > 0 && (a.returnAtMax == 0 || a.returnAtMax == 1)) {
    FUZZ_CHECK(line.size() <= static_cast<std::size_t>(a.maxLength));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  testing::DoorHarness h;
  // No script here lasts a day of fake time; a door still waiting after
  // that has hung.
  h.clock.runaway_limit_ms = 24LL * 3600 * 1000;
  h.MakeRemoteAnsiCaller();
  SessionRecord& r = h.door.rec;
  const std::uint8_t flags = in.ConsumeIntegral<std::uint8_t>();
  r.AnsiTerminal = (flags & 1) ? kYes : 0;
  r.GraphicsOn = (flags & 2) ? kYes : 0;
  r.LocalDisplay = (flags & 4) ? kYes : 0;
  r.PromptPending = (flags & 8) ? 1 : 0;
  r.BoardName = "Fuzz Board";
  r.MinutesLeft = 90;
  r.MinutesRemaining = 90;
  h.clock.Set(1994, 3, 14, 23, 50, 0);  // the script may run past midnight
  r.DoorStartMinute = 23 * 60 + 50;
  r.LogonMinute = r.DoorStartMinute;
  r.LastKeyTime = 23 * 3600 + 50 * 60;
  h.door.serial.SetCarrierLossHandler([&h] { HandleCarrierLoss(h.door); });
  h.door.serial.SetCarrierLossNotification(true);
  h.door.localKeys = DispatchSysopKey;  // as start-up installs them

  // The script: caller bytes, local keys and a carrier drop at chosen moments.
  bool localDel = false;
  const int events = in.ConsumeIntegralInRange(0, 40);
  for (int i = 0; i < events && in.remaining_bytes() > 0; ++i) {
    const int kind = in.ConsumeIntegralInRange(0, 9);
    const std::int64_t delay = in.ConsumeBool() ? in.ConsumeIntegralInRange(0, 400) * 1000
                                                : in.ConsumeIntegralInRange(0, 1500);
    if (kind <= 5) {
      h.link.QueueInput(in.ConsumeRandomLengthString(200), delay);
    } else if (kind <= 7) {
      const auto key = in.ConsumeIntegral<std::uint8_t>();
      localDel = localDel || key == 127;
      h.console.QueueKey(std::string(1, static_cast<char>(key)), delay);
    } else if (kind == 8) {
      h.console.QueueExtendedKey(in.ConsumeIntegral<std::uint8_t>(), delay);
    } else {
      h.link.DropCarrierAfterMs(delay);
    }
  }
  const std::string prompt = in.ConsumeRandomLengthString(100);

  fuzzing::RunDoorCode([&] {
    // Answers are read while any scripted input is still to come; then one
    // more wait with no time limit, which only the door's supervision ends.
    for (int calls = 0; calls < 200; ++calls) {
      const bool more = h.link.NextInputTime().has_value() || h.console.NextKeyTime().has_value();
      Answer a{in.ConsumeIntegralInRange(-2, 90), more ? in.ConsumeIntegralInRange(-30, 30) : 0,
               in.ConsumeIntegralInRange(-1, 2), in.ConsumeIntegralInRange(0, 2)};
      GetInput(h.door, a.maxLength, a.timeLimit, 12, 0, a.returnAtMax, calls == 0 ? prompt : "",
               11, 0, 0, 0, a.echo);
      CheckAnswer(r, a, localDel);
      if (!more) break;
    }
  });
  return 0;
}
