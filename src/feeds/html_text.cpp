/*
 * Turns HTML into plain text in one forward pass, without building a tree. HtmlToText decides at
 * each position whether it sees a reference, a comment, a tag or text, and sends what is to be
 * kept to a TextBuilder, which settles spaces and line breaks. Decoded characters go straight to
 * the output and are never scanned again, so "&lt;b&gt;" ends up as the text "<b>". Broken markup
 * is never an error: a stray sign becomes text, and an unfinished tag or comment ends the reading
 * with what was collected so far.
 */
#include "feeds/html_text.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "feeds/code_page.h"

namespace gazette::feeds {

namespace {

// Latin-1's entity names in code order, from U+00A0.
constexpr std::array<std::string_view, 96> kLatin1Names = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",
    "uml",    "copy",   "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",
    "deg",    "plusmn", "sup2",   "sup3",   "acute",  "micro",  "para",   "middot",
    "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12", "frac34", "iquest",
    "Agrave", "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil",
    "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave", "Iacute", "Icirc",  "Iuml",
    "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",   "times",
    "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",
    "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil",
    "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",
    "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide",
    "oslash", "ugrave", "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml",
};

// An entity outside the Latin-1 run, which needs its code spelled out because its position says
// nothing.
struct Named {
  std::string_view name;
  char32_t code;
};
// Names are matched with their case, as "dagger" and "Dagger" are different characters.
constexpr Named kOtherNames[] = {
    {"amp", '&'},        {"lt", '<'},          {"gt", '>'},          {"quot", '"'},
    {"apos", '\''},      {"OElig", 0x152},     {"oelig", 0x153},     {"Scaron", 0x160},
    {"scaron", 0x161},   {"Yuml", 0x178},      {"fnof", 0x192},      {"circ", 0x2C6},
    {"tilde", 0x2DC},    {"ensp", 0x2002},     {"emsp", 0x2003},     {"thinsp", 0x2009},
    {"zwnj", 0x200C},    {"zwj", 0x200D},      {"lrm", 0x200E},      {"rlm", 0x200F},
    {"ndash", 0x2013},   {"mdash", 0x2014},    {"lsquo", 0x2018},    {"rsquo", 0x2019},
    {"sbquo", 0x201A},   {"ldquo", 0x201C},    {"rdquo", 0x201D},    {"bdquo", 0x201E},
    {"dagger", 0x2020},  {"Dagger", 0x2021},   {"bull", 0x2022},     {"hellip", 0x2026},
    {"permil", 0x2030},  {"prime", 0x2032},    {"Prime", 0x2033},    {"lsaquo", 0x2039},
    {"rsaquo", 0x203A},  {"oline", 0x203E},    {"frasl", 0x2044},    {"euro", 0x20AC},
    {"trade", 0x2122},   {"larr", 0x2190},     {"rarr", 0x2192},     {"minus", 0x2212},
    {"le", 0x2264},      {"ge", 0x2265},       {"ne", 0x2260},       {"alpha", 0x3B1},
    {"beta", 0x3B2},     {"pi", 0x3C0},        {"mu", 0x3BC},        {"infin", 0x221E},
};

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
  // A blank is only noted, and written once a visible character follows. So " a  b " gives "a b":
  // the leading blank finds nothing before it, the double one sets the same flag twice, and the
  // last is never written.
  void Char(char c) {
    if (IsBlank(c)) {
      // No space is owed at the start of the text or of a line.
      blank_ = !out_.empty() && out_.back() != '\n';
      return;
    }
    if (blank_) out_ += ' ';
    blank_ = false;
    out_ += c;
  }
  // Adds a decoded character. ASCII goes through Char, so a blank written as "&#32;" or "&#10;"
  // collapses like a typed one.
  void Code(char32_t code) {
    // Makes the no-break space an ordinary blank, so runs of "&nbsp;" used as padding shrink to
    // one space.
    if (code == 0xA0) code = ' ';
    if (code < 0x80) {
      Char(static_cast<char>(code));
      return;
    }
    if (blank_) out_ += ' ';
    blank_ = false;
    AppendUtf8(out_, code);
  }
  // Drops a pending blank, so lines do not end in a space, and adds no second newline. "</p><p>"
  // therefore gives one break, and a tag before the first word gives none.
  void Break() {
    blank_ = false;
    if (!out_.empty() && out_.back() != '\n') out_ += '\n';
  }
  // Ends the building, since the text is moved out. A blank still pending is lost, which trims the
  // end.
  std::string Take() {
    while (!out_.empty() && out_.back() == '\n') out_.pop_back();
    return std::move(out_);
  }

