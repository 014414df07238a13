/*
 * Converts between text and numbers, cuts, trims and changes the case of strings, decodes UTF-8,
 * masks control characters and draws random letters. The functions share no changeable state and
 * need no order of calls. A lenient read gives a double, which the rounding functions then fit
 * into an integer type or refuse; the strict read gives an integer or nothing. Case and blank
 * handling looks at ASCII only, so bytes from 128 up pass through it unchanged, while the masking
 * step relies on the decoder to tell UTF-8 from single-byte characters.
 */
#include "base/text.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <random>

namespace gazette {

// Reads the longest numeric start and ignores what follows: " -12.5abc" gives -12.5. There is no
// failure result, so text without a digit, such as "-" or ".", gives 0 just as "0" does. Exponents
// are not understood; "1e3" gives 1.
double NumericValue(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  double value = 0;
  bool any = false;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    value = value * 10 + (text[i] - '0');
    any = true;
    ++i;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    double scale = 0.1;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      value += (text[i] - '0') * scale;
      scale /= 10;
      any = true;
      ++i;
    }
  }
  if (!any) return 0;
  return negative ? -value : value;
}

namespace {

template <typename Int>
std::optional<Int> RoundTo(double value) {
  // NaN and infinity must go first, since converting them to an integer is undefined. The range
  // test that follows keeps the conversion, and the later step by one, inside long long.
  if (!std::isfinite(value)) return std::nullopt;
  // A half goes to the even neighbour, which is what the drop files expect,
  // whatever rounding mode is set. Worked out in integers: the door then
  // needs nothing of the maths library, which it would otherwise load (and
  // relocate, in every node) for these few lines.
  if (value < -1e18 || value > 1e18) return std::nullopt;
  const long long whole = static_cast<long long>(value);         // towards zero
  const double fraction = value - static_cast<double>(whole);    // exact
  long long rounded = whole;
  // Gives 2.5 to 2 and 3.5 to 4, and likewise -2.5 to -2 and -3.5 to -4.
  const bool odd = (whole & 1) != 0;
  if (fraction > 0.5 || (fraction == 0.5 && odd)) {
    ++rounded;
  } else if (fraction < -0.5 || (fraction == -0.5 && odd)) {
    --rounded;
  }
  // Tested after rounding, because rounding can leave the range: for 16 bits, 32767.4 is kept as
  // 32767, but 32767.5 becomes 32768 and is refused.
  if (rounded < std::numeric_limits<Int>::min() || rounded > std::numeric_limits<Int>::max()) {
    return std::nullopt;
  }
  return static_cast<Int>(rounded);
}

}  // namespace

std::optional<std::int16_t> RoundToInt16(double value) {
  return RoundTo<std::int16_t>(value);
}

std::optional<std::int32_t> RoundToInt32(double value) {
  return RoundTo<std::int32_t>(value);
}

// Strict where NumericValue is lenient: a blank, a plus sign, a lone "-" or any trailing character
// refuses the whole text.
std::optional<long long> WholeNumber(std::string_view text) {
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  // Ten digits at most, so the sum cannot overflow long long. The result may still exceed 32 bits,
  // as 9999999999 does.
  if (text.empty() || text.size() > 10) return std::nullopt;
  long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

std::string PlainNumber(long long value) { return std::to_string(value); }

// A number that is not negative gets a blank where the minus sign would stand: 5 gives " 5", -5
// gives "-5".
std::string JoinedNumber(long long value) {
  return value < 0 ? std::to_string(value) : " " + std::to_string(value);
}

std::string PrintedNumber(long long value) { return JoinedNumber(value) + " "; }

std::string TrimLeadingBlanks(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() && text[start] == ' ') ++start;
  return std::string(text.substr(start));
}

std::string TrimTrailingBlanks(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && text[end - 1] == ' ') --end;
  return std::string(text.substr(0, end));
}

std::string TrimBlanks(std::string_view text) {
  return TrimLeadingBlanks(TrimTrailingBlanks(text));
}

char ToUpperAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

std::string ToUpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ToUpperAscii(c);
  return out;
}

std::string ToLowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  }
  return out;
}

std::string LeftText(std::string_view text, std::size_t count) {
  return std::string(text.substr(0, count));
}

std::string RightText(std::string_view text, std::size_t count) {
  // Without this test the subtraction below would wrap around for a count longer than the text.
  if (count >= text.size()) return std::string(text);
  return std::string(text.substr(text.size() - count));
}

