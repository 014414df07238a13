/*
 * Turns key text into one comparable number and remembers it.
 */
#include "door/key_code.h"

#include "session/door.h"

namespace gazette {

std::int16_t KeyCode(Door& door, std::string_view key) {
  // Without the unsigned char cast, bytes from 0x80 up could sign-extend and overwrite the high
  // half.
  const unsigned low = key.size() > 0 ? static_cast<unsigned char>(key[0]) : 0;
  const unsigned high = key.size() > 1 ? static_cast<unsigned char>(key[1]) : 0;
  const auto code = static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
  door.rec.LastKey = code;
  return code;
}

}  // namespace gazette
