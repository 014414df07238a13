/*
 * Reads a text drop file into the session record and gives its lines back by walking one table of
 * rows both ways. ReadTextFormat checks and reads the file, then passes each row to ReadRow;
 * TextFormatLines builds the output from WriteRow, and WriteTextFormat wraps it for its caller. A
 * line's read or write hook takes precedence over the row's codec on that side. Row order matters
 * when reading, as a hook may use what earlier rows have put in the record.
 */
#include "session/drop_file_table.h"

#include <algorithm>

#include "base/text.h"

namespace gazette {
namespace dropfile {

namespace {

void ReadRow(DropRead& read, const DropLines& line, const LineRow& row, const LineHooks* hooks,
             const TextFormat& format) {
  SessionRecord& r = read.rec;
  const std::string& text = line[row.number];
  if (hooks != nullptr && hooks->read != nullptr) {
    hooks->read(read, line, row.number, format);
    return;
  }
  switch (row.codec) {
    // These two and kTextStripped read alike; they differ only in how WriteRow gives the text
    // back.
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
      TakeLogonTime(r, text, read.now.MinuteOfDay());
      return;
    case Codec::kTextIfAny:
      if (!text.empty()) r.*row.text = text;
      return;
    case Codec::kRecord:
      // Checked first, so that another format's text is refused in words rather than turned into a
      // number.
      RequireNumberLine(line, row.number, "a record number", format.name, format.readPlace);
      r.UserRecord = Number16(text, format.readPlace);
      return;
    case Codec::kDate:
      // "12/31/99" becomes "12-31-99": the fourth and fifth characters are the middle part, and
      // the separators may be anything.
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
      return;
  }
}

std::string WriteRow(const SessionRecord& r, const LineRow& row, const LineHooks* hooks) {
  if (hooks != nullptr && hooks->write != nullptr) return hooks->write(r);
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
      // Reading fills MinutesLeft; this other field holds what is left now.
      return PlainNumber(r.MinutesRemaining);
    case Codec::kFlag:
      return YesNo(r.*row.int16, row.yes);
    case Codec::kHook:
      return {};
  }
  return {};
}

}  // namespace

// Also clears the flag for any other record number, whatever it held before.
void SysopWhenRecordOne(SessionRecord& r) { r.IsSysop = r.UserRecord == 1 ? kOn : 0; }

void SysopWhenRecordOne(DropRead& read) { SysopWhenRecordOne(read.rec); }

void AtLeastNodeOne(DropRead& read) {
  if (read.rec.NodeNumber < 1) read.rec.NodeNumber = 1;
}

void CallBeginsNow(DropRead& read) {
  SessionRecord& r = read.rec;
  r.LocalDisplay = kYes;
  r.TimeOn = read.now.HourMinute();
  r.LogonMinute = MinuteOfTimeText(r.TimeOn);
  r.TimesOn = 1;
}

void ReadTextFormat(DropFileSource& files, DropRead& read, const TextFormat& format) {
  const std::string& path = read.rec.DropFilePath;
  // The type and begin's defaults go in before the file is checked, so they stand even when that
  // throws.
  read.rec.DropFileType = format.type;
  if (format.begin != nullptr) format.begin(read);
  CheckDropFile(files, path, format.readPlace);
  DropLines line = ReadDropLines(files, read, path, format.lines, format.readPlace, format.trimming);
  if (format.refuseEmpty) RefuseWhenEmpty(line, format.name, format.readPlace);
  // From here on the row numbers count the items, not the file's lines; the empty check above has
  // to see the lines themselves.
  if (format.items != nullptr) line = DropLines(format.items(line));
  for (const LineRow& row : format.rows) {
    const LineHooks* hooks = HooksAt(format.hooks, row.number);
    ReadRow(read, line, row, hooks, format);
    if (hooks != nullptr && hooks->then != nullptr) hooks->then(read);
  }
  if (format.finish != nullptr) format.finish(read);
}

std::vector<std::string> TextFormatLines(const SessionRecord& r, const TextFormat& format) {
  std::size_t count = 0;
  // Rows 1, 2 and 5 give five lines, with 3 and 4 empty; writtenLines can shorten that but never
  // lengthen it.
  for (const LineRow& row : format.rows) count = std::max(count, row.number);
  if (format.writtenLines != nullptr) count = std::min(count, format.writtenLines(r));
  std::vector<std::string> lines(count);
  for (const LineRow& row : format.rows) {
    // Skips rows beyond a shortened count, and a number 0, which would index before the first
    // line.
    if (row.number < 1 || row.number > count) continue;
    lines[row.number - 1] = WriteRow(r, row, HooksAt(format.hooks, row.number));
  }
  return lines;
}

std::vector<DropOutput> WriteTextFormat(const SessionRecord& r, const TextFormat& format) {
  // recordSize stays 0, which marks a text file.
  return {DropOutput{.path = r.DropFilePath, .place = format.writePlace, .lines = TextFormatLines(r, format)}};
}

}  // namespace dropfile
}  // namespace gazette
