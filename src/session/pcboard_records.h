// What both PCBoard formats share: the rows of the 128-byte PCBOARD.SYS
// record, the rows of the caller's 400-byte record in the board's user file,
// and the board's PCBOARD.DAT. All numbers little-endian; texts padded with
// blanks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "session/record_table.h"

namespace gazette {

namespace pcboard {

inline constexpr std::size_t kSysSize = 128;
inline constexpr std::size_t kUserSize = 400;
inline constexpr int kPcbDatPlace = 60;

// The hooks of the PCBOARD.SYS rows: colour, the connect speed in
// the port by its digit, the sysop by record 1.
void ReadGraphics(SessionRecord& r, std::span<const std::uint8_t> record);
void WriteGraphics(const SessionRecord& r, LocalTime, std::span<std::uint8_t> record);
void ReadPort(SessionRecord& r, std::span<const std::uint8_t> record);

namespace rows {
using namespace dropfile;
using R = SessionRecord;

// The PCBOARD.SYS rows both formats read and write. The switches are the
// two-character texts "-1" (on) and " 0" (off).
inline constexpr FieldRow kSysRows[] = {
    SwitchField(0, &R::LocalDisplay, kYes),
    SwitchField(2, &R::PrinterOn, kYes),
    SwitchField(4, &R::PageBell, kYes),
    SwitchField(6, &R::CallerAlarm, kYes),
    TrimmedField(8, 1, &R::SysopFlagChar),
    SwitchField(9, &R::ErrorCorrecting, kOn, Way::kRead),
    HookField(11, 1),  // "Y" for colour
    TextField(12, 1, &R::NodeChat),
    Int16Field(23, &R::UserRecord, Way::kRead),
    TrimmedField(25, 15, &R::FirstName, Way::kRead),
    Int16Field(52, &R::LogonMinute, Way::kRead),
    Int16Field(54, &R::MinutesOnline, Way::kWrite),
    TextField(56, 5, &R::TimeOn, Way::kRead),
    Int16Field(61, &R::TimeAllowed, Way::kRead),
    KilobytesField(63, &R::DownloadLimitBytes),
    TextField(65, 1, &R::Conference, Way::kRead),
    MinutesField(109),
    ByteField(111, &R::NodeNumber, Way::kRead),
    HookField(125, 1),
};

// What the codecs do not say, by offset: colour, the port, the sysop.
inline constexpr FieldHooks kSysHooks[] = {
    {.offset = 11, .read = ReadGraphics, .write = WriteGraphics},
    {.offset = 23, .then = SysopWhenRecordOne},
    {.offset = 125, .read = ReadPort},
};

// The caller's record of the user file.
inline constexpr FieldRow kUserRows[] = {
    TrimmedField(25, 24, &R::UserCity),
    TrimmedField(61, 13, &R::DataPhone),
    TrimmedField(74, 13, &R::HomePhone),
    YymmddField(87, &R::LastDateOn),
    TextField(98, 1, &R::ExpertMode),
    TextField(99, 1, &R::Protocol),
    TextField(101, 6, &R::LastScanDate),
    ByteField(107, &R::SecurityLevel),
    Int16Field(108, &R::TimesOn),
    ByteField(110, &R::PageLength),
    Int16Field(111, &R::Uploads),
    Int16Field(113, &R::Downloads),
    TextField(123, 30, &R::UserComment),
    Int16Field(183, &R::ElapsedToday, Way::kRead),
    TextField(185, 6, &R::ExpireDate),
};
}  // namespace rows
using rows::kSysHooks;
using rows::kSysRows;
using rows::kUserRows;

// PCBOARD.DAT as a part of a format: read between the PCBOARD.SYS record
// and the user file it names, never written.
inline constexpr dropfile::RecordPart kPcbDatPart{.source = dropfile::Source::kPcbDat,
                                                  .readPlace = kPcbDatPlace,
                                                  .beforeLink = true,
                                                  .subject = "system file PCBOARD.DAT"};

// The connect speed (in capitals) and the port speed of a PCBOARD.SYS
// record, read before its other fields: a record without a connect speed
// describes no call, and nothing else of it is read.
void RequireCall(SessionRecord& r, std::span<const std::uint8_t> record);

// `path` without its last `count` characters (the drop file's name), for the
// files that sit beside it.
std::string WithoutLast(std::string_view text, std::size_t count);

// PCBOARD.DAT of the board, from the environment's PCBDAT or beside the drop
// file: the user-file path and the sysop flag. Returns the accounts the user
// file may belong to: PCBOARD.DAT's own, and the door's where PCBOARD.DAT is
// the door's or the system's (root's). A user file of the door's named in a
// PCBOARD.DAT of another account would let that account choose a file the
// door writes into.
std::vector<unsigned> ReadPcbDat(DropFileSource& files, DropRead& read);

// The length of the drop file at `path`, a binary file of format `name`
// whose record is `size` bytes; a file too short to hold it is refused in
// words (Input Past End at `place`).
std::uint64_t RecordFileLength(DropFileSource& files, const std::string& path, std::string_view name,
                               std::size_t size, int place);

}  // namespace pcboard
}  // namespace gazette
