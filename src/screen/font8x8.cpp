/*
 * Looks up character bitmaps by code; 256 entries cover every unsigned char without a range check.
 */
#include <array>
#include <cstdint>

#include "screen/console_helpers.h"

namespace gazette {

namespace {

using Glyph = std::array<std::uint8_t, 8>;

const std::array<Glyph, 256> kFont{};

}  // namespace

const std::array<std::uint8_t, 8>& FontGlyph(unsigned char ch) { return kFont[ch]; }

}  // namespace gazette
