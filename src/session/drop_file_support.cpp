/*
 * Turns drop-file lines and binary record bytes into session-record values and back, and refuses
 * what cannot be read. A text reader checks the path with CheckDropFile, gets the lines from
 * ReadDropLines and takes fields out of them with the number, port and time functions, which
 * report a failure at the caller's `place`. No state is kept here between calls: results are
 * returned or go into the session record and host settings passed in. The last group packs and
 * unpacks little-endian fields and, RecordText aside, leaves the checking of offsets to its
 * callers.
 */
#include "session/drop_file_support.h"

#include "base/error_codes.h"
#include "base/text.h"
#include "session/drop_file_error.h"

namespace gazette {

namespace dropfile {

// The empty text is static so that the returned reference stays valid; a reference to a real line
// lasts only as long as this object. Number 0 gets the empty text too.
const std::string& DropLines::operator[](std::size_t number) const {
  static const std::string kMissing;
  if (number == 0 || number > lines_.size()) return kMissing;
  return lines_[number - 1];
}

void CheckDropFile(DropFileSource& files, const std::string& path, int place) {
  if (files.Exists(path) == -1) return;
  // A name the door refuses to resolve is not missing: the log says why.
  try {
    files.Resolve(path);
  } catch (const FileError& failure) {
    if (failure.refused) throw DropFileError{DropFileError::Kind::kFailure, failure.code, place, failure.detail};
  }
  // Reached when the name resolves after all, or fails without being refused: both count as
  // missing.
  throw DropFileError{DropFileError::Kind::kMissing, error::kFileNotFound, place, {}};
}

DropLines ReadDropLines(DropFileSource& files, DropRead& read, const std::string& path, std::size_t maxLines,
                        int place, Trimming trimming) {
  SourceLines text;
  AtDropPlace(place, [&] { text = files.Lines(path, maxLines); });
  read.host.dropLineEnd = text.lineEnd;
  std::vector<std::string>& lines = text.lines;
  if (trimming == Trimming::kBlanks) {
    for (std::string& line : lines) line = TrimBlanks(line);
  }
  return DropLines(std::move(lines));
}

void RefuseDropFile(int place, std::string why, int code) {
  throw DropFileError{DropFileError::Kind::kFailure, code, place, std::move(why)};
}

std::string QuotedLine(std::string_view text) {
  constexpr std::size_t kShown = 40;
  if (text.size() <= kShown) return "\"" + std::string(text) + "\"";
  return "\"" + std::string(text.substr(0, kShown)) + "...\"";
}

void RefuseWhenEmpty(const DropLines& line, std::string_view format, int place) {
  for (std::size_t k = 1; k <= line.Count(); ++k) {
    // Blanks are removed here as well, since lines read with Trimming::kNone still have theirs.
    if (!TrimBlanks(line[k]).empty()) return;
  }
  RefuseDropFile(place, std::string(format) + " is empty");
}

namespace {

// Blanks, an optional sign, then a digit (or a point and a digit): the
// start of what the numeric value reads as a number.
bool BeginsWithNumber(std::string_view text) {
  // " -5", "+.5" and "12abc" pass; "-", "." and "COM1" do not. The bounds are tested again after
  // the sign and the point because either may be the last character.
  std::size_t at = text.find_first_not_of(' ');
  if (at == std::string_view::npos) return false;
  if (text[at] == '+' || text[at] == '-') ++at;
  if (at < text.size() && text[at] == '.') ++at;
  return at < text.size() && text[at] >= '0' && text[at] <= '9';
}

// "FORMAT line N" and why it is refused, with the line as it stands or
// the note that the file ends before it.
std::string LineProblem(const DropLines& line, std::size_t number, std::string_view format,
                        std::string_view isNot) {
  std::string why = std::string(format) + " line " + std::to_string(number) + " is not " + std::string(isNot);
  if (number > line.Count()) {
    return why + ": the file ends after " + std::to_string(line.Count()) +
           (line.Count() == 1 ? " line" : " lines");
  }
  return why + ": " + QuotedLine(line[number]);
}

}  // namespace

std::optional<std::int16_t> TakePortLine(const DropLines& line, std::size_t number, std::string_view format,
                                         int place) {
  const std::string& text = line[number];
  // "COM" is what marks the format's port line; a number after it that names
  // no usable port (COM0, COMX) makes the call local, as it always did.
  if (ToUpperAscii(LeftText(text, 3)) != "COM") {
    if (line.Count() == 0) RefuseDropFile(place, std::string(format) + " is empty");
    RefuseDropFile(place, LineProblem(line, number, format, "a COM port"));
  }
  // The text holds at least "COM" by now, so PortFromLine cannot find it too short.
  return PortFromLine(text, place);
}

void RequireNumberLine(const DropLines& line, std::size_t number, std::string_view what, std::string_view format,
                       int place) {
  if (BeginsWithNumber(line[number])) return;
  if (line.Count() == 0) RefuseDropFile(place, std::string(format) + " is empty");
  RefuseDropFile(place, LineProblem(line, number, format, what));
}

std::int16_t MinutesLeftOf(HostSettings& host, std::string_view text, std::size_t number,
                           std::string_view format, int place, bool confirmedMinutes) {
  constexpr std::int32_t kDay = 24 * 60;
  // Read in 32 bits first: a day in seconds, 86400, would overflow a 16-bit field before it could
  // become 1440 minutes.
  const std::int32_t value = Number32(text, place);
  // 5400 is read as 90 minutes; 1440 is not above a day and 1441 is no multiple of 60, so both
  // stay as they are.
  if (value > kDay && value % 60 == 0 && !confirmedMinutes) {
    const std::int32_t minutes = value / 60;
    host.remarks.push_back(std::string(format) + " line " + std::to_string(number) + " gives " +
                                std::to_string(value) +
                                " minutes left, more than a day and a whole number of minutes in "
                                "seconds: read as seconds, " +
                                std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes"));
    return Fit16(minutes, place);
  }
  return Fit16(value, place);
}

std::int16_t Number16(std::string_view text, int place) {
  return Fit16(NumericValue(text), place);
}

std::int32_t Number32(std::string_view text, int place) {
  const std::optional<std::int32_t> value = RoundToInt32(NumericValue(text));
  if (!value) FailDropFile(error::kOverflow, place);
  return *value;
}

std::int16_t Fit16(double value, int place) {
  const std::optional<std::int16_t> fitted = RoundToInt16(value);
  if (!fitted) FailDropFile(error::kOverflow, place);
  return *fitted;
}

std::optional<std::int16_t> PortFromLine(std::string_view line, int place) {
  if (line.size() < 3) FailDropFile(error::kIllegalFunctionCall, place);
  // Far outside 1-15 is as unusable as 0, so it needs no field of its own.
  const std::optional<std::int16_t> port = RoundToInt16(NumericValue(line.substr(3)));
  if (!port || *port < 1 || *port > 15) return std::nullopt;
  return port;
}

// "13:30" gives 13 * 60 + 30 = 810. Nothing holds the result inside a day: "99:99" gives 6039.
std::int16_t MinuteOfTimeText(std::string_view text) {
  // Two characters each way can hold at most 99 or -9, so this always fits.
  const double minute = NumericValue(LeftText(text, 2)) * 60 + NumericValue(RightText(text, 2));
  return RoundToInt16(minute).value_or(0);
}

std::int16_t LogonMinuteOf(std::string_view hhmm, std::string_view after, int now) {
  const int minute = MinuteOfTimeText(hhmm);
  const int hour = static_cast<int>(NumericValue(LeftText(hhmm, 2)));
  const int minutes = minute - hour * 60;
  // Hour 0 and hours from 13 up can be read one way only, and impossible minutes are left alone.
  if (hour < 1 || hour > 12 || minutes < 0 || minutes > 59) return static_cast<std::int16_t>(minute);
  // 12 o'clock is hour 0 of its half: 12:30 is minute 30 in the morning, and 750 once 720 is
  // added.
  const int morning = (hour % 12) * 60 + minutes;
  const std::string half = LeftText(ToUpperAscii(TrimBlanks(after)), 2);
  if (half == "AM") return static_cast<std::int16_t>(morning);
  if (half == "PM") return static_cast<std::int16_t>(morning + 720);
  // At 13:40 (820), 01:30 lies 730 minutes back, which is too far, so the other reading, 810, is
  // taken below.
  const int back = now - minute;
  if (back >= 0 && back <= 720) return static_cast<std::int16_t>(minute);
  // Of the two readings, one lies less than twelve hours before now.
  const int sinceMorning = ((now - morning) % 1440 + 1440) % 1440;
  return static_cast<std::int16_t>(sinceMorning < 720 ? morning : morning + 720);
}

void TakeLogonTime(SessionRecord& r, const std::string& line, int now) {
  r.LogonTimeText = line;
  r.TimeOn = TrimBlanks(LeftText(line, 5));
  r.LogonMinute = LogonMinuteOf(r.TimeOn, line.size() > 5 ? std::string_view(line).substr(5) : "", now);
}

std::string ZeroWhenLocal(const std::string& speed) { return speed == "LOCAL" ? "0" : speed; }

void MakeSpeedLocal(DropRead& read) {
  // Without this return a second call would save "LOCAL" over the host's own word.
  if (read.rec.ConnectSpeed == "LOCAL") return;
  read.host.speedWord = read.rec.ConnectSpeed;
  read.rec.ConnectSpeed = "LOCAL";
}

std::string YesNo(std::int32_t flag, std::int32_t yes) { return flag == yes ? "Y" : "N"; }

std::string RecordText(std::span<const std::uint8_t> record, std::size_t offset, std::size_t length) {
  std::string text;
  // Stops at the record's end, so a short record gives a shorter text or none; padding blanks are
  // kept.
  for (std::size_t i = offset; i < offset + length && i < record.size(); ++i) {
    text.push_back(static_cast<char>(record[i]));
  }
  return text;
}

std::int16_t RecordInt16(std::span<const std::uint8_t> record, std::size_t offset) {
  // Bytes 34 12 (hex) give 0x1234; FF FF gives -1 through the cast. Both bytes must lie inside the
  // record.
  return static_cast<std::int16_t>(record[offset] | (record[offset + 1] << 8));
}

std::int32_t RecordInt32(std::span<const std::uint8_t> record, std::size_t offset) {
  const std::uint32_t value = std::uint32_t(record[offset]) | (std::uint32_t(record[offset + 1]) << 8) |
                              (std::uint32_t(record[offset + 2]) << 16) |
                              (std::uint32_t(record[offset + 3]) << 24);
  return static_cast<std::int32_t>(value);
}

void PutRecordText(std::span<std::uint8_t> record, std::size_t offset, std::size_t length,
                   std::string_view text) {
  // Writes the full width each time, so nothing of a longer earlier text remains; there is no
  // terminating zero.
  for (std::size_t i = 0; i < length; ++i) {
    record[offset + i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : std::uint8_t(' ');
  }
}

void PutRecordInt16(std::span<std::uint8_t> record, std::size_t offset, std::int32_t value) {
  // Through unsigned, a negative value keeps its two's complement bits: -2 is stored as FE FF.
  const auto bits = static_cast<std::uint32_t>(value);
  record[offset] = std::uint8_t(bits & 0xFF);
  record[offset + 1] = std::uint8_t((bits >> 8) & 0xFF);
}

void PutRecordInt32(std::span<std::uint8_t> record, std::size_t offset, std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  for (std::size_t i = 0; i < 4; ++i) record[offset + i] = std::uint8_t((bits >> (8 * i)) & 0xFF);
}

}  // namespace dropfile

}  // namespace gazette
