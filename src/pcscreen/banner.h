// The large-letter banner of the local error screen, drawn from the door's
// own 8x8 font into the screen model.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace gazette {

class ScreenModel;

// Draws `text` in 8x8 letters on the local screen with the first character
// of `fill` (code 219 when empty) in `attribute`; clear bits leave cells as
// they were. No clipping beyond the screen's edges.
void BigBanner(ScreenModel& screen, std::string_view text, std::string_view fill, int row,
               int column, int attribute);
// The 8x8 bitmap of a character (codes 0-127; others give an empty glyph),
// top line first, most significant bit leftmost.
const std::array<std::uint8_t, 8>& FontGlyph(unsigned char ch);

}  // namespace gazette
