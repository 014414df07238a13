/*
 * Reads the date texts found in feeds into seconds since 1970-01-01 UTC and writes such seconds
 * out as a line of English text. ReadFeedDate tries the ISO form first and then the mail form,
 * which hands over to the C library's form when a month name follows the weekday. Each attempt
 * walks a Scanner from left to right, and the helpers share that scanner by reference, so they
 * must be called in the order of the text. The fields found meet in Assemble, which checks their
 * ranges and takes off the zone offset.
 */
#include "feeds/dates.h"

#include <array>
#include <cctype>
#include <cstdio>

namespace gazette::feeds {

namespace {

constexpr std::array<std::string_view, 12> kMonths = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
constexpr std::array<std::string_view, 7> kWeekdays = {
    "Thursday", "Friday", "Saturday", "Sunday", "Monday", "Tuesday", "Wednesday"};  // from 1970-01-01

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// `month` must already be within 1 to 12, as it indexes the table; Assemble tests it before
// calling.
int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(int year, int month, int day) {
  // The year is counted from March, so that a leap day falls at its very end and no later month
  // shifts. January and February therefore belong to the year before.
  const int y = year - (month <= 2 ? 1 : 0);
  // Taking 399 off a negative year makes the division round down, which keeps `yoe` within 0 to
  // 399.
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  // With March as month 0, (153 * m + 2) / 5 is the number of days before month m: 0 for March, 31
  // for April, 61 for May.
  const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // A 400-year era has 146097 days, and 719468 shifts day 0 to 1970-01-01. For 2024-02-29: era 5,
  // yoe 23, doy 365, doe 8765, so 730485 + 8765 - 719468 = 19782.
  return static_cast<std::int64_t>(era) * 146097 + doe - 719468;
}

struct Civil {
  int year, month, day;
};
// The inverse of DaysFromCivil, and it must keep the same March-based year. Day 19782 gives era 5
// and doe 8765, then yoe 23, doy 365, mp 11, and so 2024-02-29.
Civil CivilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<int>(z - era * 146097);
  // The leap days are taken out before dividing by 365; without that, the last days of a leap year
  // would count as the next year.
  const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int mp = (5 * doy + 2) / 153;
  const int day = doy - (153 * mp + 2) / 5 + 1;
  // `mp` counts from March, so 0 to 9 are March to December, and 10 and 11 are January and
  // February, for which the year is raised by one.
  const int month = mp + (mp < 10 ? 3 : -9);
  return {static_cast<int>(yoe + era * 400) + (month <= 2 ? 1 : 0), month, day};
}

// A cursor over the text with the few readers both forms need.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}
  bool AtEnd() const { return pos_ >= text_.size(); }
  // The end reads as '\0', which is no digit, letter or blank, so the loops built on Peek stop
  // there without a test of their own.
  char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }
  void SkipBlanks() {
    while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\r' || Peek() == '\n')) ++pos_;
  }
  bool Take(char c) {
    if (Peek() != c) return false;
    ++pos_;
    return true;
  }
  // Exactly `min`..`max` digits.
  std::optional<int> Number(int min, int max) {
    int value = 0;
    int count = 0;
    // The cast matters: a byte above 127 may be a negative char, which isdigit must not be given.
    while (count < max && std::isdigit(static_cast<unsigned char>(Peek())) != 0) {
      value = value * 10 + (Peek() - '0');
      ++pos_;
      ++count;
    }
    // Digits already read are not given back, so a caller that gets nothing has to give up rather
    // than try another form from here.
    if (count < min) return std::nullopt;
    return value;
  }
  // Empty when no letter stands at the cursor. The view points into the scanned text and lives no
  // longer than that does.
  std::string_view Word() {
    const std::size_t start = pos_;
    while (std::isalpha(static_cast<unsigned char>(Peek())) != 0) ++pos_;
    return text_.substr(start, pos_ - start);
  }
  // Looks ahead without moving, so callers can tell "0530" from "05:30", or a two-digit year from
  // a four-digit one, before reading.
  std::size_t Digits() const {
    std::size_t n = 0;
    while (pos_ + n < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_ + n]))) ++n;
    return n;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

std::optional<std::int64_t> Assemble(int year, int month, int day, int hour, int minute,
                                     int second, int offset_minutes) {
  // The order counts: the month is tested before DaysInMonth uses it. No test for negative fields
  // is needed, since the readers above produce only digits.
  if (year < 1900 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month) || hour > 23 || minute > 59 || second > 60) {
    return std::nullopt;
  }
  if (second == 60) second = 59;  // a leap second is shown as the second before
  // The offset is minutes east of UTC, so it is subtracted: 12:00 at +02:00 is 10:00 UTC.
  return SecondsOfUtc(year, month, day, hour, minute, second) -
         static_cast<std::int64_t>(offset_minutes) * 60;
}

