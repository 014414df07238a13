// USERS.SYS: a PCBoard host's record of the caller for third-party doors,
// read with the PCBOARD.SYS beside it, the board's PCBOARD.DAT and the
// caller's user-file record, and written back into all three.
#include "base/error_codes.h"
#include "base/text.h"
#include "platform/file_system.h"
#include "session/door.h"
#include "session/drop_file_error.h"
#include "session/drop_file_formats.h"
#include "session/drop_file_support.h"
#include "session/drop_files.h"
#include "session/pcboard_records.h"

namespace gazette {

namespace {

using namespace dropfile;
using namespace pcboard;

constexpr int kReadBesidePlace = 80;
constexpr int kReadUserFilePlace = 100;
constexpr int kReadPlace = 110;
constexpr int kWriteUserFilePlace = 9923;
constexpr int kWriteBesidePlace = 180;
constexpr int kWritePlace = 9930;

// The PCBOARD.SYS that a USERS.SYS host writes beside it.
std::string BesidePath(const SessionRecord& r) { return WithoutLast(r.DropFilePath, 9) + "PCBOARD.SYS"; }

// The USERS.SYS texts are padded with NULs; a NUL inside counts as a blank.
std::string Cleaned(std::span<const std::uint8_t> record, TextField field) {
  std::string text = FieldText(record, field);
  for (char& c : text) {
    if (c == '\0') c = ' ';
  }
  return TrimBlanks(text);
}

// A four-byte field the door keeps in sixteen bits: its low sixteen bits.
std::int16_t Low16Field(std::span<const std::uint8_t> record, std::size_t offset) {
  return static_cast<std::int16_t>(RecordInt32(record, offset) & 0xFFFF);
}

// Puts `value` back into such a field: the four bytes as read while the
// session left the value as it found it, so the host never gets a number
// other than its own; otherwise the value extended with its sign.
void PutLow16Field(std::span<std::uint8_t> record, std::size_t offset, std::int16_t value) {
  if (Low16Field(record, offset) == value) return;
  PutRecordInt32(record, offset, value);
}

// Days since the turn of 1900 of a YYMMDD date, as the USERS.SYS record
// keeps the expiration date.
std::int32_t DayNumber(std::string_view yymmdd) {
  static constexpr int kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  auto part = [&](std::size_t start) {
    return RoundToInt32(NumericValue(MidText(yymmdd, start, 2))).value_or(0);
  };
  const std::int32_t years = part(1);  // the year minus 1900
  const std::int32_t month = part(3);
  const std::int32_t day = part(5);
  const std::int32_t scaled = years * 36525;
  // Rounded down, also for a year before 1900.
  std::int32_t n = scaled / 100 - ((scaled % 100 != 0 && scaled < 0) ? 1 : 0);
  n += day;
  if (month >= 1 && month <= 12) n += kDaysBefore[month - 1];
  return n;
}

std::vector<std::uint8_t> UsersSysImage(Door& door) {
  const SessionRecord& r = door.rec;
  std::vector<std::uint8_t> rec(r.UsersSysRecord.begin(), r.UsersSysRecord.end());
  rec[users::kWrittenBack] = 1;
  PutFieldText(rec, users::kTimeOfWrite, ClockHourMinute(door) + " ");
  PutFieldText(rec, users::kProtocol, r.Protocol);
  PutRecordInt16(rec, users::kSecurityLevel, r.SecurityLevel);
  rec[users::kPageLength] = CodeByte(r.PageLength, kWritePlace);
  PutRecordInt16(rec, users::kUploads, r.Uploads);
  PutRecordInt16(rec, users::kDownloads, r.Downloads);
  PutRecordInt32(rec, users::kField154, r.UsersSysField154);
  PutRecordInt16(rec, users::kElapsedToday, std::int32_t(r.ElapsedToday) + r.TimeAdjust);
  PutRecordInt16(rec, users::kExpireDay, DayNumber(r.ExpireDate));
  PutRecordInt16(rec, users::kField226, r.UserInfoLine10);
  PutRecordInt32(rec, users::kField228, r.UsersSysField228);
  PutRecordInt32(rec, users::kField232, r.UsersSysField232);
  rec[users::kField236] = CodeByte(r.UsersSysField236, kWritePlace);
  PutLow16Field(rec, users::kField250, r.UsersSysField250);
  PutLow16Field(rec, users::kMessagesLeft, r.MessagesLeft);
  return rec;
}

}  // namespace

void ReadUsersSys(Door& door) {
  SessionRecord& r = door.rec;
  r.DropFileType = kDropUsersSys;
  try {
    ReadSysRecord(door.os.files, r, BesidePath(r), kReadBesidePlace);
  } catch (const DropFileError& failure) {
    if (failure.code != error::kInputPastEnd) throw;
    // Too short to be a PCBOARD.SYS: the host wrote no call for this node.
    throw DropFileError{DropFileError::Kind::kNoCallBeside, failure.code, failure.place, failure.refusal};
  }
  TakeSpeeds(r);
  TakeCallFields(r, false);
  const std::vector<unsigned> usersFileOwners = ReadPcbDat(door);

  ReadUserFileRecord(door.os.files, r, usersFileOwners, kReadUserFilePlace);
  TakeUserFileDates(r);

  // A longer file is a host's with more after the record.
  RecordFileLength(door, "USERS.SYS", users::kSize, kReadPlace);
  AtDropPlace(kReadPlace, [&] {
    const std::vector<std::uint8_t> bytes = door.os.files.ReadRecord(r.DropFilePath, users::kSize, 1);
    std::copy(bytes.begin(), bytes.begin() + users::kSize, r.UsersSysRecord.begin());
  });
  const std::span<const std::uint8_t> rec(r.UsersSysRecord);
  r.UserName = Cleaned(rec, users::kUserName);
  r.UserCity = Cleaned(rec, users::kCity);
  r.Password = Cleaned(rec, users::kPassword);
  r.DataPhone = TrimBlanks(FieldText(rec, users::kDataPhone));
  r.HomePhone = TrimBlanks(FieldText(rec, users::kHomePhone));
  r.ExpertMode = YesNo(rec[users::kExpertMode], 1);
  r.Protocol = FieldText(rec, users::kProtocol);
  r.SecurityLevel = RecordInt16(rec, users::kSecurityLevel);
  r.TimesOn = RecordInt16(rec, users::kTimesOn);
  r.PageLength = rec[users::kPageLength];
  r.Uploads = RecordInt16(rec, users::kUploads);
  r.Downloads = RecordInt16(rec, users::kDownloads);
  r.UsersSysField154 = RecordInt32(rec, users::kField154);
  r.UserComment = Cleaned(rec, users::kComment);
  r.ElapsedToday = RecordInt16(rec, users::kElapsedToday);
  r.UserInfoLine10 = RecordInt16(rec, users::kField226);
  r.UsersSysField228 = RecordInt32(rec, users::kField228);
  r.UsersSysField232 = RecordInt32(rec, users::kField232);
  r.UsersSysField236 = rec[users::kField236];
  r.UsersSysField250 = Low16Field(rec, users::kField250);
  r.MessagesLeft = Low16Field(rec, users::kMessagesLeft);
}

void WriteUsersSys(Door& door) {
  const SessionRecord& r = door.rec;
  const std::vector<std::uint8_t> userImage = UserFileImage(r, kWriteUserFilePlace);
  const std::vector<std::uint8_t> sysImage = SysImage(r, false);
  const std::vector<std::uint8_t> usersImage = UsersSysImage(door);
  WriteUserFile(door.os.files, r, userImage, kWriteUserFilePlace);
  WriteImage(door.os.files, BesidePath(r), sys::kSize, sysImage, kWriteBesidePlace);
  WriteImage(door.os.files, r.DropFilePath, users::kSize, usersImage, kWritePlace);
}

// The PCBOARD.SYS beside it and the users file are read and written at
// places of their own.
constexpr int kBesidePlaces[] = {kReadBesidePlace, kReadUserFilePlace, kWriteUserFilePlace, kWriteBesidePlace};

extern const DropFileFormat kUsersSysFormat{kDropUsersSys, "USERS.SYS", 9, false, 12, kReadPlace, kWritePlace, ReadUsersSys, WriteUsersSys, false, kBesidePlaces};

}  // namespace gazette
