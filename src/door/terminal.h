// Terminal detection by the ANSI cursor-position probe.
#pragma once

namespace gazette {

struct Door;

// Sets AnsiTerminal to -1 when the caller's terminal answers ESC "[6n" (or
// the session is local); otherwise leaves it as it was. When the host left
// the caller's character set to the terminal (auto), an ANSI terminal is
// then asked how wide one UTF-8 character is, and the caller link converts
// to UTF-8 when it took one column.
void DetectAnsi(Door& door);

}  // namespace gazette
