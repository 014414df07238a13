// Every way out of the door ends through one exception that only main()
// catches, so that the terminal is restored and the link released by the
// destructors on the way, and so that tests can observe the end.
#pragma once

namespace gazette {

struct ProgramExit {
  int code = 0;
};

// Ends the program (through main) with `code`; the door always uses 0.
[[noreturn]] inline void EndProgram(int code = 0) { throw ProgramExit{code}; }

}  // namespace gazette
