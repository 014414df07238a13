// SFDOORS.DAT: the 32- or 33-line drop file of its host, read into the
// session record and written back line for line.
#include "base/text.h"
#include "session/drop_file_error.h"
#include "session/drop_file_formats.h"
#include "session/drop_file_support.h"
#include "session/drop_file_table.h"

namespace gazette {

namespace {

using namespace dropfile;
using R = SessionRecord;

// The place numbers go with each check, read, number conversion and write of this format, and also
// into its table entry at the end, so a failure can be told apart by step.
constexpr int kReadPlace = 120;
constexpr int kWritePlace = 9922;

// A whole number rounded down, also below zero.
std::int32_t FloorDiv(std::int32_t value, std::int32_t divisor) {
  // C++ division drops the fraction toward zero, so -60 / 3600 gives 0 with a remainder; the step
  // down makes it -1. The test looks only at the sign of `value`, so the divisor must be positive.
  std::int32_t q = value / divisor;
  if (value % divisor != 0 && value < 0) --q;
  return q;
}

// What the file has no line for: the call begins as the door reads it.
void Begin(DropRead& read) {
  read.rec.LastDateOn = read.now.ShortDate();
  CallBeginsNow(read);
}

// A speed of 0 is a local call, and goes back as 0.
void ReadSpeedLine(DropRead& read, const DropLines& line, std::size_t number, const TextFormat&) {
  read.rec.ConnectSpeed = line[number];
  if (NumericValue(line[number]) == 0) MakeSpeedLocal(read);
}

std::string WriteSpeedLine(const SessionRecord& r) { return ZeroWhenLocal(r.ConnectSpeed); }

void TakeAnsi(DropRead& read) {
  if (ToUpperAscii(read.rec.SfAnsiText) == "TRUE") {
    read.rec.AnsiTerminal = kYes;
    read.rec.GraphicsOn = kYes;
  }
}

// The host counts the logon in seconds; TimeOn shows it as hours:minutes
// without leading zeros (33900 is 9:25).
void TakeLogonSeconds(DropRead& read) {
  SessionRecord& r = read.rec;
  const std::int32_t hours = FloorDiv(r.LogonSeconds, 3600);
  const std::int32_t minutes = FloorDiv(r.LogonSeconds - hours * 3600, 60);
  r.TimeOn = PlainNumber(hours) + ":" + PlainNumber(minutes);
}

void ReadErrorCorrectingLine(DropRead& read, const DropLines& line, std::size_t number, const TextFormat&) {
  if (ToUpperAscii(line[number]) == "TRUE") read.rec.ErrorCorrecting = kOn;
}

std::string WriteErrorCorrectingLine(const SessionRecord& r) { return r.ErrorCorrecting == kOn ? "TRUE" : "FALSE"; }

// Line 33 only some hosts write; it goes back only when it was there.
std::size_t WrittenLines(const SessionRecord& r) { return r.DorInfoLine13.empty() ? 32 : 33; }

constexpr LineRow kRows[] = {
    RecordLine(1),
    TextLine(2, &R::UserName),
    TextLine(3, &R::Password),
    TextLine(4, &R::FirstName),
    HookLine(5),
    Int16Line(6, &R::ComPort),
    MinutesLine(7),
    Int32Line(8, &R::SfLine8),
    TextLine(9, &R::SfLine9),
    TextLine(10, &R::SfAnsiText),
    Int32Line(11, &R::SecurityLevel),
    Int32Line(12, &R::Uploads),
    Int32Line(13, &R::Downloads),
    Int16Line(14, &R::TimeAllowed),
    Int32Line(15, &R::LogonSeconds),
    Int32Line(16, &R::SfLine16),
    TextLine(17, &R::SfLine17),
    TextLine(18, &R::SfLine18),
    TextLine(19, &R::SfLine19),
    TextLine(20, &R::SfLine20),
    HookLine(21),
    TextLine(22, &R::SfLine22),
    TextLine(23, &R::SfLine23),
    Int16Line(24, &R::NodeNumber),
    Int32Line(25, &R::SfLine25),
    Int32Line(26, &R::FilesToday),
    Int32Line(27, &R::DailyKLimit),
    Int32Line(28, &R::DailyKTotal),
    Int32Line(29, &R::KUploaded),
    Int32Line(30, &R::KDownloaded),
    TextLine(31, &R::HomePhone),
    TextLine(32, &R::UserCity),
    OptionalLine(33, &R::DorInfoLine13),
};

// What the codecs do not say, by line: the hooked lines and what follows from a line.
constexpr LineHooks kHooks[] = {
    {.number = 5, .read = ReadSpeedLine, .write = WriteSpeedLine},
    {.number = 10, .then = TakeAnsi},
    {.number = 15, .then = TakeLogonSeconds},
    {.number = 21, .read = ReadErrorCorrectingLine, .write = WriteErrorCorrectingLine},
};

constexpr TextFormat kTable{
    .name = "SFDOORS.DAT",
    .type = kDropSfDoors,
    .lines = 33,
    .readPlace = kReadPlace,
    .writePlace = kWritePlace,
    .rows = kRows,
    .hooks = kHooks,
    .begin = Begin,
    .writtenLines = WrittenLines,
};

}  // namespace

extern const DropFileFormat kSfDoorsFormat = FormatRow<kTable>(11, false, 17);

}  // namespace gazette
