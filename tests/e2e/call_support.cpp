#include "call_support.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace gazette::e2e {

std::string Name(Via via) {
  switch (via) {
    case Via::kDevice: return "TerminalDevice";
    case Via::kStdio: return "Stdio";
    case Via::kDescriptor: return "Descriptor";
    case Via::kTelnet: return "Telnet";
  }
  return "?";
}

void PrintTo(Via via, std::ostream* out) { *out << Name(via); }

Call::Call(Via via, const NodeDir& dir) : via_(via) {
  LaunchOptions options;
  options.directory = dir.path();
  options.arguments = {"gazette.cfg"};
  int door_end = -1;
  if (via == Via::kDevice || via == Via::kStdio) {
    const Pty pty = OpenPty();
    line_ = CallerEnd(pty.master);
    // Held so the terminal exists before the door opens it, and so the
    // test can look at its mode.
    slave_ = open(pty.slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (via == Via::kDevice) {
      options.environment["GAZETTE_LINK"] = pty.slave_path;
    } else {
      options.environment["GAZETTE_LINK"] = "stdio";
      options.descriptors = {{0, slave_}, {1, slave_}};
      options.controlling_terminal = pty.slave_path;
    }
  } else {
    int pair[2];
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
    line_ = CallerEnd(pair[1]);
    door_end = pair[0];
    options.environment["GAZETTE_LINK"] = (via == Via::kTelnet ? "telnet:5" : "fd:5");
    options.descriptors = {{5, door_end}};
  }
  door_ = std::make_unique<DoorProcess>(options);
  if (door_end >= 0) close(door_end);
}

Call::~Call() {
  door_.reset();
  if (slave_ >= 0) close(slave_);
}

}  // namespace gazette::e2e
