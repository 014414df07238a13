// GTUSER.BBS: the one-line drop file of its host (the port and node come
// from the configuration file); the door reads it and writes nothing back.
#include "base/text.h"
#include "platform/file_system.h"
#include "session/door.h"
#include "session/drop_file_error.h"
#include "session/drop_file_formats.h"
#include "session/drop_file_support.h"
#include "session/drop_files.h"

namespace gazette {

namespace {

using namespace dropfile;

constexpr int kReadPlace = 45;

// GTUSER.BBS security levels by the first character of the line.
std::int32_t GtUserLevel(std::string_view line) {
  if (line.empty()) return 63;
  const unsigned char c = static_cast<unsigned char>(line.front());
  if (c >= '0' && c <= '9') return 110 - c;
  if (c >= 'A' && c <= 'Z') return 117 - c;
  if (c >= 'a' && c <= 'z') return 123 - c;
  return 63;
}

// 1-based position of the first blank at or after `start`; 0 when none.
std::size_t BlankFrom(std::string_view line, std::size_t start) {
  if (start < 1) start = 1;
  if (start > line.size()) return 0;
  const std::size_t found = line.find(' ', start - 1);
  return found == std::string_view::npos ? 0 : found + 1;
}

// The text from position `from` to the character before `to`, trimmed. A
// word that is missing (a position 0, or the end before the start) is empty.
std::string Between(std::string_view line, std::size_t from, std::size_t to) {
  if (from == 0) from = 1;
  if (to <= from) return {};
  return TrimBlanks(MidText(line, from, to - from));
}

}  // namespace

void ReadGtUser(Door& door) {
  SessionRecord& r = door.rec;
  constexpr int place = kReadPlace;
  r.DropFileType = kDropGtUser;
  CheckDropFile(door.os.files, r.DropFilePath, place);
  std::string line;
  bool empty = false;
  AtDropPlace(place, [&] {
    TextFileReader file = door.os.files.OpenText(r.DropFilePath);
    const std::optional<std::string> first = file.ReadLine();
    empty = !first;
    if (first) line = TrimBlanks(*first);
  });
  if (empty || line.empty()) RefuseDropFile(door, place, "GTUSER.BBS is empty");

  r.SecurityLevel = GtUserLevel(line);
  std::size_t b[10] = {};
  b[1] = BlankFrom(line, 1);
  for (int i = 2; i <= 9; ++i) b[i] = BlankFrom(line, b[i - 1] + (i == 7 ? 2 : 1));

  r.FirstName = Between(line, b[1], b[2]);
  r.LastName = Between(line, b[2], b[3]);
  if (r.LastName == ";") r.LastName = " ";
  r.UserName = r.FirstName + " " + r.LastName;
  if (Contains(line, " SY ")) r.IsSysop = kOn;
  const std::string speed = Between(line, b[4], b[5]);
  const std::size_t comma = speed.find(',');
  if (comma != std::string::npos) {
    r.PortSpeed = TrimLeadingBlanks(speed.substr(0, comma));
    r.ConnectSpeed = TrimTrailingBlanks(speed.substr(comma + 1));
  } else {
    r.ConnectSpeed = speed;
  }
  if (Contains(speed, "LOCAL")) MakeSpeedLocal(door);
  if (Between(line, b[5], b[6]) == "ANSI") r.GraphicsOn = kYes;
  r.LastDateOn = Between(line, b[6], b[7]);
  const std::int16_t limitA = Number16(Between(line, b[7], b[8]), place);
  const std::int16_t limitB = Number16(Between(line, b[8], b[9]), place);
  r.TimeOn = RightText(line, 5);

  const int now = door.os.clock.Now().MinuteOfDay();
  r.LogonMinute = LogonMinuteOf(r.TimeOn, "", now);
  int sinceLogon = now - r.LogonMinute;
  if (sinceLogon < 0) sinceLogon += 1440;  // the call began before midnight
  r.MinutesLeft = Fit16(double(std::min(limitA, limitB)) - sinceLogon, place);
  r.LocalDisplay = kYes;
}

extern const DropFileFormat kGtUserFormat{kDropGtUser, "GTUSER.BBS", 10, false, 19, kReadPlace, 0, ReadGtUser, nullptr, true};

}  // namespace gazette
