#include "session/pcboard_records.h"

#include <algorithm>
#include <array>

#include "base/error_codes.h"
#include "base/text.h"
#include "platform/file_system.h"
#include "session/door.h"
#include "session/drop_file_error.h"
#include "session/drop_file_support.h"

namespace gazette::pcboard {

namespace {

using namespace dropfile;

constexpr int kPcbDatPlace = 60;
constexpr std::size_t kPcbDatLines = 119;

template <std::size_t N>
void CopyImage(std::array<std::uint8_t, N>& image, const std::vector<std::uint8_t>& bytes) {
  std::copy(bytes.begin(), bytes.begin() + N, image.begin());
}

template <std::size_t N>
std::vector<std::uint8_t> Bytes(const std::array<std::uint8_t, N>& image) {
  return std::vector<std::uint8_t>(image.begin(), image.end());
}

bool SwitchOn(std::span<const std::uint8_t> record, TextField field) {
  return FieldText(record, field) == "-1";
}

std::string SwitchText(std::int16_t flag) { return flag == kYes ? "-1" : " 0"; }

// YYMMDD as MM-DD-YY.
std::string DateFromYymmdd(std::string_view yymmdd) {
  const std::string date = TrimBlanks(yymmdd);
  return MidText(date, 3, 2) + "-" + MidText(date, 5, 2) + "-" + MidText(date, 1, 2);
}

// MM-DD-YY back into YYMMDD.
std::string YymmddFromDate(std::string_view date) {
  return RightText(date, 2) + LeftText(date, 2) + MidText(date, 4, 2);
}

}  // namespace

std::string FieldText(std::span<const std::uint8_t> record, TextField field) {
  return RecordText(record, field.offset, field.length);
}

void PutFieldText(std::span<std::uint8_t> record, TextField field, std::string_view text) {
  PutRecordText(record, field.offset, field.length, text);
}

std::string WithoutLast(std::string_view text, std::size_t count) {
  return std::string(text.substr(0, text.size() > count ? text.size() - count : 0));
}

std::vector<unsigned> ReadPcbDat(Door& door) {
  SessionRecord& r = door.rec;
  std::string path = door.os.environment.Get("PCBDAT").value_or("");
  if (path.empty()) {
    if (r.DropFileType == kDropUsersSys) {
      path = WithoutLast(r.DropFilePath, 9) + "PCBOARD.DAT";
    } else {
      path = WithoutLast(TrimBlanks(r.DropFilePath), 3) + "DAT";
    }
  }
  std::vector<std::string> lines;
  unsigned owner = 0;
  AtDropPlace(kPcbDatPlace, [&] {
    TextFileReader file = door.os.files.OpenText(path);
    owner = file.Owner();
    // All 119 lines must be there: a shorter file is not the board's.
    for (std::size_t i = 0; i < kPcbDatLines; ++i) lines.push_back(file.ReadLineOrFail());
  });
  r.UsersFilePath = lines[28];
  if (r.SysopFlagChar.empty() && NumericValue(lines[77]) == -1) r.SysopFlagChar = "X";
  std::vector<unsigned> owners = {owner};
  const unsigned door_account = door.os.files.DoorAccount();
  if (owner == 0 && door_account != 0) owners.push_back(door_account);
  return owners;
}

std::uint64_t RecordFileLength(Door& door, std::string_view name, std::size_t size, int place) {
  std::uint64_t length = 0;
  AtDropPlace(place, [&] { length = door.os.files.FileLength(door.rec.DropFilePath); });
  if (length < size) {
    RefuseDropFile(door, place,
                   std::string(name) + " is " + std::to_string(length) + " bytes, shorter than its " +
                       std::to_string(size) + "-byte record",
                   error::kInputPastEnd);
  }
  return length;
}

void ReadSysRecord(FileSystem& files, SessionRecord& r, const std::string& path, int place) {
  AtDropPlace(place, [&] { CopyImage(r.PcbSysRecord, files.ReadRecord(path, sys::kSize, 1)); });
}

void TakeSpeeds(SessionRecord& r) {
  r.ConnectSpeed = ToUpperAscii(TrimBlanks(FieldText(r.PcbSysRecord, sys::kConnectSpeed)));
  r.PortSpeed = TrimBlanks(FieldText(r.PcbSysRecord, sys::kPortSpeed));
  if (r.ConnectSpeed.empty()) throw DropFileError{DropFileError::Kind::kNoCall, 0, 0, {}};
}

void TakeCallFields(SessionRecord& r, bool pcboardSys) {
  const std::span<const std::uint8_t> rec(r.PcbSysRecord);
  r.LocalDisplay = SwitchOn(rec, sys::kLocalDisplay) ? kYes : 0;
  r.PrinterOn = SwitchOn(rec, sys::kPrinter) ? kYes : 0;
  r.PageBell = SwitchOn(rec, sys::kPageBell) ? kYes : 0;
  r.CallerAlarm = SwitchOn(rec, sys::kCallerAlarm) ? kYes : 0;
  r.SysopFlagChar = TrimBlanks(FieldText(rec, sys::kSysopFlag));
  r.ErrorCorrecting = SwitchOn(rec, sys::kErrorCorrecting) ? kOn : 0;
  if (rec[sys::kGraphics.offset] == 'Y') {
    r.GraphicsMode = "Y";
    r.GraphicsOn = kYes;
  } else {
    r.GraphicsMode = "N";
    r.GraphicsOn = 0;
  }
  r.NodeChat = FieldText(rec, sys::kNodeChat);
  r.UserRecord = RecordInt16(rec, sys::kUserRecord);
  r.IsSysop = r.UserRecord == 1 ? kOn : 0;
  r.FirstName = TrimBlanks(FieldText(rec, sys::kFirstName));
  if (pcboardSys) r.Password = TrimBlanks(FieldText(rec, sys::kPassword));
  r.LogonMinute = RecordInt16(rec, sys::kLogonMinute);
  r.TimeOn = FieldText(rec, sys::kTimeOn);
  r.TimeAllowed = RecordInt16(rec, sys::kTimeAllowed);
  r.DownloadLimitBytes = std::int32_t(RecordInt16(rec, sys::kDownloadLimitK)) * 1024;
  r.Conference = FieldText(rec, sys::kConference);
  if (pcboardSys) {
    r.Language = FieldText(rec, sys::kLanguage);
    r.UserName = TrimBlanks(FieldText(rec, sys::kUserName));
  }
  r.MinutesLeft = RecordInt16(rec, sys::kMinutesLeft);
  r.NodeNumber = rec[sys::kNodeNumber];
  r.ComPort = RoundToInt16(NumericValue(FieldText(rec, sys::kComPort))).value_or(0);
}

void ReadUserFileRecord(FileSystem& files, SessionRecord& r, const std::vector<unsigned>& owners, int place) {
  // DOS ignores blanks after a file name; PCBOARD.DAT lines often carry them.
  const std::string path = TrimBlanks(r.UsersFilePath);
  AtDropPlace(place, [&] {
    CopyImage(r.PcbUserRecord,
              files.ReadRecordOwnedBy(path, user::kSize, std::size_t(std::max<int>(r.UserRecord, 0)), owners));
  });
}

void TakeUserFileDates(SessionRecord& r) {
  const std::span<const std::uint8_t> rec(r.PcbUserRecord);
  r.LastDateOn = DateFromYymmdd(FieldText(rec, user::kLastDateOn));
  r.LastScanDate = FieldText(rec, user::kLastScanDate);
  r.ExpireDate = FieldText(rec, user::kExpireDate);
}

std::uint8_t CodeByte(std::int32_t code, int place) {
  if (code < 0 || code > 255) FailDropFile(error::kIllegalFunctionCall, place);
  return static_cast<std::uint8_t>(code);
}

std::vector<std::uint8_t> UserFileImage(const SessionRecord& r, int place) {
  std::vector<std::uint8_t> rec = Bytes(r.PcbUserRecord);
  PutFieldText(rec, user::kCity, r.UserCity);
  PutFieldText(rec, user::kDataPhone, r.DataPhone);
  PutFieldText(rec, user::kHomePhone, r.HomePhone);
  PutFieldText(rec, user::kLastDateOn, YymmddFromDate(r.LastDateOn));
  PutFieldText(rec, user::kExpertMode, r.ExpertMode);
  PutFieldText(rec, user::kProtocol, r.Protocol);
  PutFieldText(rec, user::kLastScanDate, r.LastScanDate);
  rec[user::kSecurityLevel] = CodeByte(r.SecurityLevel, place);
  PutRecordInt16(rec, user::kTimesOn, r.TimesOn);
  rec[user::kPageLength] = CodeByte(r.PageLength, place);
  PutRecordInt16(rec, user::kUploads, r.Uploads);
  PutRecordInt16(rec, user::kDownloads, r.Downloads);
  PutFieldText(rec, user::kComment, r.UserComment);
  PutFieldText(rec, user::kExpireDate, r.ExpireDate);
  return rec;
}

std::vector<std::uint8_t> SysImage(const SessionRecord& r, bool withLanguage) {
  std::vector<std::uint8_t> rec = Bytes(r.PcbSysRecord);
  PutFieldText(rec, sys::kLocalDisplay, SwitchText(r.LocalDisplay));
  PutFieldText(rec, sys::kPrinter, SwitchText(r.PrinterOn));
  PutFieldText(rec, sys::kPageBell, SwitchText(r.PageBell));
  PutFieldText(rec, sys::kCallerAlarm, SwitchText(r.CallerAlarm));
  PutFieldText(rec, sys::kSysopFlag, r.SysopFlagChar);
  PutFieldText(rec, sys::kGraphics, r.GraphicsMode);
  PutFieldText(rec, sys::kNodeChat, r.NodeChat);
  PutRecordInt16(rec, sys::kMinutesOnline, r.MinutesOnline);
  // The allowance went into the record as K times 1024; it goes back in K.
  PutRecordInt16(rec, sys::kDownloadLimitK, r.DownloadLimitBytes / 1024);
  if (withLanguage) PutFieldText(rec, sys::kLanguage, TrimBlanks(r.Language));
  PutRecordInt16(rec, sys::kMinutesLeft, r.MinutesRemaining);
  return rec;
}

void WriteUserFile(FileSystem& files, const SessionRecord& r, const std::vector<std::uint8_t>& image, int place) {
  const std::string path = TrimBlanks(r.UsersFilePath);
  AtDropPlace(place, [&] {
    files.WriteRecord(path, user::kSize, std::size_t(std::max<int>(r.UserRecord, 0)), image);
  });
}

void WriteImage(FileSystem& files, const std::string& path, std::size_t size, const std::vector<std::uint8_t>& image,
                int place) {
  AtDropPlace(place, [&] { files.WriteRecord(path, size, 1, image); });
}

}  // namespace gazette::pcboard