struct ClockTime {
  // `withSeconds` tells "08:49" from "08:49:00"; only after written seconds does ParseIso look for
  // a fraction.
  int hour = 0;
  int minute = 0;
  int second = 0;
  bool withSeconds = false;
};

// "h:mm" or "h:mm:ss", the hour of `fewestHourDigits` to two digits; empty
// when the time is cut short.
std::optional<ClockTime> TimeOfDay(Scanner& in, int fewestHourDigits) {
  const auto h = in.Number(fewestHourDigits, 2);
  if (!h || !in.Take(':')) return std::nullopt;
  const auto m = in.Number(2, 2);
  if (!m) return std::nullopt;
  ClockTime t{*h, *m, 0, false};
  if (in.Take(':')) {
    const auto s = in.Number(2, 2);
    if (!s) return std::nullopt;
    t.second = *s;
    t.withSeconds = true;
  }
  return t;
}

// "+hh:mm", "+hhmm", "+hh", "Z", or nothing (UTC).
std::optional<int> IsoOffset(Scanner& in) {
  if (in.AtEnd() || in.Take('Z') || in.Take('z')) return 0;
  const char sign = in.Peek();
  if (sign != '+' && sign != '-') return std::nullopt;
  in.Take(sign);
  const auto hours = in.Number(2, 2);
  if (!hours) return std::nullopt;
  int minutes = 0;
  in.Take(':');
  if (!in.AtEnd()) {
    const auto m = in.Number(2, 2);
    if (!m) return std::nullopt;
    minutes = *m;
  }
  if (*hours > 23 || minutes > 59) return std::nullopt;
  // The sign covers hours and minutes together: "-03:30" is 3 * 60 + 30 = 210, returned as -210.
  const int total = *hours * 60 + minutes;
  return sign == '-' ? -total : total;
}

std::optional<std::int64_t> ParseIso(std::string_view text) {
  Scanner in(text);
  in.SkipBlanks();
  const auto year = in.Number(4, 4);
  if (!year || !in.Take('-')) return std::nullopt;
  const auto month = in.Number(2, 2);
  if (!month || !in.Take('-')) return std::nullopt;
  const auto day = in.Number(2, 2);
  if (!day) return std::nullopt;
  // These zeros stand when only a date is given, so 2024-02-29 means midnight UTC, 19782 * 86400 =
  // 1709164800.
  int hour = 0, minute = 0, second = 0, offset = 0;
  if (in.Take('T') || in.Take('t') || in.Take(' ')) {
    const auto t = TimeOfDay(in, 2);
    if (!t) return std::nullopt;
    hour = t->hour, minute = t->minute, second = t->second;
    if (t->withSeconds && (in.Take('.') || in.Take(','))) {
      // The fraction is read and thrown away, so 37.999 stays 37. It is taken in runs of nine
      // digits at most, since a longer run could overflow the int in Number.
      if (!in.Number(1, 9)) return std::nullopt;
      while (in.Digits() > 0) in.Number(1, 9);
    }
    const auto o = IsoOffset(in);
    if (!o) return std::nullopt;
    offset = *o;
  }
  in.SkipBlanks();
  if (!in.AtEnd()) return std::nullopt;
  return Assemble(*year, *month, *day, hour, minute, second, offset);
}

// The zone names feeds write, in minutes east of UTC. Where a name is used
// for more than one zone, the one most feeds mean: IST is India's, BST
// British summer time, CST and AST North America's.
std::optional<int> NamedZone(std::string_view zone) {
  struct Zone {
    std::string_view name;
    int minutes;
  };
  static constexpr Zone kZones[] = {
      {"UT", 0},       {"UTC", 0},      {"GMT", 0},      {"Z", 0},        {"WET", 0},
      {"WEST", 60},    {"BST", 60},     {"IST", 330},    {"CET", 60},     {"CEST", 120},
      {"MET", 60},     {"MEST", 120},   {"MEZ", 60},     {"MESZ", 120},   {"EET", 120},
      {"EEST", 180},   {"MSK", 180},    {"MSD", 240},    {"WAT", 60},     {"CAT", 120},
      {"EAT", 180},    {"SAST", 120},   {"PKT", 300},    {"NPT", 345},    {"ICT", 420},
      {"WIB", 420},    {"HKT", 480},    {"SGT", 480},    {"PHT", 480},    {"AWST", 480},
      {"WITA", 480},   {"KST", 540},    {"JST", 540},    {"WIT", 540},    {"ACST", 570},
      {"ACDT", 630},   {"AEST", 600},   {"AEDT", 660},   {"NZST", 720},   {"NZDT", 780},
      {"EST", -300},   {"EDT", -240},   {"CST", -360},   {"CDT", -300},   {"MST", -420},
      {"MDT", -360},   {"PST", -480},   {"PDT", -420},   {"AKST", -540},  {"AKDT", -480},
      {"HST", -600},   {"HAST", -600},  {"HADT", -540},  {"AST", -240},   {"ADT", -180},
      {"NST", -210},   {"NDT", -150},   {"BRT", -180},   {"BRST", -120},  {"ART", -180},
      {"CLT", -240},   {"CLST", -180}};
  // The table comes before the single-letter rule below. A name found by neither gives nothing,
  // and Zone decides what that means.
  for (const Zone& z : kZones) {
    if (SameNoCase(z.name, zone)) return z.minutes;
  }
  // The military letters were given the wrong sign in the old mail
  // standard, so their meaning is unknown: read them as UTC.
  if (zone.size() == 1 && std::isalpha(static_cast<unsigned char>(zone[0])) != 0 &&
      std::toupper(static_cast<unsigned char>(zone[0])) != 'J') {
    return 0;
  }
  return std::nullopt;
}

