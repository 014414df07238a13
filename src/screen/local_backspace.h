// The sysop's side of a caller's backspace: the local cell erased in place.
#pragma once

namespace gazette {

class ScreenModel;

// Erases the cell of `screen` before its cursor and returns its 1-based
// position.
void LocalBackspace(ScreenModel& screen, int& row, int& column);

}  // namespace gazette
