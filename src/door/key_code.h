// A key as the door's routines compare it: one number for a character or
// an extended key, whichever side typed it.
#pragma once

#include <cstdint>
#include <string_view>

namespace gazette {

struct Door;

// The first two characters of `key` as a little-endian word (missing
// characters count as 0); also stored in LastKey.
std::int16_t KeyCode(Door& door, std::string_view key);

}  // namespace gazette