// "+hhmm", "+hh:mm" or "+hh" after the sign at the scanner; empty when it
// is none of these.
std::optional<int> NumericZone(Scanner& in) {
  const char sign = in.Peek();
  if (sign != '+' && sign != '-') return std::nullopt;
  in.Take(sign);
  int hours = 0, minutes = 0;
  if (in.Digits() == 4) {
    // "+0530" is read as 530, which splits into 5 and 30 and makes 330 minutes. The digits were
    // counted first, so the reader cannot come back empty.
    const int hhmm = *in.Number(4, 4);
    hours = hhmm / 100, minutes = hhmm % 100;
  } else if (in.Digits() == 2 || in.Digits() == 1) {
    hours = *in.Number(1, 2);
    if (in.Take(':')) {
      const auto m = in.Number(2, 2);
      if (!m) return std::nullopt;
      minutes = *m;
    }
  } else {
    // Three digits, or more than four, are refused, because there is no telling where the hours
    // end.
    return std::nullopt;
  }
  if (hours > 23 || minutes > 59) return std::nullopt;
  const int total = hours * 60 + minutes;
  return sign == '-' ? -total : total;
}

// A zone at the scanner: a number, a name, or a name and a number
// ("GMT+01:00"). A name that is not known is read as UTC and given back in
// `unknown`. Empty when what is there is no zone.
std::optional<int> Zone(Scanner& in, std::string& unknown) {
  if (in.Peek() == '+' || in.Peek() == '-') return NumericZone(in);
  const std::string_view name = in.Word();
  if (name.empty() || name.size() > 6) return std::nullopt;
  std::optional<int> offset = NamedZone(name);
  if (in.Peek() == '+' || in.Peek() == '-') {
    const auto extra = NumericZone(in);
    if (!extra) return std::nullopt;
    // A name with a number counts as known, even if the name is not: the number settles the offset
    // and `unknown` stays empty. "GMT+01:00" gives 0 + 60.
    return offset.value_or(0) + *extra;
  }
  if (!offset) {
    unknown = std::string(name);
    offset = 0;
  }
  return offset;
}

std::optional<int> MonthOfName(std::string_view name) {
  for (std::size_t m = 0; m < kMonths.size(); ++m) {
    // From three letters on, the beginning of a month's name is enough, so "Sep", "Sept" and
    // "September" all give 9. Shorter words are refused, as "Ma" could be March or May.
    if (SameNoCase(name, kMonths[m]) ||
        (name.size() >= 3 && SameNoCase(name, kMonths[m].substr(0, name.size())))) {
      return static_cast<int>(m) + 1;
    }
  }
  return std::nullopt;
}

// What may follow the zone: nothing, or a comment such as "(PST)".
bool EndsWell(Scanner& in) {
  in.SkipBlanks();
  return in.AtEnd() || in.Peek() == '(';
}

