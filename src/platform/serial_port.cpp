/*
 * Carries characters between the program and a link backend, passing them through a character-set
 * stage in both directions. Received bytes are decoded into a small buffer that the ready check
 * and the reads share, so a check never loses a character. Sending, flushing and the ready check
 * run the carrier-loss handler when they find the line gone.
 */
#include "platform/serial_port.h"

namespace gazette {

bool SerialPort::SerialOpen(int port, std::int16_t& word, int /*dataBits*/, int /*parity*/,
                            std::int32_t speed, int flowControl, int fossil) {
  if (open_) SerialClose();
  ready_.clear();
  ready_pos_ = 0;
  if (port == 0) {
    if (fossil == 1) word = 0;
    return false;
  }
  open_ = backend_.Open(port, speed, flowControl);
  if (fossil == 1) word = open_ ? kFossilPresent : 0;
  return open_;
}

void SerialPort::SerialClose() {
  // The link writes what it holds before it closes.
  if (open_) backend_.Close();
  open_ = false;
  ready_.clear();
  ready_pos_ = 0;
  charset_.Reset();
}

void SerialPort::RaiseCarrierLoss() {
  if (!notify_ || in_handler_ || !handler_) return;
  in_handler_ = true;
  // Clears the flag even when the handler leaves by an exception; otherwise later notifications
  // would stay blocked.
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{in_handler_};
  handler_();  // normally ends the program by throwing
}

void SerialPort::SerialSendText(std::string_view text) {
  if (!open_ || text.empty()) return;
  bool sent;
  if (charset_.Converts()) {
    std::string wire;
    charset_.Encode(text, wire);
    sent = backend_.Send(wire);
  } else {
    sent = backend_.Send(text);
  }
  // A send the link refused never reached the caller's screen.
  if (sent) at_line_start_ = text.back() == '\n';
  if (!sent) RaiseCarrierLoss();
}

void SerialPort::SerialFlushOutput() {
  if (!open_) return;
  if (!backend_.Flush()) RaiseCarrierLoss();
}

void SerialPort::SerialEndLine() {
  if (!open_ || at_line_start_) return;
  // Set before sending, so a second call adds no further line end.
  at_line_start_ = true;
  backend_.SendLast("\r\n");
}

bool SerialPort::FillReady() {
  if (ready_pos_ < ready_.size()) return true;
  ready_.clear();
  ready_pos_ = 0;
  // One byte may yield no character yet, so reading goes on until one appears or the link has
  // nothing more.
  while (auto byte = backend_.Receive()) {
    charset_.Decode(*byte, ready_);
    if (!ready_.empty()) return true;
  }
  return false;
}

int SerialPort::SerialCharReady() {
  if (!open_) return 0;
  // The carrier is tested before the buffer, so characters still waiting are not reported once it
  // is gone, though SerialTakeChar would still hand them out.
  if (!backend_.Carrier()) {
    RaiseCarrierLoss();
    return 0;
  }
  return FillReady() ? 1 : 0;
}

int SerialPort::SerialReadChar() { return SerialTakeChar().value_or(0); }

std::optional<std::uint8_t> SerialPort::SerialTakeChar() {
  if (!open_ || !FillReady()) return std::nullopt;
  return static_cast<std::uint8_t>(ready_[ready_pos_++]);
}

int SerialPort::SerialCarrier() {
  if (!open_) return 0;
  // Inverted on purpose: 0 means the carrier is there.
  return backend_.Carrier() ? 0 : 1;
}

void SerialPort::SerialFlushInput() {
  if (!open_) return;
  ready_.clear();
  ready_pos_ = 0;
  // Drops any half-decoded character too, so that it cannot join with bytes arriving later.
  charset_.Reset();
  backend_.FlushInput();
}

}  // namespace gazette
