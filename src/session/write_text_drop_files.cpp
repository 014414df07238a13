// Write-back of the line-oriented drop files other than DOOR.SYS: each file
// is rewritten in the order its reader took the lines, with the fields the
// door changes in the writer's own form.
#include "door/door.h"
#include "session/drop_file_support.h"
#include "session/drop_files.h"
#include "session/text.h"

namespace gazette {

namespace {

using namespace dropfile;

// Each writer below hands its own number to ReplaceDropFile along with its lines. The five differ,
// so a number belongs to one file.
constexpr int kCallInfoPlace = 9917;
constexpr int kDorInfoPlace = 9920;
constexpr int kSfDoorsPlace = 9922;
constexpr int kUserInfoPlace = 9923;
constexpr int kTriBbsPlace = 9950;

// Gives 60 as "60", without the leading blank that JoinedNumber puts before a positive number. The
// long long parameter takes a narrower signed field without loss.
std::string Num(long long value) { return PlainNumber(value); }

// A local session goes back as speed "0", as these hosts write one.
std::string ZeroWhenLocal(const std::string& speed) { return speed == "LOCAL" ? "0" : speed; }

}  // namespace

// A line is known by its place alone, so an entry added, dropped or moved here shifts the fields
// after it. An empty text still keeps its entry in the list. LastScanDate goes out as stored,
// while WriteUserInfo trims the same field.
void WriteCallInfo(Door& door) {
  const SessionRecord& r = door.rec;
  const std::vector<std::string> lines = {
      r.UserName,
      CallInfoSpeedCode(r.ConnectSpeed),
      r.UserCity,
      Num(r.SecurityLevel),
      Num(r.MinutesRemaining),
      r.GraphicsMode,
      r.Password,
      Num(r.UserRecord),
      Num(r.MinutesOnline),
      r.CallInfoLine10,
      r.LogonTimeText,
      r.Conferences,
      Num(r.FilesToday),
      Num(r.DailyKLimit),
      Num(r.DailyKTotal),
      Num(r.CallInfoLine16),
      r.HomePhone,
      r.CallInfoDateText,
      r.ExpertMode,
      r.Protocol,
      r.LastScanDate,
      Num(r.TimesOn),
      Num(r.PageLength),
      r.CallInfoLine24,
      Num(r.Uploads),
      Num(r.Downloads),
      r.CallInfoLine27,
      r.CallInfoLine28,
      r.ComPortText,
      r.BirthDate,
      // The optional tail is always written, so the host finds all 36 lines.
      r.PortSpeed,
      r.CallInfoLine32,
      r.CallInfoLine33,
      r.CallInfoLine34,
      Num(r.NodeNumber),
      r.CallInfoLine36,
  };
  ReplaceDropFile(door, lines, kCallInfoPlace);
}

void WriteUserInfo(Door& door) {
  const SessionRecord& r = door.rec;
  const std::vector<std::string> lines = {
      r.UserName,
      r.ConnectSpeed,
      r.CallInfoLine27,
      r.DoorSysLine39,
      YesNo(r.ErrorCorrecting, kOn),
      r.LogonTimeText,
      r.CallInfoLine10,
      Num(r.MinutesRemaining),
      r.UserInfoLine9,
      Num(r.UserInfoLine10),
      Num(r.UserInfoLine11),
      r.UserInfoLine12,
      Num(r.UserInfoLine13),
      r.CallInfoLine36,
      r.UserAlias,
      r.UserInfoLine16,
      Num(r.UserInfoLine17),
      Num(r.UserInfoLine18),
      TrimBlanks(r.LastScanDate),
  };
  ReplaceDropFile(door, lines, kUserInfoPlace);
}

void WriteDorInfo(Door& door) {
  const SessionRecord& r = door.rec;
  std::vector<std::string> lines = {
      TrimBlanks(r.DorInfoLine1),
      r.DorInfoLine2,
      r.DorInfoLine3,
      r.LocalMode == kOn ? "COM0" : r.ComPortText,
      r.BaudLine,
      r.DoorSysLine40,
      r.FirstName,
      r.LastName,
      r.UserCity,
      r.GraphicsMode,
      // These two hosts' numbers keep the blank in place of the sign.
      JoinedNumber(r.SecurityLevel),
      JoinedNumber(r.MinutesRemaining),
  };
  // An empty field adds no entry, so the list stops at 12 lines instead of ending in a blank one.
  if (!r.DorInfoLine13.empty()) lines.push_back(r.DorInfoLine13);
  ReplaceDropFile(door, lines, kDorInfoPlace);
}

void WriteSfDoors(Door& door) {
  const SessionRecord& r = door.rec;
  std::vector<std::string> lines = {
      Num(r.UserRecord),
      r.UserName,
      r.Password,
      r.FirstName,
      ZeroWhenLocal(r.ConnectSpeed),
      Num(r.ComPort),
      Num(r.MinutesRemaining),
      Num(r.SfLine8),
      r.SfLine9,
      r.SfAnsiText,
      Num(r.SecurityLevel),
      Num(r.Uploads),
      Num(r.Downloads),
      Num(r.TimeAllowed),
      Num(r.LogonSeconds),
      Num(r.SfLine16),
      r.SfLine17,
      r.SfLine18,
      r.SfLine19,
      r.SfLine20,
      r.ErrorCorrecting == kOn ? "TRUE" : "FALSE",
      r.SfLine22,
      r.SfLine23,
      Num(r.NodeNumber),
      Num(r.SfLine25),
      Num(r.FilesToday),
      Num(r.DailyKLimit),
      Num(r.DailyKTotal),
      Num(r.KUploaded),
      Num(r.KDownloaded),
      r.HomePhone,
      r.UserCity,
  };
  if (!r.DorInfoLine13.empty()) lines.push_back(r.DorInfoLine13);
  ReplaceDropFile(door, lines, kSfDoorsPlace);
}

// Eighteen lines. The two speeds are tested separately, so one can go out as "0" while the other
// keeps its number. DorInfoLine1 is written untrimmed, unlike in WriteDorInfo.
void WriteTriBbs(Door& door) {
  const SessionRecord& r = door.rec;
  const std::vector<std::string> lines = {
      Num(r.UserRecord),
      r.UserName,
      r.Password,
      Num(r.SecurityLevel),
      r.ExpertMode,
      YesNo(r.AnsiTerminal, kYes),
      Num(r.MinutesRemaining),
      r.HomePhone,
      r.UserCity,
      r.BirthDate,
      Num(r.NodeNumber),
      Num(r.ComPort),
      ZeroWhenLocal(r.ConnectSpeed),
      ZeroWhenLocal(r.PortSpeed),
      r.TriBbsLine15,
      YesNo(r.ErrorCorrecting, kYes),
      r.DorInfoLine1,
      r.SysopName,
  };
  ReplaceDropFile(door, lines, kTriBbsPlace);
}

}  // namespace gazette
