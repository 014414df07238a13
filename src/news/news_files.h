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

// The names matching *.USA in the working directory, in the order the
// directory search delivers them: upper case, without blanks, at most
// kMaxNewsFiles of them. Empty when there are none.
std::vector<std::string> CollectNewsFiles(Door& door);

// The value a name sorts by: the number it begins with (2.USA gives 2), 0
// for a name that does not begin with one.
double NewsNameValue(std::string_view name);

// Bubble sort by NewsNameValue, ascending; names of equal value keep their
// order, so names made only of letters stay in directory order.
void SortNewsFiles(std::vector<std::string>& names);

}  // namespace gazette
