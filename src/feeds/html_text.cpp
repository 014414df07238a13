#include "feeds/html_text.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "feeds/code_page.h"
#include "feeds/encoding.h"

namespace gazette::feeds {

namespace {

struct Named {
  std::string_view name;  // without the ";"
  std::string_view text;  // UTF-8
  bool bare;              // also read without the ";" (the names of old HTML)
};
// Sorted by name, byte by byte.
constexpr Named kNames[] = {
#include "feeds/html_entities.inc"
};

// The longest name that may be written without ";".
constexpr std::size_t kLongestBare = 6;
// The longest name of all ("CounterClockwiseContourIntegral").
constexpr std::size_t kLongestName = 31;

const Named* FindNamed(std::string_view name) {
  const auto it = std::lower_bound(std::begin(kNames), std::end(kNames), name,
                                   [](const Named& n, std::string_view key) { return n.name < key; });
  return it != std::end(kNames) && it->name == name ? it : nullptr;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Elements after which the text goes on in a new paragraph.
bool EndsParagraph(std::string_view tag) {
  static constexpr std::string_view kBlocks[] = {
      "p",   "br",  "div", "li",         "ul",     "ol",      "h1",     "h2",      "h3",
      "h4",  "h5",  "h6",  "blockquote", "tr",     "table",   "pre",    "hr",      "dd",
      "dt",  "dl",  "section", "article", "header", "footer", "figure", "figcaption",
      "aside", "nav", "address", "caption", "form", "main", "center"};
  return std::find(std::begin(kBlocks), std::end(kBlocks), tag) != std::end(kBlocks);
}

// Collects words and paragraph breaks, so that white space never doubles.
class TextBuilder {
 public:
  void Text(std::string_view piece) {
    for (char c : piece) Char(c);
  }
  void Char(char c) {
    if (IsBlank(c)) {
      blank_ = !out_.empty() && out_.back() != '\n';
      return;
    }
    Mark();
    out_ += c;
  }
  void Code(char32_t code) {
    if (code == 0xA0) code = ' ';
    if (code < 0x80) {
      Char(static_cast<char>(code));
      return;
    }
    Mark();
    AppendUtf8(out_, code);
  }
  // Text that is already UTF-8, as an entity gives it.
  void Utf8(std::string_view text) {
    if (text == "\xC2\xA0") text = " ";  // a no-break space is a blank of the text
    for (char c : text) {
      if (static_cast<unsigned char>(c) < 0x80) {
        Char(c);
      } else {
        Mark();
        out_ += c;
      }
    }
  }
  // A table cell begins: it is set apart from the row's cell before it.
  void Cell() {
    if (!out_.empty() && out_.back() != '\n') separator_ = true;
  }
  void Break() {
    blank_ = false;
    separator_ = false;
    if (!out_.empty() && out_.back() != '\n') out_ += '\n';
  }
  std::string Take() {
    while (!out_.empty() && out_.back() == '\n') out_.pop_back();
    return std::move(out_);
  }

 private:
  // What goes before the next visible character: a cell's separator or a blank.
  void Mark() {
    if (separator_) {
      out_ += " / ";
    } else if (blank_) {
      out_ += ' ';
    }
    blank_ = false;
    separator_ = false;
  }

  std::string out_;
  bool blank_ = false;
  bool separator_ = false;
};

// Decodes the reference at `html[at]` (the "&"); returns the characters it
// used, or 0 when it is not one (the "&" is then text).
std::size_t DecodeReference(std::string_view html, std::size_t at, TextBuilder& out) {
  std::size_t i = at + 1;
  if (i < html.size() && html[i] == '#') {
    ++i;
    const bool hex = i < html.size() && (html[i] == 'x' || html[i] == 'X');
    if (hex) ++i;
    const std::size_t digits_start = i;
    std::uint32_t value = 0;
    while (i < html.size() && i - digits_start < 8 &&
           (hex ? std::isxdigit(static_cast<unsigned char>(html[i])) != 0
                : std::isdigit(static_cast<unsigned char>(html[i])) != 0)) {
      const char c = html[i];
      const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                                                                     : (std::tolower(c) - 'a' + 10);
      value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
      ++i;
    }
    if (i == digits_start) return 0;
    if (i < html.size() && html[i] == ';') ++i;
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) value = 0xFFFD;
    // Pages written in windows-1252 give its punctuation by byte: "&#150;" is
    // an en dash in every browser.
    if (value >= 0x80 && value < 0xA0) value = Windows1252High(static_cast<unsigned char>(value));
    out.Code(value);
    return i - at;
  }
  const std::size_t name_start = i;
  while (i < html.size() && i - name_start < kLongestName &&
         std::isalnum(static_cast<unsigned char>(html[i])) != 0) {
    ++i;
  }
  if (i == name_start) return 0;
  const std::string_view name = html.substr(name_start, i - name_start);
  if (i < html.size() && html[i] == ';') {
    if (const Named* named = FindNamed(name)) {
      out.Utf8(named->text);
      return i + 1 - at;
    }
  }
  // The names of old HTML are read without ";" too, the longest that fits
  // ("&copy2026" is the sign and the year).
  for (std::size_t length = std::min(name.size(), kLongestBare); length >= 2; --length) {
    const Named* named = FindNamed(name.substr(0, length));
    if (named != nullptr && named->bare) {
      out.Utf8(named->text);
      return 1 + length;
    }
  }
  return 0;
}

// Lower-case tag name at `html[i]` (just after "<" or "</").
std::string TagName(std::string_view html, std::size_t i) {
  // Stops at the first character that is not a letter or digit, so "<br/>" gives "br" and
  // "<!DOCTYPE" gives an empty name. The cap of 16 is above the longest name compared, so a cut
  // name cannot match by mistake.
  std::string name;
  while (i < html.size() && name.size() < 16 &&
         std::isalnum(static_cast<unsigned char>(html[i])) != 0) {
    name += static_cast<char>(std::tolower(static_cast<unsigned char>(html[i])));
    ++i;
  }
  return name;
}

// The position after the ">" that ends the tag starting at `from`, skipping
// quoted attribute values; npos when the tag never ends.
std::size_t TagEnd(std::string_view html, std::size_t from) {
  // Holds the quote character that is open, or 0. In <a title="x > y"> the first ">" falls inside
  // quotes and is passed over; a quote of the other kind inside a value is also ignored.
  char quote = 0;
  for (std::size_t i = from; i < html.size(); ++i) {
    const char c = html[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

// Case-blind search for `needle` (lower case) in `html` from `from`.
std::size_t FindNoCase(std::string_view html, std::string_view needle, std::size_t from) {
  // A start beyond the end is clamped, so the search finds nothing instead of forming a bad
  // iterator.
  auto it = std::search(html.begin() + static_cast<std::ptrdiff_t>(std::min(from, html.size())),
                        html.end(), needle.begin(), needle.end(), [](char a, char b) {
                          return std::tolower(static_cast<unsigned char>(a)) == b;
                        });
  return it == html.end() ? std::string_view::npos
                          : static_cast<std::size_t>(it - html.begin());
}

}  // namespace

std::optional<std::string_view> NamedEntity(std::string_view name) {
  if (const Named* named = FindNamed(name)) return named->text;
  return std::nullopt;
}

std::string HtmlToText(std::string_view html) {
  TextBuilder out;
  std::size_t i = 0;
  while (i < html.size()) {
    const char c = html[i];
    if (c == '&') {
      const std::size_t used = DecodeReference(html, i, out);
      if (used > 0) {
        i += used;
        continue;
      }
      out.Char(c);
      ++i;
      continue;
    }
    if (c != '<' || i + 1 >= html.size()) {
      out.Char(c);
      ++i;
      continue;
    }
    const char next = html[i + 1];
    if (html.substr(i, 4) == "<!--") {
      const std::size_t end = html.find("-->", i + 4);
      i = end == std::string_view::npos ? html.size() : end + 3;
      continue;
    }
    const bool closing = next == '/';
    if (!(IsAsciiLetter(next) || next == '!' || next == '?' ||
          (closing && i + 2 < html.size() && IsAsciiLetter(html[i + 2])))) {
      out.Char(c);
      ++i;
      continue;
    }
    const std::size_t end = TagEnd(html, i + 1);
    if (end == std::string_view::npos) break;  // a tag cut off: the rest is markup
    const std::string name = TagName(html, i + (closing ? 2 : 1));
    i = end;
    if (!closing && (name == "script" || name == "style")) {
      // Their content is code, not text: skip to the closing tag.
      const std::size_t close = FindNoCase(html, "</" + name, i);
      if (close == std::string_view::npos) break;
      const std::size_t close_end = TagEnd(html, close + 2);
      i = close_end == std::string_view::npos ? html.size() : close_end;
      continue;
    }
    // Inline elements ("<b>W</b>ord") join what they touch.
    if (EndsParagraph(name)) {
      out.Break();
    } else if (!closing && (name == "td" || name == "th")) {
      out.Cell();
    }
  }
  return out.Take();
}

}  // namespace gazette::feeds
