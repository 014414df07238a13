// Raw mode for a terminal that carries the caller: no echo, no line editing,
// no signals from the keyboard, no output processing, one byte at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <termios.h>

namespace gazette {

class EmergencyTerminalRestore;

// `original` changed to raw mode. `speed` 0 keeps the speed, character size
// and parity the host set; otherwise the line becomes 8N1 at the nearest
// standard speed not above `speed`. `flowControl` 3 turns on RTS/CTS and
// XON/XOFF; 0 turns both off; other values leave them as they were.
// Hang-up on close is always cleared: a door never hangs up the caller, the
// host does, and the idle re-open of the port closes the device.
termios MakeRawAttributes(const termios& original, std::int32_t speed, int flowControl);

// The POSIX speed constant for `speed` bits per second (the nearest standard
// speed not above it); empty for speeds below 50.
std::optional<speed_t> SpeedConstant(std::int32_t speed);

// Puts a terminal into raw mode for its lifetime and back afterwards (also
// when the process dies of a fatal signal). Does nothing for a descriptor
// that is not a terminal. With `keepLineUp` the restored mode keeps hang-up
// on close cleared, for a device the door is about to close: its last close
// must not drop the modem's DTR under the caller.
class RawTerminal {
 public:
  RawTerminal(int fd, std::int32_t speed, int flowControl, bool keepLineUp = false);
  ~RawTerminal();
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;
  bool active() const { return active_; }
  const termios& original() const { return original_; }

 private:
  int fd_;
  bool keep_line_up_;
  bool active_ = false;
  termios original_{};
  std::unique_ptr<EmergencyTerminalRestore> emergency_;
};

}  // namespace gazette
