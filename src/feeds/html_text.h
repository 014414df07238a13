// HTML as feeds carry it in descriptions, reduced to plain text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace gazette::feeds {

// The text of `html` (UTF-8): tags removed, the contents of script and
// style elements and of comments dropped, character references and every
// named reference of HTML decoded (the old names also without ";", and
// "&#150;" as windows-1252's dash, as browsers read them), runs of white
// space made one blank. Block elements (p, div, br, li, table rows,
// headings, ...) end a paragraph; the cells of a table row are set apart by
// " / ". The paragraphs are joined with '\n' and none is empty. A "<" that
// does not open a tag is kept as text. Linear in the length of `html`.
std::string HtmlToText(std::string_view html);

// The characters, in UTF-8, that an HTML entity name stands for ("eacute"
// gives U+00E9; a few names give two characters); empty for a name HTML
// does not define.
std::optional<std::string_view> NamedEntity(std::string_view name);

}  // namespace gazette::feeds
