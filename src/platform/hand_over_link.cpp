#include "platform/hand_over_link.h"

#include "platform/stream_link.h"

namespace gazette {

HandOverLink::HandOverLink(std::unique_ptr<PosixLink> chosen) : current_(std::move(chosen)) {
  last_error_ = current_->last_error();
}

bool HandOverLink::TakeHandOver(const HandedOverLine& line) {
  if (current_->IsOpen() || line.handle < 0) return false;
  // A serial line is read and written like any inherited descriptor (and
  // put into raw mode when it is a terminal); a socket speaks telnet.
  if (line.kind == HandedOverLine::Kind::kTelnet) {
    current_ = std::make_unique<TelnetLink>(line.handle);
  } else {
    current_ = std::make_unique<StreamLink>(line.handle, line.handle);
  }
  last_error_.clear();
  return true;
}

bool HandOverLink::Open(int port, std::int32_t speed, int flowControl) {
  const bool open = current_->Open(port, speed, flowControl);
  last_error_ = current_->last_error();
  return open;
}

}  // namespace gazette
