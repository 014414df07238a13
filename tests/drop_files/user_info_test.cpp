/*
 * Supplies the USERINFO.DAT cases for the shared text drop-file tests: what a read leaves in the
 * session, how a bad file is refused, what a write-back produces and what a full disk leaves
 * behind. The tables hold the data, and the shared tests reach the reader and writer through
 * kUserInfoFile. Cases bring a DOOR.SYS along because USERINFO.DAT names only part of the session,
 * and the rest must stay as DOOR.SYS gave it.
 */
#include <gtest/gtest.h>

#include "drop_files/drop_file_fixtures.h"
#include "drop_files/sample_drop_files.h"

namespace gazette::testing {
namespace {

// The DOOR.SYS beside it, read first as start-up does.
std::vector<std::string> DoorSysBeside(const std::string& line1, const std::string& line6) {
  std::vector<std::string> lines(52, "0");
  lines[0] = line1;
  lines[1] = "9600";
  lines[4] = "19200";
  lines[5] = line6;
  lines[9] = "DOOR NAME";
  lines[14] = "40";
  lines[19] = "GR";
  lines[43] = "10:00";
  return lines;
}

// Puts that DOOR.SYS (local display `line6`) beside it and reads it.
std::function<void(DoorHarness&)> BesideDoorSys(std::string line6) {
  return [line6](DoorHarness& h) {
    h.dir.Write("DOOR.SYS", DosText(DoorSysBeside("COM1:", line6)));
    // The hook leaves the path on DOOR.SYS, so a test must point DropFilePath at its own file
    // after running it.
    h.door.rec.DropFilePath = "DOOR.SYS";
    Reported(h, ReadDoorSys);
  };
}

// The same in memory, where the reader finds it beside its file.
MemorySetup DoorSysInMemory(std::string line6) {
  return [line6](MemoryCall& call) { call.files.files["DOOR.SYS"] = DosText(DoorSysBeside("COM1:", line6)); };
}

void DoorSysLeftAlone(const MemoryCall& call) {
  EXPECT_EQ(call.files.files.at("DOOR.SYS"), DosText(DoorSysBeside("COM1:", "Y")));
}

// The cases keep this object's address, so it has to live as long as the tables. Failed reads are
// expected in the log at place 75, failed writes at 9923.
const TextFormat kUserInfoFile{"USERINFO.DAT", ReadUserInfo, WriteUserInfo, 75, 9923};

const std::vector<ReadCase> kReads = {
    {&kUserInfoFile, "replaces the DOOR.SYS fields it names", kUserInfo,
     Fields({
         {"DropFileType", &SessionRecord::DropFileType, 8},
         {"UserName", &SessionRecord::UserName, "JOHN Q SMITH"},
         {"ConnectSpeed", &SessionRecord::ConnectSpeed, "2400"},
         {"CallInfoLine27", &SessionRecord::CallInfoLine27, "U3"},
         {"DoorSysLine39", &SessionRecord::DoorSysLine39, "U4"},
         {"ErrorCorrecting", &SessionRecord::ErrorCorrecting, 1},
         {"LogonTimeText", &SessionRecord::LogonTimeText, "11:30 extra"},
         {"TimeOn", &SessionRecord::TimeOn, "11:30"},
         {"LogonMinute", &SessionRecord::LogonMinute, 690},
         {"CallInfoLine10", &SessionRecord::CallInfoLine10, "U7"},
         {"MinutesLeft", &SessionRecord::MinutesLeft, 60},
         {"UserInfoLine9", &SessionRecord::UserInfoLine9, "U9"},
         {"UserInfoLine10", &SessionRecord::UserInfoLine10, 10},
         {"UserInfoLine11", &SessionRecord::UserInfoLine11, 11},
         {"UserInfoLine12", &SessionRecord::UserInfoLine12, "U12"},
         {"UserInfoLine13", &SessionRecord::UserInfoLine13, 13},
         {"CallInfoLine36", &SessionRecord::CallInfoLine36, "U14"},
         {"UserAlias", &SessionRecord::UserAlias, "JOHNNY"},
         {"UserInfoLine16", &SessionRecord::UserInfoLine16, "U16"},
         {"UserInfoLine17", &SessionRecord::UserInfoLine17, 100000},
         {"UserInfoLine18", &SessionRecord::UserInfoLine18, -5},
         {"LastScanDate", &SessionRecord::LastScanDate, "03/13/93"},
         // What USERINFO.DAT does not name stays as DOOR.SYS gave it.
         {"LocalDisplay", &SessionRecord::LocalDisplay, 0},
         {"ComPort", &SessionRecord::ComPort, 1},
         {"ComPortText", &SessionRecord::ComPortText, "COM1:"},
         {"PortSpeed", &SessionRecord::PortSpeed, "19200"},
         {"SecurityLevel", &SessionRecord::SecurityLevel, 40},
         {"GraphicsOn", &SessionRecord::GraphicsOn, -1},
     }),
     DoorSysInMemory("N")},
    {&kUserInfoFile, "error correction only for a capital Y", WithLine(kUserInfo, 5, "y"),
     Fields({{"ErrorCorrecting", &SessionRecord::ErrorCorrecting, 0}}), DoorSysInMemory("Y")},
    {&kUserInfoFile, "a short file leaves the rest empty", FirstLines(kUserInfo, 8),
     Fields({{"MinutesLeft", &SessionRecord::MinutesLeft, 60},
             {"UserAlias", &SessionRecord::UserAlias, ""},
             {"LastScanDate", &SessionRecord::LastScanDate, ""},
             {"UserInfoLine17", &SessionRecord::UserInfoLine17, 0}}),
     DoorSysInMemory("Y")},
    {&kUserInfoFile, "the speed line as read", WithLine(kUserInfo, 2, "LOCAL"),
     Fields({{"ConnectSpeed", &SessionRecord::ConnectSpeed, "LOCAL"}}), DoorSysInMemory("Y")},
};
INSTANTIATE_TEST_SUITE_P(UserInfo, TextDropFileRead, ::testing::ValuesIn(kReads), NameOfCase<ReadCase>);

// 40000 is above 32767, 3000000000 above 2147483647 and -40000 below -32768, and each must end in
// error 6. With nullopt the file is not written at all. DOOR.SYS is present each time, so the
// error has to come from USERINFO.DAT.
const std::vector<RefusalCase> kRefusals = {
    {&kUserInfoFile, "line 10 beyond 16 bits", DosText(WithLine(kUserInfo, 10, "40000")), 6, BesideDoorSys("Y")},
    {&kUserInfoFile, "line 17 beyond 32 bits", DosText(WithLine(kUserInfo, 17, "3000000000")), 6, BesideDoorSys("Y")},
    {&kUserInfoFile, "minutes below 16 bits", DosText(WithLine(kUserInfo, 8, "-40000")), 6, BesideDoorSys("Y")},
    {&kUserInfoFile, "no USERINFO.DAT", std::nullopt, 53, BesideDoorSys("Y")},
    {&kUserInfoFile, "an empty USERINFO.DAT", "", 5, BesideDoorSys("Y"), "USERINFO.DAT is empty"},
    {&kUserInfoFile, "a USERINFO.DAT of blank lines", "\r\n  \r\n", 5, BesideDoorSys("Y"), "USERINFO.DAT is empty"},
};
INSTANTIATE_TEST_SUITE_P(UserInfo, TextDropFileRefusal, ::testing::ValuesIn(kRefusals), NameOfCase<RefusalCase>);

// Start-up reads DOOR.SYS first, so its absence is reported by ReadDoorSys, at place 30 instead of
// 75, and USERINFO.DAT must stay as it was.
TEST(ReadUserInfo, NoDoorSysBesideIt) {
  DoorHarness h;
  h.dir.Write("USERINFO.DAT", DosText(kUserInfo));
  h.door.rec.DropFilePath = "DOOR.SYS";
  EXPECT_EQ(Outcome(h, ReadDoorSys), 0);
  ExpectOneLoggedError(h, 53, 30);
  EXPECT_EQ(h.dir.Read("USERINFO.DAT"), DosText(kUserInfo));
}

const std::vector<WriteCase> kWrites = {
    {&kUserInfoFile, "minutes left", kUserInfo, [](SessionRecord& r) { r.MinutesRemaining = 48; },
     WithLine(kUserInfo, 8, "48"), DoorSysInMemory("Y"), DoorSysLeftAlone},
    {&kUserInfoFile, "a short file comes back whole", FirstLines(kUserInfo, 8),
     [](SessionRecord& r) { r.MinutesRemaining = 60; },
     [] {
       std::vector<std::string> lines = FirstLines(kUserInfo, 8);
       for (const char* rest : {"", "0", "0", "", "0", "", "", "", "0", "0", ""}) lines.push_back(rest);
       return lines;
     }(),
     DoorSysInMemory("Y"), DoorSysLeftAlone},
    {&kUserInfoFile, "error correction lost, a local speed and a scan date with blanks", kUserInfo,
     [](SessionRecord& r) {
       r.MinutesRemaining = 60;
       r.ErrorCorrecting = 0;
       r.ConnectSpeed = "LOCAL";
       r.LastScanDate = "  03/14/94 ";
     },
     WithLine(WithLine(WithLine(kUserInfo, 5, "N"), 2, "LOCAL"), 19, "03/14/94"), DoorSysInMemory("Y"), DoorSysLeftAlone},
    {&kUserInfoFile, "error correction from another reader's -1 is not 1", kUserInfo,
     [](SessionRecord& r) {
       r.MinutesRemaining = 60;
       r.ErrorCorrecting = kYes;
     },
     WithLine(kUserInfo, 5, "N"), DoorSysInMemory("Y"), DoorSysLeftAlone},
};
INSTANTIATE_TEST_SUITE_P(UserInfo, TextDropFileWrite, ::testing::ValuesIn(kWrites), NameOfCase<WriteCase>);

INSTANTIATE_TEST_SUITE_P(UserInfo, TextDropFileFullDisk,
                         ::testing::Values(FullDiskCase{&kUserInfoFile, WithLine(kUserInfo, 16, std::string(300, 'x')),
                                                        200, [](SessionRecord& r) { r.MinutesRemaining = 1; },
                                                        BesideDoorSys("Y")}),
                         NameOfFullDiskCase);

}  // namespace
}  // namespace gazette::testing
