// Running outside programs: the archiver, the file-transfer program and the
// sysop's interactive shell. The door waits for each and checks no result.
#pragma once

#include <string>

namespace gazette {

class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  // Runs `command` through /bin/sh -c with its output kept away from the
  // caller and the local screen, and waits for it.
  virtual void RunQuiet(const std::string& command) = 0;
  // Runs `command` through /bin/sh -c with the caller link as its standard
  // input and output (relayed through the telnet layer where the link speaks
  // telnet), and waits for it.
  virtual void RunOnCallerLink(const std::string& command) = 0;
  // Runs `program` interactively on the sysop's terminal and waits for it.
  // False when it could not be started.
  virtual bool RunInteractive(const std::string& program) = 0;
};

}  // namespace gazette
