// The list of news category files found in the door's directory at start.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace gazette {

struct Door;

// The list has this many slots; further matches are left out.
inline constexpr std::size_t kMaxNewsFiles = 24;

// The names matching *.USA in the working directory: upper case, without
// blanks, at most kMaxNewsFiles of them (chosen by KeepNewsFiles). Empty
// when there are none. A file that is not the host's own (see
// HostsOwnFileRefusal) is left out, with a line in the sysop's log.
std::vector<std::string> CollectNewsFiles(Door& door);

// The names to keep of those found, given in the order the directory search
// delivered them. Up to kMaxNewsFiles, all of them in that order. With more,
// the files of the 19 categories come first, in category order, and the
// list is filled up with the others in sorted order (by NewsNameValue, then
// by name), so that the list never depends on the directory's order.
std::vector<std::string> KeepNewsFiles(std::vector<std::string> found);

// The value a name sorts by: the number it begins with (2.USA gives 2), 0
// for a name that does not begin with one.
double NewsNameValue(std::string_view name);

// Bubble sort by NewsNameValue, ascending; names of equal value keep their
// order, so names made only of letters stay in directory order.
void SortNewsFiles(std::vector<std::string>& names);

}  // namespace gazette
