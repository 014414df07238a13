// Running outside programs: the archiver, the file-transfer program and the
// sysop's interactive shell. The door waits for each; how the archiver and
// the transfer program ended goes into the sysop's log when they failed.
#pragma once

#include <string>

namespace gazette {

// How a program the door ran ended.
struct ProgramEnd {
  enum class How {
    kExited,      // with exit status `code` (the shell's 127: not found)
    kSignalled,   // killed by signal `code`
    kNotStarted,  // the shell itself could not be started
  };
  How how = How::kExited;
  int code = 0;
  bool Succeeded() const { return how == How::kExited && code == 0; }
};

class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  // Runs `command` through /bin/sh -c with its output kept away from the
  // caller and the local screen, and waits for it.
  virtual ProgramEnd RunQuiet(const std::string& command) = 0;
  // Runs `command` through /bin/sh -c with the caller link as its standard
  // input and output (relayed through the telnet layer where the link speaks
  // telnet), and waits for it.
  virtual ProgramEnd RunOnCallerLink(const std::string& command) = 0;
  // Runs `program` interactively on the sysop's terminal and waits for it.
  // False when it could not be started.
  virtual bool RunInteractive(const std::string& program) = 0;
};

}  // namespace gazette
