// CALLINFO.BBS: the 30- to 36-line drop file of its host family, read into
// the session record and written back line for line.
#include "base/text.h"
#include "session/drop_file_error.h"
#include "session/drop_file_formats.h"
#include "session/drop_file_support.h"
#include "session/drop_file_table.h"

namespace gazette {

namespace {

using namespace dropfile;
using R = SessionRecord;

constexpr int kReadPlace = 20;
constexpr int kWritePlace = 9917;

// One table serves both directions, so a new row is understood by the reader and the writer
// together.
struct SpeedCode {
  const char* code;
  const char* speed;
};

// CALLINFO.BBS names its speed by a one-digit code.
constexpr SpeedCode kCallInfoSpeeds[] = {
    {"0", "2400"}, {"1", "300"}, {"2", "1200"}, {"3", "9600"}, {"4", "19200"}, {"5", "LOCAL"},
};

// An unknown code is kept as the speed itself, which lets the writer return it to the host
// unchanged.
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

void ReadSpeedLine(DropRead& read, const DropLines& line, std::size_t number, const TextFormat&) {
  read.rec.ConnectSpeed = SpeedOfCode(line[number]);
}

std::string WriteSpeedLine(const SessionRecord& r) { return CallInfoSpeedCode(r.ConnectSpeed); }

void TakeColor(DropRead& read) { read.rec.GraphicsOn = read.rec.GraphicsMode == "COLOR" ? kYes : 0; }

// Line 9 goes to the host only: the minutes the caller spent in the door.
std::string WriteMinutesOnlineLine(const SessionRecord& r) { return PlainNumber(r.MinutesOnline); }

// The date as the host wrote it goes back; the door's date is its first
// eight characters, dashes for slashes.
void ReadDateLine(DropRead& read, const DropLines& line, std::size_t number, const TextFormat&) {
  SessionRecord& r = read.rec;
  r.CallInfoDateText = line[number];
  r.LastDateOn = LeftText(line[number], 8);
  for (char& c : r.LastDateOn) {
    if (c == '/') c = '-';
  }
}

std::string WriteDateLine(const SessionRecord& r) { return r.CallInfoDateText; }

void LocalWhenSaid(DropRead& read) {
  if (ToUpperAscii(read.rec.CallInfoLine28) == "LOCAL") MakeSpeedLocal(read);
}

void ReadPortLine(DropRead& read, const DropLines& line, std::size_t number, const TextFormat& format) {
  SessionRecord& r = read.rec;
  r.ComPortText = line[number];
  if (const std::optional<std::int16_t> port = TakePortLine(line, number, format.name, format.readPlace)) {
    r.ComPort = *port;
  } else {
    r.ComPort = 0;
    MakeSpeedLocal(read);
  }
}

std::string WritePortLine(const SessionRecord& r) { return r.ComPortText; }

void TakeMnp(DropRead& read) {
  if (read.rec.CallInfoLine33.find("MNP") != std::string::npos) read.rec.ErrorCorrecting = kYes;
}

void Finish(DropRead& read) { read.rec.LocalDisplay = kYes; }

constexpr LineRow kRows[] = {
    TextLine(1, &R::UserName),
    HookLine(2),
    TextLine(3, &R::UserCity),
    Int32Line(4, &R::SecurityLevel),
    MinutesLine(5),
    TextLine(6, &R::GraphicsMode),
    TextLine(7, &R::Password),
    Int16Line(8, &R::UserRecord),
    HookLine(9),
    TextLine(10, &R::CallInfoLine10),
    LogonLine(11),
    TextLine(12, &R::Conferences),
    Int32Line(13, &R::FilesToday),
    Int32Line(14, &R::DailyKLimit),
    Int32Line(15, &R::DailyKTotal),
    Int32Line(16, &R::CallInfoLine16),
    TextLine(17, &R::HomePhone),
    HookLine(18),
    TextLine(19, &R::ExpertMode),
    TextLine(20, &R::Protocol),
    TextLine(21, &R::LastScanDate),
    Int16Line(22, &R::TimesOn),
    Int16Line(23, &R::PageLength),
    TextLine(24, &R::CallInfoLine24),
    Int32Line(25, &R::Uploads),
    Int32Line(26, &R::Downloads),
    TextLine(27, &R::CallInfoLine27),
    TextLine(28, &R::CallInfoLine28),
    HookLine(29),
    TextLine(30, &R::BirthDate),
    OptionalLine(31, &R::PortSpeed),
    OptionalLine(32, &R::CallInfoLine32),
    OptionalLine(33, &R::CallInfoLine33),
    OptionalLine(34, &R::CallInfoLine34),
    Int16Line(35, &R::NodeNumber),
    OptionalLine(36, &R::CallInfoLine36),
};

// What the codecs do not say, by line: the hooked lines and what follows from a line.
constexpr LineHooks kHooks[] = {
    {.number = 2, .read = ReadSpeedLine, .write = WriteSpeedLine},
    {.number = 6, .then = TakeColor},
    {.number = 8, .then = SysopWhenRecordOne},
    {.number = 9, .write = WriteMinutesOnlineLine},
    {.number = 18, .read = ReadDateLine, .write = WriteDateLine},
    {.number = 28, .then = LocalWhenSaid},
    {.number = 29, .read = ReadPortLine, .write = WritePortLine},
    {.number = 33, .then = TakeMnp},
    // The last six lines are optional; a host that writes only 30 runs node
    // 1. The optional tail is always written, so the host finds all 36 lines.
    {.number = 35, .then = AtLeastNodeOne},
};

constexpr TextFormat kTable{
    .name = "CALLINFO.BBS",
    .type = kDropCallInfo,
    .lines = 36,
    .readPlace = kReadPlace,
    .writePlace = kWritePlace,
    .rows = kRows,
    .hooks = kHooks,
    .finish = Finish,
    .readBeforeLink = true,
};

}  // namespace

extern const DropFileFormat kCallInfoFormat = FormatRow<kTable>(12, false, 14);

}  // namespace gazette
