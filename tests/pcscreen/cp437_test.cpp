/*
 * Checks the translations between code page 437 bytes and Unicode: byte to glyph, byte to a single
 * narrow character, and code point back to byte, plus the UTF-8 encoder. Table cases pin chosen
 * codes, while one loop over all 256 bytes catches duplicates that a table would miss. The tests
 * share no state, so their order does not matter.
 */
#include "pcscreen/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace gazette {
namespace {

TEST(Cp437Test, TheMenusAndStatusLineGlyphs) {
  struct Case {
    std::uint8_t code;
    char32_t glyph;
  };
  const std::vector<Case> cases = {
      {0x00, U' '},      {0x01, U'\u263A'}, {0x07, U'\u2022'}, {0x18, U'\u2191'}, {0x19, U'\u2193'},
      {0x1A, U'\u2192'}, {0x1B, U'\u2190'}, {' ', U' '},       {'A', U'A'},       {'~', U'~'},
      {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0x9B, U'\u00A2'}, {0xB0, U'\u2591'}, {0xB3, U'\u2502'},
      {0xBA, U'\u2551'}, {0xBB, U'\u2557'}, {0xC4, U'\u2500'}, {0xC9, U'\u2554'}, {0xCD, U'\u2550'},
      {0xCE, U'\u256C'}, {0xDB, U'\u2588'}, {0xE1, U'\u00DF'}, {0xE3, U'\u03C0'}, {0xF8, U'\u00B0'},
      {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
  };
  for (const Case& c : cases) {
    // The cast prints the code as a number; a uint8_t would be streamed as a raw character.
    EXPECT_EQ(Cp437ToUnicode(c.code), c.glyph) << "code " << int(c.code);
  }
}

TEST(Cp437Test, EveryByteHasItsOwnGlyphExceptTheBlanks) {
  std::set<char32_t> seen;
  int blanks = 0;
  for (int code = 0; code < 256; ++code) {
    const char32_t glyph = Cp437ToUnicode(static_cast<std::uint8_t>(code));
    EXPECT_GE(glyph, U' ') << code;  // nothing that would move a terminal's cursor
    if (glyph == U' ') {
      ++blanks;
    } else {
      // insert().second is false when an earlier code already gave this glyph. Byte 0xFF passes
      // because it maps to U+00A0, not to U+0020.
      EXPECT_TRUE(seen.insert(glyph).second) << "code " << code << " repeats a glyph";
    }
  }
  EXPECT_EQ(blanks, 2);  // code 0 and the blank itself
}

TEST(Cp437Test, WithoutUtf8BoxCharactersBecomeLineDrawing) {
  struct Case {
    std::uint8_t code;
    bool alternate;
    char ch;
  };
  // Single and double lines share one letter, 0xC4 and 0xCD both giving 'q', so this mapping
  // cannot be reversed.
  const std::vector<Case> cases = {
      {0xCD, true, 'q'},  {0xC4, true, 'q'},  {0xBA, true, 'x'},  {0xB3, true, 'x'},
      {0xC9, true, 'l'},  {0xBB, true, 'k'},  {0xC8, true, 'm'},  {0xBC, true, 'j'},
      {0xCC, true, 't'},  {0xB9, true, 'u'},  {0xCB, true, 'w'},  {0xCA, true, 'v'},
      {0xCE, true, 'n'},  {0xDB, true, '0'},  {0xB1, true, 'a'},  {0x18, true, '-'},
      {'A', false, 'A'},  {' ', false, ' '},  {0x00, false, ' '}, {0x82, false, '?'},
      {0x7F, false, '?'},
  };
  for (const Case& c : cases) {
    const NarrowGlyph g = Cp437ToNarrow(c.code);
    EXPECT_EQ(g.alternate, c.alternate) << "code " << int(c.code);
    EXPECT_EQ(g.ch, c.ch) << "code " << int(c.code);
  }
}

TEST(Cp437Test, UnicodeToCp437FindsTheUpperHalfOnly) {
  EXPECT_EQ(UnicodeToCp437(U'A'), 'A');
  EXPECT_EQ(UnicodeToCp437(0x2550), 0xCD);
  EXPECT_EQ(UnicodeToCp437(0x00A0), 0xFF);
  // U+263A is the glyph of byte 1, yet it gets no byte back, unlike U+2550.
  EXPECT_EQ(UnicodeToCp437(0x263A), std::nullopt);
  EXPECT_EQ(UnicodeToCp437(0x20AC), std::nullopt);
}

TEST(AppendUtf8Test, EncodesEachLength) {
  std::string out;
  AppendUtf8(out, U'A');
  // Two bytes: 0xE9 is 00011 101001 in binary, giving 0xC0+3 = C3 and 0x80+0x29 = A9.
  AppendUtf8(out, 0xE9);
  AppendUtf8(out, 0x20AC);
  AppendUtf8(out, 0x1F600);
  EXPECT_EQ(out, "A\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80");
}

}  // namespace
}  // namespace gazette
