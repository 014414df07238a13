#include "door/waits.h"

#include <algorithm>
#include <cstdint>

#include "session/door.h"

namespace gazette {

namespace {

// Milliseconds since midnight, for measuring waits on the door's clock.
std::int64_t MillisecondOfDay(const LocalTime& t) {
  return static_cast<std::int64_t>(t.SecondOfDay()) * 1000 + t.millisecond;
}

// Milliseconds from `from` to `to`, across one midnight at most.
std::int64_t Elapsed(const LocalTime& from, const LocalTime& to) {
  std::int64_t ms = MillisecondOfDay(to) - MillisecondOfDay(from);
  if (ms < 0) ms += 24LL * 3600 * 1000;
  return ms;
}

// When the waiter comes back without the clock moving (input waits on the
// caller's line, which this wait does not read), the wait goes on in steps
// of about one timer tick so it neither spins nor ends early.
constexpr std::int64_t kTickMs = 55;

}  // namespace

void WaitSeconds(Door& door, unsigned count) {
  if (count == 0) return;
  door.FlushOutput();
  door.os.clock.Sleep(static_cast<std::int64_t>(count) * 1000);
}

void WaitSecondsOrKey(Door& door, unsigned count) {
  if (count == 0) return;
  door.FlushOutput();
  const std::int64_t total = static_cast<std::int64_t>(count) * 1000;
  std::int64_t waited = 0;
  while (door.os.console.ReadKey().empty() && waited < total) {
    const std::int64_t remaining = total - waited;
    const LocalTime before = door.os.clock.Now();
    door.os.waiter.WaitForInput(remaining);
    std::int64_t step = Elapsed(before, door.os.clock.Now());
    if (step == 0) {
      if (!door.os.console.ReadKey().empty()) return;
      door.os.clock.Sleep(std::min(kTickMs, remaining));
      step = Elapsed(before, door.os.clock.Now());
      if (step == 0) step = std::min(kTickMs, remaining);  // a clock that stands still
    }
    waited += step;
  }
}

}  // namespace gazette
