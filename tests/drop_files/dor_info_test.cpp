#include <gtest/gtest.h>

#include "drop_files/drop_file_fixtures.h"
#include "drop_files/sample_drop_files.h"

namespace gazette::testing {
namespace {

void ReadFile(DoorHarness& h, const std::vector<std::string>& lines, const std::string& name = "DORINFO1.DEF") {
  h.dir.Write(name, DosText(lines));
  h.door.rec.DropFilePath = name;
  ReadDorInfo(h.door);
}

TEST(ReadDorInfo, TakesEveryLineIntoItsField) {
  DoorHarness h;
  ReadFile(h, kDorInfo);
  const SessionRecord& r = h.door.rec;
  EXPECT_EQ(r.DropFileType, 6);
  EXPECT_EQ(r.DorInfoLine1, "THE BOARD");
  EXPECT_EQ(r.DorInfoLine2, "SYSOP");
  EXPECT_EQ(r.DorInfoLine3, "NAME");
  EXPECT_EQ(r.ComPortText, "COM1");
  EXPECT_EQ(r.ComPort, 1);
  EXPECT_EQ(r.BaudLine, "2400 BAUD,N,8,1");
  EXPECT_EQ(r.ConnectSpeed, "2400");
  EXPECT_EQ(r.PortSpeed, "2400");
  EXPECT_EQ(r.DoorSysLine40, "0");
  EXPECT_EQ(r.FirstName, "JOHN");
  EXPECT_EQ(r.LastName, "SMITH");
  EXPECT_EQ(r.UserName, "JOHN SMITH");
  EXPECT_EQ(r.UserCity, "SPRINGFIELD");
  EXPECT_EQ(r.GraphicsMode, "1");
  EXPECT_EQ(r.GraphicsOn, -1);
  EXPECT_EQ(r.SecurityLevel, 30);
  EXPECT_EQ(r.MinutesLeft, 25);
  EXPECT_EQ(r.DorInfoLine13, "-1");
  EXPECT_EQ(r.NodeNumber, 1);
  EXPECT_EQ(r.IsSysop, 0);
  EXPECT_EQ(r.LocalDisplay, -1);
  EXPECT_EQ(r.TimeOn, "12:00");
  EXPECT_EQ(r.LogonMinute, 720);
  EXPECT_EQ(r.TimesOn, 1);
  EXPECT_EQ(r.LastDateOn, "01-01-80");
  // Fields this file does not give keep their start values.
  EXPECT_EQ(r.UserRecord, 0);
  EXPECT_EQ(r.Password, "");
}

TEST(ReadDorInfo, TheNodeNumberComesFromTheName) {
  const struct {
    const char* name;
    int node;
  } cases[] = {
      {"DORINFO1.DEF", 1}, {"DORINFO3.DEF", 3}, {"DORINFO.DEF", 1}, {"NODE9/DORINFO9.DEF", 9},
      {"DORINFO0.DEF", 1}, {"DORINFOA.DEF", 1},
  };
  for (const auto& c : cases) {
    DoorHarness h;
    ReadFile(h, kDorInfo, c.name);
    EXPECT_EQ(h.door.rec.NodeNumber, c.node) << c.name;
  }
}

TEST(ReadDorInfo, LineRules) {
  const struct {
    const char* what;
    std::vector<std::string> lines;
    std::function<void(const SessionRecord&)> check;
  } cases[] = {
      {"COM0 is a local session by the sysop", WithLine(kDorInfo, 4, "COM0"),
       [](const SessionRecord& r) {
         EXPECT_EQ(r.ComPort, 0);
         EXPECT_EQ(r.IsSysop, 1);
         EXPECT_EQ(r.ConnectSpeed, "LOCAL");
         EXPECT_EQ(r.PortSpeed, "LOCAL");
       }},
      {"a speed line without a blank gives no speed", WithLine(kDorInfo, 5, "2400"),
       [](const SessionRecord& r) {
         EXPECT_EQ(r.ConnectSpeed, "");
         EXPECT_EQ(r.PortSpeed, "");
         EXPECT_EQ(r.BaudLine, "2400");
       }},
      {"graphics 0 means no colour", WithLine(kDorInfo, 10, "0"),
       [](const SessionRecord& r) { EXPECT_EQ(r.GraphicsOn, 0); }},
      {"12 lines", FirstLines(kDorInfo, 12),
       [](const SessionRecord& r) { EXPECT_EQ(r.DorInfoLine13, ""); }},
      {"an empty last name", WithLine(kDorInfo, 8, ""),
       [](const SessionRecord& r) { EXPECT_EQ(r.UserName, "JOHN "); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DoorHarness h;
    ReadFile(h, c.lines);
    c.check(h.door.rec);
  }
}

TEST(ReadDorInfo, FailuresAreLoggedWithPlace40) {
  const struct {
    const char* what;
    std::vector<std::string> lines;
    int code;
  } cases[] = {
      {"a port line too short to cut", WithLine(kDorInfo, 4, "C1"), 5},
      {"a file of three lines", FirstLines(kDorInfo, 3), 5},
      {"minutes beyond 16 bits", WithLine(kDorInfo, 12, "99999"), 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectReaderRefuses("DORINFO1.DEF", DosText(c.lines), ReadDorInfo, c.code, 40);
  }
}

TEST(WriteDorInfo, RoundTrips) {
  const struct {
    const char* what;
    std::vector<std::string> read;
    std::function<void(SessionRecord&)> change;
    std::vector<std::string> written;
  } cases[] = {
      {"level and minutes carry a leading blank", kDorInfo, [](SessionRecord& r) { r.MinutesRemaining = 25; },
       WithLine(WithLine(kDorInfo, 11, " 30"), 12, " 25")},
      {"negative numbers have the sign in its place", kDorInfo,
       [](SessionRecord& r) {
         r.MinutesRemaining = 0;
         r.SecurityLevel = -5;
       },
       WithLine(WithLine(kDorInfo, 11, "-5"), 12, " 0")},
      {"12 lines come back as 12", FirstLines(kDorInfo, 12), [](SessionRecord& r) { r.MinutesRemaining = 7; },
       WithLine(WithLine(FirstLines(kDorInfo, 12), 11, " 30"), 12, " 7")},
      {"a local session writes COM0", kDorInfo,
       [](SessionRecord& r) {
         r.MinutesRemaining = 25;
         r.LocalMode = 1;
       },
       WithLine(WithLine(WithLine(kDorInfo, 4, "COM0"), 11, " 30"), 12, " 25")},
      {"the first line loses its blanks", kDorInfo,
       [](SessionRecord& r) {
         r.MinutesRemaining = 25;
         r.DorInfoLine1 = "  BOARD  ";
       },
       WithLine(WithLine(WithLine(kDorInfo, 1, "BOARD"), 11, " 30"), 12, " 25")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DoorHarness h;
    ReadFile(h, c.read);
    c.change(h.door.rec);
    WriteDorInfo(h.door);
    EXPECT_EQ(h.dir.Read("DORINFO1.DEF"), DosText(c.written));
  }
}

TEST(WriteDorInfo, AFullDiskKeepsTheOldFileAndLogsDiskFull) {
  DoorHarness h;
  const std::vector<std::string> lines = WithLine(kDorInfo, 2, std::string(300, 'S'));
  ReadFile(h, lines);
  EXPECT_EQ(RunUnderFileSizeLimit(200, [&] { Reported(h, WriteDorInfo); }), 0);
  EXPECT_EQ(h.dir.Read("DORINFO1.DEF"), DosText(lines));
  ExpectOneLoggedError(h, 61, 9920);
}

}  // namespace
}  // namespace gazette::testing
