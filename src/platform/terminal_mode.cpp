/*
 * Derives raw attributes from a terminal's current ones, applies them on construction and puts the
 * saved ones back on destruction. The saved settings are read first because they serve both as the
 * base for raw mode and as what is restored. The active flag is set only once the change is
 * accepted, so after a failed start the destructor has nothing to undo.
 */
#include "platform/terminal_mode.h"

#include <array>
#include <cerrno>
#include <unistd.h>
#include <utility>

#include "platform/signals.h"

namespace gazette {

namespace {

constexpr std::array<std::pair<std::int32_t, speed_t>, 19> kSpeeds = {{
    {50, B50},       {75, B75},       {110, B110},     {134, B134},       {150, B150},
    {200, B200},     {300, B300},     {600, B600},     {1200, B1200},     {1800, B1800},
    {2400, B2400},   {4800, B4800},   {9600, B9600},   {19200, B19200},   {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800},
}};

}  // namespace

std::optional<speed_t> SpeedConstant(std::int32_t speed) {
  std::optional<speed_t> found;
  for (const auto& [bits, constant] : kSpeeds) {
    // The table ascends, so the last match is the nearest speed not above the request: 14400 gives
    // B9600.
    if (bits <= speed) found = constant;
  }
  return found;
}

termios MakeRawAttributes(const termios& original, std::int32_t speed, int flowControl) {
  termios t = original;
  t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
  t.c_oflag &= ~OPOST;
  t.c_lflag &= ~(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag |= CREAD;
  t.c_cflag &= ~HUPCL;
  if (speed != 0) {
    t.c_cflag &= ~(CSIZE | PARENB | CSTOPB);
    t.c_cflag |= CS8;
    if (auto constant = SpeedConstant(speed)) {
      cfsetispeed(&t, *constant);
      cfsetospeed(&t, *constant);
    }
  }
  if (flowControl == 3) {
    t.c_cflag |= CRTSCTS;
    t.c_iflag |= IXON | IXOFF;
  } else if (flowControl == 0) {
    t.c_cflag &= ~CRTSCTS;
  } else {
    t.c_cflag = (t.c_cflag & ~CRTSCTS) | (original.c_cflag & CRTSCTS);
    // The input flags were cleared above, so the host's software flow control has to be copied
    // back.
    t.c_iflag |= original.c_iflag & (IXON | IXOFF | IXANY);
  }
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return t;
}

RawTerminal::RawTerminal(int fd, std::int32_t speed, int flowControl, bool keepLineUp)
    : fd_(fd), keep_line_up_(keepLineUp) {
  if (fd_ < 0 || !isatty(fd_) || tcgetattr(fd_, &original_) != 0) return;
  const termios raw = MakeRawAttributes(original_, speed, flowControl);
  if (tcsetattr(fd_, TCSANOW, &raw) != 0) return;
  active_ = true;
  // Members are destroyed after the destructor body, so this object outlives the normal restore.
  emergency_ = std::make_unique<EmergencyTerminalRestore>(fd_, original_);
}

RawTerminal::~RawTerminal() {
  if (!active_) return;
  // TCSANOW rather than draining: a line that flow control holds shut must
  // not keep the door from ending.
  termios back = original_;
  if (keep_line_up_) back.c_cflag &= ~HUPCL;
  // Only an interrupting signal causes a retry; any other error ends the loop.
  while (tcsetattr(fd_, TCSANOW, &back) != 0 && errno == EINTR) {
  }
}

}  // namespace gazette
