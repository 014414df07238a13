#include "feeds/code_page.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "feeds/transliterate.h"
#include "pcscreen/cp437.h"

namespace gazette::feeds {

namespace {

// Characters the code page lacks, spelled in what it has.
struct Spelling {
  // The Unicode character to replace.
  char32_t code;
  const char* text;
};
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
    {0x02BB, "'"},   {0x02BC, "'"},    {0x02BE, "'"},   {0x02BF, "'"},    {0x2713, "\xFB"},
    {0x2714, "\xFB"}, {0x2717, "x"},   {0x2718, "x"},   {0x2665, "<3"},
    {0x2029, " "},   {0x205F, " "},    {0x3000, " "},   {0x2022, "*"},    {0x2190, "<-"},  {0x2192, "->"},   {0x2260, "!="},
};

// The plain letters of the accented Latin letters U+00C0 to U+017F; "?" where
// the character is handled elsewhere or has no plain letter.
constexpr std::string_view kLatinBase =
    // U+00C0 - U+00FF
    "AAAAAAACEEEEIIII" "DNOOOOOxOUUUUYTs" "aaaaaaaceeeeiiii" "dnooooo/ouuuuyty"
    // U+0100 - U+017F
    "AaAaAaCcCcCcCcDd" "DdEeEeEeEeEeGgGg" "GgGgHhHhIiIiIiIi" "IiJjJjKkkLlLlLlL"
    "lLlNnNnNnnNnOoOo" "OoOoRrRrRrSsSsSs" "SsTtTtTtUuUuUuUu" "UuUuWwYyYZzZzZzs";

// Appends the code page's form of `code`; false when it has none (nothing
// is appended then).
bool AppendKnown(std::string& out, char32_t code) {
  if (code < 0x80) {
    if (code == '\n') {
      out += '\n';
    } else if (code == '\t' || code == '\r') {
      out += ' ';
    } else if (code >= 0x20 && code != 0x7F) {
      out += static_cast<char>(code);
    }
    return true;
  }
  for (const Spelling& s : kSpellings) {
    if (s.code == code) {
      out += s.text;
      return true;
    }
  }
  // The upper half, less 255 (a no-break space that would be the telnet
  // escape).
  if (const auto byte = UnicodeToCp437(code); byte && *byte != 0xFF) {
    out += static_cast<char>(*byte);
    return true;
  }
  if (code >= 0xC0 && code <= 0x17F && kLatinBase[code - 0xC0] != '?') {
    out += kLatinBase[code - 0xC0];
    return true;
  }
  return code >= 0x80 && code < 0xA0;  // C1 control codes are dropped
}

// White space that separates words, in every script.
bool IsSpace(char32_t code) {
  return code == ' ' || code == '\t' || code == '\n' || code == '\r' || code == 0xA0 ||
         (code >= 0x2000 && code <= 0x200A) || code == 0x2028 || code == 0x2029 || code == 0x202F ||
         code == 0x205F || code == 0x3000;
}

bool IsIdeograph(char32_t code) {
  return (code >= 0x3400 && code <= 0x4DBF) || (code >= 0x4E00 && code <= 0x9FFF) ||
         (code >= 0xF900 && code <= 0xFAFF) || (code >= 0x20000 && code <= 0x3FFFF);
}

// Appends the code page's form of a word that has characters the code page
// cannot show: spelled in Latin letters where ICU can, the rest dropped with
// one "?" where the first of it was. False when nothing of the word is left.
bool AppendSpelledWord(std::string& out, std::string_view word) {
  // ICU rewrites its text in place, which grows with the square of a long
  // run (Chinese has no blanks): it is given pieces of a few dozen
  // characters.
  constexpr std::size_t kPiece = 64;
  std::string latin;
  bool after_ideograph = false;
  for (std::size_t begin = 0; begin < word.size();) {
    std::size_t end = begin;
    char32_t last = 0;
    for (std::size_t n = 0; n < kPiece && end < word.size(); ++n) {
      const Utf8Char c = DecodeUtf8At(word, end);
      if (n == 0 && after_ideograph && IsIdeograph(c.code)) latin += ' ';  // as ICU sets them apart
      last = c.code;
      end += c.length;
    }
    latin += ToLatin(word.substr(begin, end - begin));
    after_ideograph = IsIdeograph(last);
    begin = end;
  }
  std::string spelled;
  std::size_t lost_at = std::string::npos;
  for (std::size_t i = 0; i < latin.size();) {
    const Utf8Char d = DecodeUtf8At(latin, i);
    const std::string_view one = std::string_view(latin).substr(i, d.length);
    i += d.length;
    if (d.good && AppendKnown(spelled, d.code)) continue;
    // A Latin letter with marks the code page lacks ("\u01CE"), or a sign
    // ICU knows in ASCII.
    // Only Latin letters, punctuation, signs and full-width forms have an
    // ASCII spelling; emoji and the like are not worth asking about.
    const bool may_have_ascii = d.good && (d.code < 0x3000 || (d.code >= 0xFF00 && d.code < 0xFFF0));
    const std::string ascii = may_have_ascii ? ToAscii(one) : std::string();
    bool known = !ascii.empty() && ascii != one;
    std::string piece;
    for (std::size_t k = 0; known && k < ascii.size(); ++k) {
      known = static_cast<unsigned char>(ascii[k]) < 0x80 && AppendKnown(piece, static_cast<unsigned char>(ascii[k]));
    }
    if (known) {
      // "\u2153" is " 1/3" in ASCII: no blank at the start of a word.
      spelled += spelled.empty() ? piece.substr(std::min(piece.find_first_not_of(' '), piece.size())) : piece;
    } else if (lost_at == std::string::npos) {
      lost_at = spelled.size();
    }
  }
  while (!spelled.empty() && spelled.back() == ' ') spelled.pop_back();
  if (spelled.empty()) return false;
  if (lost_at != std::string::npos) spelled.insert(std::min(lost_at, spelled.size()), 1, '?');
  out += spelled;
  return true;
}

}  // namespace

std::string Utf8ToCp437(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  bool after_dropped_word = false;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const Utf8Char first = DecodeUtf8At(utf8, i);
    if (first.good && IsSpace(first.code)) {
      // The blank beside a word that was dropped whole goes with it.
      const bool at_line_start = out.empty() || out.back() == '\n';
      if (after_dropped_word && first.code != '\n' && (at_line_start || out.back() == ' ')) {
        i += first.length;
        continue;
      }
      if (after_dropped_word && first.code == '\n' && !out.empty() && out.back() == ' ') out.pop_back();
      AppendKnown(out, first.code);
      after_dropped_word = false;
      i += first.length;
      continue;
    }
    // A word: what the code page shows as it is, and, when something in it
    // is not there, the whole word spelled in Latin letters.
    const std::size_t begin = i;
    const std::size_t mark = out.size();
    bool missing = false;
    while (i < utf8.size()) {
      const char c = utf8[i];
      if (c > ' ' && c < 0x7F) {  // most of every text
        out += c;
        ++i;
        continue;
      }
      const Utf8Char d = DecodeUtf8At(utf8, i);
      if (d.good && IsSpace(d.code)) break;
      if (!d.good) {
        out += '?';
      } else if (!missing && !AppendKnown(out, d.code)) {
        missing = true;
      }
      i += d.length;
    }
    after_dropped_word = false;
    if (missing) {
      out.resize(mark);
      after_dropped_word = !AppendSpelledWord(out, utf8.substr(begin, i - begin));
      if (after_dropped_word && !out.empty() && out.back() == ' ') out.pop_back();
    }
  }
  return out;
}

}  // namespace gazette::feeds
