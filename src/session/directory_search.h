// The DOS directory search (find first, find next, the found name) over the
// door's working directory, its state kept in the Door.
#pragma once

#include <string>
#include <string_view>

namespace gazette {

struct Door;

// Directory search in the door's working directory. `pattern` must end in a
// zero character ("*.USA\0"); 65535 without searching otherwise or when it is
// empty. 0 when a match was found (it becomes the current match), else the
// DOS error code (18 no more files).
int FindFirst(Door& door, std::string_view pattern, int attributes);
int FindNext(Door& door);
// Copies the current match's name over the first characters of `name` (at
// most 12); with fewer than 12 characters in `name` nothing is copied.
void FoundName(Door& door, std::string& name);

}  // namespace gazette
