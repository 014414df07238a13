// The news application: the door's entry after the platform is set up.
#pragma once

namespace gazette {

struct Door;

// Stamps the program's identity, starts the door and runs the category menu
// until the caller quits. Never returns: every way out ends the program
// (through ExitDoor or ReportError, which throw ProgramExit).
[[noreturn]] void RunGazette(Door& door);

}  // namespace gazette
