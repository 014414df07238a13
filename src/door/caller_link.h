// The caller's link opened: a serial port, the FOSSIL driver or a
// connection the host handed over.
#pragma once

namespace gazette {

struct Door;

// The place of the steps that start a call; a link that cannot be opened
// there ends the door at once (ReportLinkFailure).
inline constexpr int kSessionPlace = 21;

// Opens the caller's serial link the way start-up does: through the FOSSIL
// driver when UseFossil is 1 (a driver that does not answer shows "Fossil
// driver not initialized!" and leaves through ExitDoor "Y"), else the UART
// with ComIrq. A port that cannot be opened is reported as error 68 at
// `place`. Returns only with the link open.
void OpenCallerLink(Door& door, int place);

}  // namespace gazette
