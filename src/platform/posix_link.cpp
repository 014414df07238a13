#include "platform/posix_link.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include "platform/posix_clock.h"
#include "platform/signals.h"

namespace gazette {

namespace {

// What one read takes: a key is a byte or a few, a paste comes in several
// reads. Read into the stack of the input loop, where a larger buffer
// would make the deepest frame of the whole call (a stack page more in
// every node).
constexpr std::size_t kReadChunk = 1024;
// What FlushInput discards from a socket or pipe at most, in reads.
constexpr int kFlushReads = 256 * 1024 / kReadChunk;

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_rdev == b.st_rdev;
}

// A pseudo-terminal master re-opened through /proc would be a new terminal.
bool IsPtyMaster(int fd) {
  unsigned int number = 0;
  return ioctl(fd, TIOCGPTN, &number) == 0;
}

bool TransientError(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

}  // namespace

PosixLink::~PosixLink() { Detach(); }

bool PosixLink::Prepare(Channel& channel, int fd, bool owned, bool forReading, bool forWriting) {
  channel = Channel{};
  const int flags = fcntl(fd, F_GETFL);
  struct stat st {};
  if (flags < 0 || fstat(fd, &st) != 0) {
    last_error_ = "descriptor " + std::to_string(fd) + " is not open";
    return false;
  }
  const int access = flags & O_ACCMODE;
  if ((forReading && access == O_WRONLY) || (forWriting && access == O_RDONLY)) {
    last_error_ = "descriptor " + std::to_string(fd) + (access == O_RDONLY ? " is not writable" : " is not readable");
    return false;
  }
  channel.given_fd = fd;
  channel.saved_flags = flags;
  if (owned) {
    channel.io_fd = fd;
    channel.restore_flags = (flags & O_NONBLOCK) != 0;
    return true;
  }
  // Our own copy of an inherited descriptor must not reach the programs the
  // door starts (the archiver has no business with the caller's socket).
  if (fd > STDERR_FILENO) fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
  if (S_ISSOCK(st.st_mode)) {
    channel.io_fd = fd;
    channel.socket = true;
    return true;
  }
  if (S_ISREG(st.st_mode)) {
    channel.io_fd = fd;  // reads and writes of a plain file never wait
    return true;
  }
  if (!IsPtyMaster(fd)) {
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    const int copy = open(path.c_str(), access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat copied {};
    if (copy >= 0 && fstat(copy, &copied) == 0 && SameFile(st, copied)) {
      channel.io_fd = copy;
      channel.owns_io_fd = true;
      return true;
    }
    if (copy >= 0) close(copy);
  }
  if ((flags & O_NONBLOCK) == 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0) {
    channel.restore_flags = true;
  }
  channel.io_fd = fd;
  return true;
}

void PosixLink::Release(Channel& channel) {
  if (channel.io_fd < 0) return;
  if (channel.owns_io_fd) {
    close(channel.io_fd);
  } else if (channel.restore_flags && (channel.saved_flags & O_NONBLOCK) == 0) {
    fcntl(channel.given_fd, F_SETFL, channel.saved_flags);
  }
  channel = Channel{};
}

bool PosixLink::Attach(int inFd, int outFd, bool owned) {
  Detach();
  separate_out_ = outFd != inFd;
  if (!Prepare(in_, inFd, owned, true, !separate_out_)) return false;
  if (separate_out_ && !Prepare(out_, outFd, owned, false, true)) {
    Release(in_);
    return false;
  }
  return true;
}

void PosixLink::Detach() {
  if (attached() && !held_.empty()) Flush();
  if (separate_out_) Release(out_);
  Release(in_);
  separate_out_ = false;
  input_.clear();
  input_pos_ = 0;
  held_.clear();
  just_found_empty_ = false;
  drained_ = false;
}

int PosixLink::PollFd() const { return in_.io_fd; }

bool PosixLink::Fill() {
  if (lost_ || in_.io_fd < 0) return false;
  char buffer[kReadChunk];
  for (;;) {
    const ssize_t n = in_.socket ? recv(in_.io_fd, buffer, sizeof buffer, MSG_DONTWAIT)
                                 : read(in_.io_fd, buffer, sizeof buffer);
    if (n > 0) {
      if (input_pos_ == input_.size()) {
        input_.clear();
        input_pos_ = 0;
      }
      DecodeIncoming(std::string_view(buffer, static_cast<std::size_t>(n)), input_);
      return !lost_;
    }
    if (n < 0 && errno == EINTR && !HangupSignalled()) continue;
    if (n < 0 && TransientError(errno)) return true;
    // End of file, a hung-up terminal (EIO) or a reset connection.
    lost_ = true;
    return false;
  }
}

std::optional<std::uint8_t> PosixLink::Receive() {
  if (!open_) return std::nullopt;
  if (input_pos_ == input_.size()) {
    if (just_found_empty_ || drained_) {
      just_found_empty_ = false;
      drained_ = false;
      return std::nullopt;
    }
    Fill();
  }
  if (input_pos_ == input_.size()) return std::nullopt;
  const auto byte = static_cast<std::uint8_t>(input_[input_pos_++]);
  drained_ = input_pos_ == input_.size();
  return byte;
}

bool PosixLink::ReceiveAvailable(std::string& data) {
  if (!open_) return false;
  if (input_pos_ == input_.size()) Fill();
  TakeBuffered(data);
  // Whatever the read did not see the next poll reports.
  drained_ = true;
  return Carrier();
}

void PosixLink::TakeBuffered(std::string& data) {
  data.append(input_, input_pos_, std::string::npos);
  input_.clear();
  input_pos_ = 0;
  drained_ = false;
}

void PosixLink::NoteLineLookedAt() {
  if (open_ && input_pos_ == input_.size()) drained_ = true;
}

// Links without modem lines have no carrier-detect: the caller is there
// while the other end is connected. A hang-up shows in poll(2) before any
// read, so the door notices it even while the caller types nothing.
bool PosixLink::PollHangup() {
  pollfd fds[2] = {{in_.io_fd, static_cast<short>(POLLIN | POLLRDHUP), 0},
                   {out_.io_fd, 0, 0}};
  const nfds_t count = separate_out_ ? 2 : 1;
  if (poll(fds, count, 0) <= 0) return false;
  const short in = fds[0].revents;
  if (in & (POLLERR | POLLNVAL)) return true;
  if ((in & (POLLHUP | POLLRDHUP)) != 0) {
    // Data the caller sent before hanging up is still read; the end of it
    // shows as end of file.
    if ((in & POLLIN) == 0 || !Fill()) return true;
  }
  if (separate_out_ && (fds[1].revents & (POLLERR | POLLHUP | POLLNVAL))) return true;
  return false;
}

bool PosixLink::Carrier() {
  if (HangupSignalled()) return false;
  if (!open_) return !lost_;
  if (lost_) return false;
  if (!LineCarrier()) {
    lost_ = true;
  } else if (drained_ && input_pos_ == input_.size()) {
    // The last read emptied the buffer: the wait that follows this turn
    // reports a hang-up as well as input (see drained_).
    drained_ = false;
    just_found_empty_ = true;
  } else if (!separate_out_ && input_pos_ == input_.size()) {
    // On a single descriptor a hang-up shows as end of file (or EIO) on a
    // read as surely as in poll(2); reading here instead of polling saves a
    // system call on every turn of the input loop, and what it reads is
    // kept for Receive.
    Fill();
    just_found_empty_ = input_pos_ == input_.size();
  } else if (PollHangup()) {
    lost_ = true;
  }
  return !lost_;
}

void PosixLink::FlushInput() {
  if (!open_) return;
  input_.clear();
  input_pos_ = 0;
  drained_ = false;
  just_found_empty_ = false;
  if (in_.io_fd < 0) return;
  if (isatty(in_.io_fd)) {
    tcflush(in_.io_fd, TCIFLUSH);
    return;
  }
  // Sockets and pipes have no flush: read what is there now, and no more
  // than 256 KiB of it, so a flooding caller cannot hold the door.
  for (int i = 0; i < kFlushReads && Fill() && input_.size() > 0; ++i) {
    input_.clear();
    input_pos_ = 0;
  }
  input_.clear();
  input_pos_ = 0;
}

void PosixLink::ReleaseIdleMemory() {
  // A screen of output grows the held buffer to twice the bound, and a
  // pasted line the input one; a node keeps them while it waits for the
  // next key, which may be minutes away.
  if (held_.empty()) std::string().swap(held_);
  if (input_pos_ == input_.size()) {
    std::string().swap(input_);
    input_pos_ = 0;
  }
}

bool PosixLink::Send(std::string_view bytes) {
  // What was sent before a hang-up is still written by the next Flush; what
  // comes after it is refused, as the carrier is gone.
  if (!open_ || lost_ || HangupSignalled()) return false;
  EncodeOutgoing(bytes, held_);
  return held_.size() < kHeldOutputBound || Flush();
}

bool PosixLink::SendLast(std::string_view bytes) {
  if (!open_ || lost_) return false;
  EncodeOutgoing(bytes, held_);
  return Flush();
}

bool PosixLink::Flush() {
  if (held_.empty()) return !lost_;
  const bool written = WriteWire(held_);
  // Written, or never to be: a lost carrier does not come back.
  held_.clear();
  return written;
}

bool PosixLink::WriteWire(std::string_view wire) {
  const Channel& out = separate_out_ ? out_ : in_;
  if (out.io_fd < 0 || lost_) return false;
  std::size_t done = 0;
  std::int64_t last_progress = deadlines_->NowMs();
  while (done < wire.size()) {
    const char* from = wire.data() + done;
    const std::size_t left = wire.size() - done;
    const ssize_t n = out.socket ? send(out.io_fd, from, left, MSG_DONTWAIT | MSG_NOSIGNAL)
                                 : write(out.io_fd, from, left);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      last_progress = deadlines_->NowMs();
      continue;
    }
    if (n < 0 && !TransientError(errno)) {
      lost_ = true;  // EPIPE, EIO, ECONNRESET: the other side is gone
      return false;
    }
    if (n < 0 && errno == EINTR && !HangupSignalled()) continue;
    if (HangupSignalled()) return false;
    const std::int64_t waited = deadlines_->NowMs() - last_progress;
    if (waited >= stall_limit_ms_) {
      lost_ = true;
      return false;
    }
    pollfd fds[2] = {{out.io_fd, POLLOUT, 0}, {SignalWakeFd(), POLLIN, 0}};
    const int timeout = static_cast<int>(std::min<std::int64_t>(stall_limit_ms_ - waited, INT_MAX));
    const int ready = deadlines_->Poll(fds, fds[1].fd >= 0 ? 2 : 1, timeout);
    if (ready > 0 && (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) && !(fds[0].revents & POLLOUT)) {
      lost_ = true;
      return false;
    }
    if (ready > 0 && fds[1].revents) DrainSignalWakes();
  }
  return true;
}

}  // namespace gazette
