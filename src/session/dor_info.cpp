// DORINFOx.DEF: the 13-line drop file whose name carries the node number,
// read into the session record and written back line for line.
#include "base/text.h"
#include "session/door.h"
#include "session/drop_file_error.h"
#include "session/drop_file_formats.h"
#include "session/drop_file_support.h"
#include "session/drop_files.h"

namespace gazette {

namespace {

using namespace dropfile;

constexpr int kReadPlace = 40;
constexpr int kWritePlace = 9920;

// DORINFO1.DEF, as the path names it.
std::string NameOfPath(const std::string& path) { return path.substr(path.find_last_of("/\\") + 1); }

}  // namespace

void ReadDorInfo(Door& door) {
  SessionRecord& r = door.rec;
  constexpr int place = kReadPlace;
  r.DropFileType = kDropDorInfo;
  CheckDropFile(r.DropFilePath, place);
  const DropLines line = ReadDropLines(door, 13, place);

  r.DorInfoLine1 = line[1];
  r.DorInfoLine2 = line[2];
  r.DorInfoLine3 = line[3];
  r.ComPortText = line[4];
  r.BaudLine = line[5];
  const std::size_t blank = line[5].find(' ');
  if (blank != std::string::npos) r.ConnectSpeed = line[5].substr(0, blank);
  if (const std::optional<std::int16_t> port = TakePortLine(door, line, 4, NameOfPath(r.DropFilePath), place)) {
    r.ComPort = *port;
  } else {
    r.ComPort = 0;
    r.IsSysop = kOn;
    MakeSpeedLocal(door);
  }
  r.DoorSysLine40 = line[6];
  r.FirstName = line[7];
  r.LastName = line[8];
  r.UserName = r.FirstName + " " + r.LastName;
  r.UserCity = line[9];
  r.GraphicsMode = line[10];
  r.GraphicsOn = line[10] == "0" ? 0 : kYes;
  r.SecurityLevel = Number32(line[11], place);
  r.MinutesLeft = Number16(line[12], place);
  r.DorInfoLine13 = line[13];

  // The node is the digit of the name: DORINFO3.DEF runs node 3.
  const std::string name = RightText(r.DropFilePath, 12);
  r.NodeNumber = std::max<std::int16_t>(RoundToInt16(NumericValue(MidText(name, 8, 1))).value_or(0), 1);
  r.LocalDisplay = kYes;
  r.PortSpeed = r.ConnectSpeed;
  r.TimeOn = ClockHourMinute(door);
  r.LogonMinute = MinuteOfTimeText(r.TimeOn);
  r.TimesOn = 1;
  r.LastDateOn = "01-01-80";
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
  if (!r.DorInfoLine13.empty()) lines.push_back(r.DorInfoLine13);
  ReplaceDropFile(door, lines, kWritePlace);
}

extern const DropFileFormat kDorInfoFormat{kDropDorInfo, "DORINFO", 12, true, 16, kReadPlace, kWritePlace, ReadDorInfo, WriteDorInfo, false};

}  // namespace gazette
