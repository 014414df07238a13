// The real clock: local time from the system, and waits that a hang-up
// signal cuts short so the carrier-loss path runs at once.
#pragma once

#include "platform/clock.h"

namespace gazette {

class PosixClock : public Clock {
 public:
  LocalTime Now() override;
  // Sleeps on the signal self-pipe; returns early once a hang-up arrived.
  void Sleep(std::int64_t milliseconds) override;
};

// Milliseconds of the monotonic clock, for deadlines inside the platform.
std::int64_t MonotonicMs();

}  // namespace gazette
