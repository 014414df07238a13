// CALLINFO.BBS: the 30- to 36-line drop file of its host family, read into
// the session record and written back line for line.
#include "base/text.h"
#include "session/door.h"
#include "session/drop_file_error.h"
#include "session/drop_file_formats.h"
#include "session/drop_file_support.h"
#include "session/drop_files.h"

namespace gazette {

namespace {

using namespace dropfile;

constexpr int kReadPlace = 20;
constexpr int kWritePlace = 9917;

struct SpeedCode {
  const char* code;
  const char* speed;
};

// CALLINFO.BBS names its speed by a one-digit code.
constexpr SpeedCode kCallInfoSpeeds[] = {
    {"0", "2400"}, {"1", "300"}, {"2", "1200"}, {"3", "9600"}, {"4", "19200"}, {"5", "LOCAL"},
};

std::string SpeedOfCode(const std::string& code) {
  for (const SpeedCode& entry : kCallInfoSpeeds) {
    if (code == entry.code) return entry.speed;
  }
  return code;
}

// The speed code of a connect speed ("2400" gives "0"); a speed without a
// code goes back as it is, as the reader took an unknown code.
std::string CallInfoSpeedCode(std::string_view speed) {
  for (const SpeedCode& entry : kCallInfoSpeeds) {
    if (speed == entry.speed) return entry.code;
  }
  return std::string(speed);
}

}  // namespace

void ReadCallInfo(Door& door) {
  SessionRecord& r = door.rec;
  constexpr int place = kReadPlace;
  r.DropFileType = kDropCallInfo;
  CheckDropFile(r.DropFilePath, place);
  const DropLines line = ReadDropLines(door, 36, place);
  auto n16 = [&](std::size_t k) { return Number16(line[k], place); };
  auto n32 = [&](std::size_t k) { return Number32(line[k], place); };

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
  TakeLogonTime(r, line[11], door.os.clock.Now().MinuteOfDay());
  r.Conferences = line[12];
  r.FilesToday = n32(13);
  r.DailyKLimit = n32(14);
  r.DailyKTotal = n32(15);
  r.CallInfoLine16 = n32(16);
  r.HomePhone = line[17];
  r.CallInfoDateText = line[18];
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
  if (ToUpperAscii(line[28]) == "LOCAL") MakeSpeedLocal(door);
  r.ComPortText = line[29];
  if (const std::optional<std::int16_t> port = TakePortLine(door, line, 29, "CALLINFO.BBS", place)) {
    r.ComPort = *port;
  } else {
    r.ComPort = 0;
    MakeSpeedLocal(door);
  }
  r.BirthDate = line[30];

  // The last six lines are optional; a host that writes only 30 runs node 1.
  r.NodeNumber = 1;
  if (!line[31].empty()) r.PortSpeed = line[31];
  if (!line[32].empty()) r.CallInfoLine32 = line[32];
  if (!line[33].empty()) {
    r.CallInfoLine33 = line[33];
    if (line[33].find("MNP") != std::string::npos) r.ErrorCorrecting = kYes;
  }
  if (!line[34].empty()) r.CallInfoLine34 = line[34];
  if (!line[35].empty()) r.NodeNumber = std::max<std::int16_t>(n16(35), 1);
  if (!line[36].empty()) r.CallInfoLine36 = line[36];
  r.LocalDisplay = kYes;
}

void WriteCallInfo(Door& door) {
  const SessionRecord& r = door.rec;
  const std::vector<std::string> lines = {
      r.UserName,
      CallInfoSpeedCode(r.ConnectSpeed),
      r.UserCity,
      PlainNumber(r.SecurityLevel),
      PlainNumber(r.MinutesRemaining),
      r.GraphicsMode,
      r.Password,
      PlainNumber(r.UserRecord),
      PlainNumber(r.MinutesOnline),
      r.CallInfoLine10,
      r.LogonTimeText,
      r.Conferences,
      PlainNumber(r.FilesToday),
      PlainNumber(r.DailyKLimit),
      PlainNumber(r.DailyKTotal),
      PlainNumber(r.CallInfoLine16),
      r.HomePhone,
      r.CallInfoDateText,
      r.ExpertMode,
      r.Protocol,
      r.LastScanDate,
      PlainNumber(r.TimesOn),
      PlainNumber(r.PageLength),
      r.CallInfoLine24,
      PlainNumber(r.Uploads),
      PlainNumber(r.Downloads),
      r.CallInfoLine27,
      r.CallInfoLine28,
      r.ComPortText,
      r.BirthDate,
      // The optional tail is always written, so the host finds all 36 lines.
      r.PortSpeed,
      r.CallInfoLine32,
      r.CallInfoLine33,
      r.CallInfoLine34,
      PlainNumber(r.NodeNumber),
      r.CallInfoLine36,
  };
  ReplaceDropFile(door, lines, kWritePlace);
}

extern const DropFileFormat kCallInfoFormat{kDropCallInfo, "CALLINFO.BBS", 12, false, 14, kReadPlace, kWritePlace, ReadCallInfo, WriteCallInfo, false};

}  // namespace gazette
