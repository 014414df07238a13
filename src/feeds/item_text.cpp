/*
 * Decodes base64, tests bytes for being text and cuts titles, in three independent functions that
 * keep no state.
 */
#include "feeds/item_text.h"

#include <cstdint>

#include "feeds/code_page.h"

namespace gazette::feeds {

namespace {

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+' || c == '-') return 62;  // the URL-safe alphabet too
  if (c == '/' || c == '_') return 63;
  return -1;
}

// Bytes of the form 10xxxxxx continue a UTF-8 character, so a cut must not fall before one.
bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::optional<std::string> DecodeBase64(std::string_view base64) {
  std::string out;
  out.reserve(base64.size() / 4 * 3);
  std::uint32_t bits = 0;
  int count = 0;
  bool padding = false;
  for (char c : base64) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    if (c == '=') {
      padding = true;
      continue;
    }
    const int value = Base64Value(c);
    // After "=" only white space and more "=" may follow; how many is not checked.
    if (value < 0 || padding) return std::nullopt;
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    if (++count == 4) {
      out += static_cast<char>((bits >> 16) & 0xFF);
      out += static_cast<char>((bits >> 8) & 0xFF);
      out += static_cast<char>(bits & 0xFF);
      bits = 0;
      count = 0;
    }
  }
  // One leftover character carries 6 bits, too few for a byte. Two carry 12, of which the low 4
  // are dropped ("QQ" gives "A"); three carry 18 and lose 2.
  if (count == 1) return std::nullopt;
  if (count == 2) out += static_cast<char>((bits >> 4) & 0xFF);
  if (count == 3) {
    out += static_cast<char>((bits >> 10) & 0xFF);
    out += static_cast<char>((bits >> 2) & 0xFF);
  }
  return out;
}

bool LooksLikeText(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const Utf8Char c = DecodeUtf8At(bytes, i);
    if (!c.good) return false;
    const bool blank = c.code == '\t' || c.code == '\n' || c.code == '\r' || c.code == '\f';
    // 0x7F to 0x9F are control characters as well, refused even when validly encoded.
    if ((c.code < 0x20 && !blank) || (c.code >= 0x7F && c.code < 0xA0)) return false;
    i += c.length;
  }
  return true;
}

std::string FirstWords(std::string_view text) {
  constexpr std::size_t kMost = 60;
  const std::string_view line = text.substr(0, text.find('\n'));
  if (line.size() <= kMost) {
    return std::string(line) + (line.size() < text.size() ? " ..." : "");
  }
  // The search includes index 60, so whole words of exactly 60 bytes still fit.
  std::size_t cut = line.rfind(' ', kMost);
  if (cut == std::string_view::npos || cut == 0) {
    // With a two-byte character at 59 and 60, the cut moves back to 59 and leaves it out whole.
    cut = kMost;
    while (cut > 0 && IsContinuation(line[cut])) --cut;
  }
  std::string title(line.substr(0, cut));
  while (!title.empty() && title.back() == ' ') title.pop_back();
  return title + " ...";
}

}  // namespace gazette::feeds