 private:
  std::string out_;
  bool blank_ = false;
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
    // Eight digits at most keep `value` within 32 bits: the largest are FFFFFFFF in hex and
    // 99999999 in decimal.
    while (i < html.size() && i - digits_start < 8 &&
           (hex ? std::isxdigit(static_cast<unsigned char>(html[i])) != 0
                : std::isdigit(static_cast<unsigned char>(html[i])) != 0)) {
      const char c = html[i];
      const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                                                                     : (std::tolower(c) - 'a' + 10);
      value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
      ++i;
    }
    // "&#" or "&#x" without digits is no reference. Nothing has been written to `out` yet, so the
    // caller can still treat the "&" as text.
    if (i == digits_start) return 0;
    // The semicolon is optional for numbers: "&#x41;" uses 6 characters and "&#x41" uses 5, and
    // both give "A".
    if (i < html.size() && html[i] == ';') ++i;
    // Zero, surrogates and values beyond Unicode's range become U+FFFD, the replacement character,
    // so AppendUtf8 gets only codes that UTF-8 can carry, and no NUL reaches the text.
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) value = 0xFFFD;
    out.Code(value);
    return i - at;
  }
  const std::size_t name_start = i;
  while (i < html.size() && i - name_start < 12 &&
         std::isalnum(static_cast<unsigned char>(html[i])) != 0) {
    ++i;
  }
  // Names, unlike numbers, need their semicolon. This keeps addresses such as "?a=1&copy=2" as
  // they are.
  if (i == name_start || i >= html.size() || html[i] != ';') return 0;
  const auto code = NamedEntity(html.substr(name_start, i - name_start));
  if (!code) return 0;
  out.Code(*code);
  return i + 1 - at;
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

// The Latin-1 table stores no codes, as the index gives them: "copy" is at index 9, so its code is
// 0xA0 + 9 = 0xA9. Adding or moving an entry there would shift all that follow.
std::optional<char32_t> NamedEntity(std::string_view name) {
  for (std::size_t k = 0; k < kLatin1Names.size(); ++k) {
    if (kLatin1Names[k] == name) return static_cast<char32_t>(0xA0 + k);
  }
  for (const Named& n : kOtherNames) {
    if (n.name == name) return n.code;
  }
  return std::nullopt;
}

std::string HtmlToText(std::string_view html) {
  TextBuilder out;
  std::size_t i = 0;
  while (i < html.size()) {
    const char c = html[i];
    if (c == '&') {
      // The reference is written to `out` by the call itself; only the position is left to
      // advance. Zero means nothing was written.
      const std::size_t used = DecodeReference(html, i, out);
      if (used > 0) {
        i += used;
        continue;
      }
      out.Char(c);
      ++i;
      continue;
    }
    // A "<" as the very last character is text too, and this test makes reading `html[i + 1]`
    // below valid.
    if (c != '<' || i + 1 >= html.size()) {
      out.Char(c);
      ++i;
      continue;
    }
    const char next = html[i + 1];
    // Comments come before the general tag case, because a ">" or a lone quote inside one would
    // mislead TagEnd. Without "-->" the rest of the document counts as comment.
    if (html.substr(i, 4) == "<!--") {
      const std::size_t end = html.find("-->", i + 4);
      i = end == std::string_view::npos ? html.size() : end + 3;
      continue;
    }
    const bool closing = next == '/';
    // Only a letter, "!", "?" or "/" with a letter after it opens markup. In "a < b" or "<3" the
    // sign stays as text.
    if (!(IsAsciiLetter(next) || next == '!' || next == '?' ||
          (closing && i + 2 < html.size() && IsAsciiLetter(html[i + 2])))) {
      out.Char(c);
      ++i;
      continue;
    }
    const std::size_t end = TagEnd(html, i + 1);
    if (end == std::string_view::npos) break;  // a tag cut off: the rest is markup
    // Opening and closing tags yield the same name, so a block element breaks the line on both
    // sides. Declarations give an empty name and leave no trace.
    const std::string name = TagName(html, i + (closing ? 2 : 1));
    i = end;
    if (!closing && (name == "script" || name == "style")) {
      // Their content is code, not text: skip to the closing tag.
      const std::size_t close = FindNoCase(html, "</" + name, i);
      // With no closing tag, all that remains is code and is dropped; the text before it is still
      // returned.
      if (close == std::string_view::npos) break;
      // Starts past the "</" and runs to the ">", so blanks or stray attributes in the closing tag
      // do not leak into the text.
      const std::size_t close_end = TagEnd(html, close + 2);
      i = close_end == std::string_view::npos ? html.size() : close_end;
      continue;
    }
    // Inline elements ("<b>W</b>ord") join what they touch.
    if (EndsParagraph(name)) out.Break();
  }
  return out.Take();
}

}  // namespace gazette::feeds
