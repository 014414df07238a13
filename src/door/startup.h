// Start-up: command line, configuration file, drop-file reader, local mode,
// status line, serial link and the carrier watch.
#pragma once

namespace gazette {

struct Door;

// Returns only when the door is ready (remote with the link open and the
// carrier watch armed, or local); every failure ends the program. The
// configuration file, when one was read, is left open in Door::config.
void StartDoor(Door& door);

// Opens the caller's serial link the way start-up does: through the FOSSIL
// driver when UseFossil is 1 (a driver that does not answer shows "Fossil
// driver not initialized!" and leaves through ExitDoor "Y"), else the UART
// with ComIrq. A port that cannot be opened is reported as error 68 at
// `place`. Returns only with the link open.
void OpenCallerLink(Door& door, int place);

}  // namespace gazette
