/*
 * Holds one terminal device across repeated Open and Close calls: open_ says whether the link is
 * in use, fd_ whether the device is held. Open reuses the held descriptor while the port maps to
 * the same path; a different path, a failed attach or destruction goes through CloseDevice.
 */
#include "platform/device_link.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/terminal_identity.h"
#include "platform/terminal_mode.h"

namespace gazette {

DeviceLink::DeviceLink(std::string path, bool perPort) : path_(std::move(path)), per_port_(perPort) {}

DeviceLink::~DeviceLink() { CloseDevice(); }

std::string DeviceLink::DevicePath(int port) const {
  // With per_port_ and a path of /dev/ttyS, port 3 gives /dev/ttyS2.
  return per_port_ ? path_ + std::to_string(port - 1) : path_;
}

bool DeviceLink::Open(int port, std::int32_t speed, int flowControl) {
  if (open_) return true;
  last_error_.clear();
  const std::string path = DevicePath(port);
  if (fd_ >= 0 && path != open_path_) CloseDevice();
  if (fd_ < 0) {
    // Non-blocking, so that the open does not wait for the carrier on a
    // modem line, and never as our controlling terminal.
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      last_error_ = path + ": " + std::strerror(errno);
      return false;
    }
    fd_ = fd;
    open_path_ = path;
    raw_ = std::make_unique<RawTerminal>(fd_, speed, flowControl, true);
    int lines = 0;
    // A device that refuses this query is treated as having no modem lines, and LineCarrier then
    // reports carrier for it.
    modem_lines_ = ioctl(fd_, TIOCMGET, &lines) == 0;
    if (!Attach(fd_, fd_, true)) {
      CloseDevice();
      return false;
    }
  }
  open_ = true;
  return true;
}

void DeviceLink::Close() {
  if (open_) Flush();
  open_ = false;
}

void DeviceLink::CloseDevice() {
  Detach();
  // Destroyed before the close because it was built on fd_, which must still be this device's
  // descriptor.
  raw_.reset();
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  open_ = false;
  open_path_.clear();
}

bool DeviceLink::LineCarrier() {
  if (!modem_lines_ || fd_ < 0) return true;
  int lines = 0;
  // An interrupted query says nothing about the line, so it counts as carrier present; another
  // error counts as carrier lost.
  if (ioctl(fd_, TIOCMGET, &lines) != 0) return errno == EINTR;
  return (lines & TIOCM_CAR) != 0;
}

bool DeviceLink::Uses(const struct stat& st) const {
  struct stat own {};
  if (fd_ >= 0 && IdentifyOpenFile(fd_, own) && SameTerminalOrFile(st, own)) return true;
  const int last = per_port_ ? 15 : 1;
  for (int port = 1; port <= last; ++port) {
    if (IdentifyPath(DevicePath(port), own) && S_ISCHR(own.st_mode) && SameTerminalOrFile(st, own)) {
      return true;
    }
  }
  return false;
}

}  // namespace gazette
