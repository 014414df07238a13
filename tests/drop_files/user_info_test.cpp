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

void ReadPair(DoorHarness& h, const std::vector<std::string>& doorSys, const std::vector<std::string>& userInfo) {
  h.dir.Write("DOOR.SYS", DosText(doorSys));
  h.dir.Write("USERINFO.DAT", DosText(userInfo));
  h.door.rec.DropFilePath = "DOOR.SYS";
  Reported(h, ReadDoorSys);
  h.door.rec.DropFilePath = "USERINFO.DAT";
  Reported(h, ReadUserInfo);
}

TEST(ReadUserInfo, ReplacesTheDoorSysFieldsItNames) {
  DoorHarness h;
  ReadPair(h, DoorSysBeside("COM1:", "N"), kUserInfo);
  const SessionRecord& r = h.door.rec;
  EXPECT_EQ(r.DropFileType, 8);
  EXPECT_EQ(r.UserName, "JOHN Q SMITH");
  EXPECT_EQ(r.ConnectSpeed, "2400");
  EXPECT_EQ(r.CallInfoLine27, "U3");
  EXPECT_EQ(r.DoorSysLine39, "U4");
  EXPECT_EQ(r.ErrorCorrecting, 1);
  EXPECT_EQ(r.LogonTimeText, "11:30 extra");
  EXPECT_EQ(r.TimeOn, "11:30");
  EXPECT_EQ(r.LogonMinute, 690);
  EXPECT_EQ(r.CallInfoLine10, "U7");
  EXPECT_EQ(r.MinutesLeft, 60);
  EXPECT_EQ(r.UserInfoLine9, "U9");
  EXPECT_EQ(r.UserInfoLine10, 10);
  EXPECT_EQ(r.UserInfoLine11, 11);
  EXPECT_EQ(r.UserInfoLine12, "U12");
  EXPECT_EQ(r.UserInfoLine13, 13);
  EXPECT_EQ(r.CallInfoLine36, "U14");
  EXPECT_EQ(r.UserAlias, "JOHNNY");
  EXPECT_EQ(r.UserInfoLine16, "U16");
  EXPECT_EQ(r.UserInfoLine17, 100000);
  EXPECT_EQ(r.UserInfoLine18, -5);
  EXPECT_EQ(r.LastScanDate, "03/13/93");
  // What USERINFO.DAT does not name stays as DOOR.SYS gave it.
  EXPECT_EQ(r.LocalDisplay, 0);
  EXPECT_EQ(r.ComPort, 1);
  EXPECT_EQ(r.ComPortText, "COM1:");
  EXPECT_EQ(r.PortSpeed, "19200");
  EXPECT_EQ(r.SecurityLevel, 40);
  EXPECT_EQ(r.GraphicsOn, -1);
}

