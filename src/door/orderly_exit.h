// The orderly way out: the farewell, the drop file written back for the host
// and the caller's link released.
#pragma once

#include <string_view>

namespace gazette {

struct Door;

// Mode "Y" (any case) shows the farewell first; the drop file is written back
// in every mode. Never returns.
[[noreturn]] void ExitDoor(Door& door, std::string_view mode);

}  // namespace gazette
