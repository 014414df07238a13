#include "platform/stream_link.h"

#include <unistd.h>

#include "platform/terminal_identity.h"
#include "platform/terminal_mode.h"

namespace gazette {

namespace {

bool SameTerminal(int a, int b) {
  struct stat sa {}, sb {};
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_rdev == sb.st_rdev &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

StreamLink::StreamLink(int inFd, int outFd) : in_fd_(inFd), out_fd_(outFd) {}

StreamLink::StreamLink(Connector connect) : in_fd_(-1), out_fd_(-1), connect_(std::move(connect)) {}

StreamLink::~StreamLink() {
  Detach();
  raw_out_.reset();
  raw_in_.reset();
  if (owns_fd_) close(in_fd_);
}

bool StreamLink::Open(int /*port*/, std::int32_t speed, int flowControl) {
  if (open_) return true;
  last_error_.clear();
  if (connect_ && !owns_fd_) {
    // Connected once, at the first open: a re-open after an idle spell
    // keeps the same connection, as it keeps an inherited one.
    const int fd = connect_(last_error_);
    if (fd < 0) return false;
    in_fd_ = out_fd_ = fd;
    owns_fd_ = true;
  }
  if (!attached() && !Attach(in_fd_, out_fd_, false)) return false;
  if (!raw_in_) {
    raw_in_ = std::make_unique<RawTerminal>(in_fd_, speed, flowControl);
    if (out_fd_ != in_fd_ && isatty(out_fd_) && !(isatty(in_fd_) && SameTerminal(in_fd_, out_fd_))) {
      raw_out_ = std::make_unique<RawTerminal>(out_fd_, speed, flowControl);
    }
  }
  open_ = true;
  if (!greeted_) {
    greeted_ = true;
    Greet();
  }
  return true;
}

void StreamLink::Close() {
  if (open_) Flush();
  open_ = false;
}

bool StreamLink::Uses(const struct stat& st) const {
  for (int fd : {in_fd_, out_fd_}) {
    struct stat own {};
    if (IdentifyOpenFile(fd, own) && SameTerminalOrFile(st, own)) return true;
  }
  return false;
}

void TelnetLink::Greet() { Hold(filter_.Greeting()); }

void TelnetLink::DecodeIncoming(std::string_view raw, std::string& data) {
  std::string replies;
  filter_.Decode(raw, data, replies);
  // Behind the output held so far, so the line keeps its order; the next
  // flush (at the latest before the door waits) writes them.
  if (!replies.empty()) Hold(replies);
}

void TelnetLink::EncodeOutgoing(std::string_view data, std::string& wire) {
  TelnetFilter::Encode(data, wire);
}

}  // namespace gazette
