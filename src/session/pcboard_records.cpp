#include "session/pcboard_records.h"

#include "base/error_codes.h"
#include "base/text.h"
#include "platform/dos_files.h"
#include "session/door.h"
#include "session/drop_file_error.h"
#include "session/drop_file_support.h"

namespace gazette::pcboard {

namespace {

using namespace dropfile;
using R = SessionRecord;

constexpr std::size_t kPcbDatLines = 119;

}  // namespace

void ReadGraphics(SessionRecord& r, std::span<const std::uint8_t> record) {
  const bool colour = record[11] == 'Y';
  r.GraphicsMode = colour ? "Y" : "N";
  r.GraphicsOn = colour ? kYes : 0;
}

void WriteGraphics(const SessionRecord& r, LocalTime, std::span<std::uint8_t> record) {
  PutRecordText(record, 11, 1, r.GraphicsMode);
}

void ReadConnectSpeed(SessionRecord& r, std::span<const std::uint8_t> record) {
  r.ConnectSpeed = ToUpperAscii(TrimBlanks(RecordText(record, 18, 5)));
}

void ReadPort(SessionRecord& r, std::span<const std::uint8_t> record) {
  r.ComPort = RoundToInt16(NumericValue(RecordText(record, 125, 1))).value_or(0);
}

void SysopWhenRecordOne(SessionRecord& r) { r.IsSysop = r.UserRecord == 1 ? kOn : 0; }

void RequireCall(SessionRecord& r) {
  if (r.ConnectSpeed.empty()) throw DropFileError{DropFileError::Kind::kNoCall, 0, 0, {}};
}

std::string WithoutLast(std::string_view text, std::size_t count) {
  return std::string(text.substr(0, text.size() > count ? text.size() - count : 0));
}

std::vector<unsigned> ReadPcbDat(Door& door) {
  SessionRecord& r = door.rec;
  std::string path = door.os.environment.Get("PCBDAT").value_or("");
  if (path.empty()) {
    if (r.DropFileType == kDropUsersSys) {
      path = WithoutLast(r.DropFilePath, 9) + "PCBOARD.DAT";
    } else {
      path = WithoutLast(TrimBlanks(r.DropFilePath), 3) + "DAT";
    }
  }
  std::vector<std::string> lines;
  unsigned owner = 0;
  AtDropPlace(kPcbDatPlace, [&] {
    TextFileReader file(path);
    owner = file.Owner();
    // All 119 lines must be there: a shorter file is not the board's.
    for (std::size_t i = 0; i < kPcbDatLines; ++i) lines.push_back(file.ReadLineOrFail());
  });
  r.UsersFilePath = lines[28];
  if (r.SysopFlagChar.empty() && NumericValue(lines[77]) == -1) r.SysopFlagChar = "X";
  std::vector<unsigned> owners = {owner};
  const unsigned door_account = DoorAccount();
  if (owner == 0 && door_account != 0) owners.push_back(door_account);
  return owners;
}

std::uint64_t RecordFileLength(Door& door, std::string_view name, std::size_t size, int place) {
  std::uint64_t length = 0;
  AtDropPlace(place, [&] { length = FileLength(door.rec.DropFilePath); });
  if (length < size) {
    RefuseDropFile(door, place,
                   std::string(name) + " is " + std::to_string(length) + " bytes, shorter than its " +
                       std::to_string(size) + "-byte record",
                   error::kInputPastEnd);
  }
  return length;
}

}  // namespace gazette::pcboard
