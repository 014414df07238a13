// Pieces shared by the drop-file readers and writers: line access with the
// readers' trimming, numbers that must fit their fields, the port-line cut,
// fixed-width fields of the binary records.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error_codes.h"
#include "session/drop_file_source.h"

namespace gazette {

namespace dropfile {

// The lines a reader took from its file, numbered from 1; a line the file
// does not have is the empty text.
class DropLines {
 public:
  explicit DropLines(std::vector<std::string> lines) : lines_(std::move(lines)) {}
  const std::string& operator[](std::size_t number) const;
  std::size_t Count() const { return lines_.size(); }

 private:
  std::vector<std::string> lines_;
};

enum class Trimming { kBlanks, kNone };

// Returns when `path` names a readable file; otherwise throws the missing
// drop file (error 53) at `place`, or the refusal where the door would not
// resolve the name.
void CheckDropFile(DropFileSource& files, const std::string& path, int place);

// Up to `maxLines` lines of the file at `path`, blanks removed from both
// ends unless told otherwise. A failure is thrown at `place`. How the file's
// lines ended is kept in the host settings for its write-back.
DropLines ReadDropLines(DropFileSource& files, DropRead& read, const std::string& path, std::size_t maxLines,
                        int place, Trimming trimming = Trimming::kBlanks);

// Ends the door as for a damaged drop file: error `code` at `place`, with
// `why` (what in the file cannot be what its format says) for the sysop's
// log. Nothing is written back.
[[noreturn]] void RefuseDropFile(int place, std::string why, int code = error::kIllegalFunctionCall);

// `text` in double quotes for a log line, cut after 40 characters.
std::string QuotedLine(std::string_view text);

// Refuses a file without a single character in its lines: "`format` is
// empty".
void RefuseWhenEmpty(const DropLines& line, std::string_view format, int place);

// The port line `number` of a text drop file, which must begin with "COM"
// (any case); anything else is refused in words. The port as PortFromLine
// gives it.
std::optional<std::int16_t> TakePortLine(const DropLines& line, std::size_t number, std::string_view format,
                                         int place);

// Line `number` must begin with a number (a record number, a count): what
// another format's text or random bytes never do. Refused in words.
void RequireNumberLine(const DropLines& line, std::size_t number, std::string_view what, std::string_view format,
                       int place);

// Minutes left from a line a host may have filled with seconds: above a
// day (1,440) and a whole number of minutes in seconds, the value is taken
// as seconds, unless `confirmedMinutes`, and a remark for the host says so.
// Fits 16 bits or is an overflow at `place`.
std::int16_t MinutesLeftOf(HostSettings& host, std::string_view text, std::size_t number,
                           std::string_view format, int place, bool confirmedMinutes = false);

// The numeric value of `text` rounded into a 16- or 32-bit field; a value
// that does not fit is thrown as Overflow at `place` instead of wrapping.
std::int16_t Number16(std::string_view text, int place);
std::int32_t Number32(std::string_view text, int place);
// A computed value that must fit a 16-bit field, likewise.
std::int16_t Fit16(double value, int place);

// The port number of a "COMn" line: the numeric value of the line after its
// first three characters. A line too short to cut throws Illegal Function
// Call at `place`. Empty when the number lies outside 1-15 (no usable port).
std::optional<std::int16_t> PortFromLine(std::string_view line, int place);

// Minute of the day of an "HH:MM" text: the first two characters as hours,
// the last two as minutes.
std::int16_t MinuteOfTimeText(std::string_view text);

// The minute of the day a call began, from the host's time `hhmm` ("HH:MM"
// as MinuteOfTimeText reads it) and what follows it on its line, at minute
// `now` of the day. An "AM" or "PM" that follows is taken. A 12-hour host
// writes the afternoon without either (01:30 for 13:30): a time of 1 to 12
// o'clock that would lie in the future or more than twelve hours back is
// taken as the other 12-hour reading, the one less than twelve hours before
// now. Any other time is taken as it stands.
std::int16_t LogonMinuteOf(std::string_view hhmm, std::string_view after, int now);

// A logon-time line starting HH:MM (CALLINFO.BBS, USERINFO.DAT) gives
// LogonTimeText as read, TimeOn and the minute of the day (LogonMinuteOf,
// at the clock's minute `now`).
void TakeLogonTime(SessionRecord& r, const std::string& line, int now);

// A local session goes back as speed "0", as the SFDOORS.DAT and TRIBBS.SYS
// hosts write one.
std::string ZeroWhenLocal(const std::string& speed);

// The drop file makes the call local: ConnectSpeed becomes "LOCAL", and the
// word it held, the speed as the host wrote it, is kept in the host
// settings (HostSettings::speedWord). A second call keeps the first word.
void MakeSpeedLocal(DropRead& read);

// "Y"/"N" for a flag equal to `yes` or not.
std::string YesNo(std::int32_t flag, std::int32_t yes);

// Fixed-width fields of the little-endian binary records.
std::string RecordText(std::span<const std::uint8_t> record, std::size_t offset, std::size_t length);
std::int16_t RecordInt16(std::span<const std::uint8_t> record, std::size_t offset);
std::int32_t RecordInt32(std::span<const std::uint8_t> record, std::size_t offset);
// `text` cut to `length` or padded with blanks.
void PutRecordText(std::span<std::uint8_t> record, std::size_t offset, std::size_t length,
                   std::string_view text);
// The low 16 bits / all 32 bits of `value`, little-endian.
void PutRecordInt16(std::span<std::uint8_t> record, std::size_t offset, std::int32_t value);
void PutRecordInt32(std::span<std::uint8_t> record, std::size_t offset, std::int32_t value);

}  // namespace dropfile
}  // namespace gazette
