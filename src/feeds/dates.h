// The dates feeds carry, read into seconds since 1970 (UTC), and the form the
// category files show them in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace gazette::feeds {

struct FeedDate {
  std::optional<std::int64_t> seconds;  // empty when the text is no date
  std::string unknown_zone;             // a zone name not known, read as UTC
};

// Reads the forms feeds actually use: the mail form of RSS 2.0
// ("Tue, 10 Jun 2003 04:00:00 GMT", with or without the weekday and the
// seconds, two-digit years, zones as +hhmm, +hh:mm or +hh, the zone names
// in use (UT, GMT, CET, BST, AEST, the US names, ...), a name with an offset
// ("GMT+01:00"), and the military letters); the C library's form ("Sun Nov
// 6 08:49:37 1994", with a zone before or after the year); and the ISO form
// of Atom and Dublin Core ("2003-12-13T18:30:02Z",
// "2003-12-13T18:30:02.25+01:00", "2003-12-13", with a blank in place of
// the T). A zone name it does not know is read as UTC and named in
// `unknown_zone`. No seconds when the text is none of these or names an
// impossible day or time.
FeedDate ReadFeedDate(std::string_view text);

// ReadFeedDate's seconds alone.
std::optional<std::int64_t> ParseFeedDate(std::string_view text);

// "Thursday, December 24, 2026 09:30 UTC".
std::string FormatItemDate(std::int64_t seconds);

// Seconds since 1970 of a day and time in UTC; the day must be valid.
std::int64_t SecondsOfUtc(int year, int month, int day, int hour, int minute, int second);

}  // namespace gazette::feeds
