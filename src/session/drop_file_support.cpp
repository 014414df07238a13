#include "session/drop_file_support.h"

#include "base/error_codes.h"
#include "base/text.h"
#include "platform/dos_files.h"
#include "session/door.h"
#include "session/drop_file_error.h"
#include "session/drop_files.h"

namespace gazette {

namespace dropfile {

const std::string& DropLines::operator[](std::size_t number) const {
  static const std::string kMissing;
  if (number == 0 || number > lines_.size()) return kMissing;
  return lines_[number - 1];
}

DropLines ReadDropLines(Door& door, std::size_t maxLines, int place, Trimming trimming) {
  std::vector<std::string> lines;
  AtDropPlace(place, [&] { lines = ReadTextLines(door.rec.DropFilePath, maxLines); });
  if (trimming == Trimming::kBlanks) {
    for (std::string& line : lines) line = TrimBlanks(line);
  }
  return DropLines(std::move(lines));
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

std::int16_t MinuteOfTimeText(std::string_view text) {
  // Two characters each way can hold at most 99 or -9, so this always fits.
  const double minute = NumericValue(LeftText(text, 2)) * 60 + NumericValue(RightText(text, 2));
  return RoundToInt16(minute).value_or(0);
}

void TakeLogonTime(SessionRecord& r, const std::string& line) {
  r.LogonTimeText = line;
  r.TimeOn = TrimBlanks(LeftText(line, 5));
  r.LogonMinute = MinuteOfTimeText(r.TimeOn);
}

std::string ZeroWhenLocal(const std::string& speed) { return speed == "LOCAL" ? "0" : speed; }

std::string YesNo(std::int32_t flag, std::int32_t yes) { return flag == yes ? "Y" : "N"; }

std::string ClockHourMinute(Door& door) { return door.os.clock.Now().HourMinute(); }

std::string ClockShortDate(Door& door) { return door.os.clock.Now().ShortDate(); }

void ReplaceDropFile(Door& door, const std::vector<std::string>& lines, int place) {
  AtDropPlace(place, [&] { ReplaceTextFile(door.rec.DropFilePath, lines); });
}

std::string RecordText(std::span<const std::uint8_t> record, std::size_t offset, std::size_t length) {
  std::string text;
  for (std::size_t i = offset; i < offset + length && i < record.size(); ++i) {
    text.push_back(static_cast<char>(record[i]));
  }
  return text;
}

std::int16_t RecordInt16(std::span<const std::uint8_t> record, std::size_t offset) {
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
  for (std::size_t i = 0; i < length; ++i) {
    record[offset + i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : std::uint8_t(' ');
  }
}

void PutRecordInt16(std::span<std::uint8_t> record, std::size_t offset, std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  record[offset] = std::uint8_t(bits & 0xFF);
  record[offset + 1] = std::uint8_t((bits >> 8) & 0xFF);
}

void PutRecordInt32(std::span<std::uint8_t> record, std::size_t offset, std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  for (std::size_t i = 0; i < 4; ++i) record[offset + i] = std::uint8_t((bits >> (8 * i)) & 0xFF);
}

}  // namespace dropfile

void CheckDropFile(std::string_view path, int place) {
  if (FileExists(path) == -1) return;
  // A name the door refuses to resolve is not missing: the log says why.
  try {
    ResolveDosPath(path);
  } catch (const FileError& failure) {
    if (failure.refused) throw DropFileError{DropFileError::Kind::kFailure, failure.code, place, failure.detail};
  }
  throw DropFileError{DropFileError::Kind::kMissing, error::kFileNotFound, place, {}};
}

}  // namespace gazette
