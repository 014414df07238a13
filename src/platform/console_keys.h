// The sysop's keys as the door knows them from the PC keyboard: a plain key
// is its character; an extended key is code 0 followed by its scan code
// (Up "\0\x48", F1 "\0\x3B", Alt-X "\0\x2D"). These tables turn what the
// terminal sends into those strings; the keys the terminal library decodes
// itself are turned in platform/terminal_console.cpp, the one file that
// sees its key codes.
#pragma once

#include <string>
#include <string_view>

namespace gazette {

// Alt with letter or digit `ch` (the terminal sends ESC and `ch`); empty
// when `ch` is neither.
std::string PcAltKey(int ch);

// A sequence after ESC that the terminal description did not know, looked
// up among the common VT100, xterm and Linux console forms ("[A" is Up,
// "OP" F1, "[21~" F10); empty when it is none of them.
std::string PcKeyFromEscapeSequence(std::string_view afterEscape);

// A plain byte from the terminal. Terminals send DEL for the Backspace key,
// which the PC keyboard reports as backspace (8).
std::string PcPlainKey(int ch);

}  // namespace gazette
