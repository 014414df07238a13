// Running outside programs: the archiver, the file-transfer program and the
// sysop's interactive shell.
//
// The door does not simply wait for the archiver and the transfer program:
// while one runs, a watch supplied by the door is called about four times a
// second (and whenever the caller's bytes pass), and it decides whether the
// program may go on. A program the door ends, or that outlives the door's
// wait in any other way, is ended with everything it started.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace gazette {

// What passed between the caller and the program since the watch was last
// called (always empty for a program that is not on the caller's link).
struct ProgramTraffic {
  std::string_view fromCaller;  // the caller's bytes, as the program got them
  std::size_t toCaller = 0;     // bytes of the program's sent to the caller
};

// Empty to let the program go on; otherwise why the door ends it.
using ProgramWatch = std::function<std::string(const ProgramTraffic&)>;

struct ProgramResult {
  enum class End {
    kExited,      // ended by itself with `code`
    kSignalled,   // killed by signal `code`, not by the door
    kNotStarted,  // could not be started
    kStopped,     // ended by the door: `reason`
  };
  End end = End::kNotStarted;
  int code = 0;
  std::string reason;
  // The last lines the program wrote to its standard error (before the door
  // stopped it, when it did), one a line, for the host.
  std::string diagnostics;

  bool Succeeded() const { return end == End::kExited && code == 0; }
  // "exit status 2", "killed by signal 9", "could not be started",
  // "stopped: <reason>", with the diagnostics after a colon when there are
  // any: the cause of a failure in a few words.
  std::string Describe() const;
};

class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  // Runs `command` through /bin/sh -c with its output kept away from the
  // caller and the local screen.
  virtual ProgramResult RunQuiet(const std::string& command, const ProgramWatch& watch) = 0;
  // Runs `command` through /bin/sh -c with the caller's link as its standard
  // input and output, relayed by the door (and through the telnet layer
  // where the link speaks telnet), so that the door sees the traffic and the
  // program never holds the caller's line itself.
  virtual ProgramResult RunOnCallerLink(const std::string& command, const ProgramWatch& watch) = 0;
  // Runs `program` interactively on the sysop's terminal and waits for it.
  // False when it could not be started.
  virtual bool RunInteractive(const std::string& program) = 0;
};

}  // namespace gazette
