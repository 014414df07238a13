// DOOR.SYS: the 52-line drop file, read into the session record and written
// back from it line for line.
#include <cmath>

#include "base/text.h"
#include "session/door.h"
#include "session/drop_file_formats.h"
#include "session/drop_file_support.h"
#include "session/drop_files.h"

namespace gazette {

namespace {

using namespace dropfile;

constexpr int kReadPlace = 30;
constexpr int kWritePlace = 9919;
constexpr std::size_t kLines = 52;

// The call's time as line 44 has it: "HH:MM", perhaps with AM or PM after.
std::int16_t LogonMinuteOfLine(const std::string& text, int now) {
  const std::string half = ToUpperAscii(RightText(text, 2));
  if (text.size() > 5 && (half == "AM" || half == "PM")) {
    return LogonMinuteOf(TrimBlanks(LeftText(text, text.size() - 2)), half, now);
  }
  return LogonMinuteOf(text, "", now);
}

}  // namespace

void ReadDoorSys(Door& door) {
  SessionRecord& r = door.rec;
  r.DropFileType = kDropDoorSys;
  CheckDropFile(r.DropFilePath, kReadPlace);
  const DropLines line = ReadDropLines(door, kLines, kReadPlace);
  auto n16 = [&](std::size_t k) { return Number16(line[k], kReadPlace); };
  auto n32 = [&](std::size_t k) { return Number32(line[k], kReadPlace); };
  auto flag = [&](std::size_t k) { return std::int16_t(line[k] == "Y" ? kYes : 0); };

  r.ComPortText = line[1];
  // Line 1 is what a DOOR.SYS is known by: another format's file, or bytes
  // that are no drop file at all, must not become a caller.
  const std::optional<std::int16_t> port = TakePortLine(door, line, 1, "DOOR.SYS", kReadPlace);
  r.DoorSysLine2 = line[2];
  r.ConnectSpeed = line[2];
  if (port) {
    r.ComPort = *port;
  } else {
    r.ComPort = 0;
    MakeSpeedLocal(door);
  }
  r.DataBits = n16(3);
  r.NodeNumber = n16(4);
  r.PortSpeed = line[5];
  r.LocalDisplay = flag(6);
  r.PrinterOn = flag(7);
  r.PageBell = flag(8);
  r.CallerAlarm = flag(9);
  r.UserName = line[10];
  r.UserCity = line[11];
  r.HomePhone = line[12];
  r.DataPhone = line[13];
  r.Password = line[14];
  r.SecurityLevel = n32(15);
  r.TimesOn = n16(16);
  r.LastDateOn = LeftText(line[17], 2) + "-" + MidText(line[17], 4, 2) + "-" + RightText(line[17], 2);
  r.SecondsLeftText = line[18];
  // Line 18 has the same time in seconds: where it agrees with line 19 as
  // minutes, a long time is a long time.
  const bool minutesConfirmed = std::abs(NumericValue(line[18]) - NumericValue(line[19]) * 60) < 60;
  r.MinutesLeft = MinutesLeftOf(door, line[19], 19, "DOOR.SYS", kReadPlace, minutesConfirmed);
  r.GraphicsMode = line[20];
  r.GraphicsOn = line[20] == "GR" ? kYes : 0;
  r.PageLength = n16(21);
  r.ExpertMode = line[22];
  r.Conferences = line[23];
  r.Conference = line[24];
  r.ExpireDate = line[25];
  r.UserRecord = n16(26);
  r.IsSysop = r.UserRecord == 1 ? kOn : 0;
  r.Protocol = line[27];
  r.Uploads = n32(28);
  r.Downloads = n32(29);
  r.DailyKTotal = n32(30);
  r.DailyKLimit = n32(31);
  r.BirthDate = line[32];
  r.MainDir = line[33];
  r.GenDir = line[34];
  r.DoorSysSysopName = line[35];
  r.UserAlias = line[36];
  r.EventTime = line[37];
  r.ErrorCorrecting = line[38] == "Y" ? kOn : 0;
  r.DoorSysLine39 = line[39];
  r.DoorSysLine40 = line[40];
  r.DefaultColor = n16(41);
  r.TimeCredits = n16(42);
  r.LastScanDate = line[43];
  r.TimeOn = line[44];
  r.LogonMinute = LogonMinuteOfLine(r.TimeOn, door.os.clock.Now().MinuteOfDay());
  r.LastCallTime = line[45];
  r.MaxFilesDaily = n16(46);
  r.FilesToday = n32(47);
  r.KUploaded = n32(48);
  r.KDownloaded = n32(49);
  r.UserComment = line[50];
  r.DoorsOpened = n16(51);
  r.MessagesLeft = n16(52);

  if (r.TimeOn.empty()) {
    r.TimeOn = ClockHourMinute(door);
    r.LogonMinute = MinuteOfTimeText(r.TimeOn);
  }
}

void WriteDoorSys(Door& door) {
  const SessionRecord& r = door.rec;
  std::vector<std::string> lines = {
      r.ComPortText,
      r.DoorSysLine2,
      PlainNumber(r.DataBits),
      PlainNumber(r.NodeNumber),
      r.PortSpeed,
      YesNo(r.LocalDisplay, kYes),
      YesNo(r.PrinterOn, kYes),
      YesNo(r.PageBell, kYes),
      YesNo(r.CallerAlarm, kYes),
      r.UserName,
      r.UserCity,
      r.HomePhone,
      r.DataPhone,
      r.Password,
      PlainNumber(r.SecurityLevel),
      PlainNumber(r.TimesOn),
      r.LastDateOn,
      r.SecondsLeftText,
      PlainNumber(r.MinutesRemaining),
      r.GraphicsMode,
      PlainNumber(r.PageLength),
      r.ExpertMode,
      r.Conferences,
      TrimLeadingBlanks(r.Conference),
      r.ExpireDate,
      PlainNumber(r.UserRecord),
      r.Protocol,
      PlainNumber(r.Uploads),
      PlainNumber(r.Downloads),
      PlainNumber(r.DailyKTotal),
      PlainNumber(r.DailyKLimit),
      r.BirthDate,
  };
  // The host's own short forms come back short: 32 lines without the paths,
  // 33 with the first path only.
  if (!r.MainDir.empty()) {
    lines.push_back(r.MainDir);
    if (!r.GenDir.empty()) {
      const std::vector<std::string> rest = {
          r.GenDir,
          r.DoorSysSysopName,
          r.UserAlias,
          r.EventTime,
          YesNo(r.ErrorCorrecting, kOn),
          r.DoorSysLine39,
          r.DoorSysLine40,
          PlainNumber(r.DefaultColor),
          PlainNumber(r.TimeCredits),
          r.LastScanDate,
          r.TimeOn,
          r.LastCallTime,
          PlainNumber(r.MaxFilesDaily),
          PlainNumber(r.FilesToday),
          PlainNumber(r.KUploaded),
          PlainNumber(r.KDownloaded),
          r.UserComment,
          PlainNumber(r.DoorsOpened),
          PlainNumber(r.MessagesLeft),
      };
      lines.insert(lines.end(), rest.begin(), rest.end());
    }
  }
  ReplaceDropFile(door, lines, kWritePlace);
}

extern const DropFileFormat kDoorSysFormat{kDropDoorSys, "DOOR.SYS", 8, false, 13, kReadPlace, kWritePlace, ReadDoorSys, WriteDoorSys, false};

}  // namespace gazette
