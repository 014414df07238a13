#include "pcscreen/banner.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "pcscreen/screen_model.h"

namespace gazette {
namespace {

using namespace std::string_literals;

// The banner as the model should show it: each set bit of the glyph's line
// is one fill cell.
TEST(BigBanner, DrawsTheGlyphBitsAndLeavesTheRest) {
  ScreenModel s;
  for (int row = 1; row <= 25; ++row) s.PutText(row, 1, std::string(80, '.'), 0x07);
  BigBanner(s, "ERROR!", "#", 8, 20, 207);
  int setCells = 0;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      bool set = false;
      if (row >= 8 && row <= 15 && column >= 20 && column <= 67) {
        const int index = (column - 20) / 8;
        const int bit = 7 - (column - 20) % 8;
        set = (FontGlyph(static_cast<unsigned char>("ERROR!"[index]))[row - 8] >> bit) & 1;
      }
      setCells += set ? 1 : 0;
      ASSERT_EQ(s.At(row, column), set ? (Cell{'#', 207}) : (Cell{'.', 0x07}))
          << row << "," << column;
    }
  }
  EXPECT_GT(setCells, 6 * 8);  // every letter has a shape
}

TEST(BigBanner, LetterShapesTopLineFirstLeftmostBitFirst) {
  ScreenModel s;
  BigBanner(s, "EL", "", 1, 1, 0x0F);
  const char* expected[8] = {
      "#######.####....", ".##...#..##.....", ".##.#....##.....", ".####....##.....",
      ".##.#....##...#.", ".##...#..##..##.", "#######.#######.", "................",
  };
  for (int line = 0; line < 8; ++line) {
    std::string shown;
    for (int column = 1; column <= 16; ++column) {
      shown += s.At(line + 1, column).ch == 219 ? '#' : '.';
    }
    EXPECT_EQ(shown, expected[line]) << "line " << line;
  }
  EXPECT_EQ(s.At(1, 1).attr, 0x0F);
}

TEST(BigBanner, EdgesAndOddCharacters) {
  ScreenModel s;
  const auto blank = s.Cells();
  BigBanner(s, "", "#", 1, 1, 0x0F);
  EXPECT_EQ(s.Cells(), blank);
  BigBanner(s, "  ", "#", 1, 1, 0x0F);  // blanks have no bits
  EXPECT_EQ(s.Cells(), blank);
  // A character without a glyph still takes its eight columns.
  BigBanner(s, "\xC4I", "#", 1, 1, 0x0F);
  for (int column = 1; column <= 8; ++column) {
    for (int row = 1; row <= 8; ++row) ASSERT_EQ(s.At(row, column).ch, ' ');
  }
  EXPECT_EQ(s.At(1, 10).ch, '#');  // the top bar of the I
  // Off the screen's edges nothing is drawn and nothing breaks.
  ScreenModel edge;
  BigBanner(edge, "WW", "#", 22, 75, 0x0F);
  BigBanner(edge, "W", "#", -3, -3, 0x0F);
  EXPECT_EQ(edge.At(22, 75).ch, '#');
  EXPECT_EQ(edge.At(1, 1).ch, '#');  // row 4 of the W lands in row 1
}

TEST(FontGlyph, EveryPrintableCharacterHasItsOwnShape) {
  std::set<std::array<std::uint8_t, 8>> seen;
  for (int ch = 33; ch <= 127; ++ch) {
    const auto& glyph = FontGlyph(static_cast<unsigned char>(ch));
    EXPECT_TRUE(std::any_of(glyph.begin(), glyph.end(), [](std::uint8_t b) { return b != 0; }))
        << "character " << ch;
    EXPECT_TRUE(seen.insert(glyph).second) << "character " << ch << " repeats a shape";
  }
  const std::array<std::uint8_t, 8> empty{};
  EXPECT_EQ(FontGlyph(' '), empty);
  EXPECT_EQ(FontGlyph(0), empty);
  EXPECT_EQ(FontGlyph(200), empty);
}

}  // namespace
}  // namespace gazette
