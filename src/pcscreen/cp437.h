// Code page 437 as the sysop's terminal shows it: the PC's glyph for every
// byte, box and block characters included, as Unicode; and, for a terminal
// without UTF-8, the nearest the VT100 line-drawing set or ASCII offers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace gazette {

// The PC glyph of `ch` (the control codes 1-31 and 127 show their symbols;
// 0 shows as a blank, as on the PC screen).
char32_t Cp437ToUnicode(std::uint8_t ch);

// The byte whose PC glyph is `point` (ASCII as itself; above it the upper
// half only, 255 for U+00A0 included), or empty when the code page has none.
std::optional<std::uint8_t> UnicodeToCp437(char32_t point);

// Appends the UTF-8 form of `code` (a Unicode scalar value; surrogates are
// not checked for) to `out`.
void AppendUtf8(std::string& out, char32_t code);

// What a terminal without UTF-8 shows for `ch`: `alternate` says `ch` is a
// letter of the VT100 alternate character set ('q' horizontal line, 'x'
// vertical line, 'l' upper left corner...); otherwise plain ASCII.
struct NarrowGlyph {
  bool alternate = false;
  char ch = '?';
};
NarrowGlyph Cp437ToNarrow(std::uint8_t ch);

}  // namespace gazette
