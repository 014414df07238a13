/*
 * Translates between the door's code page 437 bytes and the UTF-8 of a caller's terminal, and
 * parses the charset setting. Going out, Encode is stateless and turns each high byte into a
 * sequence through AppendUtf8. Coming in, Decode gathers a sequence one byte at a time in need_,
 * length_ and point_, then Finish looks the code point up with UnicodeToCp437. Unless UTF-8 has
 * been set, both directions copy bytes through untouched.
 */
#include "platform/charset.h"

#include <algorithm>
#include <array>
#include <utility>

#include "pcscreen/cp437.h"

namespace gazette {

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsControl(std::uint8_t ch) { return ch < 0x20 || ch == 0x7F; }

// The upper half of the code page, sorted by code point for the way back.
struct Reverse {
  std::array<std::pair<char32_t, std::uint8_t>, 128> entries{};
  Reverse() {
    for (int i = 0; i < 128; ++i) {
      const auto ch = static_cast<std::uint8_t>(128 + i);
      entries[static_cast<std::size_t>(i)] = {Cp437ToUnicode(ch), ch};
    }
    std::sort(entries.begin(), entries.end());
  }
};

}  // namespace

std::optional<CallerCharset> ParseCharset(std::string_view text) {
  std::string lower;
  for (char c : text) lower += Lower(c);
  if (lower == "cp437") return CallerCharset::kCp437;
  if (lower == "utf8" || lower == "utf-8") return CallerCharset::kUtf8;
  if (lower == "auto") return CallerCharset::kAuto;
  return std::nullopt;
}

void AppendUtf8(char32_t point, std::string& out) {
  if (point < 0x80) {
    out += static_cast<char>(point);
  } else if (point < 0x800) {
    out += static_cast<char>(0xC0 | (point >> 6));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    out += static_cast<char>(0xE0 | (point >> 12));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (point >> 18));
    out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  }
}

std::optional<std::uint8_t> UnicodeToCp437(char32_t point) {
  if (point < 0x80) return static_cast<std::uint8_t>(point);
  // Built on the first call with a point of 128 or more, then kept, so the sort runs once.
  static const Reverse reverse;
  const auto& e = reverse.entries;
  // Pairs compare by code point first and byte second, so pairing the point with byte 0, the
  // lowest, lands on the first entry holding that point, or on the next larger point when there is
  // none.
  const auto it = std::lower_bound(e.begin(), e.end(), std::pair<char32_t, std::uint8_t>{point, 0});
  if (it == e.end() || it->first != point) return std::nullopt;
  return it->second;
}

void CharsetStage::Set(CallerCharset charset) {
  utf8_ = charset == CallerCharset::kUtf8;
  // A half-read sequence must not outlive a change of mode, or its leftover count would claim the
  // first bytes read later.
  need_ = 0;
}

void CharsetStage::Encode(std::string_view text, std::string& wire) const {
  if (!utf8_) {
    wire.append(text);
    return;
  }
  for (char c : text) {
    const auto ch = static_cast<std::uint8_t>(c);
    if (ch < 0x80 || IsControl(ch)) {
      wire += c;
    } else {
      AppendUtf8(Cp437ToUnicode(ch), wire);
    }
  }
}

// Turns the completed point_ into one output character. The bytes C1 81 give point 0x41 with
// length_ 2, which is below 0x80 and therefore overlong, so they yield "?" and not "A".
void CharsetStage::Finish(std::string& out) {
  const bool overlong = (length_ == 2 && point_ < 0x80) || (length_ == 3 && point_ < 0x800) ||
                        (length_ == 4 && point_ < 0x10000);
  const bool surrogate = point_ >= 0xD800 && point_ <= 0xDFFF;
  std::optional<std::uint8_t> ch;
  if (!overlong && !surrogate) ch = UnicodeToCp437(point_);
  // A code point below 128 can only come from an overlong form, which is
  // refused above, so no control code is smuggled in this way.
  out += static_cast<char>(ch ? *ch : '?');
}

void CharsetStage::Decode(std::uint8_t byte, std::string& out) {
  if (!utf8_) {
    out += static_cast<char>(byte);
    return;
  }
  if (need_ > 0) {
    if ((byte & 0xC0) == 0x80) {
      // Each continuation byte adds six low bits. For C3 A9 the lead leaves 3, and 3 << 6 | 0x29
      // is 0xE9, which Finish writes as the single byte 0x82.
      point_ = (point_ << 6) | (byte & 0x3F);
      if (--need_ == 0) Finish(out);
      return;
    }
    // The sequence broke off: it counts as one unknown character, and this
    // byte starts afresh.
    need_ = 0;
    out += '?';
  }
  if (byte < 0x80) {
    out += static_cast<char>(byte);
  } else if ((byte & 0xE0) == 0xC0) {
    need_ = 1;
    point_ = byte & 0x1F;
  } else if ((byte & 0xF0) == 0xE0) {
    need_ = 2;
    point_ = byte & 0x0F;
  } else if ((byte & 0xF8) == 0xF0 && byte <= 0xF4) {
    need_ = 3;
    point_ = byte & 0x07;
  } else {
    out += '?';  // a stray continuation byte, or no UTF-8 lead at all
    return;
  }
  // Finish needs the full length for its overlong test, but need_ has counted down to 0 by then,
  // so the length is recorded here.
  length_ = need_ + 1;
}

}  // namespace gazette
