// UTF-8 text from feeds turned into the door's code page 437 bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/text.h"
#include "pcscreen/cp437.h"

namespace gazette::feeds {

// `utf8` in code page 437: characters the code page has become their byte,
// others their nearest ASCII spelling (curly quotes straight, dashes "-" or
// "--", the euro sign "EUR", accented letters missing from the code page
// their plain letter, a check mark the root sign). A word with characters
// of another script is spelled in Latin letters (feeds/transliterate.h:
// "Москва" gives "Moskva"); what cannot be spelled (emoji) is dropped, with
// one "?" in the word where it was, and a word left with nothing goes with
// its blank. Invalid UTF-8 gives one "?" per bad sequence, so no multi-byte
// sequence ever reaches the file. A line
// feed (the paragraph mark of the texts here) is kept; tabs and carriage
// returns become blanks; other control characters are dropped. No other
// byte below 32, nor 127 or 255 (the telnet escape), is ever produced.
std::string Utf8ToCp437(std::string_view utf8);


}  // namespace gazette::feeds
