// Time, inactivity and carrier supervision.
#pragma once

#include <cstdint>

namespace gazette {

struct Door;

// Seconds since midnight of the door's clock.
std::int32_t SecondsOfDay(Door& door);

// Keyboard timeout, expired time and the idle re-open of the serial port;
// returns normally or ends the program through ExitDoor.
void CheckLimits(Door& door, std::int32_t& lastKeyTime);

// The carrier is gone: local message, then ExitDoor "N". Never returns.
[[noreturn]] void HandleCarrierLoss(Door& door);

}  // namespace gazette
