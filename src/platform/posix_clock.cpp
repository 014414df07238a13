/*
 * Reads the system's clocks for calendar time, deadlines and an interruptible wait. Calendar time
 * comes from the realtime clock, which jumps when the system time is set; deadlines use the
 * monotonic one, which does not. Sleep fixes its deadline once, so repeated wakeups cannot
 * lengthen the wait.
 */
#include "platform/posix_clock.h"

#include <algorithm>
#include <climits>
#include <poll.h>
#include <time.h>

#include "platform/signals.h"

namespace gazette {

std::int64_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

namespace {

class SystemDeadlineClock : public Deadlines {
 public:
  std::int64_t NowMs() override { return MonotonicMs(); }
  int Poll(pollfd* fds, nfds_t count, int timeoutMs) override { return poll(fds, count, timeoutMs); }
};

}  // namespace

Deadlines& SystemDeadlines() {
  static SystemDeadlineClock deadlines;
  return deadlines;
}

LocalTime PosixClock::Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  // Tests for a different second, not a later one, so a clock set back also refreshes the cached
  // fields.
  if (ts.tv_sec != second_) {
    tm parts{};
    localtime_r(&ts.tv_sec, &parts);
    local_.year = parts.tm_year + 1900;
    local_.month = parts.tm_mon + 1;
    local_.day = parts.tm_mday;
    local_.hour = parts.tm_hour;
    local_.minute = parts.tm_min;
    // A leap second (60) would be outside every field's range in the door.
    local_.second = std::min(parts.tm_sec, 59);
    second_ = ts.tv_sec;
  }
  LocalTime t = local_;
  t.millisecond = static_cast<int>(ts.tv_nsec / 1000000);
  return t;
}

void PosixClock::Sleep(std::int64_t milliseconds) {
  const std::int64_t deadline = MonotonicMs() + std::max<std::int64_t>(milliseconds, 0);
  pollfd wake{SignalWakeFd(), POLLIN, 0};
  for (;;) {
    if (HangupSignalled()) return;
    const std::int64_t left = deadline - MonotonicMs();
    if (left <= 0) return;
    const int timeout = static_cast<int>(std::min<std::int64_t>(left, INT_MAX));
    // A wakeup need not be a hang-up: the pipe is drained, or poll would keep returning at once,
    // and the loop checks again.
    if (poll(&wake, wake.fd >= 0 ? 1 : 0, timeout) > 0) DrainSignalWakes();
  }
}

}  // namespace gazette
