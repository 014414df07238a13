// Timed waits on the door's clock, with the sysop's console brought up to
// date first so the sysop sees what the door waits on; and the time of day
// the door's timers count in.
#pragma once

#include <cstdint>

namespace gazette {

struct Door;

// Waits `count` seconds of the door's clock; 0 returns at once.
void WaitSeconds(Door& door, unsigned count);
// The same, ended early by a key on the local keyboard (the key is consumed).
void WaitSecondsOrKey(Door& door, unsigned count);

// Seconds since midnight of the door's clock.
std::int32_t SecondsOfDay(Door& door);

}  // namespace gazette
