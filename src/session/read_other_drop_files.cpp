// Four more hosts' drop files: SFDOORS.DAT, TRIBBS.SYS, CHAIN.TXT and the
// one-line GTUSER.BBS.
#include <cmath>

#include "door/door.h"
#include "door/exit.h"
#include "platform/dos_files.h"
#include "session/drop_file_support.h"
#include "session/drop_files.h"
#include "session/text.h"

namespace gazette {

namespace {

using namespace dropfile;

constexpr int kSfDoorsPlace = 120;
constexpr int kTriBbsPlace = 73;
constexpr int kChainTxtPlace = 130;
constexpr int kGtUserPlace = 45;

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// A whole number rounded down, also below zero.
std::int32_t FloorDiv(std::int32_t value, std::int32_t divisor) {
  // C++ division cuts toward zero, so a negative value with a remainder needs one step further
  // down: -1 / 60 gives 0, and the result becomes -1. The divisor must be positive.
  std::int32_t q = value / divisor;
  if (value % divisor != 0 && value < 0) --q;
  return q;
}

// GTUSER.BBS security levels by the first character of the line.
std::int32_t GtUserLevel(std::string_view line) {
  // The three ranges join into one falling scale: '0' to '9' give 62 to 53, 'A' to 'Z' 52 to 27,
  // and 'a' to 'z' 26 to 1. An empty line or another first character gives 63, the top.
  if (line.empty()) return 63;
  const unsigned char c = static_cast<unsigned char>(line.front());
  if (c >= '0' && c <= '9') return 110 - c;
  if (c >= 'A' && c <= 'Z') return 117 - c;
  if (c >= 'a' && c <= 'z') return 123 - c;
  return 63;
}

// 1-based position of the first blank at or after `start`; 0 when none.
std::size_t BlankFrom(std::string_view line, std::size_t start) {
  // Positions count from 1 so that 0 is free to mean "none"; the search itself counts from 0,
  // hence the minus and plus one.
  if (start < 1) start = 1;
  if (start > line.size()) return 0;
  const std::size_t found = line.find(' ', start - 1);
  return found == std::string_view::npos ? 0 : found + 1;
}

// The text from position `from` to the character before `to`, trimmed. A
// word that is missing (a position 0, or the end before the start) is empty.
std::string Between(std::string_view line, std::size_t from, std::size_t to) {
  // `from` is normally the blank before the word, and trimming removes it. In "A JOHN DOE" the
  // blanks are at 2 and 7, so five characters are cut, " JOHN", and "JOHN" is returned.
  if (from == 0) from = 1;
  if (to <= from) return {};
  return TrimBlanks(MidText(line, from, to - from));
}

}  // namespace

void ReadSfDoors(Door& door) {
  SessionRecord& r = door.rec;
  constexpr int place = kSfDoorsPlace;
  r.DropFileType = kDropSfDoors;
  r.LocalDisplay = kYes;
  // The date of the last call and the number of calls are not taken from any line of this file, so
  // the clock's date and a count of 1 serve instead.
  r.LastDateOn = ClockShortDate(door);
  r.TimeOn = ClockHourMinute(door);
  r.LogonMinute = MinuteOfTimeText(r.TimeOn);
  r.TimesOn = 1;
  CheckDropFile(door, r.DropFilePath, place);
  const DropLines line = ReadDropLines(door, 33, place);
  // Indexes into `line` are the line numbers of the file, starting at 1. Both helpers carry the
  // place along, so each conversion below needs only the line number.
  auto n16 = [&](std::size_t k) { return Number16(door, line[k], place); };
  auto n32 = [&](std::size_t k) { return Number32(door, line[k], place); };

  r.UserRecord = n16(1);
  r.UserName = line[2];
  r.Password = line[3];
  r.FirstName = line[4];
  // A speed with the numeric value 0 marks a local session; other speeds keep their text as
  // written.
  r.ConnectSpeed = NumericValue(line[5]) != 0 ? line[5] : "LOCAL";
  r.ComPort = n16(6);
  r.MinutesLeft = n16(7);
  r.SfLine8 = n32(8);
  r.SfLine9 = line[9];
  r.SfAnsiText = line[10];
  // The comparison ignores case, while SfAnsiText above keeps the host's own spelling for the
  // write-back. Any other text leaves both flags as they were.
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
  // Only the seconds left over from the full hours count here: 32700 is 9 hours and 300 seconds,
  // which gives 5 minutes and the text 9:5.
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
  // An empty line must not wipe out a value the field already holds.
  if (!line[33].empty()) r.DorInfoLine13 = line[33];
}

void ReadTriBbs(Door& door) {
  SessionRecord& r = door.rec;
  constexpr int place = kTriBbsPlace;
  r.DropFileType = kDropTriBbs;
  CheckDropFile(door, r.DropFilePath, place);
  // This host's lines are kept exactly as written, blanks and all.
  const DropLines line = ReadDropLines(door, 18, place, Trimming::kNone);
  // The lines arrive untrimmed, so a field that is compared with "Y" or wanted without blanks is
  // trimmed at its own assignment below. The name, password and city keep their blanks.
  auto n16 = [&](std::size_t k) { return Number16(door, line[k], place); };

  r.UserRecord = n16(1);
  r.IsSysop = r.UserRecord == 1 ? kOn : 0;
  r.UserName = line[2];
  const std::size_t blank = line[2].find(' ');
  // A name of a single word leaves FirstName unchanged.
  if (blank != std::string::npos) r.FirstName = line[2].substr(0, blank);
  r.Password = line[3];
  r.SecurityLevel = Number32(door, line[4], place);
  r.ExpertMode = TrimBlanks(line[5]);
  r.AnsiTerminal = TrimBlanks(line[6]) == "Y" ? kYes : 0;
  r.MinutesLeft = n16(7);
  r.HomePhone = line[8];
  r.UserCity = line[9];
  r.BirthDate = line[10];
  r.NodeNumber = n16(11);
  r.ComPort = n16(12);
  r.ConnectSpeed = line[13] == "0" ? "LOCAL" : line[13];
  // This must follow the connect speed, which it borrows when the host gives 0. If both lines are
  // "0", the port speed becomes "LOCAL" too.
  r.PortSpeed = line[14] == "0" ? r.ConnectSpeed : line[14];
  r.TriBbsLine15 = line[15];
  r.ErrorCorrecting = TrimBlanks(line[16]) == "Y" ? kYes : 0;
  r.DorInfoLine1 = line[17];
  r.SysopName = TrimBlanks(line[18]);

  r.LocalDisplay = kYes;
  r.TimeOn = ClockHourMinute(door);
  r.LogonMinute = MinuteOfTimeText(r.TimeOn);
  r.TimesOn = 1;
  // A fixed date, since none of the lines taken above supplies the previous call.
  r.LastDateOn = "01-01-80";
}

void ReadChainTxt(Door& door) {
  SessionRecord& r = door.rec;
  constexpr int place = kChainTxtPlace;
  r.DropFileType = kDropChainTxt;
  CheckDropFile(door, r.DropFilePath, place);
  const DropLines line = ReadDropLines(door, 29, place);
  auto n16 = [&](std::size_t k) { return Number16(door, line[k], place); };
  auto n32 = [&](std::size_t k) { return Number32(door, line[k], place); };

  r.UserRecord = n16(1);
  r.UserAlias = line[2];
  r.UserName = line[3];
  r.LastDateOn = line[8];
  r.PageLength = n16(10);
  r.SecurityLevel = n32(11);
  r.IsSysop = n16(13);
  if (Contains(line[14], "1")) r.GraphicsOn = kYes;
  r.MinutesLeft = Fit16(door, std::floor(NumericValue(line[16]) / 60), place);
  // "KB" anywhere in the speed line marks a session at the host's own keyboard.
  r.ConnectSpeed = Contains(line[20], "KB") ? "LOCAL" : line[20];
  r.ComPort = n16(21);
  r.LogonSeconds = n32(24);
  r.KUploaded = n32(26);
  r.Uploads = n32(27);
  r.KDownloaded = n32(28);
  r.Downloads = n32(29);

  r.LocalDisplay = kYes;
  r.NodeNumber = 1;
}

void ReadGtUser(Door& door) {
  SessionRecord& r = door.rec;
  constexpr int place = kGtUserPlace;
  r.DropFileType = kDropGtUser;
  CheckDropFile(door, r.DropFilePath, place);
  std::string line;
  // The file is opened and read inside AtPlace, so a failure of either is tied to this place.
  // `line` is declared outside because the rest of the function works on it.
  AtPlace(door, place, [&] {
    TextFileReader file(r.DropFilePath);
    line = TrimBlanks(file.ReadLineOrFail());
  });

  r.SecurityLevel = GtUserLevel(line);
  std::size_t b[10] = {};
  b[1] = BlankFrom(line, 1);
  // Each search starts just after the previous blank. The seventh starts one character later, so
  // the field after b[6] may begin with a blank of its own: with b[6] at 40 the search starts at
  // 42, and a blank at 41 does not end the field.
  for (int i = 2; i <= 9; ++i) b[i] = BlankFrom(line, b[i - 1] + (i == 7 ? 2 : 1));

  r.FirstName = Between(line, b[1], b[2]);
  r.LastName = Between(line, b[2], b[3]);
  // A lone ";" stands for a missing last name. The single blank put in its place still goes into
  // UserName below.
  if (r.LastName == ";") r.LastName = " ";
  r.UserName = r.FirstName + " " + r.LastName;
  if (Contains(line, " SY ")) r.IsSysop = kOn;
  const std::string speed = Between(line, b[4], b[5]);
  const std::size_t comma = speed.find(',');
  // With a comma the port speed comes first and the connect speed second: "19200,2400" gives
  // PortSpeed 19200 and ConnectSpeed 2400. Without one, PortSpeed is left alone.
  if (comma != std::string::npos) {
    r.PortSpeed = TrimLeadingBlanks(speed.substr(0, comma));
    r.ConnectSpeed = TrimTrailingBlanks(speed.substr(comma + 1));
  } else {
    r.ConnectSpeed = speed;
  }
  // Tested last so that it overrides whatever the split produced.
  if (Contains(speed, "LOCAL")) r.ConnectSpeed = "LOCAL";
  if (Between(line, b[5], b[6]) == "ANSI") r.GraphicsOn = kYes;
  r.LastDateOn = Between(line, b[6], b[7]);
  const std::int16_t limitA = Number16(door, Between(line, b[7], b[8]), place);
  const std::int16_t limitB = Number16(door, Between(line, b[8], b[9]), place);
  // Taken from the end of the line, not by counting blanks, so it does not depend on the positions
  // in `b`.
  r.TimeOn = RightText(line, 5);

  r.LogonMinute = MinuteOfTimeText(r.TimeOn);
  const int now = door.os.clock.Now().MinuteOfDay();
  int sinceLogon = now - r.LogonMinute;
  if (sinceLogon < 0) sinceLogon += 1440;  // the call began before midnight
  // The stricter limit applies, less the minutes already used since logon. With limits of 60 and
  // 45, a logon at minute 1430 and the clock at minute 10, 20 minutes have passed and 25 are left.
  // The result can fall below 0.
  r.MinutesLeft = Fit16(door, double(std::min(limitA, limitB)) - sinceLogon, place);
  r.LocalDisplay = kYes;
}

}  // namespace gazette
