// HTML as feeds carry it in descriptions, reduced to plain text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace gazette::feeds {

// The text of `html` (UTF-8): tags removed, the contents of script and
// style elements and of comments dropped, character references and the
// named HTML entities decoded, runs of white space made one blank. Block
// elements (p, div, br, li, headings, ...) end a paragraph; the paragraphs
// are joined with '\n' and none is empty. A "<" that does not open a tag is
// kept as text. Linear in the length of `html`.
std::string HtmlToText(std::string_view html);

// The character an HTML entity name stands for ("eacute" gives U+00E9);
// empty for a name HTML does not define (among those this program knows).
std::optional<char32_t> NamedEntity(std::string_view name);

}  // namespace gazette::feeds
