// The sysop's hot keys on the local keyboard: time and level, the host's
// switches, the key-help page, shell, throw-out, local display, and the
// start of a chat (chat.h).
#pragma once

#include <cstdint>

namespace gazette {

struct Door;

// Key codes of the local keyboard (scan code x 256 for extended keys).
enum SysopKey : std::int32_t {
  kKeyEscape = 27,
  kKeyHome = 0x4700,
  kKeyUp = 0x4800,
  kKeyLeft = 0x4B00,
  kKeyRight = 0x4D00,
  kKeyDown = 0x5000,
  kKeyF3 = 0x3D00,
  kKeyF4 = 0x3E00,
  kKeyF5 = 0x3F00,
  kKeyF7 = 0x4100,
  kKeyF8 = 0x4200,
  kKeyF9 = 0x4300,
  kKeyF10 = 0x4400,
  kKeyAltX = 0x2D00,
  kKeyAltN = 0x3100,
};

// Whether the local keyboard's hot keys are the sysop's. Not during a
// remote call on a console the door only assumed (the terminal it was
// started on, nobody having named one) while it also only assumed where the
// caller is (no link named): a host that runs doors on the caller's own
// terminal would hand the caller the sysop's keys.
bool SysopKeysOffered(const Door& door);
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