// Positions count from 1: start 3 and count 2 of "abcdef" give "cd". A start of 0 or past the end
// gives an empty string, and a count that runs over the end is cut short.
std::string MidText(std::string_view text, std::size_t start, std::size_t count) {
  if (start < 1 || start > text.size()) return {};
  return std::string(text.substr(start - 1, count));
}

std::string TwoDigits(int value) {
  std::string s = std::to_string(value);
  return s.size() < 2 ? "0" + s : s;
}

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

namespace {

// Code page 437's characters 128 to 159 without their accents.
constexpr std::string_view kPlainPcLetters = "CueaaaaceeeiiiAAEaAooouuyOUcLYPf";
// The table is indexed by the byte minus 0x80, so it needs one letter for each byte from 0x80 to
// 0x9F.
static_assert(kPlainPcLetters.size() == 32);

}  // namespace

// The index must lie inside the text. On failure the length still counts the bytes consumed, at
// least 1, so a caller can always move on; the code is then meaningless. E2 82 AC decodes as 2,
// then 0x82, then 0x20AC.
Utf8Char DecodeUtf8At(std::string_view utf8, std::size_t i) {
  Utf8Char d;
  const auto lead = static_cast<unsigned char>(utf8[i]);
  if (lead < 0x80) return {lead, 1, true};
  std::size_t length = 0;
  char32_t code = 0;
  char32_t minimum = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07, minimum = 0x10000;
  }
  // A bad lead byte, or a sequence cut short: the bytes that belonged to it.
  std::size_t taken = 1;
  bool good = length > 0;
  for (; good && taken < length; ++taken) {
    if (i + taken >= utf8.size()) {
      good = false;
      break;
    }
    const auto next = static_cast<unsigned char>(utf8[i + taken]);
    if ((next & 0xC0) != 0x80) {
      good = false;
      break;
    }
    code = (code << 6) | (next & 0x3F);
  }
  // Refuses overlong forms, surrogates and values past U+10FFFF. E0 80 80, for example, yields 0,
  // below the minimum of 0x800 for three bytes.
  if (good && (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))) good = false;
  d.code = code;
  d.length = std::max<std::size_t>(taken, 1);
  d.good = good;
  return d;
}

std::string MaskControls(std::string_view text, char mask) {
  std::string clean;
  clean.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto code = static_cast<unsigned char>(text[i]);
    if (code < 0x20 || code == 0x7F) {
      clean.push_back(mask);
      ++i;
      continue;
    }
    if (code < 0x80) {
      clean.push_back(text[i]);
      ++i;
      continue;
    }
    const Utf8Char decoded = DecodeUtf8At(text, i);
    // A failed sequence counts as length 0, so only its first byte is handled here and the
    // following ones are examined afresh; a plain letter or control after a broken lead is not
    // swallowed.
    const std::size_t length = decoded.good ? decoded.length : 0;
    if (length == 0 && code <= 0x9F) {
      // Byte 0x82 on its own becomes "e", at index 2. Left as it is, a terminal could take it for
      // a control code.
      clean.push_back(kPlainPcLetters[code - 0x80]);
      ++i;
    } else if (length == 0) {
      clean.push_back(text[i]);  // a byte of the PC's character set
      ++i;
    } else if (length == 2 && code == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      clean.push_back(mask);  // U+0080 to U+009F
      i += 2;
    } else {
      clean.append(text.substr(i, length));
      i += length;
    }
  }
  return clean;
}

// The try block covers both opening the device and drawing from it. Letters drawn before a failure
// are kept, and the fallback fills up the rest to the same count.
std::string RandomLetters(std::size_t count) {
  static constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string letters;
  letters.reserve(count);
  try {
    std::random_device source;
    while (letters.size() < count) letters.push_back(kLetters[source() % kLetters.size()]);
  } catch (const std::exception&) {
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count() ^
                     std::chrono::system_clock::now().time_since_epoch().count();
    // Without a random device, the time mixed with an address of this call
    // still gives two nodes starting at once different names.
    std::mt19937_64 generator(static_cast<std::uint64_t>(now) ^ reinterpret_cast<std::uintptr_t>(&letters));
    while (letters.size() < count) letters.push_back(kLetters[generator() % kLetters.size()]);
  }
  return letters;
}

}  // namespace gazette
