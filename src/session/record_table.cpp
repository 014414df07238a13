/*
 * Moves binary drop-file records to and from the session record, driven by tables of parts and
 * field rows. On reading, the parts run in table order: a record is copied into an image kept in
 * the session record, and the rows decode their fields from that image. The order matters because
 * PCBOARD.SYS and PCBOARD.DAT supply the number, path and permitted owners of the user-file
 * record. On writing, rows are laid over copies of the kept images, and the results are handed
 * back as outputs, so a write relies on an earlier read.
 */
#include "session/record_table.h"

#include <algorithm>

#include "base/error_codes.h"
#include "base/text.h"
#include "session/drop_file_error.h"
#include "session/drop_file_support.h"
#include "session/pcboard_records.h"

namespace gazette {
namespace dropfile {

namespace {

std::string Text(std::span<const std::uint8_t> record, const FieldRow& row) {
  return RecordText(record, row.offset, row.length);
}

// The codec gives the width in the file, the row's member pointer the width in memory; the two may
// differ, as with a byte kept in an int16.
void SetNumber(SessionRecord& r, const FieldRow& row, std::int32_t value) {
  if (row.int16 != nullptr) r.*row.int16 = static_cast<std::int16_t>(value);
  if (row.int32 != nullptr) r.*row.int32 = value;
}

std::int32_t Number(const SessionRecord& r, const FieldRow& row) {
  // A row without an int16 member must name an int32 one, since that pointer is followed
  // unchecked.
  return row.int16 != nullptr ? std::int32_t(r.*row.int16) : r.*row.int32;
}

// YYMMDD as MM-DD-YY.
std::string DateFromYymmdd(std::string_view yymmdd) {
  const std::string date = TrimBlanks(yymmdd);
  // Positions count from 1: "940315" gives "03", "15" and "94", joined as "03-15-94".
  return MidText(date, 3, 2) + "-" + MidText(date, 5, 2) + "-" + MidText(date, 1, 2);
}

// MM-DD-YY back into YYMMDD.
std::string YymmddFromDate(std::string_view date) {
  // "03-15-94" gives "94", "03" and "15", so "940315" goes back.
  return RightText(date, 2) + LeftText(date, 2) + MidText(date, 4, 2);
}

void ReadField(SessionRecord& r, std::span<const std::uint8_t> record, const FieldRow& row,
               const FieldHooks* hooks) {
  // A read hook replaces the codec and sees the whole record, so it may use bytes outside its row.
  if (hooks != nullptr && hooks->read != nullptr) {
    hooks->read(r, record);
    return;
  }
  switch (row.codec) {
    case FieldCodec::kText:
    case FieldCodec::kStripped:
      r.*row.text = Text(record, row);
      return;
    case FieldCodec::kTrimmed:
      r.*row.text = TrimBlanks(Text(record, row));
      return;
    case FieldCodec::kCleaned: {
      std::string text = Text(record, row);
      std::replace(text.begin(), text.end(), '\0', ' ');
      r.*row.text = TrimBlanks(text);
      return;
    }
    case FieldCodec::kSwitch:
      // Anything but an exact "-1" reads as off. The on value comes from the row, because some
      // members use kYes and others kOn.
      r.*row.int16 = Text(record, row) == "-1" ? row.yes : std::int16_t(0);
      return;
    case FieldCodec::kYymmdd:
      r.*row.text = DateFromYymmdd(Text(record, row));
      return;
    case FieldCodec::kInt16:
      SetNumber(r, row, RecordInt16(record, row.offset));
      return;
    case FieldCodec::kInt32:
      SetNumber(r, row, RecordInt32(record, row.offset));
      return;
    case FieldCodec::kByte:
      SetNumber(r, row, record[row.offset]);
      return;
    case FieldCodec::kLow16:
      // Keeps the low 16 bits as a signed number: 70000 (0x11170) becomes 4464 and 40000 becomes
      // -25536. WriteField compares with the same reduction.
      r.*row.int16 = static_cast<std::int16_t>(RecordInt32(record, row.offset) & 0xFFFF);
      return;
    case FieldCodec::kYesByte:
      r.*row.text = YesNo(record[row.offset], 1);
      return;
    case FieldCodec::kKilobytes:
      // Widened before multiplying, since even 32 kilobytes is 32768 bytes, one more than 16 bits
      // can hold.
      r.*row.int32 = std::int32_t(RecordInt16(record, row.offset)) * 1024;
      return;
    case FieldCodec::kMinutes:
      r.MinutesLeft = RecordInt16(record, row.offset);
      return;
    case FieldCodec::kHook:
      return;
  }
}

void WriteField(const SessionRecord& r, LocalTime now, std::span<std::uint8_t> record, const FieldRow& row,
                const FieldHooks* hooks, int place) {
  if (hooks != nullptr && hooks->write != nullptr) {
    hooks->write(r, now, record);
    return;
  }
  switch (row.codec) {
    case FieldCodec::kText:
    case FieldCodec::kTrimmed:
    case FieldCodec::kCleaned:
    case FieldCodec::kYesByte:
      PutRecordText(record, row.offset, row.length, r.*row.text);
      return;
    case FieldCodec::kStripped:
      PutRecordText(record, row.offset, row.length, TrimBlanks(r.*row.text));
      // The blanks read with the field stay in the session record and are dropped only here, on
      // the way out.
      return;
    case FieldCodec::kSwitch:
      PutRecordText(record, row.offset, row.length, r.*row.int16 == row.yes ? "-1" : " 0");
      return;
    case FieldCodec::kYymmdd:
      PutRecordText(record, row.offset, row.length, YymmddFromDate(r.*row.text));
      return;
    case FieldCodec::kInt16:
      PutRecordInt16(record, row.offset, Number(r, row));
      return;
    case FieldCodec::kInt32:
      PutRecordInt32(record, row.offset, Number(r, row));
      return;
    case FieldCodec::kByte: {
      const std::int32_t value = Number(r, row);
      // Without this check 256 would be stored as 0. The failure comes before WriteRecordFormat
      // has returned any output.
      if (value < 0 || value > 255) FailDropFile(error::kIllegalFunctionCall, place);
      record[row.offset] = static_cast<std::uint8_t>(value);
      return;
    }
    case FieldCodec::kLow16:
      // The four bytes stay as the host wrote them while the value is the
      // one read from them, so the host never gets a number other than its own.
      if (static_cast<std::int16_t>(RecordInt32(record, row.offset) & 0xFFFF) == r.*row.int16) return;
      // A changed value replaces all four bytes: with 70000 in the file, a held 4464 leaves it
      // alone, while 4465 is written as 4465.
      PutRecordInt32(record, row.offset, r.*row.int16);
      return;
    case FieldCodec::kKilobytes:
      // Whole kilobytes only; the rest is dropped, so 65000 bytes go back as 63.
      PutRecordInt16(record, row.offset, r.*row.int32 / 1024);
      return;
    case FieldCodec::kMinutes:
      // Reading fills MinutesLeft, but the write takes MinutesRemaining, so the host does not
      // simply get its own number back.
      PutRecordInt16(record, row.offset, r.MinutesRemaining);
      return;
    case FieldCodec::kHook:
      return;
  }
}

void ReadRows(SessionRecord& r, std::span<const std::uint8_t> record, std::span<const FieldRow> rows,
              std::span<const FieldHooks> table) {
  for (const FieldRow& row : rows) {
    if (row.way == Way::kWrite) continue;
    const FieldHooks* hooks = HooksAt(table, row.offset);
    ReadField(r, record, row, hooks);
    // Runs once the row's member is set, whether by codec or read hook, so it can derive other
    // fields from it, as the sysop flag follows from the user record number.
    if (hooks != nullptr && hooks->then != nullptr) hooks->then(r);
  }
}

void WriteRows(const SessionRecord& r, LocalTime now, std::span<std::uint8_t> record,
               std::span<const FieldRow> rows, std::span<const FieldHooks> table, int place) {
  for (const FieldRow& row : rows) {
    // The bytes of a read-only row stay as they are in the image.
    if (row.way != Way::kRead) WriteField(r, now, record, row, HooksAt(table, row.offset), place);
  }
}

// The file a part's record lies in.
std::string PartPath(const SessionRecord& r, const RecordPart& part) {
  switch (part.source) {
    case Source::kBesideSys:
      return pcboard::WithoutLast(r.DropFilePath, 9) + "PCBOARD.SYS";
    case Source::kUserFile:
      // DOS ignores blanks after a file name; PCBOARD.DAT lines often carry them.
      return TrimBlanks(r.UsersFilePath);
    case Source::kDropFile:
    case Source::kPcbDat:
      break;
  }
  return r.DropFilePath;
}

std::size_t PartRecordNumber(const SessionRecord& r, const RecordPart& part) {
  // A negative user record becomes 0 before the cast, which would otherwise turn it into a huge
  // record number.
  return part.source == Source::kUserFile ? std::size_t(std::max<int>(r.UserRecord, 0)) : 1;
}

void ReadPart(DropFileSource& files, DropRead& read, const RecordPart& part, std::vector<unsigned>& owners) {
  SessionRecord& r = read.rec;
  if (part.source == Source::kPcbDat) {
    // The accounts are kept for the user-file part, which must therefore come later in the table.
    owners = pcboard::ReadPcbDat(files, read);
    return;
  }
  const std::string path = PartPath(r, part);
  if (part.missingChecked) CheckDropFile(files, path, part.readPlace);
  std::uint64_t length = 0;
  if (!part.lengthChecked.empty()) {
    length = pcboard::RecordFileLength(files, path, part.lengthChecked, part.size, part.readPlace);
  }
  std::vector<std::uint8_t> bytes;
  try {
    AtDropPlace(part.readPlace, [&] {
      bytes = files.Record(path, part.size, PartRecordNumber(r, part),
                           part.source == Source::kUserFile ? &owners : nullptr);
    });
  } catch (const DropFileError& failure) {
    // Only a part marked shortIsNoCall turns a short file into "no call"; other failures pass on
    // unchanged, with their place.
    if (!part.shortIsNoCall || failure.code != error::kInputPastEnd) throw;
    // Too short to hold the record: the host wrote no call for this node.
    throw DropFileError{DropFileError::Kind::kNoCallBeside, failure.code, failure.place, failure.refusal};
  }
  const std::span<std::uint8_t> image = ImageOf(r, part.image);
  // The image's size sets how much is copied, so the part's record size must not be smaller than
  // its image.
  std::copy(bytes.begin(), bytes.begin() + std::ptrdiff_t(image.size()), image.begin());
  // The length is still 0 unless lengthChecked names the format, so refuseLonger has no effect
  // without it. The check reads the image and must follow the copy.
  if (part.refuseLonger != nullptr && length > part.size) {
    std::string why = part.refuseLonger(length, image);
    if (!why.empty()) RefuseDropFile(part.readPlace, std::move(why));
  }
  // Comes before the rows so that it can throw and leave the fields undecoded, as RequireCall does
  // for a record without a connect speed.
  if (part.begin != nullptr) part.begin(r, image);
  ReadRows(r, image, part.rows, part.hooks);
  ReadRows(r, image, part.more, part.hooks);
}

}  // namespace

namespace {

// The record `which` of `r`, as bytes that may be changed when `r` may.
template <typename Record>
auto ImageIn(Record& r, Image which) -> std::span<std::remove_reference_t<decltype(r.PcbSysRecord[0])>> {
  // One switch serves both ImageOf overloads: the element type follows from `Record`, so a const
  // session record yields read-only bytes.
  switch (which) {
    case Image::kPcbSys: return r.PcbSysRecord;
    case Image::kPcbUser: return r.PcbUserRecord;
    case Image::kUsersSys: return r.UsersSysRecord;
    case Image::kNone: break;
  }
  return {};
}

}  // namespace

std::span<std::uint8_t> ImageOf(SessionRecord& r, Image which) { return ImageIn(r, which); }

std::span<const std::uint8_t> ImageOf(const SessionRecord& r, Image which) { return ImageIn(r, which); }

void ReadRecordFormat(DropFileSource& files, DropRead& read, const RecordFormat& format) {
  // Set before the parts are read, because ReadPcbDat picks the path of PCBOARD.DAT by this type.
  read.rec.DropFileType = format.type;
  std::vector<unsigned> owners;
  for (const RecordPart& part : format.parts) ReadPart(files, read, part, owners);
}

std::vector<std::uint8_t> RecordImage(const SessionRecord& r, LocalTime now, const RecordPart& part) {
  const std::span<const std::uint8_t> read = ImageOf(r, part.image);
  // Starting from the bytes that were read carries over whatever no row covers, so the host finds
  // those parts of its record unchanged.
  std::vector<std::uint8_t> image(read.begin(), read.end());
  WriteRows(r, now, image, part.rows, part.hooks, part.writePlace);
  WriteRows(r, now, image, part.more, part.hooks, part.writePlace);
  return image;
}

std::vector<DropOutput> WriteRecordFormat(const SessionRecord& r, LocalTime now, const RecordFormat& format) {
  // The caller's user-file record first, then the others in read order.
  std::vector<const RecordPart*> order;
  for (const RecordPart& part : format.parts) {
    if (part.source == Source::kUserFile) order.push_back(&part);
  }
  for (const RecordPart& part : format.parts) {
    if (part.source != Source::kUserFile) order.push_back(&part);
  }
  std::vector<DropOutput> outputs;
  for (const RecordPart* part : order) {
    // A write place of 0 marks a part that is only read.
    if (part->writePlace == 0) continue;
    outputs.push_back(DropOutput{.path = PartPath(r, *part),
                                 .place = part->writePlace,
                                 .record = RecordImage(r, now, *part),
                                 .recordSize = part->size,
                                 .recordNumber = PartRecordNumber(r, *part)});
  }
  return outputs;
}

}  // namespace dropfile
}  // namespace gazette
