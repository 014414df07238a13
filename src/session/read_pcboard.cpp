// The PCBoard hosts: PCBOARD.SYS alone, or USERS.SYS with the PCBOARD.SYS
// beside it, each completed from the board's PCBOARD.DAT and the caller's
// record in the board's user file.
#include <vector>

#include "door/door.h"
#include "door/exit.h"
#include "platform/dos_files.h"
#include "platform/program_exit.h"
#include "screen/console_helpers.h"
#include "session/drop_file_support.h"
#include "session/drop_files.h"
#include "session/text.h"

namespace gazette {

namespace {

using namespace dropfile;

constexpr int kPcboardSysPlace = 50;
constexpr int kPcbDatPlace = 60;
constexpr int kPcbUserFilePlace = 70;
constexpr int kBesidePcboardSysPlace = 80;
constexpr int kUsersUserFilePlace = 100;
constexpr int kUsersSysPlace = 110;

constexpr std::size_t kPcbSysSize = 128;
constexpr std::size_t kUserRecordSize = 400;
constexpr std::size_t kUsersSysSize = 258;
constexpr std::size_t kPcbDatLines = 119;

template <std::size_t N>
void CopyImage(std::array<std::uint8_t, N>& image, const std::vector<std::uint8_t>& bytes) {
  std::copy(bytes.begin(), bytes.begin() + N, image.begin());
}

// PCBOARD.SYS keeps its switches as the two-character texts "-1" and " 0".
bool SwitchOn(std::span<const std::uint8_t> record, std::size_t offset) {
  return RecordText(record, offset, 2) == "-1";
}

// The USERS.SYS texts are padded with NULs; a NUL inside counts as a blank.
std::string Cleaned(std::span<const std::uint8_t> record, std::size_t offset, std::size_t length) {
  std::string text = RecordText(record, offset, length);
  for (char& c : text) {
    if (c == '\0') c = ' ';
  }
  return TrimBlanks(text);
}

// YYMMDD as MM-DD-YY.
std::string DateFromYymmdd(std::string_view yymmdd) {
  const std::string date = TrimBlanks(yymmdd);
  return MidText(date, 3, 2) + "-" + MidText(date, 5, 2) + "-" + MidText(date, 1, 2);
}

std::string WithoutLast(std::string_view text, std::size_t count) {
  return std::string(text.substr(0, text.size() > count ? text.size() - count : 0));
}

// A four-byte field the door keeps in sixteen bits must hold a sixteen-bit
// number, or the write-back would hand the host a different one.
std::int16_t Low16Field(Door& door, std::span<const std::uint8_t> record, std::size_t offset, int place) {
  return Fit16(door, RecordInt32(record, offset), place);
}

// Connect and port speed; a PCBOARD.SYS without a connect speed describes no
// call, and the door leaves without a word.
void TakeSpeeds(Door& door) {
  SessionRecord& r = door.rec;
  r.ConnectSpeed = ToUpperAscii(TrimBlanks(RecordText(r.PcbSysRecord, 18, 5)));
  r.PortSpeed = TrimBlanks(RecordText(r.PcbSysRecord, 13, 5));
  if (r.ConnectSpeed.empty()) {
    door.config.reset();
    EndProgram(0);
  }
}

// The PCBOARD.SYS fields both readers take (type 1 adds three of its own).
void TakeCallFields(Door& door, bool pcboardSys) {
  SessionRecord& r = door.rec;
  const std::span<const std::uint8_t> sys(r.PcbSysRecord);
  r.LocalDisplay = SwitchOn(sys, 0) ? kYes : 0;
  r.PrinterOn = SwitchOn(sys, 2) ? kYes : 0;
  r.PageBell = SwitchOn(sys, 4) ? kYes : 0;
  r.CallerAlarm = SwitchOn(sys, 6) ? kYes : 0;
  r.SysopFlagChar = TrimBlanks(RecordText(sys, 8, 1));
  r.ErrorCorrecting = SwitchOn(sys, 9) ? kOn : 0;
  if (sys[11] == 'Y') {
    r.GraphicsMode = "Y";
    r.GraphicsOn = kYes;
  } else {
    r.GraphicsMode = "N";
    r.GraphicsOn = 0;
  }
  r.NodeChat = RecordText(sys, 12, 1);
  r.UserRecord = RecordInt16(sys, 23);
  r.IsSysop = r.UserRecord == 1 ? kOn : 0;
  r.FirstName = TrimBlanks(RecordText(sys, 25, 15));
  if (pcboardSys) r.Password = TrimBlanks(RecordText(sys, 40, 12));
  r.LogonMinute = RecordInt16(sys, 52);
  r.TimeOn = RecordText(sys, 56, 5);
  r.TimeAllowed = RecordInt16(sys, 61);
  r.DownloadLimitBytes = std::int32_t(RecordInt16(sys, 63)) * 1024;
  r.Conference = RecordText(sys, 65, 1);
  if (pcboardSys) {
    r.Language = RecordText(sys, 80, 4);
    r.UserName = TrimBlanks(RecordText(sys, 84, 25));
  }
  r.MinutesLeft = RecordInt16(sys, 109);
  r.NodeNumber = sys[111];
  r.ComPort = RoundToInt16(NumericValue(RecordText(sys, 125, 1))).value_or(0);
}

// The caller's record of the board's user file, at record UserRecord.
void ReadUserFileRecord(Door& door, int place) {
  SessionRecord& r = door.rec;
  // DOS ignores blanks after a file name; PCBOARD.DAT lines often carry them.
  const std::string path = TrimBlanks(r.UsersFilePath);
  AtPlace(door, place, [&] {
    CopyImage(r.PcbUserRecord, ReadRecord(path, kUserRecordSize, std::size_t(std::max<int>(r.UserRecord, 0))));
  });
}

void TakeUserFileDates(SessionRecord& r) {
  const std::span<const std::uint8_t> user(r.PcbUserRecord);
  r.LastDateOn = DateFromYymmdd(RecordText(user, 87, 6));
  r.LastScanDate = RecordText(user, 101, 6);
  r.ExpireDate = RecordText(user, 185, 6);
}

}  // namespace

void ReadPcbDat(Door& door) {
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
  AtPlace(door, kPcbDatPlace, [&] {
    TextFileReader file(path);
    // All 119 lines must be there: a shorter file is not the board's.
    for (std::size_t i = 0; i < kPcbDatLines; ++i) lines.push_back(file.ReadLineOrFail());
  });
  r.UsersFilePath = lines[28];
  if (r.SysopFlagChar.empty() && NumericValue(lines[77]) == -1) r.SysopFlagChar = "X";
}

void ReadPcboardSys(Door& door) {
  SessionRecord& r = door.rec;
  r.DropFileType = kDropPcboardSys;
  CheckDropFile(door, r.DropFilePath, kPcboardSysPlace);
  AtPlace(door, kPcboardSysPlace,
          [&] { CopyImage(r.PcbSysRecord, ReadRecord(r.DropFilePath, kPcbSysSize, 1)); });
  TakeSpeeds(door);
  TakeCallFields(door, true);
  ReadPcbDat(door);

  ReadUserFileRecord(door, kPcbUserFilePlace);
  const std::span<const std::uint8_t> user(r.PcbUserRecord);
  r.UserCity = TrimBlanks(RecordText(user, 25, 24));
  r.DataPhone = TrimBlanks(RecordText(user, 61, 13));
  r.HomePhone = TrimBlanks(RecordText(user, 74, 13));
  r.ExpertMode = RecordText(user, 98, 1);
  r.Protocol = RecordText(user, 99, 1);
  r.SecurityLevel = user[107];
  r.TimesOn = RecordInt16(user, 108);
  r.PageLength = user[110];
  r.Uploads = RecordInt16(user, 111);
  r.Downloads = RecordInt16(user, 113);
  r.UserComment = RecordText(user, 123, 30);
  r.ElapsedToday = RecordInt16(user, 183);
  TakeUserFileDates(r);
}

void ReadUsersSys(Door& door) {
  SessionRecord& r = door.rec;
  r.DropFileType = kDropUsersSys;
  const std::string besidePath = WithoutLast(r.DropFilePath, 9) + "PCBOARD.SYS";
  try {
    CopyImage(r.PcbSysRecord, ReadRecord(besidePath, kPcbSysSize, 1));
  } catch (const FileError& error) {
    if (error.code != 62) ReportError(door, error.code, kBesidePcboardSysPlace);
    // Too short to be a PCBOARD.SYS: the host wrote no call for this node.
    door.screen.Write("\a");
    door.screen.Write("Error reading PCBOARD.SYS");
    WaitSecondsOrKey(door, 4);
    door.config.reset();
    EndProgram(0);
  }
  TakeSpeeds(door);
  TakeCallFields(door, false);
  ReadPcbDat(door);

  ReadUserFileRecord(door, kUsersUserFilePlace);
  TakeUserFileDates(r);

  AtPlace(door, kUsersSysPlace,
          [&] { CopyImage(r.UsersSysRecord, ReadRecord(r.DropFilePath, kUsersSysSize, 1)); });
  const std::span<const std::uint8_t> users(r.UsersSysRecord);
  r.UserName = Cleaned(users, 40, 26);
  r.UserCity = Cleaned(users, 66, 25);
  r.Password = Cleaned(users, 91, 13);
  r.DataPhone = TrimBlanks(RecordText(users, 104, 14));
  r.HomePhone = TrimBlanks(RecordText(users, 118, 14));
  r.ExpertMode = users[140] == 1 ? "Y" : "N";
  r.Protocol = RecordText(users, 141, 1);
  r.SecurityLevel = RecordInt16(users, 145);
  r.TimesOn = RecordInt16(users, 147);
  r.PageLength = users[149];
  r.Uploads = RecordInt16(users, 150);
  r.Downloads = RecordInt16(users, 152);
  r.UsersSysField154 = RecordInt32(users, 154);
  r.UserComment = Cleaned(users, 158, 31);
  r.ElapsedToday = RecordInt16(users, 220);
  r.UserInfoLine10 = RecordInt16(users, 226);
  r.UsersSysField228 = RecordInt32(users, 228);
  r.UsersSysField232 = RecordInt32(users, 232);
  r.UsersSysField236 = users[236];
  r.UsersSysField250 = Low16Field(door, users, 250, kUsersSysPlace);
  r.MessagesLeft = Low16Field(door, users, 254, kUsersSysPlace);
}

}  // namespace gazette
