// Real descriptors for the link and console tests: socket pairs, pipes and
// pseudo-terminals, closed by their destructors, and reads that wait for
// what is expected (never for a fixed time).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>

namespace gazette::testing {

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// Two connected ends; `type` SOCK_SEQPACKET keeps every write a message of
// its own, so a test can count the writes.
struct SocketPair {
  explicit SocketPair(int type = SOCK_STREAM) {
    int fds[2] = {-1, -1};
    socketpair(AF_UNIX, type | SOCK_CLOEXEC, 0, fds);
    door.reset(fds[0]);
    caller.reset(fds[1]);
  }
  Fd door;
  Fd caller;
};

struct Pipe {
  Pipe() {
    int fds[2] = {-1, -1};
    pipe2(fds, O_CLOEXEC);
    read_end.reset(fds[0]);
    write_end.reset(fds[1]);
  }
  Fd read_end;
  Fd write_end;
};

// A pseudo-terminal: the master is the far end (a caller, or a terminal
// emulator); the slave is the terminal device.
struct Pty {
  Pty() {
    master.reset(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    grantpt(master.get());
    unlockpt(master.get());
    char name[128] = {};
    ptsname_r(master.get(), name, sizeof name);
    slave_path = name;
  }
  Fd OpenSlave() const { return Fd(open(slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)); }
  void Resize(int rows, int columns) const {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ioctl(master.get(), TIOCSWINSZ, &size);
  }
  Fd master;
  std::string slave_path;
};

inline void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Reads from `fd` into `into` until `done(into)` holds or `timeoutMs`
// passed without it; returns whether it holds.
template <typename Done>
bool ReadUntil(int fd, std::string& into, Done done, int timeoutMs = 5000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done(into)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return done(into);
    into.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

inline bool ReadUntilContains(int fd, std::string& into, std::string_view text, int timeoutMs = 5000) {
  return ReadUntil(
      fd, into, [&](const std::string& s) { return s.find(text) != std::string::npos; }, timeoutMs);
}

// Whatever arrives until `quietMs` pass without more.
inline std::string ReadQuiet(int fd, int quietMs = 100) {
  std::string got;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, quietMs) <= 0) return got;
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return got;
    got.append(buffer, static_cast<std::size_t>(n));
  }
}

inline termios AttributesOf(int fd) {
  termios t{};
  tcgetattr(fd, &t);
  return t;
}

}  // namespace gazette::testing
