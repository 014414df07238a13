// GAZETTE_CONSOLE: where the sysop's screen is drawn and keys are read.
//   unset   the controlling terminal, when standard input and output are a
//           terminal and are not the caller's link; otherwise none
//   none    headless
//   a path  that terminal device (to watch a node from another terminal)
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/console.h"

namespace gazette {

class PosixLink;

struct ConsoleChoice {
  std::unique_ptr<LocalConsole> console;
  SysopTerminal* terminal = nullptr;  // the console when it is a terminal
  std::string problem;                  // why a console asked for is headless
  // The terminal the setting names cannot be opened, or is none (as
  // opposed to one refused because it is the caller's line, or one that
  // cannot be drawn on).
  bool unusable = false;
  // The console is the terminal the door was started on, taken for the
  // sysop's because nobody named one: on a host that runs doors on the
  // caller's own terminal it is the caller's.
  bool implied = false;
};

// `linkIsStdio`: the caller is on standard input and output.
// `beforeDrawing` runs once, just before a console is set up on a terminal
// (the program takes the host's character set there; a headless node never
// loads it).
ConsoleChoice MakeConsole(const std::optional<std::string>& setting, const PosixLink& link,
                          bool linkIsStdio, const std::function<void()>& beforeDrawing = {});

}  // namespace gazette
