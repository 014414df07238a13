// The line-oriented drop files of three more host families: CALLINFO.BBS,
// USERINFO.DAT (completing the DOOR.SYS beside it) and DORINFOx.DEF.
#include "door/door.h"
#include "session/drop_file_support.h"
#include "session/drop_files.h"
#include "session/text.h"

namespace gazette {

namespace {

using namespace dropfile;

constexpr int kCallInfoPlace = 20;
constexpr int kUserInfoPlace = 75;
constexpr int kDorInfoPlace = 40;

// One table serves both directions: SpeedOfCode when reading and CallInfoSpeedCode for the way
// back, so a new pair needs adding only once.
struct SpeedCode {
  const char* code;
  const char* speed;
};

// CALLINFO.BBS names its speed by a one-digit code.
constexpr SpeedCode kCallInfoSpeeds[] = {
    {"0", "2400"}, {"1", "300"}, {"2", "1200"}, {"3", "9600"}, {"4", "19200"}, {"5", "LOCAL"},
};

// The codes are not in order of speed: "0" is 2400 and "1" is 300. An unknown code is returned
// unchanged as the speed.
std::string SpeedOfCode(const std::string& code) {
  for (const SpeedCode& entry : kCallInfoSpeeds) {
    if (code == entry.code) return entry.speed;
  }
  return code;
}

// A logon-time line starting HH:MM gives TimeOn and the minute of the day.
void TakeLogonTime(SessionRecord& r, const std::string& line) {
  // The line is kept whole for the write-back, and only its first five characters are interpreted:
  // "09:25:10" gives TimeOn "09:25" and minute 565.
  r.LogonTimeText = line;
  r.TimeOn = TrimBlanks(LeftText(line, 5));
  r.LogonMinute = MinuteOfTimeText(r.TimeOn);
}

}  // namespace

// The reverse of SpeedOfCode. A speed outside the table passes through both functions unchanged,
// so "38400" survives reading and writing back.
std::string dropfile::CallInfoSpeedCode(std::string_view speed) {
  for (const SpeedCode& entry : kCallInfoSpeeds) {
    if (speed == entry.speed) return entry.code;
  }
  return std::string(speed);
}

void ReadCallInfo(Door& door) {
  SessionRecord& r = door.rec;
  constexpr int place = kCallInfoPlace;
  r.DropFileType = kDropCallInfo;
  CheckDropFile(door, r.DropFilePath, place);
  const DropLines line = ReadDropLines(door, 36, place);
  auto n16 = [&](std::size_t k) { return Number16(door, line[k], place); };
  auto n32 = [&](std::size_t k) { return Number32(door, line[k], place); };

  r.UserName = line[1];
  r.ConnectSpeed = SpeedOfCode(line[2]);
  r.UserCity = line[3];
  r.SecurityLevel = n32(4);
  r.MinutesLeft = n16(5);
  r.GraphicsMode = line[6];
  r.GraphicsOn = line[6] == "COLOR" ? kYes : 0;
  r.Password = line[7];
  r.UserRecord = n16(8);
  r.IsSysop = r.UserRecord == 1 ? kOn : 0;
  r.CallInfoLine10 = line[10];
  TakeLogonTime(r, line[11]);
  r.Conferences = line[12];
  r.FilesToday = n32(13);
  r.DailyKLimit = n32(14);
  r.DailyKTotal = n32(15);
  r.CallInfoLine16 = n32(16);
  r.HomePhone = line[17];
  r.CallInfoDateText = line[18];
  // The date is reshaped to the dashed form the record uses, MM/DD/YY becoming MM-DD-YY, while
  // CallInfoDateText keeps the original line.
  r.LastDateOn = LeftText(line[18], 8);
  for (char& c : r.LastDateOn) {
    if (c == '/') c = '-';
  }
  r.ExpertMode = line[19];
  r.Protocol = line[20];
  r.LastScanDate = line[21];
  r.TimesOn = n16(22);
  r.PageLength = n16(23);
  r.CallInfoLine24 = line[24];
  r.Uploads = n32(25);
  r.Downloads = n32(26);
  r.CallInfoLine27 = line[27];
  r.CallInfoLine28 = line[28];
  if (ToUpperAscii(line[28]) == "LOCAL") r.ConnectSpeed = "LOCAL";
  r.ComPortText = line[29];
  // A line that names no port means nobody is on the serial line, whatever speed was found before.
  if (const std::optional<std::int16_t> port = PortFromLine(door, line[29], place)) {
    r.ComPort = *port;
  } else {
    r.ComPort = 0;
    r.ConnectSpeed = "LOCAL";
  }
  r.BirthDate = line[30];

  // The last six lines are optional; a host that writes only 30 runs node 1.
  r.NodeNumber = 1;
  if (!line[31].empty()) r.PortSpeed = line[31];
  if (!line[32].empty()) r.CallInfoLine32 = line[32];
  if (!line[33].empty()) {
    r.CallInfoLine33 = line[33];
    // The text is searched for anywhere in the line, in capitals only. Without it the flag keeps
    // its earlier value.
    if (line[33].find("MNP") != std::string::npos) r.ErrorCorrecting = kYes;
  }
  if (!line[34].empty()) r.CallInfoLine34 = line[34];
  // The line is converted only when it is present, and a node of 0 or below is raised to 1.
  if (!line[35].empty()) r.NodeNumber = std::max<std::int16_t>(n16(35), 1);
  if (!line[36].empty()) r.CallInfoLine36 = line[36];
  r.LocalDisplay = kYes;
}

// This reader fills only part of the record. Fields such as ComPort, SecurityLevel and UserCity
// keep what they held, since the DOOR.SYS beside this file has to supply them. Several lines go
// into fields named after other formats because those formats share the same value.
void ReadUserInfo(Door& door) {
  SessionRecord& r = door.rec;
  constexpr int place = kUserInfoPlace;
  r.DropFileType = kDropUserInfo;
  CheckDropFile(door, r.DropFilePath, place);
  const DropLines line = ReadDropLines(door, 19, place);
  auto n16 = [&](std::size_t k) { return Number16(door, line[k], place); };
  auto n32 = [&](std::size_t k) { return Number32(door, line[k], place); };

  r.UserName = line[1];
  r.ConnectSpeed = line[2];
  r.CallInfoLine27 = line[3];
  r.DoorSysLine39 = line[4];
  r.ErrorCorrecting = line[5] == "Y" ? kOn : 0;
  TakeLogonTime(r, line[6]);
  r.CallInfoLine10 = line[7];
  r.MinutesLeft = n16(8);
  r.UserInfoLine9 = line[9];
  r.UserInfoLine10 = n16(10);
  r.UserInfoLine11 = n16(11);
  r.UserInfoLine12 = line[12];
  r.UserInfoLine13 = n16(13);
  r.CallInfoLine36 = line[14];
  r.UserAlias = line[15];
  r.UserInfoLine16 = line[16];
  r.UserInfoLine17 = n32(17);
  r.UserInfoLine18 = n32(18);
  r.LastScanDate = line[19];
}

void ReadDorInfo(Door& door) {
  SessionRecord& r = door.rec;
  constexpr int place = kDorInfoPlace;
  r.DropFileType = kDropDorInfo;
  CheckDropFile(door, r.DropFilePath, place);
  const DropLines line = ReadDropLines(door, 13, place);

  r.DorInfoLine1 = line[1];
  r.DorInfoLine2 = line[2];
  r.DorInfoLine3 = line[3];
  r.ComPortText = line[4];
  r.BaudLine = line[5];
  const std::size_t blank = line[5].find(' ');
  // Only the part before the first blank is the speed: "9600 BAUD,N,8,1" gives "9600". A line
  // without a blank leaves ConnectSpeed as it was.
  if (blank != std::string::npos) r.ConnectSpeed = line[5].substr(0, blank);
  if (const std::optional<std::int16_t> port = PortFromLine(door, line[4], place)) {
    r.ComPort = *port;
  } else {
    // A session without a port is taken to be the sysop at the host. This comes after the speed
    // line so that "LOCAL" replaces the speed read there.
    r.ComPort = 0;
    r.IsSysop = kOn;
    r.ConnectSpeed = "LOCAL";
  }
  r.DoorSysLine40 = line[6];
  r.FirstName = line[7];
  r.LastName = line[8];
  r.UserName = r.FirstName + " " + r.LastName;
  r.UserCity = line[9];
  r.GraphicsMode = line[10];
  // Only "0" turns colour off; any other text, even an empty line, turns it on.
  r.GraphicsOn = line[10] == "0" ? 0 : kYes;
  r.SecurityLevel = Number32(door, line[11], place);
  r.MinutesLeft = Number16(door, line[12], place);
  r.DorInfoLine13 = line[13];

  // The node is the digit of the name: DORINFO3.DEF runs node 3.
  const std::string name = RightText(r.DropFilePath, 12);
  // The last twelve characters of the path are the bare file name, and the eighth of them is the
  // digit. A value that does not convert counts as 0, and the lower limit then makes it node 1.
  r.NodeNumber = std::max<std::int16_t>(RoundToInt16(NumericValue(MidText(name, 8, 1))).value_or(0), 1);
  r.LocalDisplay = kYes;
  // Copied after the port test, so a local session has "LOCAL" in both speeds.
  r.PortSpeed = r.ConnectSpeed;
  r.TimeOn = ClockHourMinute(door);
  r.LogonMinute = MinuteOfTimeText(r.TimeOn);
  // The lines above give no logon time, call count or previous date, so the clock, a count of 1
  // and a fixed date fill those fields.
  r.TimesOn = 1;
  r.LastDateOn = "01-01-80";
}

}  // namespace gazette
