// USERS.SYS: a PCBoard host's record of the caller for third-party doors,
// read with the PCBOARD.SYS beside it, the board's PCBOARD.DAT and the
// caller's user-file record, and written back into all three.
#include "base/text.h"
#include "session/drop_file_formats.h"
#include "session/drop_file_support.h"
#include "session/pcboard_records.h"
#include "session/record_table.h"

namespace gazette {

namespace {

using namespace dropfile;
using R = SessionRecord;

// Days since the turn of 1900 of a YYMMDD date, as the USERS.SYS record
// keeps the expiration date.
std::int32_t DayNumber(std::string_view yymmdd) {
  static constexpr int kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  auto part = [&](std::size_t start) {
    return RoundToInt32(NumericValue(MidText(yymmdd, start, 2))).value_or(0);
  };
  const std::int32_t years = part(1);  // the year minus 1900
  const std::int32_t month = part(3);
  const std::int32_t day = part(5);
  const std::int32_t scaled = years * 36525;
  // Rounded down, also for a year before 1900.
  std::int32_t n = scaled / 100 - ((scaled % 100 != 0 && scaled < 0) ? 1 : 0);
  n += day;
  if (month >= 1 && month <= 12) n += kDaysBefore[month - 1];
  return n;
}

// Byte 39 is 1 once the door has written the record back.
void WriteWrittenBack(const SessionRecord&, LocalTime, std::span<std::uint8_t> record) { record[39] = 1; }

void WriteTimeOfWrite(const SessionRecord&, LocalTime now, std::span<std::uint8_t> record) {
  PutRecordText(record, 134, 6, now.HourMinute() + " ");
}

// The minutes used today go back with the sysop's adjustment.
void WriteElapsedToday(const SessionRecord& r, LocalTime, std::span<std::uint8_t> record) {
  PutRecordInt16(record, 220, std::int32_t(r.ElapsedToday) + r.TimeAdjust);
}

void WriteExpireDay(const SessionRecord& r, LocalTime, std::span<std::uint8_t> record) {
  PutRecordInt16(record, 222, DayNumber(r.ExpireDate));
}

// Texts are padded with NULs; a NUL inside counts as a blank.
constexpr FieldRow kRows[] = {
    HookField(39, 1),
    CleanedField(40, 26, &R::UserName),
    CleanedField(66, 25, &R::UserCity),
    CleanedField(91, 13, &R::Password),
    TrimmedField(104, 14, &R::DataPhone, Way::kRead),
    TrimmedField(118, 14, &R::HomePhone, Way::kRead),
    HookField(134, 6),  // "HH:MM "
    YesByteField(140, &R::ExpertMode),  // 1 for expert
    TextField(141, 1, &R::Protocol),
    Int16Field(145, &R::SecurityLevel),
    Int16Field(147, &R::TimesOn, Way::kRead),
    ByteField(149, &R::PageLength),
    Int16Field(150, &R::Uploads),
    Int16Field(152, &R::Downloads),
    Int32Field(154, &R::UsersSysField154),
    CleanedField(158, 31, &R::UserComment),
    Int16Field(220, &R::ElapsedToday),
    HookField(222, 2),  // days since 1900
    Int16Field(226, &R::UserInfoLine10),
    Int32Field(228, &R::UsersSysField228),
    Int32Field(232, &R::UsersSysField232),
    ByteField(236, &R::UsersSysField236),
    Low16Field(250, &R::UsersSysField250),
    Low16Field(254, &R::MessagesLeft),
};

// What the codecs do not say, by offset: the hooked fields.
constexpr FieldHooks kHooks[] = {
    {.offset = 39, .write = WriteWrittenBack},
    {.offset = 134, .write = WriteTimeOfWrite},
    {.offset = 220, .write = WriteElapsedToday},
    {.offset = 222, .write = WriteExpireDay},
};

// The PCBOARD.SYS beside it and the users file are read and written at
// places of their own.
constexpr RecordPart kParts[] = {
    {.source = Source::kBesideSys,
     .size = pcboard::kSysSize,
     .readPlace = 80,
     .writePlace = 180,
     .image = Image::kPcbSys,
     .rows = pcboard::kSysRows,
     .hooks = pcboard::kSysHooks,
     .shortIsNoCall = true,
     .begin = pcboard::RequireCall},
    pcboard::kPcbDatPart,
    {.source = Source::kUserFile,
     .size = pcboard::kUserSize,
     .readPlace = 100,
     .writePlace = 9923,
     .image = Image::kPcbUser,
     .rows = pcboard::kUserRows},
    // A longer file is a host's with more after the record.
    {.source = Source::kDropFile,
     .size = 258,
     .readPlace = 110,
     .writePlace = 9930,
     .image = Image::kUsersSys,
     .rows = kRows,
     .hooks = kHooks,
     .lengthChecked = "USERS.SYS"},
};

constexpr RecordFormat kTable{.name = "USERS.SYS", .type = kDropUsersSys, .parts = kParts};
constexpr auto kOtherPlaces = OtherPlacesOf(kParts);

}  // namespace

extern const DropFileFormat kUsersSysFormat = RecordFormatRow<kTable>(kOtherPlaces, 9, 12);

}  // namespace gazette
