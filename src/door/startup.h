// Start-up: command line, configuration file, drop-file reader, local mode,
// status line, the caller's link (caller_link.h) and the carrier watch.
#pragma once

namespace gazette {

struct Door;

// Returns only when the door is ready (remote with the link open and the
// carrier watch armed, or local); every failure ends the program. The
// configuration file, when one was read, is left open in Door::config.
void StartDoor(Door& door);

}  // namespace gazette
