// The sysop's keys that touch only the record and the local screen: time and
// level, the host's switches, the key-help page and the local display.
#pragma once

#include <cstdint>

namespace gazette {

struct Door;

// What the ESC key puts in InputLine when ESC ends the chat.
inline constexpr char kChatEndText[] = "\x1b";

// Whether the local keyboard's hot keys are the sysop's. Not during a
// remote call on a console the door only assumed (the terminal it was
// started on, nobody having named one) while it also only assumed where the
// caller is (no link named): a host that runs doors on the caller's own
// terminal would hand the caller the sysop's keys.
bool SysopKeysOffered(const Door& door);

// Runs the effect of local key `key` when it is one of these; any other key
// does nothing. Returns true when the current GetInput must return at once
// (ESC in a chat).
bool DispatchSwitchKey(Door& door, std::int16_t key);

}  // namespace gazette