// The C library's form, "Sun Nov  6 08:49:37 1994", the zone before or
// after the year ("Tue Jun 10 04:00:00 GMT 2003"), read from the month.
std::optional<std::int64_t> ParseAsctime(Scanner& in, std::string& unknown) {
  const auto month = MonthOfName(in.Word());
  if (!month) return std::nullopt;
  in.SkipBlanks();
  const auto day = in.Number(1, 2);
  if (!day) return std::nullopt;
  in.SkipBlanks();
  const auto t = TimeOfDay(in, 1);
  if (!t) return std::nullopt;
  in.SkipBlanks();
  int offset = 0;
  bool zoned = false;
  // Anything but a digit here must be a zone standing before the year. Text that ends after the
  // time fails in Zone, since the year is still to come.
  if (std::isdigit(static_cast<unsigned char>(in.Peek())) == 0) {
    const auto zone = Zone(in, unknown);
    if (!zone) return std::nullopt;
    offset = *zone;
    zoned = true;
    in.SkipBlanks();
  }
  if (in.Digits() != 4) return std::nullopt;
  const int year = *in.Number(4, 4);
  in.SkipBlanks();
  // A zone is looked for after the year only if none came before it; a second one makes EndsWell
  // fail.
  if (!zoned && !in.AtEnd() && in.Peek() != '(') {
    const auto zone = Zone(in, unknown);
    if (!zone) return std::nullopt;
    offset = *zone;
  }
  if (!EndsWell(in)) return std::nullopt;
  return Assemble(year, *month, *day, t->hour, t->minute, t->second, offset);
}

std::optional<std::int64_t> ParseMail(std::string_view text, std::string& unknown) {
  Scanner in(text);
  in.SkipBlanks();
  // The weekday is optional and not checked: feeds often get it wrong.
  if (std::isalpha(static_cast<unsigned char>(in.Peek())) != 0) {
    in.Word();
    in.SkipBlanks();
    in.Take(',');
    in.SkipBlanks();
    // A second word after the weekday can only be a month, as the mail form has the day's number
    // there. The scanner stays on it for ParseAsctime.
    if (std::isalpha(static_cast<unsigned char>(in.Peek())) != 0) return ParseAsctime(in, unknown);
  }
  const auto day = in.Number(1, 2);
  if (!day) return std::nullopt;
  in.SkipBlanks();
  // The optional dashes here and after the month let "06-Nov-94" through as well as "06 Nov 1994".
  in.Take('-');
  const auto month = MonthOfName(in.Word());
  if (!month) return std::nullopt;
  in.SkipBlanks();
  in.Take('-');
  const std::size_t year_digits = in.Digits();
  if (year_digits != 2 && year_digits != 4) return std::nullopt;
  int year = *in.Number(2, 4);
  // Two digits stand for 1950 to 2049: 49 gives 2049 and 50 gives 1950.
  if (year_digits == 2) year += year < 50 ? 2000 : 1900;
  in.SkipBlanks();
  int hour = 0, minute = 0, second = 0, offset = 0;
  if (!in.AtEnd()) {
    const auto t = TimeOfDay(in, 1);
    if (!t) return std::nullopt;
    hour = t->hour, minute = t->minute, second = t->second;
    in.SkipBlanks();
    if (!in.AtEnd()) {
      const auto zone = Zone(in, unknown);
      if (!zone) return std::nullopt;
      offset = *zone;
      if (!EndsWell(in)) return std::nullopt;
    }
  }
  return Assemble(year, *month, *day, hour, minute, second, offset);
}

}  // namespace

// Checks nothing; the caller must pass a real date. The day count is 64 bits wide, so the product
// goes past 2038 without overflow.
std::int64_t SecondsOfUtc(int year, int month, int day, int hour, int minute, int second) {
  return DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

FeedDate ReadFeedDate(std::string_view text) {
  FeedDate date;
  if (text.size() > 200) return date;
  date.seconds = ParseIso(text);
  // The mail form starts over with a scanner of its own, so whatever the ISO attempt consumed does
  // not matter.
  if (!date.seconds) date.seconds = ParseMail(text, date.unknown_zone);
  // Zone may have noted an unknown name before a later part of the text failed; a date that was
  // not read must not carry it.
  if (!date.seconds) date.unknown_zone.clear();
  return date;
}

std::optional<std::int64_t> ParseFeedDate(std::string_view text) { return ReadFeedDate(text).seconds; }

std::string FormatItemDate(std::int64_t seconds) {
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  // Division rounds toward zero, so times before 1970 need a step back: -1 gives day 0 and rest
  // -1, corrected to day -1 and 86399, which is 23:59 on December 31, 1969.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  const Civil civil = CivilFromDays(days);
  // The added 7 keeps the index from being negative for days before 1970: day -1 gives 6,
  // Wednesday. Day 9075 gives 3, Sunday.
  const auto weekday = static_cast<std::size_t>(((days % 7) + 7) % 7);
  char text[96];
  // The names are copied into strings because %s needs a terminating zero, which a string_view
  // does not promise. The copies live until the call is over.
  std::snprintf(text, sizeof text, "%s, %s %d, %d %02d:%02d UTC",
                std::string(kWeekdays[weekday]).c_str(),
                std::string(kMonths[static_cast<std::size_t>(civil.month - 1)]).c_str(), civil.day,
                civil.year, static_cast<int>(rest / 3600), static_cast<int>(rest % 3600 / 60));
  return text;
}

}  // namespace gazette::feeds
