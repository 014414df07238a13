// One real door with its caller on a socket link, for the tests that shape
// the socket itself (a small buffer, a flood).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "pty_support.h"

namespace gazette::e2e {

// The door on one end of a socket pair (GAZETTE_LINK=fd:5 unless `options`
// sets it; set empty, it is left unset), the caller on the other. `sendBuffer` bytes, when given, is all the door's end may hold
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
