// TRIBBS.SYS: the 18-line drop file of its host, kept exactly as written
// (blanks and all), read into the session record and written back.
#include "base/text.h"
#include "session/drop_file_error.h"
#include "session/drop_file_formats.h"
#include "session/drop_file_support.h"
#include "session/drop_file_table.h"

namespace gazette {

namespace {

using namespace dropfile;
using R = SessionRecord;

constexpr int kReadPlace = 73;
constexpr int kWritePlace = 9950;

// The first word of the name is the first name.
void TakeFirstName(DropRead& read) {
  SessionRecord& r = read.rec;
  const std::size_t blank = r.UserName.find(' ');
  if (blank != std::string::npos) r.FirstName = r.UserName.substr(0, blank);
}

// A speed of "0" is a local call, and goes back as 0.
void ReadSpeedLine(DropRead& read, const DropLines& line, std::size_t number, const TextFormat&) {
  read.rec.ConnectSpeed = line[number];
  if (line[number] == "0") MakeSpeedLocal(read);
}

std::string WriteSpeedLine(const SessionRecord& r) { return ZeroWhenLocal(r.ConnectSpeed); }

// A port speed of "0" is the connection's.
void ReadPortSpeedLine(DropRead& read, const DropLines& line, std::size_t number, const TextFormat&) {
  read.rec.PortSpeed = line[number] == "0" ? read.rec.ConnectSpeed : line[number];
}

std::string WritePortSpeedLine(const SessionRecord& r) { return ZeroWhenLocal(r.PortSpeed); }

void Finish(DropRead& read) {
  CallBeginsNow(read);
  read.rec.LastDateOn = "01-01-80";
}

constexpr LineRow kRows[] = {
    RecordLine(1),
    TextLine(2, &R::UserName),
    TextLine(3, &R::Password),
    Int32Line(4, &R::SecurityLevel),
    UnpaddedLine(5, &R::ExpertMode),
    FlagLine(6, &R::AnsiTerminal, kYes),
    MinutesLine(7),
    TextLine(8, &R::HomePhone),
    TextLine(9, &R::UserCity),
    TextLine(10, &R::BirthDate),
    Int16Line(11, &R::NodeNumber),
    Int16Line(12, &R::ComPort),
    HookLine(13),
    HookLine(14),
    TextLine(15, &R::TriBbsLine15),
    FlagLine(16, &R::ErrorCorrecting, kYes),
    TextLine(17, &R::DorInfoLine1),
    UnpaddedLine(18, &R::SysopName),
};

// What the codecs do not say, by line: the hooked lines and what follows from a line.
constexpr LineHooks kHooks[] = {
    {.number = 1, .then = SysopWhenRecordOne},
    {.number = 2, .then = TakeFirstName},
    {.number = 13, .read = ReadSpeedLine, .write = WriteSpeedLine},
    {.number = 14, .read = ReadPortSpeedLine, .write = WritePortSpeedLine},
};

// This host's lines are kept exactly as written, blanks and all.
constexpr TextFormat kTable{
    .name = "TRIBBS.SYS",
    .type = kDropTriBbs,
    .lines = 18,
    .readPlace = kReadPlace,
    .writePlace = kWritePlace,
    .rows = kRows,
    .hooks = kHooks,
    .finish = Finish,
    .trimming = Trimming::kNone,
};

}  // namespace

extern const DropFileFormat kTriBbsFormat = FormatRow<kTable>(10, false, 19);

}  // namespace gazette
