// DOOR32.SYS: the eleven-line drop file of hosts that hand the door an open
// connection by its handle. Read only; the format has no write-back.
//
//   1 comm type: 0 local, 1 serial, 2 telnet   7 the caller's alias
//   2 comm or socket handle                    8 security level
//   3 speed (baud)                             9 minutes left
//   4 the host's name and version             10 emulation: 0 ASCII, 1 ANSI,
//   5 the caller's record number                 2 AVATAR, 3 RIP, 4 MAXGFX
//   6 the caller's real name                  11 node number
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error_codes.h"
#include "base/text.h"
#include "session/drop_file_error.h"
#include "session/drop_file_formats.h"
#include "session/drop_file_support.h"
#include "session/drop_file_table.h"

namespace gazette {

namespace {

using namespace dropfile;

constexpr int kReadPlace = 140;
using R = SessionRecord;

[[noreturn]] void Refuse(const TextFormat& format, std::string note) {
  RefuseDropFile(format.readPlace, std::move(note));
}

// Lines 1 to 3: how the call comes, the handle it comes by and its speed.
void ReadConnectionLines(DropRead& read, const DropLines& line, std::size_t, const TextFormat& format) {
  SessionRecord& r = read.rec;
  const std::optional<long long> comm = WholeNumber(line[1]);
  if (!comm || *comm < 0 || *comm > 2) {
    Refuse(format,
           "line 1, the comm type, is \"" + line[1] + "\", not 0 (local), 1 (serial) or 2 (telnet)");
  }
  const std::optional<long long> handle = WholeNumber(line[2]);
  if (*comm != 0 && (!handle || *handle > INT32_MAX)) {
    Refuse(format, "line 2, the comm handle, is \"" + line[2] + "\", not a number");
  }
  if (*comm == 0) {
    r.ComPort = 0;
    r.ConnectSpeed = "LOCAL";
    r.PortSpeed = "LOCAL";
  } else {
    // The connection is the handle, not a numbered port; port 1 stands for
    // it where the door names a port (the transfer program's command line).
    r.ComPort = 1;
    r.ConnectSpeed = line[3].empty() ? "0" : line[3];
    r.PortSpeed = r.ConnectSpeed;
    read.host.handedOver = HandedOverLine{
        *comm == 1 ? HandedOverLine::Kind::kSerial : HandedOverLine::Kind::kTelnet,
        static_cast<int>(*handle)};
  }
}

// Record numbers of big user bases outgrow the 16-bit field; the door only
// keeps the number, so one that does not fit is left out.
void ReadRecordLine(DropRead& read, const DropLines& line, std::size_t number, const TextFormat&) {
  read.rec.UserRecord = RoundToInt16(NumericValue(line[number])).value_or(0);
}

// Some hosts give the time left here in seconds.
void ReadMinutesLine(DropRead& read, const DropLines& line, std::size_t number, const TextFormat& format) {
  read.rec.MinutesLeft = MinutesLeftOf(read.host, line[number], number, format.name, format.readPlace);
}

void ReadEmulationLine(DropRead& read, const DropLines& line, std::size_t number, const TextFormat& format) {
  const std::int16_t emulation = Number16(line[number], format.readPlace);
  // AVATAR is a code set of its own; the door speaks ANSI only.
  const bool ansi = emulation == 1 || emulation == 3 || emulation == 4;
  read.rec.GraphicsOn = ansi ? kYes : 0;
  read.rec.AnsiTerminal = ansi ? kYes : 0;
}

// The format has no local-display switch: the sysop's console shows the
// call, as it does for every other drop file without one. The call begins
// as the door reads the file.
void Finish(DropRead& read) {
  SessionRecord& r = read.rec;
  r.LocalDisplay = kYes;
  const LocalTime now = read.now;
  r.TimeOn = now.HourMinute();
  r.LogonMinute = static_cast<std::int16_t>(now.MinuteOfDay());
}

constexpr LineRow kRows[] = {
    HookLine(1),
    HookLine(5),
    TextLine(6, &R::UserName),
    TextLine(7, &R::UserAlias),
    Int32Line(8, &R::SecurityLevel),
    HookLine(9),
    HookLine(10),
    Int16Line(11, &R::NodeNumber),
};

// What the codecs do not say, by line: the hooked lines and what follows from a line.
constexpr LineHooks kHooks[] = {
    {.number = 1, .read = ReadConnectionLines},
    {.number = 5, .read = ReadRecordLine},
    {.number = 9, .read = ReadMinutesLine},
    {.number = 10, .read = ReadEmulationLine},
    {.number = 11, .then = AtLeastNodeOne},
};

constexpr TextFormat kTable{
    .name = "DOOR32.SYS",
    .type = kDropDoor32Sys,
    .lines = 11,
    .readPlace = kReadPlace,
    .writePlace = 0,
    .rows = kRows,
    .hooks = kHooks,
    .finish = Finish,
    .refuseEmpty = true,
};

}  // namespace

// Tested after the ten classic names; "DOOR.SYS" never matches it, as its
// last eight characters are "OR32.SYS".
extern const DropFileFormat kDoor32SysFormat = FormatRow<kTable>(10, false, 22);

}  // namespace gazette
