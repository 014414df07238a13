// The caller's time: the minute fields of the session record recomputed from
// the clock, and the sysop's adjustments to them. The status line recomputes
// them on every draw; supervision ends the call by them.
#pragma once

#include "platform/clock.h"

namespace gazette {

struct SessionRecord;

// Recomputes ClockMinute, MinutesInDoor, MinutesOnline and MinutesRemaining
// for the clock's time `now`, each held at the 16-bit fields' range.
void ComputeMinutes(SessionRecord& rec, const LocalTime& now);

// Adds `change` minutes to TimeAdjust: the sysop gives minutes with a
// negative change and takes them with a positive one; held at the field's
// range so a long press never wraps a gift into a theft.
void AdjustTime(SessionRecord& rec, long change);

}  // namespace gazette
