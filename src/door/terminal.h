// Terminal detection by the ANSI cursor-position probe.
#pragma once

namespace gazette {

struct Door;

// Sets AnsiTerminal to -1 when the caller's terminal answers ESC "[6n" (or
// the session is local); otherwise leaves it as it was.
void DetectAnsi(Door& door);

}  // namespace gazette
