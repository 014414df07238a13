// The dates of feeds, read and shown.
#include <gtest/gtest.h>

#include <ostream>

#include "feeds/dates.h"

namespace gazette::feeds {
namespace {

// One date as a feed writes it. The seconds count from 1970 in UTC, and nullopt stands for text
// that must not be read as a date at all, which differs from a date of 0.
struct Case {
  const char* name;
  const char* text;
  std::optional<std::int64_t> seconds;
  // Tests are named by their case, not by the bytes of the struct.
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

// Lets a row leave out the parts that are zero, so a date alone means midnight UTC.
std::int64_t Utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return SecondsOfUtc(y, mo, d, h, mi, s);
}

class ParseFeedDateTest : public ::testing::TestWithParam<Case> {};

// Two optionals are equal when both are empty or both hold the same number, so one comparison
// covers good and bad dates.
TEST_P(ParseFeedDateTest, Reads) { EXPECT_EQ(ParseFeedDate(GetParam().text), GetParam().seconds); }

// An offset is taken away to reach UTC: 04:00 at +0130 is 02:30, and 04:00 at -0500 is 09:00. This
// may cross a day or a year, as 04:00 AEST is 18:00 the day before. Letters that several zones
// share have one fixed reading here: IST is five and a half hours ahead and BST one. An unknown
// zone still gives a date, read as UTC, but an impossible day, hour or offset gives none and is
// never rolled over into the next. Two-digit years split by century, 99 being 1999 and 26 being
// 2026.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseFeedDateTest,
    ::testing::Values(
        Case{"MailGmt", "Tue, 10 Jun 2003 04:00:00 GMT", Utc(2003, 6, 10, 4)},
        Case{"MailOffset", "Tue, 10 Jun 2003 04:00:00 +0130", Utc(2003, 6, 10, 2, 30)},
        Case{"MailNegativeOffset", "Tue, 10 Jun 2003 04:00:00 -0500", Utc(2003, 6, 10, 9)},
        Case{"MailUsZone", "Tue, 10 Jun 2003 04:00:00 PDT", Utc(2003, 6, 10, 11)},
        Case{"MailNoWeekdayNoSeconds", "1 Dec 26 09:30 EST", Utc(2026, 12, 1, 14, 30)},
        Case{"MailWrongWeekdayIgnored", "Fri, 10 Jun 2003 04:00:00 UT", Utc(2003, 6, 10, 4)},
        Case{"MailOldTwoDigitYear", "10 Jun 99 04:00 Z", Utc(1999, 6, 10, 4)},
        Case{"MailFullMonthName", "3 December 2026 12:00:00 +0000", Utc(2026, 12, 3, 12)},
        Case{"MailNoZoneIsUtc", "Tue, 10 Jun 2003 04:00:00", Utc(2003, 6, 10, 4)},
        Case{"MailDateOnly", "10 Jun 2003", Utc(2003, 6, 10)},
        Case{"MailZoneComment", "Tue, 10 Jun 2003 04:00:00 -0800 (PST)", Utc(2003, 6, 10, 12)},
        Case{"MailMilitaryLetter", "Tue, 10 Jun 2003 04:00:00 A", Utc(2003, 6, 10, 4)},
        Case{"MailLeapDay", "29 Feb 2024 00:00:00 GMT", Utc(2024, 2, 29)},
        Case{"IsoZulu", "2003-12-13T18:30:02Z", Utc(2003, 12, 13, 18, 30, 2)},
        Case{"IsoFractionAndOffset", "2003-12-13T18:30:02.25+01:00", Utc(2003, 12, 13, 17, 30, 2)},
        Case{"IsoNegativeOffsetNoColon", "2003-12-13T18:30:02-0500", Utc(2003, 12, 13, 23, 30, 2)},
        Case{"IsoNoSeconds", "2003-12-13T18:30Z", Utc(2003, 12, 13, 18, 30)},
        Case{"IsoBlankForT", "2003-12-13 18:30:02", Utc(2003, 12, 13, 18, 30, 2)},
        Case{"IsoDateOnly", "2003-12-13", Utc(2003, 12, 13)},
        Case{"IsoOffsetCrossesTheYear", "2027-01-01T00:30:00+01:00", Utc(2026, 12, 31, 23, 30)},
        Case{"SurroundingBlanks", "  2003-12-13T18:30:02Z \n", Utc(2003, 12, 13, 18, 30, 2)},
        Case{"NotADate", "yesterday", std::nullopt},
        Case{"Empty", "", std::nullopt},
        Case{"ImpossibleDay", "Thu, 31 Nov 2026 10:00:00 GMT", std::nullopt},
        Case{"NotALeapYear", "2023-02-29", std::nullopt},
        Case{"HourOutOfRange", "2003-12-13T24:00:00Z", std::nullopt},
        Case{"UnknownZoneIsUtc", "Tue, 10 Jun 2003 04:00:00 XYZ", SecondsOfUtc(2003, 6, 10, 4, 0, 0)},
        Case{"ZoneCet", "Tue, 10 Jun 2003 04:00:00 CET", SecondsOfUtc(2003, 6, 10, 3, 0, 0)},
        Case{"ZoneBst", "Tue, 10 Jun 2003 04:00:00 BST", SecondsOfUtc(2003, 6, 10, 3, 0, 0)},
        Case{"ZoneAest", "Tue, 10 Jun 2003 04:00:00 AEST", SecondsOfUtc(2003, 6, 9, 18, 0, 0)},
        Case{"ZoneIndia", "Tue, 10 Jun 2003 04:00:00 IST", SecondsOfUtc(2003, 6, 9, 22, 30, 0)},
        Case{"ZoneNameWithAnOffset", "Tue, 10 Jun 2003 04:00:00 GMT+01:00", SecondsOfUtc(2003, 6, 10, 3, 0, 0)},
        Case{"MailOffsetWithAColon", "Tue, 10 Jun 2003 04:00:00 +01:00", SecondsOfUtc(2003, 6, 10, 3, 0, 0)},
        Case{"MailOffsetHoursOnly", "Tue, 10 Jun 2003 04:00:00 -05", SecondsOfUtc(2003, 6, 10, 9, 0, 0)},
        Case{"Asctime", "Sun Nov  6 08:49:37 1994", SecondsOfUtc(1994, 11, 6, 8, 49, 37)},
        Case{"AsctimeWithAZoneBeforeTheYear", "Tue Jun 10 04:00:00 CEST 2003", SecondsOfUtc(2003, 6, 10, 2, 0, 0)},
        Case{"AsctimeWithAZoneAfterTheYear", "Tue Jun 10 04:00:00 2003 +0200", SecondsOfUtc(2003, 6, 10, 2, 0, 0)},
        Case{"AsctimeCutShort", "Tue Jun 10 04:00:00", std::nullopt},
        Case{"MailOffsetOutOfRange", "Tue, 10 Jun 2003 04:00:00 +25:00", std::nullopt},
        Case{"UnknownMonth", "10 Foo 2003", std::nullopt},
        Case{"TrailingJunk", "2003-12-13T18:30:02Zjunk", std::nullopt},
        Case{"ThreeDigitYear", "10 Jun 203 04:00 GMT", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The date alone cannot tell a real UTC time from a guess, so the zone that was not known is
// reported beside it. It is found on either side of the year, and stays empty when the zone was
// known or the text gave no date.
TEST(ReadFeedDateTest, NamesAZoneItReadAsUtc) {
  EXPECT_EQ(ReadFeedDate("Tue, 10 Jun 2003 04:00:00 XYZ").unknown_zone, "XYZ");
  EXPECT_EQ(ReadFeedDate("Tue Jun 10 04:00:00 QQT 2003").unknown_zone, "QQT");
  EXPECT_EQ(ReadFeedDate("Tue, 10 Jun 2003 04:00:00 CET").unknown_zone, "");
  EXPECT_EQ(ReadFeedDate("Tue, 10 Jun 2003 04:00:00 XYZ junk").unknown_zone, "") << "no date, no zone";
  // The unknown zone by itself is no reason to refuse; the word after it is.
  EXPECT_FALSE(ReadFeedDate("Tue, 10 Jun 2003 04:00:00 XYZ junk").seconds);
}

// The expected texts are written out in full, so they check the weekday and the calendar
// arithmetic without leaning on the code under test.
TEST(FormatItemDateTest, ShowsWeekdayMonthDayYearAndTime) {
  EXPECT_EQ(FormatItemDate(0), "Thursday, January 1, 1970 00:00 UTC");
  // The 59 seconds are cut off, not rounded up to 09:31.
  EXPECT_EQ(FormatItemDate(Utc(2026, 12, 24, 9, 30, 59)), "Thursday, December 24, 2026 09:30 UTC");
  EXPECT_EQ(FormatItemDate(Utc(2024, 2, 29, 23, 5)), "Thursday, February 29, 2024 23:05 UTC");
  // 2000 is divisible by 400 and so a leap year; without its February 29 the weekday here would be
  // off by one.
  EXPECT_EQ(FormatItemDate(Utc(2000, 3, 1)), "Wednesday, March 1, 2000 00:00 UTC");
  // This time is -3600 seconds. The division into days has to round down, because rounding toward
  // zero would put it on January 1, 1970.
  EXPECT_EQ(FormatItemDate(Utc(1969, 12, 31, 23)), "Wednesday, December 31, 1969 23:00 UTC");
}

}  // namespace
}  // namespace gazette::feeds
