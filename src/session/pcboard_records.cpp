/*
 * Takes the steps of reading and writing PCBoard files that the row tables cannot express.
 * RequireCall looks at the raw PCBOARD.SYS record first and ends the reading when it holds no
 * call; the hooks then fill colour and port. ReadPcbDat follows, because it needs the sysop flag
 * from that record, and it leaves in the session record the path by which the user file is found
 * next.
 */
#include "session/pcboard_records.h"

#include "base/error_codes.h"
#include "base/text.h"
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

void ReadPort(SessionRecord& r, std::span<const std::uint8_t> record) {
  // A single digit fits here; text that yields no 16-bit number gives port 0.
  r.ComPort = RoundToInt16(NumericValue(RecordText(record, 125, 1))).value_or(0);
}

void RequireCall(SessionRecord& r, std::span<const std::uint8_t> record) {
  r.ConnectSpeed = ToUpperAscii(TrimBlanks(RecordText(record, 18, 5)));
  r.PortSpeed = TrimBlanks(RecordText(record, 13, 5));
  if (r.ConnectSpeed.empty()) throw DropFileError{DropFileError::Kind::kNoCall, 0, 0, {}};
}

std::string WithoutLast(std::string_view text, std::size_t count) {
  // A text of `count` characters or fewer gives an empty string, so a bare "USERS.SYS" less 9
  // names a file in the current directory.
  return std::string(text.substr(0, text.size() > count ? text.size() - count : 0));
}

std::vector<unsigned> ReadPcbDat(DropFileSource& files, DropRead& read) {
  SessionRecord& r = read.rec;
  std::string path = read.pcbDat;
  if (path.empty()) {
    if (r.DropFileType == kDropUsersSys) {
      path = WithoutLast(r.DropFilePath, 9) + "PCBOARD.DAT";
    } else {
      // Only the extension changes, so the drop file's own stem is kept: "PCBOARD.SYS" becomes
      // "PCBOARD.DAT".
      path = WithoutLast(TrimBlanks(r.DropFilePath), 3) + "DAT";
    }
  }
  SourceLines dat;
  AtDropPlace(kPcbDatPlace, [&] { dat = files.Lines(path, kPcbDatLines); });
  // All 119 lines must be there: a shorter file is not the board's.
  if (dat.lines.size() < kPcbDatLines) FailDropFile(error::kInputPastEnd, kPcbDatPlace);
  r.UsersFilePath = dat.lines[28];
  if (r.SysopFlagChar.empty() && NumericValue(dat.lines[77]) == -1) r.SysopFlagChar = "X";
  const unsigned owner = dat.owner;
  std::vector<unsigned> owners = {owner};
  const unsigned door_account = files.DoorAccount();
  if (owner == 0 && door_account != 0) owners.push_back(door_account);
  return owners;
}

std::uint64_t RecordFileLength(DropFileSource& files, const std::string& path, std::string_view name,
                               std::size_t size, int place) {
  std::uint64_t length = 0;
  AtDropPlace(place, [&] { length = files.Length(path); });
  // A file of exactly `size` bytes passes; a longer one is left to the caller to judge by the
  // returned length.
  if (length < size) {
    RefuseDropFile(place,
                   std::string(name) + " is " + std::to_string(length) + " bytes, shorter than its " +
                       std::to_string(size) + "-byte record",
                   error::kInputPastEnd);
  }
  return length;
}

}  // namespace gazette::pcboard
