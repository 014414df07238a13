// The sysop's hot keys on the local keyboard: time and level, the host's
// switches, the key-help page, shell, throw-out, local display, and the
// start of a chat (chat.h).
#pragma once

#include <cstdint>

#include "door/key_code.h"
#include "door/local_switches.h"

namespace gazette {

struct Door;

// Whether F5 may open the sysop's shell: on a console named explicitly
// (--console, GAZETTE_CONSOLE) or in a local call, never on an assumed one
// while the call is remote.
bool ShellOffered(const Door& door);

// Runs the effect of local key `key` (a KeyCode value; only local keys ever
// reach here). May end the current input (ESC in chat) or the program.
// Returns true when the current GetInput must return at once. Nothing
// happens for a key SysopKeysOffered or ShellOffered withholds.
bool DispatchSysopKey(Door& door, std::int16_t key);

}  // namespace gazette
