// CHAIN.TXT: the 29-line drop file of its host; the door reads it and
// writes nothing back.
#include <cmath>

#include "base/text.h"
#include "session/drop_file_error.h"
#include "session/drop_file_formats.h"
#include "session/drop_file_support.h"
#include "session/drop_file_table.h"

namespace gazette {

namespace {

using namespace dropfile;
using R = SessionRecord;

constexpr int kReadPlace = 130;

// Any "1" on the line turns colour on.
void ReadGraphicsLine(DropRead& read, const DropLines& line, std::size_t number, const TextFormat&) {
  if (Contains(line[number], "1")) read.rec.GraphicsOn = kYes;
}

// The time left comes in seconds; the door counts whole minutes.
void ReadSecondsLine(DropRead& read, const DropLines& line, std::size_t number, const TextFormat& format) {
  read.rec.MinutesLeft = Fit16(std::floor(NumericValue(line[number]) / 60), format.readPlace);
}

// A speed with "KB" in it makes the call local.
void LocalWhenKb(DropRead& read) {
  if (Contains(read.rec.ConnectSpeed, "KB")) MakeSpeedLocal(read);
}

void Finish(DropRead& read) {
  read.rec.LocalDisplay = kYes;
  read.rec.NodeNumber = 1;
}

constexpr LineRow kRows[] = {
    RecordLine(1),
    TextLine(2, &R::UserAlias),
    TextLine(3, &R::UserName),
    TextLine(8, &R::LastDateOn),
    Int16Line(10, &R::PageLength),
    Int32Line(11, &R::SecurityLevel),
    Int16Line(13, &R::IsSysop),
    HookLine(14),
    HookLine(16),
    TextLine(20, &R::ConnectSpeed),
    Int16Line(21, &R::ComPort),
    Int32Line(24, &R::LogonSeconds),
    Int32Line(26, &R::KUploaded),
    Int32Line(27, &R::Uploads),
    Int32Line(28, &R::KDownloaded),
    Int32Line(29, &R::Downloads),
};

// What the codecs do not say, by line: the hooked lines and what follows from a line.
constexpr LineHooks kHooks[] = {
    {.number = 14, .read = ReadGraphicsLine},
    {.number = 16, .read = ReadSecondsLine},
    {.number = 20, .then = LocalWhenKb},
};

constexpr TextFormat kTable{
    .name = "CHAIN.TXT",
    .type = kDropChainTxt,
    .lines = 29,
    .readPlace = kReadPlace,
    .writePlace = 0,
    .rows = kRows,
    .hooks = kHooks,
    .finish = Finish,
};

}  // namespace

extern const DropFileFormat kChainTxtFormat = FormatRow<kTable>(9, false, 15);

}  // namespace gazette
