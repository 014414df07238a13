// The DOS directory search (find first, find next, the found name) over the
// door's working directory; the Door keeps one search's state.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace gazette {

class FileSystem;

// State of the directory search between FindFirst, FindNext and FoundName.
struct DirectorySearch {
  std::vector<std::string> matches;
  std::size_t current = 0;
  bool active = false;
};

// Directory search in the door's working directory, among `files`. `pattern` must end in a
// zero character ("*.USA\0"); 65535 without searching otherwise or when it is
// empty. 0 when a match was found (it becomes the current match), else the
// DOS error code (18 no more files).
int FindFirst(FileSystem& files, DirectorySearch& search, std::string_view pattern, int attributes);
int FindNext(DirectorySearch& search);
// Copies the current match's name over the first characters of `name` (at
// most 12); with fewer than 12 characters in `name` nothing is copied.
void FoundName(const DirectorySearch& search, std::string& name);

}  // namespace gazette
