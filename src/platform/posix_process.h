// Outside programs through /bin/sh -c: the archiver (output kept away from
// everybody), the file-transfer program (on the caller's link, which the
// door relays for it, through the telnet layer where the link speaks telnet)
// and the sysop's shell (on the sysop's terminal, the console handed back
// meanwhile).
//
// Every program runs in a process group of its own. When the door ends one
// (its watch says so, a hang-up signal arrived, the caller's line went away,
// or the door unwinds past it for any reason) the program, its group and
// every process it started are asked to end and, after a short grace,
// killed; none of them outlives the door or is left holding the caller.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/posix_clock.h"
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

  ProgramResult RunQuiet(const std::string& command, const ProgramWatch& watch) override;
  ProgramResult RunOnCallerLink(const std::string& command, const ProgramWatch& watch) override;
  // `program` is the interpreter's path (or a command line with blanks);
  // false when there is no sysop's terminal or it could not be started.
  bool RunInteractive(const std::string& program) override;

  // Time a program and everything it started have to end after SIGTERM
  // before SIGKILL: enough for a script's trap to clean up after itself
  // (the transfer adapter removes its folder), well inside the hang-up
  // watchdog's time.
  static constexpr int kGraceMs = 2000;
  // How often the watch is called while a program runs.
  static constexpr int kWatchIntervalMs = 250;

  // What those times are counted in; the system's monotonic clock unless
  // given. It must outlive the runner.
  void set_deadlines(Deadlines& deadlines) { deadlines_ = &deadlines; }

 private:
  ProgramResult Watched(const std::vector<std::string>& argv, const ProgramWatch& watch);
  ProgramResult Relayed(const std::vector<std::string>& argv, const ProgramWatch& watch);

  PosixLink& link_;
  LocalConsole& console_;
  SysopTerminal* terminal_;
  Deadlines* deadlines_ = &SystemDeadlines();
};

// Starts `argv` (argv[0] searched on PATH) with the given standard
// descriptors, in a process group of its own, dying with the door. With
// `foreground` (a terminal that is the door's controlling terminal), the new
// group is made that terminal's foreground group. -1 when it could not be
// started.
pid_t SpawnProgram(const std::vector<std::string>& argv, int in, int out, int err,
                   int foreground = -1);

// Ends the program `pid` (the leader of its own group) with its group and
// every process descended from it: SIGTERM, then SIGKILL after kGraceMs or as
// soon as all of them have ended (what they start meanwhile, a trap's clean-up
// among it, is waited for too and never sent SIGTERM). Reaps `pid` and
// returns its wait status.
int EndProgramTree(pid_t pid, Deadlines& deadlines = SystemDeadlines());

}  // namespace gazette
