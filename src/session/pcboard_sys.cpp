// PCBOARD.SYS: the PCBoard host's own drop file, completed from the board's
// PCBOARD.DAT and the caller's record in the board's user file, and written
// back into both.
#include "base/error_codes.h"
#include "base/text.h"
#include "platform/file_system.h"
#include "session/door.h"
#include "session/drop_file_error.h"
#include "session/drop_file_formats.h"
#include "session/drop_file_support.h"
#include "session/drop_files.h"
#include "session/pcboard_records.h"

namespace gazette {

namespace {

using namespace dropfile;
using namespace pcboard;

constexpr int kReadPlace = 50;
constexpr int kReadUserFilePlace = 70;
constexpr int kWriteUserFilePlace = 9920;
constexpr int kWritePlace = 9921;

// The five two-character switches of the record each hold "-1" or " 0".
bool SwitchesSound(std::span<const std::uint8_t> record) {
  for (const TextField field :
       {sys::kLocalDisplay, sys::kPrinter, sys::kPageBell, sys::kCallerAlarm, sys::kErrorCorrecting}) {
    const std::string text = FieldText(record, field);
    if (text != "-1" && text != " 0") return false;
  }
  return true;
}

}  // namespace

void ReadPcboardSys(Door& door) {
  SessionRecord& r = door.rec;
  r.DropFileType = kDropPcboardSys;
  CheckDropFile(door.os.files, r.DropFilePath, kReadPlace);
  // A file too short for the record, or a longer one whose switches are not
  // the "-1" and " 0" every PCBoard host writes, is some other file under
  // this name (a longer file with sound switches is still read).
  const std::uint64_t size = RecordFileLength(door, "PCBOARD.SYS", sys::kSize, kReadPlace);
  ReadSysRecord(door.os.files, r, r.DropFilePath, kReadPlace);
  if (size > sys::kSize && !SwitchesSound(r.PcbSysRecord)) {
    RefuseDropFile(door, kReadPlace,
                   "PCBOARD.SYS is " + std::to_string(size) + " bytes, not " + std::to_string(sys::kSize) +
                       ", and its switches are not \"-1\" or \" 0\"");
  }
  TakeSpeeds(r);
  TakeCallFields(r, true);
  const std::vector<unsigned> usersFileOwners = ReadPcbDat(door);

  ReadUserFileRecord(door.os.files, r, usersFileOwners, kReadUserFilePlace);
  const std::span<const std::uint8_t> rec(r.PcbUserRecord);
  r.UserCity = TrimBlanks(FieldText(rec, user::kCity));
  r.DataPhone = TrimBlanks(FieldText(rec, user::kDataPhone));
  r.HomePhone = TrimBlanks(FieldText(rec, user::kHomePhone));
  r.ExpertMode = FieldText(rec, user::kExpertMode);
  r.Protocol = FieldText(rec, user::kProtocol);
  r.SecurityLevel = rec[user::kSecurityLevel];
  r.TimesOn = RecordInt16(rec, user::kTimesOn);
  r.PageLength = rec[user::kPageLength];
  r.Uploads = RecordInt16(rec, user::kUploads);
  r.Downloads = RecordInt16(rec, user::kDownloads);
  r.UserComment = FieldText(rec, user::kComment);
  r.ElapsedToday = RecordInt16(rec, user::kElapsedToday);
  TakeUserFileDates(r);
}

void WritePcboardSys(Door& door) {
  const SessionRecord& r = door.rec;
  const std::vector<std::uint8_t> userImage = UserFileImage(r, kWriteUserFilePlace);
  const std::vector<std::uint8_t> sysImage = SysImage(r, true);
  WriteUserFile(door.os.files, r, userImage, kWriteUserFilePlace);
  WriteImage(door.os.files, r.DropFilePath, sys::kSize, sysImage, kWritePlace);
}

// The users file it names is read and written at places of its own.
constexpr int kUserFilePlaces[] = {kReadUserFilePlace, kWriteUserFilePlace};

extern const DropFileFormat kPcboardSysFormat{kDropPcboardSys, "PCBOARD.SYS", 11, false, 11, kReadPlace, kWritePlace, ReadPcboardSys, WritePcboardSys, false, kUserFilePlaces};

}  // namespace gazette
