// USERINFO.DAT: the drop file that completes the DOOR.SYS its host writes
// beside it, read after that DOOR.SYS and written back line for line.
#include "base/text.h"
#include "session/drop_file_error.h"
#include "session/drop_file_formats.h"
#include "session/drop_file_support.h"
#include "session/drop_file_table.h"

namespace gazette {

namespace {

using namespace dropfile;
using R = SessionRecord;

constexpr int kReadPlace = 75;
constexpr int kWritePlace = 9923;

constexpr LineRow kRows[] = {
    TextLine(1, &R::UserName),
    TextLine(2, &R::ConnectSpeed),
    TextLine(3, &R::CallInfoLine27),
    TextLine(4, &R::DoorSysLine39),
    FlagLine(5, &R::ErrorCorrecting, kOn),
    LogonLine(6),
    TextLine(7, &R::CallInfoLine10),
    MinutesLine(8),
    TextLine(9, &R::UserInfoLine9),
    Int16Line(10, &R::UserInfoLine10),
    Int16Line(11, &R::UserInfoLine11),
    TextLine(12, &R::UserInfoLine12),
    Int16Line(13, &R::UserInfoLine13),
    TextLine(14, &R::CallInfoLine36),
    TextLine(15, &R::UserAlias),
    TextLine(16, &R::UserInfoLine16),
    Int32Line(17, &R::UserInfoLine17),
    Int32Line(18, &R::UserInfoLine18),
    StrippedLine(19, &R::LastScanDate),
};

constexpr TextFormat kTable{
    .name = "USERINFO.DAT",
    .type = kDropUserInfo,
    .lines = 19,
    .readPlace = kReadPlace,
    .writePlace = kWritePlace,
    .rows = kRows,
    .refuseEmpty = true,
};

// A USERINFO.DAT host writes a DOOR.SYS beside it with the rest of the call:
// that is read first, then USERINFO.DAT completes it.
void ReadUserInfoBesideDoorSys(DropFileSource& files, DropRead& read) {
  SessionRecord& r = read.rec;
  r.SavedDropPath = r.DropFilePath;
  r.DropFilePath = r.DropFilePath.substr(0, r.DropFilePath.size() - 12) + "DOOR.SYS";
  FormatOfType(kDropDoorSys)->read(files, read);
  r.DropFilePath = r.SavedDropPath;
  ReadTextFormat(files, read, kTable);
}

}  // namespace

extern const DropFileFormat kUserInfoFormat = FormatRow<kTable>(12, false, 18, ReadUserInfoBesideDoorSys);

}  // namespace gazette
