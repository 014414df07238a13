#include "session/drop_file_table.h"

#include <algorithm>

#include "base/text.h"
#include "session/door.h"
#include "session/drop_files.h"

namespace gazette {
namespace dropfile {

namespace {

void ReadRow(Door& door, const DropLines& line, const LineRow& row, const TextFormat& format) {
  SessionRecord& r = door.rec;
  const std::string& text = line[row.number];
  switch (row.codec) {
    case Codec::kText:
    case Codec::kTextTrimmed:
      r.*row.text = text;
      return;
    case Codec::kTextUnpadded:
      r.*row.text = TrimBlanks(text);
      return;
    case Codec::kTextStripped:
      r.*row.text = text;
      return;
    case Codec::kLogonTime:
      TakeLogonTime(r, text, door.os.clock.Now().MinuteOfDay());
      return;
    case Codec::kTextIfAny:
      if (!text.empty()) r.*row.text = text;
      return;
    case Codec::kRecord:
      RequireNumberLine(door, line, row.number, "a record number", format.name, format.readPlace);
      r.UserRecord = Number16(text, format.readPlace);
      return;
    case Codec::kDate:
      r.*row.text = LeftText(text, 2) + "-" + MidText(text, 4, 2) + "-" + RightText(text, 2);
      return;
    case Codec::kInt16:
      r.*row.int16 = Number16(text, format.readPlace);
      return;
    case Codec::kInt32:
      r.*row.int32 = Number32(text, format.readPlace);
      return;
    case Codec::kMinutes:
      r.MinutesLeft = Number16(text, format.readPlace);
      return;
    case Codec::kFlag:
      r.*row.int16 = TrimBlanks(text) == "Y" ? row.yes : std::int16_t(0);
      return;
    case Codec::kHook:
      if (row.read != nullptr) row.read(door, line, row.number, format);
      return;
  }
}

std::string WriteRow(const SessionRecord& r, const LineRow& row) {
  switch (row.codec) {
    case Codec::kText:
    case Codec::kTextUnpadded:
    case Codec::kTextIfAny:
    case Codec::kDate:
      return r.*row.text;
    case Codec::kRecord:
      return PlainNumber(r.UserRecord);
    case Codec::kTextStripped:
      return TrimBlanks(r.*row.text);
    case Codec::kLogonTime:
      return r.LogonTimeText;
    case Codec::kTextTrimmed:
      return TrimLeadingBlanks(r.*row.text);
    case Codec::kInt16:
      return PlainNumber(r.*row.int16);
    case Codec::kInt32:
      return PlainNumber(r.*row.int32);
    case Codec::kMinutes:
      return PlainNumber(r.MinutesRemaining);
    case Codec::kFlag:
      return YesNo(r.*row.int16, row.yes);
    case Codec::kHook:
      return row.write != nullptr ? row.write(r) : std::string();
  }
  return {};
}

}  // namespace

void SysopWhenRecordOne(Door& door) { door.rec.IsSysop = door.rec.UserRecord == 1 ? kOn : 0; }

void CallBeginsNow(Door& door) {
  SessionRecord& r = door.rec;
  r.LocalDisplay = kYes;
  r.TimeOn = ClockHourMinute(door);
  r.LogonMinute = MinuteOfTimeText(r.TimeOn);
  r.TimesOn = 1;
}

void ReadTextFormat(Door& door, const TextFormat& format) {
  door.rec.DropFileType = format.type;
  if (format.begin != nullptr) format.begin(door);
  CheckDropFile(door.os.files, door.rec.DropFilePath, format.readPlace);
  const DropLines line = ReadDropLines(door, format.lines, format.readPlace, format.trimming);
  if (format.refuseEmpty) RefuseWhenEmpty(door, line, format.name, format.readPlace);
  for (const LineRow& row : format.rows) {
    ReadRow(door, line, row, format);
    if (row.then != nullptr) row.then(door);
  }
  if (format.finish != nullptr) format.finish(door);
}

std::vector<std::string> TextFormatLines(const SessionRecord& r, const TextFormat& format) {
  std::size_t count = 0;
  for (const LineRow& row : format.rows) count = std::max(count, row.number);
  if (format.writtenLines != nullptr) count = std::min(count, format.writtenLines(r));
  std::vector<std::string> lines(count);
  for (const LineRow& row : format.rows) {
    if (row.number >= 1 && row.number <= count) lines[row.number - 1] = WriteRow(r, row);
  }
  return lines;
}

void WriteTextFormat(Door& door, const TextFormat& format) {
  ReplaceDropFile(door, TextFormatLines(door.rec, format), format.writePlace);
}

}  // namespace dropfile
}  // namespace gazette
