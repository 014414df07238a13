// Write-back for the PCBoard hosts: the caller's user-file record, the
// PCBOARD.SYS record and (for a USERS.SYS host) the USERS.SYS record, each
// changed in the fields the door keeps and written back in place.
#include "door/door.h"
#include "door/exit.h"
#include "platform/dos_files.h"
#include "session/drop_file_support.h"
#include "session/drop_files.h"
#include "session/text.h"

namespace gazette {

namespace {

using namespace dropfile;

constexpr int kPcbUserFilePlace = 9920;
constexpr int kPcbSysPlace = 9921;
constexpr int kUsersUserFilePlace = 9923;
constexpr int kBesidePcbSysPlace = 180;
constexpr int kUsersSysPlace = 9930;

constexpr std::size_t kPcbSysSize = 128;
constexpr std::size_t kUserRecordSize = 400;
constexpr std::size_t kUsersSysSize = 258;

// One byte holding the value `code`; a value that no byte can hold fails
// before anything is written.
std::uint8_t CodeByte(Door& door, std::int32_t code, int place) {
  if (code < 0 || code > 255) ReportError(door, kIllegalFunctionCall, place);
  return static_cast<std::uint8_t>(code);
}

std::string SwitchText(std::int16_t flag) { return flag == kYes ? "-1" : " 0"; }

// MM-DD-YY back into YYMMDD.
std::string YymmddFromDate(std::string_view date) {
  return RightText(date, 2) + LeftText(date, 2) + MidText(date, 4, 2);
}

template <std::size_t N>
std::vector<std::uint8_t> Bytes(const std::array<std::uint8_t, N>& image) {
  return std::vector<std::uint8_t>(image.begin(), image.end());
}

std::vector<std::uint8_t> UserFileImage(Door& door, int place) {
  const SessionRecord& r = door.rec;
  std::vector<std::uint8_t> user = Bytes(r.PcbUserRecord);
  PutRecordText(user, 25, 24, r.UserCity);
  PutRecordText(user, 61, 13, r.DataPhone);
  PutRecordText(user, 74, 13, r.HomePhone);
  PutRecordText(user, 87, 6, YymmddFromDate(r.LastDateOn));
  PutRecordText(user, 98, 1, r.ExpertMode);
  PutRecordText(user, 99, 1, r.Protocol);
  PutRecordText(user, 101, 6, r.LastScanDate);
  user[107] = CodeByte(door, r.SecurityLevel, place);
  PutRecordInt16(user, 108, r.TimesOn);
  user[110] = CodeByte(door, r.PageLength, place);
  PutRecordInt16(user, 111, r.Uploads);
  PutRecordInt16(user, 113, r.Downloads);
  PutRecordText(user, 123, 30, r.UserComment);
  PutRecordText(user, 185, 6, r.ExpireDate);
  return user;
}

std::vector<std::uint8_t> PcbSysImage(const SessionRecord& r, bool withLanguage) {
  std::vector<std::uint8_t> sys = Bytes(r.PcbSysRecord);
  PutRecordText(sys, 0, 2, SwitchText(r.LocalDisplay));
  PutRecordText(sys, 2, 2, SwitchText(r.PrinterOn));
  PutRecordText(sys, 4, 2, SwitchText(r.PageBell));
  PutRecordText(sys, 6, 2, SwitchText(r.CallerAlarm));
  PutRecordText(sys, 8, 1, r.SysopFlagChar);
  PutRecordText(sys, 11, 1, r.GraphicsMode);
  PutRecordText(sys, 12, 1, r.NodeChat);
  PutRecordInt16(sys, 54, r.MinutesOnline);
  // The allowance went into the record as K times 1024; it goes back in K.
  PutRecordInt16(sys, 63, r.DownloadLimitBytes / 1024);
  if (withLanguage) PutRecordText(sys, 80, 4, TrimBlanks(r.Language));
  PutRecordInt16(sys, 109, r.MinutesRemaining);
  return sys;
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
  std::vector<std::uint8_t> users = Bytes(r.UsersSysRecord);
  users[39] = 1;
  PutRecordText(users, 134, 6, ClockHourMinute(door) + " ");
  PutRecordText(users, 141, 1, r.Protocol);
  PutRecordInt16(users, 145, r.SecurityLevel);
  users[149] = CodeByte(door, r.PageLength, kUsersSysPlace);
  PutRecordInt16(users, 150, r.Uploads);
  PutRecordInt16(users, 152, r.Downloads);
  PutRecordInt32(users, 154, r.UsersSysField154);
  PutRecordInt16(users, 220, std::int32_t(r.ElapsedToday) + r.TimeAdjust);
  PutRecordInt16(users, 222, DayNumber(r.ExpireDate));
  PutRecordInt16(users, 226, r.UserInfoLine10);
  PutRecordInt32(users, 228, r.UsersSysField228);
  PutRecordInt32(users, 232, r.UsersSysField232);
  users[236] = CodeByte(door, r.UsersSysField236, kUsersSysPlace);
  PutRecordInt32(users, 250, r.UsersSysField250);
  PutRecordInt32(users, 254, r.MessagesLeft);
  return users;
}

void WriteUserFile(Door& door, const std::vector<std::uint8_t>& image, int place) {
  const std::string path = TrimBlanks(door.rec.UsersFilePath);
  AtPlace(door, place, [&] {
    WriteRecord(path, kUserRecordSize, std::size_t(std::max<int>(door.rec.UserRecord, 0)), image);
  });
}

void WriteImage(Door& door, const std::string& path, std::size_t size,
                const std::vector<std::uint8_t>& image, int place) {
  AtPlace(door, place, [&] { WriteRecord(path, size, 1, image); });
}

}  // namespace

void WritePcboardSys(Door& door) {
  SessionRecord& r = door.rec;
  // Every image is made before the first is written, so a value that does
  // not fit leaves all of the host's files as they were.
  const std::vector<std::uint8_t> user = UserFileImage(door, kPcbUserFilePlace);
  const std::vector<std::uint8_t> sys = PcbSysImage(r, true);
  WriteUserFile(door, user, kPcbUserFilePlace);
  WriteImage(door, r.DropFilePath, kPcbSysSize, sys, kPcbSysPlace);
}

void WriteUsersSys(Door& door) {
  SessionRecord& r = door.rec;
  const std::vector<std::uint8_t> user = UserFileImage(door, kUsersUserFilePlace);
  const std::vector<std::uint8_t> sys = PcbSysImage(r, false);
  const std::vector<std::uint8_t> users = UsersSysImage(door);
  const std::string besidePath =
      r.DropFilePath.substr(0, r.DropFilePath.size() > 9 ? r.DropFilePath.size() - 9 : 0) + "PCBOARD.SYS";
  WriteUserFile(door, user, kUsersUserFilePlace);
  WriteImage(door, besidePath, kPcbSysSize, sys, kBesidePcbSysPlace);
  WriteImage(door, r.DropFilePath, kUsersSysSize, users, kUsersSysPlace);
}

}  // namespace gazette
