#include <gtest/gtest.h>

#include "drop_files/drop_file_fixtures.h"
#include "drop_files/sample_drop_files.h"

namespace gazette::testing {
namespace {

void ReadFile(DoorHarness& h, const std::vector<std::string>& lines) {
  h.dir.Write("CALLINFO.BBS", DosText(lines));
  h.door.rec.DropFilePath = "CALLINFO.BBS";
  ReadCallInfo(h.door);
}

TEST(ReadCallInfo, TakesEveryLineIntoItsField) {
  DoorHarness h;
  ReadFile(h, kCallInfo);
  const SessionRecord& r = h.door.rec;
  EXPECT_EQ(r.DropFileType, 4);
  EXPECT_EQ(r.UserName, "JOHN SMITH");
  EXPECT_EQ(r.ConnectSpeed, "2400");
  EXPECT_EQ(r.UserCity, "SPRINGFIELD, IL");
  EXPECT_EQ(r.SecurityLevel, 30);
  EXPECT_EQ(r.MinutesLeft, 60);
  EXPECT_EQ(r.GraphicsMode, "COLOR");
  EXPECT_EQ(r.GraphicsOn, -1);
  EXPECT_EQ(r.Password, "SECRET");
  EXPECT_EQ(r.UserRecord, 17);
  EXPECT_EQ(r.IsSysop, 0);
  EXPECT_EQ(r.CallInfoLine10, "L10");
  EXPECT_EQ(r.LogonTimeText, "11:30 03/14/94");
  EXPECT_EQ(r.TimeOn, "11:30");
  EXPECT_EQ(r.LogonMinute, 690);
  EXPECT_EQ(r.Conferences, "1,2");
  EXPECT_EQ(r.FilesToday, 1);
  EXPECT_EQ(r.DailyKLimit, 1024);
  EXPECT_EQ(r.DailyKTotal, 100);
  EXPECT_EQ(r.CallInfoLine16, 77);
  EXPECT_EQ(r.HomePhone, "217-555-1212");
  EXPECT_EQ(r.CallInfoDateText, "03/14/93 10:15");
  EXPECT_EQ(r.LastDateOn, "03-14-93");
  EXPECT_EQ(r.ExpertMode, "Y");
  EXPECT_EQ(r.Protocol, "Z");
  EXPECT_EQ(r.LastScanDate, "03/13/93");
  EXPECT_EQ(r.TimesOn, 42);
  EXPECT_EQ(r.PageLength, 23);
  EXPECT_EQ(r.CallInfoLine24, "L24");
  EXPECT_EQ(r.Uploads, 5);
  EXPECT_EQ(r.Downloads, 7);
  EXPECT_EQ(r.CallInfoLine27, "L27");
  EXPECT_EQ(r.CallInfoLine28, "REMOTE");
  EXPECT_EQ(r.ComPortText, "COM2");
  EXPECT_EQ(r.ComPort, 2);
  EXPECT_EQ(r.BirthDate, "01/02/60");
  EXPECT_EQ(r.PortSpeed, "19200");
  EXPECT_EQ(r.CallInfoLine32, "L32");
  EXPECT_EQ(r.CallInfoLine33, "MNP/V42");
  EXPECT_EQ(r.ErrorCorrecting, -1);
  EXPECT_EQ(r.CallInfoLine34, "L34");
  EXPECT_EQ(r.NodeNumber, 3);
  EXPECT_EQ(r.CallInfoLine36, "L36");
  EXPECT_EQ(r.LocalDisplay, -1);
}

TEST(ReadCallInfo, SpeedCodes) {
  const struct {
    const char* code;
    const char* speed;
  } cases[] = {{"0", "2400"}, {"1", "300"}, {"2", "1200"}, {"3", "9600"},
               {"4", "19200"}, {"5", "LOCAL"}, {"7", "7"}, {"14400", "14400"}, {"", ""}};
  for (const auto& c : cases) {
    DoorHarness h;
    ReadFile(h, WithLine(kCallInfo, 2, c.code));
    EXPECT_EQ(h.door.rec.ConnectSpeed, c.speed) << c.code;
  }
}

TEST(ReadCallInfo, LineRules) {
  const struct {
    const char* what;
    std::vector<std::string> lines;
    std::function<void(const SessionRecord&)> check;
  } cases[] = {
      {"LOCAL in small letters on line 28", WithLine(kCallInfo, 28, "local"),
       [](const SessionRecord& r) {
         EXPECT_EQ(r.ConnectSpeed, "LOCAL");
         EXPECT_EQ(r.CallInfoLine28, "local");
       }},
      {"COM0 makes the session local", WithLine(kCallInfo, 29, "COM0"),
       [](const SessionRecord& r) {
         EXPECT_EQ(r.ComPort, 0);
         EXPECT_EQ(r.ConnectSpeed, "LOCAL");
       }},
      {"30 lines: node 1 and no port speed", FirstLines(kCallInfo, 30),
       [](const SessionRecord& r) {
         EXPECT_EQ(r.NodeNumber, 1);
         EXPECT_EQ(r.PortSpeed, "");
         EXPECT_EQ(r.ErrorCorrecting, 0);
       }},
      {"node 0 is node 1", WithLine(kCallInfo, 35, "0"),
       [](const SessionRecord& r) { EXPECT_EQ(r.NodeNumber, 1); }},
      {"MNP after other text", WithLine(kCallInfo, 33, "V.42 MNP5"),
       [](const SessionRecord& r) { EXPECT_EQ(r.ErrorCorrecting, -1); }},
      {"no MNP", WithLine(kCallInfo, 33, "V.32"),
       [](const SessionRecord& r) { EXPECT_EQ(r.ErrorCorrecting, 0); }},
      {"a date followed by more text", WithLine(kCallInfo, 18, "12/05/93 23:59 extra"),
       [](const SessionRecord& r) { EXPECT_EQ(r.LastDateOn, "12-05-93"); }},
      {"graphics other than COLOR", WithLine(kCallInfo, 6, "color"),
       [](const SessionRecord& r) { EXPECT_EQ(r.GraphicsOn, 0); }},
      {"record 1 is the sysop", WithLine(kCallInfo, 8, "1"),
       [](const SessionRecord& r) { EXPECT_EQ(r.IsSysop, 1); }},
      {"a logon time with a blank inside its first five", WithLine(kCallInfo, 11, "9:05  x"),
       [](const SessionRecord& r) {
         EXPECT_EQ(r.TimeOn, "9:05");
         EXPECT_EQ(r.LogonMinute, 545);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DoorHarness h;
    ReadFile(h, c.lines);
    c.check(h.door.rec);
  }
}

TEST(ReadCallInfo, FailuresAreLoggedWithPlace20) {
  const struct {
    const char* what;
    std::vector<std::string> lines;
    int code;
  } cases[] = {
      {"a port line too short to cut", WithLine(kCallInfo, 29, "CO"), 5},
      {"a file that ends before the port line", FirstLines(kCallInfo, 28), 5},
      {"minutes beyond 16 bits", WithLine(kCallInfo, 5, "32768"), 6},
      {"a node number beyond 16 bits", WithLine(kCallInfo, 35, "70000"), 6},
      {"line 16 beyond 32 bits", WithLine(kCallInfo, 16, "2147483648"), 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectReaderRefuses("CALLINFO.BBS", DosText(c.lines), ReadCallInfo, c.code, 20);
  }
  DoorHarness h;
  h.door.rec.DropFilePath = "CALLINFO.BBS";
  EXPECT_EQ(Outcome(h, ReadCallInfo), 0);
  ExpectOneLoggedError(h, 53, 20);
}

TEST(WriteCallInfo, RoundTrips) {
  const struct {
    const char* what;
    std::vector<std::string> read;
    std::function<void(SessionRecord&)> change;
    std::vector<std::string> written;
  } cases[] = {
      {"minutes, level and time online", kCallInfo,
       [](SessionRecord& r) {
         r.MinutesRemaining = 48;
         r.MinutesOnline = 42;
         r.SecurityLevel = 50;
       },
       WithLine(WithLine(WithLine(kCallInfo, 4, "50"), 5, "48"), 9, "42")},
      {"30 lines come back as 36", FirstLines(kCallInfo, 30),
       [](SessionRecord& r) {
         r.MinutesRemaining = 60;
         r.MinutesOnline = 5;
       },
       WithLine(WithLine(FirstLines(kCallInfo, 30), 35, "1"), 36, "")},
      {"an unknown speed goes back as read", WithLine(kCallInfo, 2, "7"),
       [](SessionRecord& r) {
         r.MinutesRemaining = 60;
         r.MinutesOnline = 5;
       },
       WithLine(kCallInfo, 2, "7")},
      {"a local session by line 28 writes code 5", WithLine(kCallInfo, 28, "LOCAL"),
       [](SessionRecord& r) {
         r.MinutesRemaining = 60;
         r.MinutesOnline = 5;
       },
       WithLine(WithLine(kCallInfo, 28, "LOCAL"), 2, "5")},
      {"a negative level keeps its sign", kCallInfo,
       [](SessionRecord& r) {
         r.MinutesRemaining = 0;
         r.MinutesOnline = 5;
         r.SecurityLevel = -3;
       },
       WithLine(WithLine(kCallInfo, 4, "-3"), 5, "0")},
  };
  const char* kSpeeds[][2] = {{"2400", "0"}, {"300", "1"}, {"1200", "2"},
                              {"9600", "3"}, {"19200", "4"}, {"LOCAL", "5"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DoorHarness h;
    ReadFile(h, c.read);
    c.change(h.door.rec);
    WriteCallInfo(h.door);
    EXPECT_EQ(h.dir.Read("CALLINFO.BBS"), DosText(c.written));
  }
  for (const auto& speed : kSpeeds) {
    DoorHarness h;
    ReadFile(h, kCallInfo);
    h.door.rec.MinutesRemaining = 60;
    h.door.rec.MinutesOnline = 5;
    h.door.rec.ConnectSpeed = speed[0];
    WriteCallInfo(h.door);
    EXPECT_EQ(h.dir.Read("CALLINFO.BBS"), DosText(WithLine(kCallInfo, 2, speed[1]))) << speed[0];
  }
}

TEST(WriteCallInfo, AFullDiskKeepsTheOldFileAndLogsDiskFull) {
  DoorHarness h;
  ReadFile(h, kCallInfo);
  EXPECT_EQ(RunUnderFileSizeLimit(200, [&] { Reported(h, WriteCallInfo); }), 0);
  EXPECT_EQ(h.dir.Read("CALLINFO.BBS"), DosText(kCallInfo));
  ExpectOneLoggedError(h, 61, 9917);
}

}  // namespace
}  // namespace gazette::testing
