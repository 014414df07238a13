/*
 * Turns one clock reading into the caller's minute counts, working in `long` and narrowing to the
 * 16-bit fields only at the end; an adjustment shows in the remaining time at the next
 * recomputation.
 */
#include "session/time_accounting.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "session/session_record.h"

namespace gazette {

namespace {

constexpr long kMinutesPerDay = 1440;

std::int16_t ClampedInt16(long value) {
  return static_cast<std::int16_t>(std::clamp<long>(value, std::numeric_limits<std::int16_t>::min(),
                                                    std::numeric_limits<std::int16_t>::max()));
}

}  // namespace

void ComputeMinutes(SessionRecord& rec, const LocalTime& now) {
  long clockMinute = now.MinuteOfDay();
  // A clock behind the start means midnight has passed: start 1430 and clock 10 become 1450, so 20
  // minutes in the door.
  if (clockMinute < rec.DoorStartMinute) clockMinute += kMinutesPerDay;
  const long inDoor = clockMinute - rec.DoorStartMinute;
  long online = clockMinute - rec.LogonMinute;
  if (online < 0) online += kMinutesPerDay;
  // With 30 minutes left, an adjustment of -10 and 15 in the door, 25 remain.
  long remaining = static_cast<long>(rec.MinutesLeft) - rec.TimeAdjust - inDoor;
  if (remaining < 1) remaining = 0;
  rec.ClockMinute = ClampedInt16(clockMinute);
  rec.MinutesInDoor = ClampedInt16(inDoor);
  rec.MinutesOnline = ClampedInt16(online);
  rec.MinutesRemaining = ClampedInt16(remaining);
}

void AdjustTime(SessionRecord& rec, long change) {
  rec.TimeAdjust = ClampedInt16(static_cast<long>(rec.TimeAdjust) + change);
}

}  // namespace gazette
