// SFDOORS.DAT: the 32- or 33-line drop file of its host, read into the
// session record and written back line for line.
#include "base/text.h"
#include "session/door.h"
#include "session/drop_file_error.h"
#include "session/drop_file_formats.h"
#include "session/drop_file_support.h"
#include "session/drop_files.h"

namespace gazette {

namespace {

using namespace dropfile;

constexpr int kReadPlace = 120;
constexpr int kWritePlace = 9922;

// A whole number rounded down, also below zero.
std::int32_t FloorDiv(std::int32_t value, std::int32_t divisor) {
  std::int32_t q = value / divisor;
  if (value % divisor != 0 && value < 0) --q;
  return q;
}

}  // namespace

void ReadSfDoors(Door& door) {
  SessionRecord& r = door.rec;
  constexpr int place = kReadPlace;
  r.DropFileType = kDropSfDoors;
  r.LocalDisplay = kYes;
  r.LastDateOn = ClockShortDate(door);
  r.TimeOn = ClockHourMinute(door);
  r.LogonMinute = MinuteOfTimeText(r.TimeOn);
  r.TimesOn = 1;
  CheckDropFile(r.DropFilePath, place);
  const DropLines line = ReadDropLines(door, 33, place);
  RequireNumberLine(door, line, 1, "a record number", "SFDOORS.DAT", place);
  auto n16 = [&](std::size_t k) { return Number16(line[k], place); };
  auto n32 = [&](std::size_t k) { return Number32(line[k], place); };

  r.UserRecord = n16(1);
  r.UserName = line[2];
  r.Password = line[3];
  r.FirstName = line[4];
  r.ConnectSpeed = line[5];
  if (NumericValue(line[5]) == 0) MakeSpeedLocal(door);
  r.ComPort = n16(6);
  r.MinutesLeft = n16(7);
  r.SfLine8 = n32(8);
  r.SfLine9 = line[9];
  r.SfAnsiText = line[10];
  if (ToUpperAscii(line[10]) == "TRUE") {
    r.AnsiTerminal = kYes;
    r.GraphicsOn = kYes;
  }
  r.SecurityLevel = n32(11);
  r.Uploads = n32(12);
  r.Downloads = n32(13);
  r.TimeAllowed = n16(14);
  r.LogonSeconds = n32(15);
  // The host counts the logon in seconds; TimeOn shows it as hours:minutes
  // without leading zeros (33900 is 9:25).
  const std::int32_t hours = FloorDiv(r.LogonSeconds, 3600);
  const std::int32_t minutes = FloorDiv(r.LogonSeconds - hours * 3600, 60);
  r.TimeOn = PlainNumber(hours) + ":" + PlainNumber(minutes);
  r.SfLine16 = n32(16);
  r.SfLine17 = line[17];
  r.SfLine18 = line[18];
  r.SfLine19 = line[19];
  r.SfLine20 = line[20];
  if (ToUpperAscii(line[21]) == "TRUE") r.ErrorCorrecting = kOn;
  r.SfLine22 = line[22];
  r.SfLine23 = line[23];
  r.NodeNumber = n16(24);
  r.SfLine25 = n32(25);
  r.FilesToday = n32(26);
  r.DailyKLimit = n32(27);
  r.DailyKTotal = n32(28);
  r.KUploaded = n32(29);
  r.KDownloaded = n32(30);
  r.HomePhone = line[31];
  r.UserCity = line[32];
  if (!line[33].empty()) r.DorInfoLine13 = line[33];
}

void WriteSfDoors(Door& door) {
  const SessionRecord& r = door.rec;
  std::vector<std::string> lines = {
      PlainNumber(r.UserRecord),
      r.UserName,
      r.Password,
      r.FirstName,
      ZeroWhenLocal(r.ConnectSpeed),
      PlainNumber(r.ComPort),
      PlainNumber(r.MinutesRemaining),
      PlainNumber(r.SfLine8),
      r.SfLine9,
      r.SfAnsiText,
      PlainNumber(r.SecurityLevel),
      PlainNumber(r.Uploads),
      PlainNumber(r.Downloads),
      PlainNumber(r.TimeAllowed),
      PlainNumber(r.LogonSeconds),
      PlainNumber(r.SfLine16),
      r.SfLine17,
      r.SfLine18,
      r.SfLine19,
      r.SfLine20,
      r.ErrorCorrecting == kOn ? "TRUE" : "FALSE",
      r.SfLine22,
      r.SfLine23,
      PlainNumber(r.NodeNumber),
      PlainNumber(r.SfLine25),
      PlainNumber(r.FilesToday),
      PlainNumber(r.DailyKLimit),
      PlainNumber(r.DailyKTotal),
      PlainNumber(r.KUploaded),
      PlainNumber(r.KDownloaded),
      r.HomePhone,
      r.UserCity,
  };
  if (!r.DorInfoLine13.empty()) lines.push_back(r.DorInfoLine13);
  ReplaceDropFile(door, lines, kWritePlace);
}

extern const DropFileFormat kSfDoorsFormat{kDropSfDoors, "SFDOORS.DAT", 11, false, 17, kReadPlace, kWritePlace, ReadSfDoors, WriteSfDoors, false};

}  // namespace gazette
