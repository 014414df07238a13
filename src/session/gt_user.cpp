// GTUSER.BBS: the one-line drop file of its host (the port and node come
// from the configuration file), read as a table of its words; the door
// writes nothing back.
#include <algorithm>

#include "base/text.h"
#include "session/drop_file_formats.h"
#include "session/drop_file_support.h"
#include "session/drop_file_table.h"

namespace gazette {

namespace {

using namespace dropfile;
using R = SessionRecord;

// The items the rows number: the words 1 to 8, found by their blanks, and
// the line itself.
constexpr std::size_t kWords = 8;
constexpr std::size_t kWholeLine = kWords + 1;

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

// Word n lies between the nth and the next blank; the sixth word is
// followed by two.
std::vector<std::string> Words(const DropLines& line) {
  const std::string& text = line[1];
  std::size_t b[kWords + 2] = {};
  b[1] = BlankFrom(text, 1);
  for (std::size_t i = 2; i <= kWords + 1; ++i) b[i] = BlankFrom(text, b[i - 1] + (i == 7 ? 2 : 1));
  std::vector<std::string> items;
  for (std::size_t i = 1; i <= kWords; ++i) items.push_back(Between(text, b[i], b[i + 1]));
  items.push_back(text);
  return items;
}

// The security level by the line's first character; " SY " in it is the sysop.
void ReadLevelAndSysop(DropRead& read, const DropLines& line, std::size_t number, const TextFormat&) {
  const std::string& text = line[number];
  std::int32_t level = 63;
  if (!text.empty()) {
    const unsigned char c = static_cast<unsigned char>(text.front());
    if (c >= '0' && c <= '9') level = 110 - c;
    if (c >= 'A' && c <= 'Z') level = 117 - c;
    if (c >= 'a' && c <= 'z') level = 123 - c;
  }
  read.rec.SecurityLevel = level;
  if (Contains(text, " SY ")) read.rec.IsSysop = kOn;
}

void TakeUserName(DropRead& read) {
  SessionRecord& r = read.rec;
  if (r.LastName == ";") r.LastName = " ";
  r.UserName = r.FirstName + " " + r.LastName;
}

// "port,connect"; LOCAL in it makes the call local.
void ReadSpeedWord(DropRead& read, const DropLines& line, std::size_t number, const TextFormat&) {
  SessionRecord& r = read.rec;
  const std::string& speed = line[number];
  const std::size_t comma = speed.find(',');
  if (comma != std::string::npos) {
    r.PortSpeed = TrimLeadingBlanks(speed.substr(0, comma));
    r.ConnectSpeed = TrimTrailingBlanks(speed.substr(comma + 1));
  } else {
    r.ConnectSpeed = speed;
  }
  if (Contains(speed, "LOCAL")) MakeSpeedLocal(read);
}

void ReadEmulationWord(DropRead& read, const DropLines& line, std::size_t number, const TextFormat&) {
  if (line[number] == "ANSI") read.rec.GraphicsOn = kYes;
}

// Words 7 and 8 are two limits of the call's minutes; the smaller counts,
// less the minutes since the logon at the line's last five characters.
void ReadLimitWords(DropRead& read, const DropLines& line, std::size_t number, const TextFormat& format) {
  SessionRecord& r = read.rec;
  const std::int16_t limitA = Number16(line[number], format.readPlace);
  const std::int16_t limitB = Number16(line[number + 1], format.readPlace);
  r.TimeOn = RightText(line[kWholeLine], 5);
  const int now = read.now.MinuteOfDay();
  r.LogonMinute = LogonMinuteOf(r.TimeOn, "", now);
  int sinceLogon = now - r.LogonMinute;
  if (sinceLogon < 0) sinceLogon += 1440;  // the call began before midnight
  r.MinutesLeft = Fit16(double(std::min(limitA, limitB)) - sinceLogon, format.readPlace);
}

void Finish(DropRead& read) { read.rec.LocalDisplay = kYes; }

constexpr LineRow kRows[] = {
    HookLine(kWholeLine),
    TextLine(1, &R::FirstName),
    TextLine(2, &R::LastName),
    HookLine(4),
    HookLine(5),
    TextLine(6, &R::LastDateOn),
    HookLine(7),
};

// What the codecs do not say, by line: the hooked lines and what follows from a line.
constexpr LineHooks kHooks[] = {
    {.number = kWholeLine, .read = ReadLevelAndSysop},
    {.number = 2, .then = TakeUserName},
    {.number = 4, .read = ReadSpeedWord},
    {.number = 5, .read = ReadEmulationWord},
    {.number = 7, .read = ReadLimitWords},
};

constexpr TextFormat kTable{
    .name = "GTUSER.BBS",
    .type = kDropGtUser,
    .lines = 1,
    .readPlace = 45,
    .writePlace = 0,
    .rows = kRows,
    .hooks = kHooks,
    .finish = Finish,
    .refuseEmpty = true,
    .items = Words,
};

}  // namespace

extern const DropFileFormat kGtUserFormat = FormatRow<kTable>(10, false, 19, ReadTable<kTable>, true);

}  // namespace gazette
