// The dates feeds carry, read into seconds since 1970 (UTC), and the form the
// category files show them in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace gazette::feeds {

// Reads the forms feeds actually use: the mail form of RSS 2.0
// ("Tue, 10 Jun 2003 04:00:00 GMT", with or without the weekday and the
// seconds, two-digit years, zones as +hhmm, UT/GMT/Z, the US zone names and
// the military letters) and the ISO form of Atom and Dublin Core
// ("2003-12-13T18:30:02Z", "2003-12-13T18:30:02.25+01:00", "2003-12-13",
// with a blank in place of the T). Empty when the text is neither or names
// an impossible day or time.
std::optional<std::int64_t> ParseFeedDate(std::string_view text);

// "Thursday, December 24, 2026 09:30 UTC".
std::string FormatItemDate(std::int64_t seconds);

// Seconds since 1970 of a day and time in UTC; the day must be valid.
std::int64_t SecondsOfUtc(int year, int month, int day, int hour, int minute, int second);

}  // namespace gazette::feeds