TEST(ReadUserInfo, LineRules) {
  const struct {
    const char* what;
    std::vector<std::string> lines;
    std::function<void(const SessionRecord&)> check;
  } cases[] = {
      {"error correction only for a capital Y", WithLine(kUserInfo, 5, "y"),
       [](const SessionRecord& r) { EXPECT_EQ(r.ErrorCorrecting, 0); }},
      {"a short file leaves the rest empty", FirstLines(kUserInfo, 8),
       [](const SessionRecord& r) {
         EXPECT_EQ(r.MinutesLeft, 60);
         EXPECT_EQ(r.UserAlias, "");
         EXPECT_EQ(r.LastScanDate, "");
         EXPECT_EQ(r.UserInfoLine17, 0);
       }},
      {"the speed line as read", WithLine(kUserInfo, 2, "LOCAL"),
       [](const SessionRecord& r) { EXPECT_EQ(r.ConnectSpeed, "LOCAL"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DoorHarness h;
    ReadPair(h, DoorSysBeside("COM1:", "Y"), c.lines);
    c.check(h.door.rec);
  }
}

TEST(ReadUserInfo, FailuresAreLoggedWithPlace75) {
  const struct {
    const char* what;
    std::vector<std::string> lines;
    int code;
  } cases[] = {
      {"line 10 beyond 16 bits", WithLine(kUserInfo, 10, "40000"), 6},
      {"line 17 beyond 32 bits", WithLine(kUserInfo, 17, "3000000000"), 6},
      {"minutes below 16 bits", WithLine(kUserInfo, 8, "-40000"), 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DoorHarness h;
    EXPECT_EQ(h.RunToExit([&] { ReadPair(h, DoorSysBeside("COM1:", "Y"), c.lines); }), 0);
    ExpectOneLoggedError(h, c.code, 75);
    EXPECT_EQ(h.dir.Read("USERINFO.DAT"), DosText(c.lines));
  }
}

TEST(ReadUserInfo, MissingFiles) {
  {
    SCOPED_TRACE("no DOOR.SYS beside it");
    DoorHarness h;
    h.dir.Write("USERINFO.DAT", DosText(kUserInfo));
    h.door.rec.DropFilePath = "DOOR.SYS";
    EXPECT_EQ(Outcome(h, ReadDoorSys), 0);
    ExpectOneLoggedError(h, 53, 30);
    EXPECT_EQ(h.dir.Read("USERINFO.DAT"), DosText(kUserInfo));
  }
  {
    SCOPED_TRACE("no USERINFO.DAT");
    DoorHarness h;
    h.dir.Write("DOOR.SYS", DosText(DoorSysBeside("COM1:", "Y")));
    h.door.rec.DropFilePath = "DOOR.SYS";
    ReadDoorSys(h.door);
    h.door.rec.DropFilePath = "USERINFO.DAT";
    EXPECT_EQ(Outcome(h, ReadUserInfo), 0);
    ExpectOneLoggedError(h, 53, 75);
  }
}

TEST(WriteUserInfo, RoundTripsAndLeavesTheDoorSysAlone) {
  const struct {
    const char* what;
    std::vector<std::string> read;
    std::function<void(SessionRecord&)> change;
    std::vector<std::string> written;
  } cases[] = {
      {"minutes left", kUserInfo, [](SessionRecord& r) { r.MinutesRemaining = 48; },
       WithLine(kUserInfo, 8, "48")},
      {"a short file comes back whole", FirstLines(kUserInfo, 8), [](SessionRecord& r) { r.MinutesRemaining = 60; },
       [] {
         std::vector<std::string> lines = FirstLines(kUserInfo, 8);
         for (const char* rest : {"", "0", "0", "", "0", "", "", "", "0", "0", ""}) lines.push_back(rest);
         return lines;
       }()},
      {"error correction lost, a local speed and a scan date with blanks", kUserInfo,
       [](SessionRecord& r) {
         r.MinutesRemaining = 60;
         r.ErrorCorrecting = 0;
         r.ConnectSpeed = "LOCAL";
         r.LastScanDate = "  03/14/94 ";
       },
       WithLine(WithLine(WithLine(kUserInfo, 5, "N"), 2, "LOCAL"), 19, "03/14/94")},
      {"error correction from another reader's -1 is not 1", kUserInfo,
       [](SessionRecord& r) {
         r.MinutesRemaining = 60;
         r.ErrorCorrecting = kYes;
       },
       WithLine(kUserInfo, 5, "N")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DoorHarness h;
    const std::vector<std::string> doorSys = DoorSysBeside("COM1:", "Y");
    ReadPair(h, doorSys, c.read);
    c.change(h.door.rec);
    WriteUserInfo(h.door);
    EXPECT_EQ(h.dir.Read("USERINFO.DAT"), DosText(c.written));
    EXPECT_EQ(h.dir.Read("DOOR.SYS"), DosText(doorSys));
  }
}

TEST(WriteUserInfo, AFullDiskKeepsTheOldFileAndLogsDiskFull) {
  DoorHarness h;
  ReadPair(h, DoorSysBeside("COM1:", "Y"), WithLine(kUserInfo, 16, std::string(300, 'x')));
  h.door.rec.MinutesRemaining = 1;
  EXPECT_EQ(RunUnderFileSizeLimit(200, [&] { Reported(h, WriteUserInfo); }), 0);
  EXPECT_EQ(h.dir.Read("USERINFO.DAT"), DosText(WithLine(kUserInfo, 16, std::string(300, 'x'))));
  ExpectOneLoggedError(h, 61, 9923);
}

}  // namespace
}  // namespace gazette::testing
