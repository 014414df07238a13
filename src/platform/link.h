// A connection to the caller: a serial line, a socket, a pipe pair or, in
// tests, memory. The serial-port kit (serial_port.h) sits on top of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace gazette {

// The most output a link holds back before writing it without a Flush.
inline constexpr std::size_t kHeldOutputBound = 4096;

// A connection the host handed over by number in its drop file (DOOR32.SYS):
// an inherited descriptor of a serial line or of a telnet socket.
struct HandedOverLine {
  enum class Kind { kSerial, kTelnet };
  Kind kind = Kind::kTelnet;
  int handle = -1;
};

class LinkBackend {
 public:
  virtual ~LinkBackend() = default;
  // Opens the link for port `port` (1-15). `speed` 0 keeps the line's speed
  // and format as the host left them; `flowControl` 3 means RTS/CTS and
  // XON/XOFF. False when the link cannot be opened.
  virtual bool Open(int port, std::int32_t speed, int flowControl) = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  // Sends `bytes` in order. A link may hold them back and write them with
  // the ones after them: a screen is many small sends, and one write per
  // screen spares the caller's line and the machine. Held bytes go out at
  // Flush() and as soon as kHeldOutputBound of them are waiting. False when
  // the carrier went away (or a write could make no progress) before all of
  // what had to be written was.
  virtual bool Send(std::string_view bytes) = 0;
  // Writes every byte Send has held back. The door calls it before it waits
  // for anything, before a child process uses the line, and on every way
  // out. False when the carrier went away before all were written.
  virtual bool Flush() { return true; }
  // The call's last bytes, written with everything held before them even
  // after a hang-up or termination signal (SIGTERM leaves a line such as
  // the host's terminal in place), as far as the line takes them at once.
  // False when they could not all be written.
  virtual bool SendLast(std::string_view bytes) { return Send(bytes) && Flush(); }
  // The next received byte, without waiting.
  virtual std::optional<std::uint8_t> Receive() = 0;
  // True while the caller is connected.
  virtual bool Carrier() = 0;
  // Discards received bytes not yet read.
  virtual void FlushInput() = 0;
  // A descriptor that becomes readable when input may be waiting; -1 if none.
  virtual int PollFd() const { return -1; }
  // Why the link could not be opened or was lost, in a few words; empty
  // when there is nothing to say.
  virtual std::string Problem() const { return {}; }
  // Makes `line` the caller's link from the next Open() on, in place of the
  // one the link was made for. False when this link cannot take one over.
  virtual bool TakeHandOver(const HandedOverLine& /*line*/) { return false; }
  // The door has waited a while with nothing to do: buffers that only held
  // the last screen or the last keys may be given back. Nothing held or
  // received and not yet read is lost.
  virtual void ReleaseIdleMemory() {}
};

}  // namespace gazette
