// Small text and number helpers shared by every module: the numeric value of
// a text, the two printed forms of a number, blank trimming and ASCII-only
// case conversion. All texts are code page 437 byte strings.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gazette {

// The number at the start of `text` after leading blanks: an optional sign,
// digits and an optional decimal point with more digits. A text that does
// not begin with a number gives 0. Never fails; a huge number gives a huge
// (possibly infinite) value, which the rounding helpers below refuse.
double NumericValue(std::string_view text);

// `value` rounded to the nearest integer, a half to the even neighbour
// (2.5 gives 2, 3.5 gives 4). Empty when the result does not fit the width.
std::optional<std::int16_t> RoundToInt16(double value);
std::optional<std::int32_t> RoundToInt32(double value);

// A text that is an integer and nothing else: an optional minus and one to
// ten digits (no blanks, no plus, no point). Empty for anything else.
std::optional<long long> WholeNumber(std::string_view text);

// How many bytes at the start of `text` are 32 or above (none of them a
// control character), sixteen at a time where the processor has SSE2
// (every x86-64), else eight: every byte of every screen passes through a
// scan like this.
inline std::size_t PrintableRun(std::string_view text) {
  std::size_t at = 0;
  const std::size_t size = text.size();
#if defined(__SSE2__)
  if (size >= 16) {
    const __m128i limit = _mm_set1_epi8(31);
    // A bit for each of the sixteen bytes from `from` that is below 32.
    const auto below = [&](std::size_t from) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + from));
      return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(bytes, limit), bytes)));
    };
    for (; at + 16 <= size; at += 16) {
      if (const unsigned hits = below(at)) return at + static_cast<std::size_t>(__builtin_ctz(hits));
    }
    if (at == size) return size;
    // The last sixteen bytes, the first of them already seen to be printable.
    const std::size_t last = size - 16;
    if (const unsigned hits = below(last)) return last + static_cast<std::size_t>(__builtin_ctz(hits));
    return size;
  }
#endif
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHighs = 0x8080808080808080ull;
  for (; at + 8 <= size; at += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + at, sizeof word);
    // A high bit for a byte below 32 (exact as to whether there is one;
    // bytes of 128 and above never set it).
    if (((word - kOnes * 32) & ~word & kHighs) != 0) break;
  }
  while (at < size && static_cast<unsigned char>(text[at]) >= 32) ++at;
  return at;
}

// A number as printed to a screen or text file: a blank in place of the
// sign (or "-"), the digits, one trailing blank. 5 gives " 5 ", -5 "-5 ".
std::string PrintedNumber(long long value);
// A number converted to text for joining: the leading blank only (" 5", "-5").
std::string JoinedNumber(long long value);
// Plain decimal without blanks ("5", "-5").
std::string PlainNumber(long long value);

// Blanks (code 32 only) removed from both ends, the start or the end.
std::string TrimBlanks(std::string_view text);
std::string TrimLeadingBlanks(std::string_view text);
std::string TrimTrailingBlanks(std::string_view text);

// ASCII letters only; bytes above 127 are left as they are.
std::string ToUpperAscii(std::string_view text);
std::string ToLowerAscii(std::string_view text);
char ToUpperAscii(char c);

// The first / last `count` characters (the whole text when shorter), and the
// text from 1-based `start` on (empty when `start` lies past the end).
std::string LeftText(std::string_view text, std::size_t count);
std::string RightText(std::string_view text, std::size_t count);
std::string MidText(std::string_view text, std::size_t start,
                    std::size_t count = std::string_view::npos);

// Whether `part` occurs anywhere in `text`.
bool Contains(std::string_view text, std::string_view part);

// One character read from UTF-8: `good` false for a bad or cut-off sequence
// of `length` bytes (never 0), one that is overlong, a surrogate or above
// U+10FFFF.
struct Utf8Char {
  char32_t code = 0;
  std::size_t length = 1;
  bool good = false;
};
// The character that starts at `utf8[i]` (i < size).
Utf8Char DecodeUtf8At(std::string_view utf8, std::size_t i);

// `text` without a byte a terminal could take for a control character: C0
// (0-31) and DEL (127) become `mask`, and so does a C1 control encoded in
// UTF-8 (C2 80 to C2 9F, one mask for the pair). A single byte from 128 to
// 159 is C1 to a terminal but a letter of the PC's code page to the door
// (Ç ü é ... Ö Ü ¢ £ ¥ ₧ ƒ): it becomes that letter's plain form (C u e ...
// O U c L Y P f), so names stay readable and no terminal sees the control.
// Other bytes, the rest of the PC's letters and UTF-8 text, stay as they are.
std::string MaskControls(std::string_view text, char mask);

// Two digits with a leading zero, for clock texts ("07").
std::string TwoDigits(int value);

// `count` letters and digits drawn from the system's random source, for
// temporary names another process should not guess. Where that source
// fails, the clock still makes clashes rare; callers create such names with
// O_EXCL, so a clash is another try, never a shared file.
std::string RandomLetters(std::size_t count);

}  // namespace gazette
