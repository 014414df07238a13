// TRIBBS.SYS: the 18-line drop file of its host, kept exactly as written
// (blanks and all), read into the session record and written back.
#include "base/text.h"
#include "session/door.h"
#include "session/drop_file_error.h"
#include "session/drop_file_formats.h"
#include "session/drop_file_support.h"
#include "session/drop_files.h"

namespace gazette {

namespace {

using namespace dropfile;

constexpr int kReadPlace = 73;
constexpr int kWritePlace = 9950;

}  // namespace

void ReadTriBbs(Door& door) {
  SessionRecord& r = door.rec;
  constexpr int place = kReadPlace;
  r.DropFileType = kDropTriBbs;
  CheckDropFile(r.DropFilePath, place);
  // This host's lines are kept exactly as written, blanks and all.
  const DropLines line = ReadDropLines(door, 18, place, Trimming::kNone);
  RequireNumberLine(door, line, 1, "a record number", "TRIBBS.SYS", place);
  auto n16 = [&](std::size_t k) { return Number16(line[k], place); };

  r.UserRecord = n16(1);
  r.IsSysop = r.UserRecord == 1 ? kOn : 0;
  r.UserName = line[2];
  const std::size_t blank = line[2].find(' ');
  if (blank != std::string::npos) r.FirstName = line[2].substr(0, blank);
  r.Password = line[3];
  r.SecurityLevel = Number32(line[4], place);
  r.ExpertMode = TrimBlanks(line[5]);
  r.AnsiTerminal = TrimBlanks(line[6]) == "Y" ? kYes : 0;
  r.MinutesLeft = n16(7);
  r.HomePhone = line[8];
  r.UserCity = line[9];
  r.BirthDate = line[10];
  r.NodeNumber = n16(11);
  r.ComPort = n16(12);
  r.ConnectSpeed = line[13];
  if (line[13] == "0") MakeSpeedLocal(door);
  r.PortSpeed = line[14] == "0" ? r.ConnectSpeed : line[14];
  r.TriBbsLine15 = line[15];
  r.ErrorCorrecting = TrimBlanks(line[16]) == "Y" ? kYes : 0;
  r.DorInfoLine1 = line[17];
  r.SysopName = TrimBlanks(line[18]);

  r.LocalDisplay = kYes;
  r.TimeOn = ClockHourMinute(door);
  r.LogonMinute = MinuteOfTimeText(r.TimeOn);
  r.TimesOn = 1;
  r.LastDateOn = "01-01-80";
}

void WriteTriBbs(Door& door) {
  const SessionRecord& r = door.rec;
  const std::vector<std::string> lines = {
      PlainNumber(r.UserRecord),
      r.UserName,
      r.Password,
      PlainNumber(r.SecurityLevel),
      r.ExpertMode,
      YesNo(r.AnsiTerminal, kYes),
      PlainNumber(r.MinutesRemaining),
      r.HomePhone,
      r.UserCity,
      r.BirthDate,
      PlainNumber(r.NodeNumber),
      PlainNumber(r.ComPort),
      ZeroWhenLocal(r.ConnectSpeed),
      ZeroWhenLocal(r.PortSpeed),
      r.TriBbsLine15,
      YesNo(r.ErrorCorrecting, kYes),
      r.DorInfoLine1,
      r.SysopName,
  };
  ReplaceDropFile(door, lines, kWritePlace);
}

extern const DropFileFormat kTriBbsFormat{kDropTriBbs, "TRIBBS.SYS", 10, false, 19, kReadPlace, kWritePlace, ReadTriBbs, WriteTriBbs, false};

}  // namespace gazette
