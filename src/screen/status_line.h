// The sysop's two-row status line (rows 24-25 of the local screen), which the
// caller never sees, and the caller's time accounting it keeps current.
#pragma once

namespace gazette {

struct Door;

// Recomputes ClockMinute, MinutesInDoor, MinutesOnline and MinutesRemaining,
// always; then, when the local display is on, draws the information page.
void StatusLine(Door& door);

// Switches between the information page and the sysop key-help page.
void StatusHelpToggle(Door& door);

}  // namespace gazette
