#include "platform/posix_waiter.h"

#include <algorithm>
#include <climits>
#include <malloc.h>
#include <poll.h>

#include "platform/console.h"
#include "platform/link.h"
#include "platform/posix_clock.h"
#include "platform/signals.h"

namespace gazette {

void PosixWaiter::WaitForInput(std::int64_t milliseconds) {
  if (milliseconds <= 0 || HangupSignalled()) return;
  pollfd fds[3];
  nfds_t count = 0;
  if (const int fd = SignalWakeFd(); fd >= 0) fds[count++] = {fd, POLLIN, 0};
  if (link_.IsOpen()) {
    if (const int fd = link_.PollFd(); fd >= 0) fds[count++] = {fd, POLLIN, 0};
  }
  if (const int fd = console_.KeyboardFd(); fd >= 0) fds[count++] = {fd, POLLIN, 0};
  const int timeout = static_cast<int>(std::min<std::int64_t>(milliseconds, INT_MAX));
  // Any readiness, hang-up or error ends the wait: the door's next turn
  // reads the input or notices the lost carrier; an interrupted poll too.
  const int ready = poll(fds, count, timeout);
  if (ready > 0) {
    busy_ = true;
    if (fds[0].fd == SignalWakeFd() && fds[0].revents != 0) DrainSignalWakes();
  } else if (ready == 0 && busy_) {
    // A whole wait with nothing: the door is idle (at a prompt, most of a
    // node's life). What start-up or the last screen used and freed goes
    // back to the system, once per spell of activity, so a typing or
    // paging caller never pays for it.
    busy_ = false;
    link_.ReleaseIdleMemory();
    malloc_trim(0);
  }
}

}  // namespace gazette
