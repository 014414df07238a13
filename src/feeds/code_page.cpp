/*
 * Converts UTF-8 text to code page 437 and encodes single code points as UTF-8. The decoder checks
 * each sequence and passes good code points on to be converted; a malformed one becomes "?". A
 * character outside ASCII is looked up first among the fixed spellings, then in the code page
 * itself, and last among the plain base letters. One character may become several bytes or none,
 * so lengths have to be measured on the result.
 */
#include "feeds/code_page.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <unordered_map>

#include "pcscreen/cp437.h"

namespace gazette::feeds {

namespace {

// Characters the code page lacks, spelled in what it has.
struct Spelling {
  // The Unicode character to replace.
  char32_t code;
  const char* text;
};
// An empty text drops the character without a trace, as for the soft hyphen (U+00AD) and the
// zero-width characters.
constexpr Spelling kSpellings[] = {
    {0x00A0, " "},   {0x00A6, "|"},    {0x00A8, "\""},  {0x00A9, "(C)"},  {0x00AD, ""},
    {0x00AE, "(R)"}, {0x00AF, "-"},    {0x00B3, "3"},   {0x00B4, "'"},    {0x00B8, ","},
    {0x00B9, "1"},   {0x00BE, "3/4"},  {0x00D7, "x"},   {0x00F0, "d"},    {0x00D0, "D"},
    {0x00DE, "Th"},  {0x00FE, "th"},   {0x00D8, "O"},   {0x00F8, "o"},    {0x0152, "OE"},
    {0x0153, "oe"},  {0x0132, "IJ"},   {0x0133, "ij"},  {0x0141, "L"},    {0x0142, "l"},
    {0x0110, "D"},   {0x0111, "d"},    {0x0131, "i"},   {0x2010, "-"},    {0x2011, "-"},
    {0x2012, "-"},   {0x2013, "-"},    {0x2014, "--"},  {0x2015, "--"},   {0x2018, "'"},
    {0x2019, "'"},   {0x201A, "'"},    {0x201B, "'"},   {0x201C, "\""},   {0x201D, "\""},
    {0x201E, "\""},  {0x201F, "\""},   {0x2020, "+"},   {0x2021, "+"},    {0x2026, "..."},
    {0x2030, "0/00"}, {0x2032, "'"},   {0x2033, "\""},  {0x2039, "<"},    {0x203A, ">"},
    {0x2044, "/"},   {0x20AC, "EUR"},  {0x2122, "(TM)"}, {0x2212, "-"},   {0x2002, " "},
    {0x2003, " "},   {0x2009, " "},    {0x200A, " "},   {0x202F, " "},    {0x2007, " "},
    {0x2008, " "},   {0x2004, " "},    {0x2005, " "},   {0x2006, " "},    {0x200B, ""},
    {0x200C, ""},    {0x200D, ""},     {0x2060, ""},    {0xFEFF, ""},     {0x2028, " "},
    {0x2029, " "},   {0x2022, "*"},    {0x2190, "<-"},  {0x2192, "->"},   {0x2260, "!="},
};

// The plain letters of the accented Latin letters U+00C0 to U+017F; "?" where
// the character is handled elsewhere or has no plain letter.
constexpr std::string_view kLatinBase =
    // U+00C0 - U+00FF
    "AAAAAAACEEEEIIII" "DNOOOOOxOUUUUYTs" "aaaaaaaceeeeiiii" "dnooooo/ouuuuyty"
    // U+0100 - U+017F
    "AaAaAaCcCcCcCcDd" "DdEeEeEeEeEeGgGg" "GgGgHhHhIiIiIiIi" "IiJjJjKkkLlLlLlL"
    "lLlNnNnNnnNnOoOo" "OoOoRrRrRrSsSsSs" "SsTtTtTtUuUuUuUu" "UuUuWwYyYZzZzZzs";

// Reverse of the code page for its upper half, less 255 (a no-break space
// that would be the telnet escape) and the glyphs of the control codes.
const std::unordered_map<char32_t, char>& UpperHalf() {
  // Built on the first call and shared by later ones; C++ makes the initialisation of a local
  // static run once even with several threads.
  static const std::unordered_map<char32_t, char> table = [] {
    std::unordered_map<char32_t, char> built;
    for (int byte = 128; byte < 255; ++byte) {
      built.emplace(Cp437ToUnicode(static_cast<std::uint8_t>(byte)), static_cast<char>(byte));
    }
    return built;
  }();
  return table;
}

void AppendConverted(std::string& out, char32_t code) {
  // Of the control codes only newline survives; tab and CR become blanks and the rest are dropped.
  // An ESC therefore vanishes, and what followed it stays as ordinary text.
  if (code < 0x80) {
    if (code == '\n') {
      out += '\n';
    } else if (code == '\t' || code == '\r') {
      out += ' ';
    } else if (code >= 0x20 && code != 0x7F) {
      out += static_cast<char>(code);
    }
    return;
  }
  // The spellings come first, so they win over a glyph the code page may have for the same
  // character.
  for (const Spelling& s : kSpellings) {
    if (s.code == code) {
      out += s.text;
      return;
    }
  }
  const auto& upper = UpperHalf();
  if (auto it = upper.find(code); it != upper.end()) {
    out += it->second;
    return;
  }
  // Reached only by letters the code page lacks: U+00E9 is in CP437 and keeps its accent, while
  // U+0151 is not and gives entry 0x151 - 0xC0 = 145, "o". The table must hold one character for
  // each code in this range, or the letters after a gap shift.
  if (code >= 0xC0 && code <= 0x17F) {
    out += kLatinBase[code - 0xC0];
    return;
  }
  if (code >= 0x80 && code < 0xA0) return;  // C1 control codes
  out += '?';
}

}  // namespace

// The code point is not checked, so the caller must keep out surrogates and values above 0x10FFFF.
// U+20AC takes the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

std::string Utf8ToCp437(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      AppendConverted(out, lead);
      ++i;
      continue;
    }
    // A length of 0 marks a byte that cannot start a sequence: a stray continuation byte, C0 and
    // C1, or F5 and above.
    int length = 0;
    char32_t code = 0;
    // The smallest code that needs this many bytes. E0 80 AF decodes to 0x2F, below 0x800, and is
    // refused as an overlong form.
    char32_t minimum = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2, code = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3, code = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, code = lead & 0x07, minimum = 0x10000;
    }
    // A bad lead byte, or a sequence cut short: one "?" and go on after the
    // bytes that belonged to it.
    int taken = 1;
    bool good = length > 0;
    for (; good && taken < length; ++taken) {
      if (i + taken >= utf8.size()) {
        good = false;
        break;
      }
      const auto next = static_cast<unsigned char>(utf8[i + taken]);
      // The byte that breaks the sequence is not counted in `taken`, so it is read again as a
      // start of its own: E2 82 41 gives "?" and then "A".
      if ((next & 0xC0) != 0x80) {
        good = false;
        break;
      }
      // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
      code = (code << 6) | (next & 0x3F);
    }
    // Here the sequence is complete but its value is not a valid character, so all its bytes are
    // skipped for a single "?".
    if (good && (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))) {
      good = false;
    }
    if (good) {
      AppendConverted(out, code);
    } else {
      out += '?';
    }
    // At least one byte is consumed whatever the input, which is what ends the loop.
    i += static_cast<std::size_t>(std::max(taken, 1));
  }
  return out;
}

}  // namespace gazette::feeds
