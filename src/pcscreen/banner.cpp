/*
 * Paints the text one font line at a time across all its letters.
 */
#include "pcscreen/banner.h"

#include "pcscreen/screen_model.h"

namespace gazette {

void BigBanner(ScreenModel& screen, std::string_view text, std::string_view fill, int row,
               int column, int attribute) {
  if (text.empty()) return;
  const std::uint8_t fillChar = fill.empty() ? 219 : static_cast<std::uint8_t>(fill[0]);
  const Cell cell{fillChar, static_cast<std::uint8_t>(attribute & 0xFF)};
  for (int line = 0; line < 8; ++line) {
    int x = column;
    for (unsigned char ch : text) {
      const std::uint8_t bits = FontGlyph(ch)[static_cast<std::size_t>(line)];
      // x advances on clear bits too, so the third letter starts at column + 16.
      for (int bit = 7; bit >= 0; --bit, ++x) {
        // PutCell ignores positions off the screen, so overhanging letters are cut.
        if ((bits >> bit) & 1) screen.PutCell(row + line, x, cell);
      }
    }
  }
}

}  // namespace gazette
