// Every way out of the door ends through one exception that only main()
// catches, so that the terminal is restored and the link released by the
// destructors on the way, and so that tests can observe the end.
#pragma once

namespace gazette {

struct ProgramExit {
  int code = 0;
};

// The door's exit statuses besides 0 (every call that ran, however it
// ended): 1 is the hang-up watchdog's (platform/signals.h), 2 a command line
// the door cannot follow, and this one a call that could not start because
// the caller's link or the sysop's console it was told to use cannot be
// opened. Hosts that look at a door's status can tell a set-up fault from a
// call.
inline constexpr int kCommandLineExitCode = 2;
inline constexpr int kCannotStartExitCode = 3;

// Ends the program (through main) with `code`.
[[noreturn]] inline void EndProgram(int code = 0) { throw ProgramExit{code}; }

}  // namespace gazette
