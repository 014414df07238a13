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

// Key codes of the local keyboard (scan code x 256 for extended keys).
enum SysopKey : std::int32_t {
  kKeyEscape = 27,
  kKeyHome = 0x4700,
  kKeyUp = 0x4800,
  kKeyLeft = 0x4B00,
  kKeyRight = 0x4D00,
  kKeyDown = 0x5000,
  kKeyF3 = 0x3D00,
  kKeyF4 = 0x3E00,
  kKeyF5 = 0x3F00,
  kKeyF7 = 0x4100,
  kKeyF8 = 0x4200,
  kKeyF9 = 0x4300,
  kKeyF10 = 0x4400,
  kKeyAltX = 0x2D00,
  kKeyAltN = 0x3100,
};

}  // namespace gazette
