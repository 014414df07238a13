// Outside programs through /bin/sh -c: the archiver (output kept away from
// everybody), the file-transfer program (on the caller's link, relayed
// through the telnet layer where the link speaks telnet) and the sysop's
// shell (on the sysop's terminal, the console handed back meanwhile).
//
// The door waits for each, but not past a hang-up: the carrier-loss path
// has only seconds, so a child still running then is asked to end and,
// after a short grace, killed.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

#include "platform/process.h"

namespace gazette {

class LocalConsole;
class PosixLink;
class SysopTerminal;

class PosixProcessRunner : public ProcessRunner {
 public:
  // `terminal` is the sysop's console when it is a terminal, else null.
  PosixProcessRunner(PosixLink& link, LocalConsole& console, SysopTerminal* terminal)
      : link_(link), console_(console), terminal_(terminal) {}

  void RunQuiet(const std::string& command) override;
  void RunOnCallerLink(const std::string& command) override;
  // `program` is the interpreter's path (or a command line with blanks);
  // false when there is no sysop's terminal or it could not be started.
  bool RunInteractive(const std::string& program) override;

  // Time a child has to end after SIGTERM on a hang-up before SIGKILL.
  static constexpr int kGraceMs = 500;

 private:
  void RelayTelnet(pid_t child, int childSocket);

  PosixLink& link_;
  LocalConsole& console_;
  SysopTerminal* terminal_;
};

// Starts `argv` (argv[0] searched on PATH) with the given standard
// descriptors, in a process group of its own when `ownGroup`. -1 when it
// could not be started.
pid_t SpawnProgram(const std::vector<std::string>& argv, int in, int out, int err, bool ownGroup);

// Waits for `pid` to end. On a hang-up signal, SIGTERM goes to `target` (a
// pid, or minus a process group), SIGKILL after kGraceMs. The exit status.
int WaitForChild(pid_t pid, pid_t target);

}  // namespace gazette
