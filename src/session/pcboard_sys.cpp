// PCBOARD.SYS: the PCBoard host's own drop file, completed from the board's
// PCBOARD.DAT and the caller's record in the board's user file, and written
// back into both.
#include "session/drop_file_formats.h"
#include "session/drop_file_support.h"
#include "session/pcboard_records.h"
#include "session/record_table.h"

namespace gazette {

namespace {

using namespace dropfile;
using R = SessionRecord;

// The five two-character switches of the record each hold "-1" or " 0".
bool SwitchesSound(std::span<const std::uint8_t> record) {
  for (const std::size_t offset : {0, 2, 4, 6, 9}) {
    const std::string text = dropfile::RecordText(record, offset, 2);
    if (text != "-1" && text != " 0") return false;
  }
  return true;
}

// A longer file whose switches are not the "-1" and " 0" every PCBoard host
// writes is some other file under this name (one with sound switches is
// still read).
std::string RefuseLonger(std::uint64_t length, std::span<const std::uint8_t> record) {
  if (SwitchesSound(record)) return {};
  return "PCBOARD.SYS is " + std::to_string(length) + " bytes, not " + std::to_string(pcboard::kSysSize) +
         ", and its switches are not \"-1\" or \" 0\"";
}

// The fields of the record that USERS.SYS takes from its own file.
constexpr FieldRow kOwnRows[] = {
    TrimmedField(40, 12, &R::Password, Way::kRead),
    StrippedField(80, 4, &R::Language),
    TrimmedField(84, 25, &R::UserName, Way::kRead),
};

constexpr RecordPart kParts[] = {
    {.source = Source::kDropFile,
     .size = pcboard::kSysSize,
     .readPlace = 50,
     .writePlace = 9921,
     .beforeLink = true,
     .image = Image::kPcbSys,
     .rows = pcboard::kSysRows,
     .more = kOwnRows,
     .hooks = pcboard::kSysHooks,
     .missingChecked = true,
     .lengthChecked = "PCBOARD.SYS",
     .refuseLonger = RefuseLonger,
     .begin = pcboard::RequireCall},
    pcboard::kPcbDatPart,
    {.source = Source::kUserFile,
     .size = pcboard::kUserSize,
     .readPlace = 70,
     .writePlace = 9920,
     .beforeLink = true,
     .image = Image::kPcbUser,
     .rows = pcboard::kUserRows},
};

constexpr RecordFormat kTable{.name = "PCBOARD.SYS", .type = kDropPcboardSys, .parts = kParts};
constexpr auto kOtherPlaces = OtherPlacesOf(kParts);

}  // namespace

extern const DropFileFormat kPcboardSysFormat =
    RecordFormatRow<kTable>(kOtherPlaces, 11, 11);

}  // namespace gazette
