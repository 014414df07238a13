#include "call_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace gazette::e2e {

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
  // The door is told the link unless the case says otherwise; an empty
  // setting leaves it to the drop file (a DOOR32.SYS handing over fd 5).
  if (!options.environment.count("GAZETTE_LINK")) options.environment["GAZETTE_LINK"] = "fd:5";
  if (options.environment["GAZETTE_LINK"].empty()) options.environment.erase("GAZETTE_LINK");
  options.descriptors.push_back({5, pair[0]});
  door = std::make_unique<DoorProcess>(options);
  close(pair[0]);
}

bool SocketCall::ToTheMenu() { return line.ToTheMenu(); }

std::optional<int> SocketCall::Quit() {
  line.Send("Q\r");
  return door->WaitExit(30000);
}

}  // namespace gazette::e2e
