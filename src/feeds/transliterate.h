// Text in other scripts spelled in Latin letters, with ICU's transforms
// (Cyrillic, Greek, Arabic, Hebrew, Han as pinyin, kana, Hangul, ...).
#pragma once

#include <string>
#include <string_view>

namespace gazette::feeds {

// `utf8` with every script ICU can spell in Latin so spelled ("Москва" gives
// "Moskva"); what it cannot spell (emoji, symbols) is left as it is. The
// transforms are built on first use and shared; calls may come from any
// thread. When ICU cannot build them the text comes back unchanged.
std::string ToLatin(std::string_view utf8);

// `utf8` (Latin letters) in plain ASCII where ICU knows a spelling ("ǎ"
// gives "a", "ŋ" "n"); what it does not know is left as it is.
std::string ToAscii(std::string_view utf8);

}  // namespace gazette::feeds
