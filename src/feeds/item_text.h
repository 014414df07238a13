// Small readers and makers of an item's texts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace gazette::feeds {

// The bytes `base64` encodes (white space in it is ignored, "=" padding is
// optional); empty when it is not base64.
std::optional<std::string> DecodeBase64(std::string_view base64);

// True when `bytes` is UTF-8 text: valid, and no control character but tab,
// line feed, carriage return and form feed.
bool LooksLikeText(std::string_view bytes);

// A title made from the start of `text` (plain text, UTF-8): the words of
// its first line up to about 60 bytes, with " ..." when that is not all of
// it; a first word longer than that is cut at a character.
std::string FirstWords(std::string_view text);

}  // namespace gazette::feeds
