// The sysop's side of a caller's backspace: the local cell erased in place.
#pragma once

namespace gazette {

struct Door;

// Erases the local cell before the cursor and returns its 1-based position.
void LocalBackspace(Door& door, int& row, int& column);

}  // namespace gazette
