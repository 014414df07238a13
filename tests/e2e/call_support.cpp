#include "call_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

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

SocketCall::SocketCall(const std::string& directory, LaunchOptions options, int sendBuffer) {
  // The caller keeps typing into a line the door may have closed; that
  // must show as a failed write, not end the test program.
  signal(SIGPIPE, SIG_IGN);
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) throw std::runtime_error("socketpair");
  if (sendBuffer > 0) {
    setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
    setsockopt(pair[1], SOL_SOCKET, SO_RCVBUF, &sendBuffer, sizeof sendBuffer);
  }
  line = CallerEnd(pair[1]);
  options.directory = directory;
  options.arguments = {"gazette.cfg"};
  options.environment["GAZETTE_LINK"] = "fd:5";
  options.descriptors = {{5, pair[0]}};
  door = std::make_unique<DoorProcess>(options);
  close(pair[0]);
}

bool SocketCall::ToTheMenu() {
  if (!line.WaitFor("\x1b[6n")) return false;
  line.Send("\x1b[12;40R");
  if (!line.WaitFor("to Continue")) return false;
  line.Mark();
  line.Send("\r");
  return line.WaitFor("  Your Selection? ");
}

std::optional<int> SocketCall::Quit() {
  line.Send("Q\r");
  return door->WaitExit(30000);
}

}  // namespace gazette::e2e
