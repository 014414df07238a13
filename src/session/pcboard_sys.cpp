// PCBOARD.SYS: the PCBoard host's own drop file, completed from the board's
// PCBOARD.DAT and the caller's record in the board's user file, and written
// back into both.
#include "base/text.h"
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

}  // namespace

void ReadPcboardSys(Door& door) {
  SessionRecord& r = door.rec;
  r.DropFileType = kDropPcboardSys;
  CheckDropFile(r.DropFilePath, kReadPlace);
  ReadSysRecord(r, r.DropFilePath, kReadPlace);
  TakeSpeeds(r);
  TakeCallFields(r, true);
  const std::vector<unsigned> usersFileOwners = ReadPcbDat(door);

  ReadUserFileRecord(r, usersFileOwners, kReadUserFilePlace);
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
  WriteUserFile(r, userImage, kWriteUserFilePlace);
  WriteImage(r.DropFilePath, sys::kSize, sysImage, kWritePlace);
}

extern const DropFileFormat kPcboardSysFormat{kDropPcboardSys, "PCBOARD.SYS", 11, false, 11, kReadPlace, kWritePlace, ReadPcboardSys, WritePcboardSys, false};

}  // namespace gazette
