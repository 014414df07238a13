// DORINFOx.DEF: the 13-line drop file whose name carries the node number,
// read into the session record and written back line for line.
#include "base/text.h"
#include "session/drop_file_error.h"
#include "session/drop_file_formats.h"
#include "session/drop_file_support.h"
#include "session/drop_file_table.h"

namespace gazette {

namespace {

using namespace dropfile;
using R = SessionRecord;

constexpr int kReadPlace = 40;
constexpr int kWritePlace = 9920;

// DORINFO1.DEF, as the path names it.
std::string NameOfPath(const std::string& path) { return path.substr(path.find_last_of("/\\") + 1); }

// Line 4, the port, is what the file is known by; line 5's first word is
// the speed, local when the port is none. A local session goes back as COM0.
void ReadPortLine(DropRead& read, const DropLines& line, std::size_t number, const TextFormat& format) {
  SessionRecord& r = read.rec;
  r.ComPortText = line[number];
  r.BaudLine = line[number + 1];
  const std::size_t blank = r.BaudLine.find(' ');
  if (blank != std::string::npos) r.ConnectSpeed = r.BaudLine.substr(0, blank);
  if (const std::optional<std::int16_t> port =
          TakePortLine(line, number, NameOfPath(r.DropFilePath), format.readPlace)) {
    r.ComPort = *port;
  } else {
    r.ComPort = 0;
    r.IsSysop = kOn;
    MakeSpeedLocal(read);
  }
}

std::string WritePortLine(const SessionRecord& r) { return r.LocalMode == kOn ? "COM0" : r.ComPortText; }

void TakeUserName(DropRead& read) { read.rec.UserName = read.rec.FirstName + " " + read.rec.LastName; }

void TakeGraphics(DropRead& read) { read.rec.GraphicsOn = read.rec.GraphicsMode == "0" ? 0 : kYes; }

// These two hosts' numbers keep the blank in place of the sign.
std::string WriteSecurityLine(const SessionRecord& r) { return JoinedNumber(r.SecurityLevel); }

std::string WriteMinutesLine(const SessionRecord& r) { return JoinedNumber(r.MinutesRemaining); }

std::size_t WrittenLines(const SessionRecord& r) { return r.DorInfoLine13.empty() ? 12 : 13; }

// The node is the digit of the name: DORINFO3.DEF runs node 3.
void Finish(DropRead& read) {
  SessionRecord& r = read.rec;
  const std::string name = RightText(r.DropFilePath, 12);
  r.NodeNumber = std::max<std::int16_t>(RoundToInt16(NumericValue(MidText(name, 8, 1))).value_or(0), 1);
  r.PortSpeed = r.ConnectSpeed;
  CallBeginsNow(read);
  r.LastDateOn = "01-01-80";
}

constexpr LineRow kRows[] = {
    StrippedLine(1, &R::DorInfoLine1),
    TextLine(2, &R::DorInfoLine2),
    TextLine(3, &R::DorInfoLine3),
    HookLine(4),
    TextLine(5, &R::BaudLine),
    TextLine(6, &R::DoorSysLine40),
    TextLine(7, &R::FirstName),
    TextLine(8, &R::LastName),
    TextLine(9, &R::UserCity),
    TextLine(10, &R::GraphicsMode),
    Int32Line(11, &R::SecurityLevel),
    MinutesLine(12),
    TextLine(13, &R::DorInfoLine13),
};

// What the codecs do not say, by line: the hooked lines and what follows from a line.
constexpr LineHooks kHooks[] = {
    {.number = 4, .read = ReadPortLine, .write = WritePortLine},
    {.number = 8, .then = TakeUserName},
    {.number = 10, .then = TakeGraphics},
    {.number = 11, .write = WriteSecurityLine},
    {.number = 12, .write = WriteMinutesLine},
};

constexpr TextFormat kTable{
    .name = "DORINFO",
    .type = kDropDorInfo,
    .lines = 13,
    .readPlace = kReadPlace,
    .writePlace = kWritePlace,
    .rows = kRows,
    .hooks = kHooks,
    .finish = Finish,
    .writtenLines = WrittenLines,
    .readBeforeLink = true,
};

}  // namespace

extern const DropFileFormat kDorInfoFormat = FormatRow<kTable>(12, true, 16);

}  // namespace gazette
