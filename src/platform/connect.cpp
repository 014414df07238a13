/*
 * Opens an outgoing TCP connection under a time limit. ConnectTo resolves the name and tries the
 * addresses in order until one connects, while Finish waits on each non-blocking attempt and
 * reports its errno.
 */
#include "platform/connect.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix_clock.h"
#include "platform/signals.h"

namespace gazette {

namespace {

// Connects `fd` (non-blocking) within what is left until `deadline`; 0 or
// the errno of the failure.
int Finish(int fd, const sockaddr* address, socklen_t length, std::int64_t deadline) {
  if (connect(fd, address, length) == 0) return 0;
  // An interrupted connect carries on in the background, so EINTR is waited out like EINPROGRESS.
  if (errno != EINPROGRESS && errno != EINTR) return errno;
  for (;;) {
    const std::int64_t left = deadline - MonotonicMs();
    if (left <= 0) return ETIMEDOUT;
    // Tested on every turn, because a signal that interrupts poll leads back here, where a hang-up
    // ends the attempt.
    if (HangupSignalled()) return EINTR;
    pollfd p{fd, POLLOUT, 0};
    const int ready = poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return errno;
    if (ready == 0) continue;
    // Writable only means that the attempt has ended; SO_ERROR tells whether it succeeded (0) or
    // why it failed.
    int error = 0;
    socklen_t size = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
    return error;
  }
}

}  // namespace

int ConnectTo(const std::string& host, const std::string& port, std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (const int status = getaddrinfo(host.c_str(), port.c_str(), &hints, &found); status != 0) {
    error = host + ": " + gai_strerror(status);
    return -1;
  }
  // One deadline covers all the addresses: if the first uses 10 of the 15 seconds, the rest share
  // 5. The name lookup before it is not counted.
  const std::int64_t deadline = MonotonicMs() + kConnectTimeoutMs;
  int result = -1;
  int last = ECONNREFUSED;
  for (addrinfo* a = found; a != nullptr && result < 0; a = a->ai_next) {
    const int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) {
      last = errno;
      continue;
    }
    last = Finish(fd, a->ai_addr, a->ai_addrlen, deadline);
    if (last != 0) {
      close(fd);
      continue;
    }
    // The link reads and writes without waiting by itself; the descriptor is
    // blocking, as the file-transfer program that is handed it expects.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    const int on = 1;
    // Lets small writes go out at once instead of being held back to be joined with later ones.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    result = fd;
  }
  freeaddrinfo(found);
  if (result < 0) error = host + " port " + port + ": " + std::strerror(last);
  return result;
}

}  // namespace gazette
