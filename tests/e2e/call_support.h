// One real door with its caller, over any kind of caller link: a terminal
// device (pseudo-terminal), standard input and output, an inherited socket,
// or the same socket speaking telnet.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "pty_support.h"

namespace gazette::e2e {

enum class Via { kDevice, kStdio, kDescriptor, kTelnet };

// The link by its name in test names and test output.
std::string Name(Via via);
void PrintTo(Via via, std::ostream* out);

class Call {
 public:
  Call(Via via, const NodeDir& dir);
  ~Call();
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

  CallerEnd& line() { return line_; }
  DoorProcess& door() { return *door_; }
  // The terminal's own end, held open (a device or stdio link; -1 otherwise).
  int slave() const { return slave_; }
  // A byte 255 as the caller receives it.
  std::string Byte255() const { return via_ == Via::kTelnet ? "\xff\xff" : "\xff"; }

  // Answers the terminal probe and gets past the opening screen to the menu.
  void ToTheMenu() {
    ASSERT_TRUE(line_.WaitFor("\x1b[6n")) << ::testing::PrintToString(line_.received());
    line_.Send("\x1b[12;40R");
    ASSERT_TRUE(line_.WaitFor("to Continue"));
    line_.Mark();
    line_.Send("\r");
    ASSERT_TRUE(line_.WaitFor("  Your Selection? "));
  }

 private:
  Via via_;
  CallerEnd line_;
  int slave_ = -1;
  std::unique_ptr<DoorProcess> door_;
};

// The door on one end of a socket pair (GAZETTE_LINK=fd:5), the caller on
// the other. `sendBuffer` bytes, when given, is all the door's end may hold
// unread: a small buffer makes a caller who stops reading block the door.
struct SocketCall {
  explicit SocketCall(const std::string& directory, LaunchOptions options = {}, int sendBuffer = 0);

  // Answers the terminal probe and gets past the opening screen.
  bool ToTheMenu();
  // Quits at the menu; the door's exit code.
  std::optional<int> Quit();

  CallerEnd line;
  std::unique_ptr<DoorProcess> door;
};

}  // namespace gazette::e2e
