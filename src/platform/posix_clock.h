// The real clock: local time from the system, and waits that a hang-up
// signal cuts short so the carrier-loss path runs at once.
#pragma once

#include <poll.h>

#include "platform/clock.h"

namespace gazette {

class PosixClock : public Clock {
 public:
  LocalTime Now() override;
  // Sleeps on the signal self-pipe; returns early once a hang-up arrived.
  void Sleep(std::int64_t milliseconds) override;

 private:
  // The local time of the last second asked about: the door asks many
  // times a second (every input turn, every status line), and the time
  // zone's rules need only be applied once per second.
  std::int64_t second_ = -1;
  LocalTime local_;
};

// Milliseconds of the monotonic clock, for deadlines inside the platform.
std::int64_t MonotonicMs();

// The time a limit inside the platform is counted in, and the wait bounded
// by it: the monotonic clock and poll(2). A part with such a limit takes one
// of these, so that a test can let a minute pass without waiting it out.
class Deadlines {
 public:
  virtual ~Deadlines() = default;
  virtual std::int64_t NowMs() = 0;
  virtual int Poll(pollfd* fds, nfds_t count, int timeoutMs) = 0;
};

// The system's: MonotonicMs() and poll(2).
Deadlines& SystemDeadlines();

}  // namespace gazette
