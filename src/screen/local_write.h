// Output on the sysop's screen alone: what the door tells the sysop and never
// sends to the caller.
#pragma once

#include <string_view>

namespace gazette {

struct Door;

// Plain console output on the sysop's screen only (never sent to the
// caller): `text` at the local cursor, in `attribute` when it is 0-255.
void LocalWrite(Door& door, std::string_view text, int attribute = -1);
void LocalWriteAt(Door& door, int row, int column, int attribute, std::string_view text);

// The local error screen: the text window cleared, the bell, "ERROR!" in
// large blinking letters at row 8, and `message` (when not empty) at row 20,
// column 20 in bright white.
void ErrorScreen(Door& door, std::string_view message);

}  // namespace gazette
