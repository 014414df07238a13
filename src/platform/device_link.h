// A caller on a terminal device: a serial port (/dev/ttyS0 for COM1 unless
// GAZETTE_LINK names another), a USB serial adapter or a pseudo-terminal.
#pragma once

#include <memory>
#include <string>

#include "platform/posix_link.h"

namespace gazette {

class RawTerminal;

class DeviceLink : public PosixLink {
 public:
  // `path` is the device for every port. With `perPort`, the device is
  // `path` followed by the port number minus one (COM1 is /dev/ttyS0).
  DeviceLink(std::string path, bool perPort);
  ~DeviceLink() override;

  // The device is opened at the first Open and held, in raw mode, until the
  // link is destroyed; Close only stops its use. Closing a serial device can
  // drop DTR and so hang up the caller, which the idle re-open of the port
  // must never do.
  bool Open(int port, std::int32_t speed, int flowControl) override;
  void Close() override;
  bool Uses(const struct stat& st) const override;

  // The device for `port`.
  std::string DevicePath(int port) const;
  bool has_modem_lines() const { return modem_lines_; }

 protected:
  // The modem's carrier-detect line, where the device has modem lines.
  bool LineCarrier() override;

 private:
  void CloseDevice();

  std::string path_;
  bool per_port_;
  int fd_ = -1;
  std::string open_path_;
  bool modem_lines_ = false;
  std::unique_ptr<RawTerminal> raw_;
};

}  // namespace gazette
