// Pieces shared by the drop-file readers and writers: line access with the
// readers' trimming, numbers that must fit their fields, the port-line cut,
// clock texts, fixed-width fields of the binary records and the replacement
// of a text drop file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gazette {

struct Door;
struct SessionRecord;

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

// Up to `maxLines` lines of the file at DropFilePath, blanks removed from
// both ends unless told otherwise. A failure is thrown at `place`.
DropLines ReadDropLines(Door& door, std::size_t maxLines, int place,
                        Trimming trimming = Trimming::kBlanks);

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

// A logon-time line starting HH:MM (CALLINFO.BBS, USERINFO.DAT) gives
// LogonTimeText as read, TimeOn and the minute of the day.
void TakeLogonTime(SessionRecord& r, const std::string& line);

// A local session goes back as speed "0", as the SFDOORS.DAT and TRIBBS.SYS
// hosts write one.
std::string ZeroWhenLocal(const std::string& speed);

// The drop file makes the call local: ConnectSpeed becomes "LOCAL", and the
// word it held, the speed as the host wrote it, is kept in the host
// settings (HostSettings::speedWord). A second call keeps the first word.
void MakeSpeedLocal(Door& door);

// "Y"/"N" for a flag equal to `yes` or not.
std::string YesNo(std::int32_t flag, std::int32_t yes);

// The clock's time of day as "HH:MM" and date as "MM-DD-YY".
std::string ClockHourMinute(Door& door);
std::string ClockShortDate(Door& door);

// Rewrites the text drop file at DropFilePath (atomically); a failure is
// thrown at `place` with the original left as it was.
void ReplaceDropFile(Door& door, const std::vector<std::string>& lines, int place);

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
