#include "platform/charset.h"

#include "pcscreen/cp437.h"

namespace gazette {

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsControl(std::uint8_t ch) { return ch < 0x20 || ch == 0x7F; }

}  // namespace

std::optional<CallerCharset> ParseCharset(std::string_view text) {
  std::string lower;
  for (char c : text) lower += Lower(c);
  if (lower == "cp437") return CallerCharset::kCp437;
  if (lower == "utf8" || lower == "utf-8") return CallerCharset::kUtf8;
  if (lower == "auto") return CallerCharset::kAuto;
  return std::nullopt;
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
      AppendUtf8(wire, Cp437ToUnicode(ch));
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
