// DOOR.SYS: the 52-line drop file, read into the session record and written
// back from it line for line.
#include <cmath>

#include "base/text.h"
#include "session/drop_file_formats.h"
#include "session/drop_file_support.h"
#include "session/drop_file_table.h"

namespace gazette {

namespace {

using namespace dropfile;
using R = SessionRecord;

constexpr int kReadPlace = 30;
constexpr int kWritePlace = 9919;

// The call's time as line 44 has it: "HH:MM", perhaps with AM or PM after.
std::int16_t LogonMinuteOfLine(const std::string& text, int now) {
  const std::string half = ToUpperAscii(RightText(text, 2));
  if (text.size() > 5 && (half == "AM" || half == "PM")) {
    return LogonMinuteOf(TrimBlanks(LeftText(text, text.size() - 2)), half, now);
  }
  return LogonMinuteOf(text, "", now);
}

// Line 1 is what a DOOR.SYS is known by: another format's file, or bytes
// that are no drop file at all, must not become a caller. Its port, or
// none, decides how line 2's speed is taken.
void ReadPortLine(DropRead& read, const DropLines& line, std::size_t number, const TextFormat& format) {
  SessionRecord& r = read.rec;
  r.ComPortText = line[number];
  const std::optional<std::int16_t> port = TakePortLine(line, number, format.name, format.readPlace);
  r.ConnectSpeed = line[number + 1];
  if (port) {
    r.ComPort = *port;
  } else {
    r.ComPort = 0;
    MakeSpeedLocal(read);
  }
}

std::string WritePortLine(const SessionRecord& r) { return r.ComPortText; }

// Line 18 has the same time in seconds: where it agrees with line 19 as
// minutes, a long time is a long time. What goes back is what is left now.
void ReadMinutesLine(DropRead& read, const DropLines& line, std::size_t number, const TextFormat& format) {
  const bool minutesConfirmed = std::abs(NumericValue(line[number - 1]) - NumericValue(line[number]) * 60) < 60;
  read.rec.MinutesLeft =
      MinutesLeftOf(read.host, line[number], number, format.name, format.readPlace, minutesConfirmed);
}

void TakeGraphics(DropRead& read) { read.rec.GraphicsOn = read.rec.GraphicsMode == "GR" ? kYes : 0; }

void TakeLogonMinute(DropRead& read) {
  read.rec.LogonMinute = LogonMinuteOfLine(read.rec.TimeOn, read.now.MinuteOfDay());
}

// A file without the call's time: the call begins now.
void Finish(DropRead& read) {
  SessionRecord& r = read.rec;
  if (r.TimeOn.empty()) {
    r.TimeOn = read.now.HourMinute();
    r.LogonMinute = MinuteOfTimeText(r.TimeOn);
  }
}

// The host's own short forms come back short: 32 lines without the paths,
// 33 with the first path only.
std::size_t WrittenLines(const SessionRecord& r) {
  if (r.MainDir.empty()) return 32;
  if (r.GenDir.empty()) return 33;
  return 52;
}

constexpr LineRow kRows[] = {
    HookLine(1),
    TextLine(2, &R::DoorSysLine2),
    Int16Line(3, &R::DataBits),
    Int16Line(4, &R::NodeNumber),
    TextLine(5, &R::PortSpeed),
    FlagLine(6, &R::LocalDisplay, kYes),
    FlagLine(7, &R::PrinterOn, kYes),
    FlagLine(8, &R::PageBell, kYes),
    FlagLine(9, &R::CallerAlarm, kYes),
    TextLine(10, &R::UserName),
    TextLine(11, &R::UserCity),
    TextLine(12, &R::HomePhone),
    TextLine(13, &R::DataPhone),
    TextLine(14, &R::Password),
    Int32Line(15, &R::SecurityLevel),
    Int16Line(16, &R::TimesOn),
    DateLine(17, &R::LastDateOn),
    TextLine(18, &R::SecondsLeftText),
    MinutesLine(19),
    TextLine(20, &R::GraphicsMode),
    Int16Line(21, &R::PageLength),
    TextLine(22, &R::ExpertMode),
    TextLine(23, &R::Conferences),
    TrimmedLine(24, &R::Conference),
    TextLine(25, &R::ExpireDate),
    Int16Line(26, &R::UserRecord),
    TextLine(27, &R::Protocol),
    Int32Line(28, &R::Uploads),
    Int32Line(29, &R::Downloads),
    Int32Line(30, &R::DailyKTotal),
    Int32Line(31, &R::DailyKLimit),
    TextLine(32, &R::BirthDate),
    TextLine(33, &R::MainDir),
    TextLine(34, &R::GenDir),
    TextLine(35, &R::DoorSysSysopName),
    TextLine(36, &R::UserAlias),
    TextLine(37, &R::EventTime),
    FlagLine(38, &R::ErrorCorrecting, kOn),
    TextLine(39, &R::DoorSysLine39),
    TextLine(40, &R::DoorSysLine40),
    Int16Line(41, &R::DefaultColor),
    Int16Line(42, &R::TimeCredits),
    TextLine(43, &R::LastScanDate),
    TextLine(44, &R::TimeOn),
    TextLine(45, &R::LastCallTime),
    Int16Line(46, &R::MaxFilesDaily),
    Int32Line(47, &R::FilesToday),
    Int32Line(48, &R::KUploaded),
    Int32Line(49, &R::KDownloaded),
    TextLine(50, &R::UserComment),
    Int16Line(51, &R::DoorsOpened),
    Int16Line(52, &R::MessagesLeft),
};

// What the codecs do not say, by line: the hooked lines and what follows from a line.
constexpr LineHooks kHooks[] = {
    {.number = 1, .read = ReadPortLine, .write = WritePortLine},
    {.number = 19, .read = ReadMinutesLine},
    {.number = 20, .then = TakeGraphics},
    {.number = 26, .then = SysopWhenRecordOne},
    {.number = 44, .then = TakeLogonMinute},
};

constexpr TextFormat kTable{
    .name = "DOOR.SYS",
    .type = kDropDoorSys,
    .lines = 52,
    .readPlace = kReadPlace,
    .writePlace = kWritePlace,
    .rows = kRows,
    .hooks = kHooks,
    .finish = Finish,
    .writtenLines = WrittenLines,
    .readBeforeLink = true,
};

}  // namespace

extern const DropFileFormat kDoorSysFormat = FormatRow<kTable>(8, false, 13);

}  // namespace gazette
