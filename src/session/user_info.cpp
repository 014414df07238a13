// USERINFO.DAT: the drop file that completes the DOOR.SYS its host writes
// beside it, read after that DOOR.SYS and written back line for line.
#include "base/text.h"
#include "session/door.h"
#include "session/drop_file_error.h"
#include "session/drop_file_formats.h"
#include "session/drop_file_support.h"
#include "session/drop_files.h"

namespace gazette {

namespace {

using namespace dropfile;

constexpr int kReadPlace = 75;
constexpr int kWritePlace = 9923;

}  // namespace

void ReadUserInfo(Door& door) {
  SessionRecord& r = door.rec;
  constexpr int place = kReadPlace;
  r.DropFileType = kDropUserInfo;
  CheckDropFile(r.DropFilePath, place);
  const DropLines line = ReadDropLines(door, 19, place);
  RefuseWhenEmpty(door, line, "USERINFO.DAT", place);
  auto n16 = [&](std::size_t k) { return Number16(line[k], place); };
  auto n32 = [&](std::size_t k) { return Number32(line[k], place); };

  r.UserName = line[1];
  r.ConnectSpeed = line[2];
  r.CallInfoLine27 = line[3];
  r.DoorSysLine39 = line[4];
  r.ErrorCorrecting = line[5] == "Y" ? kOn : 0;
  TakeLogonTime(r, line[6], door.os.clock.Now().MinuteOfDay());
  r.CallInfoLine10 = line[7];
  r.MinutesLeft = n16(8);
  r.UserInfoLine9 = line[9];
  r.UserInfoLine10 = n16(10);
  r.UserInfoLine11 = n16(11);
  r.UserInfoLine12 = line[12];
  r.UserInfoLine13 = n16(13);
  r.CallInfoLine36 = line[14];
  r.UserAlias = line[15];
  r.UserInfoLine16 = line[16];
  r.UserInfoLine17 = n32(17);
  r.UserInfoLine18 = n32(18);
  r.LastScanDate = line[19];
}

void WriteUserInfo(Door& door) {
  const SessionRecord& r = door.rec;
  const std::vector<std::string> lines = {
      r.UserName,
      r.ConnectSpeed,
      r.CallInfoLine27,
      r.DoorSysLine39,
      YesNo(r.ErrorCorrecting, kOn),
      r.LogonTimeText,
      r.CallInfoLine10,
      PlainNumber(r.MinutesRemaining),
      r.UserInfoLine9,
      PlainNumber(r.UserInfoLine10),
      PlainNumber(r.UserInfoLine11),
      r.UserInfoLine12,
      PlainNumber(r.UserInfoLine13),
      r.CallInfoLine36,
      r.UserAlias,
      r.UserInfoLine16,
      PlainNumber(r.UserInfoLine17),
      PlainNumber(r.UserInfoLine18),
      TrimBlanks(r.LastScanDate),
  };
  ReplaceDropFile(door, lines, kWritePlace);
}

// A USERINFO.DAT host writes a DOOR.SYS beside it with the rest of the call:
// that is read first, then USERINFO.DAT completes it.
void ReadUserInfoBesideDoorSys(Door& door) {
  SessionRecord& r = door.rec;
  r.SavedDropPath = r.DropFilePath;
  r.DropFilePath = r.DropFilePath.substr(0, r.DropFilePath.size() - 12) + "DOOR.SYS";
  ReadDoorSys(door);
  r.DropFilePath = r.SavedDropPath;
  ReadUserInfo(door);
}

extern const DropFileFormat kUserInfoFormat{kDropUserInfo, "USERINFO.DAT", 12, false, 18, kReadPlace, kWritePlace, ReadUserInfoBesideDoorSys, WriteUserInfo, false};

}  // namespace gazette
