#include <gtest/gtest.h>

#include "drop_files/drop_file_fixtures.h"
#include "drop_files/sample_drop_files.h"

namespace gazette::testing {
namespace {

void ReadFile(DoorHarness& h, const std::vector<std::string>& lines) {
  h.dir.Write("TRIBBS.SYS", DosText(lines));
  h.door.rec.DropFilePath = "TRIBBS.SYS";
  h.door.rec.SysopName = "CONFIG SYSOP";
  ReadTriBbs(h.door);
}

TEST(ReadTriBbs, TakesTheLinesAsRead) {
  DoorHarness h;
  ReadFile(h, kTriBbs);
  const SessionRecord& r = h.door.rec;
  EXPECT_EQ(r.DropFileType, 10);
  EXPECT_EQ(r.UserRecord, 17);
  EXPECT_EQ(r.IsSysop, 0);
  EXPECT_EQ(r.UserName, "JOHN SMITH");
  EXPECT_EQ(r.FirstName, "JOHN");
  EXPECT_EQ(r.Password, "SECRET ");
  EXPECT_EQ(r.SecurityLevel, 30);
  EXPECT_EQ(r.ExpertMode, "Y");
  EXPECT_EQ(r.AnsiTerminal, -1);
  EXPECT_EQ(r.GraphicsOn, 0);
  EXPECT_EQ(r.MinutesLeft, 60);
  EXPECT_EQ(r.HomePhone, "217-555-1212");
  EXPECT_EQ(r.UserCity, "  SPRINGFIELD ");
  EXPECT_EQ(r.BirthDate, "01/02/60");
  EXPECT_EQ(r.NodeNumber, 3);
  EXPECT_EQ(r.ComPort, 2);
  EXPECT_EQ(r.ConnectSpeed, "2400");
  EXPECT_EQ(r.PortSpeed, "19200");
  EXPECT_EQ(r.TriBbsLine15, "T15 ");
  EXPECT_EQ(r.ErrorCorrecting, -1);
  EXPECT_EQ(r.DorInfoLine1, "T17");
  EXPECT_EQ(r.SysopName, "SYSOP NAME");
  EXPECT_EQ(r.LocalDisplay, -1);
  EXPECT_EQ(r.TimeOn, "12:00");
  EXPECT_EQ(r.LogonMinute, 720);
  EXPECT_EQ(r.TimesOn, 1);
  EXPECT_EQ(r.LastDateOn, "01-01-80");
}

TEST(ReadTriBbs, LineRules) {
  const struct {
    const char* what;
    std::vector<std::string> lines;
    std::function<void(const SessionRecord&)> check;
  } cases[] = {
      {"speeds 0 and 0 are a local session", WithLine(WithLine(kTriBbs, 13, "0"), 14, "0"),
       [](const SessionRecord& r) {
         EXPECT_EQ(r.ConnectSpeed, "LOCAL");
         EXPECT_EQ(r.PortSpeed, "LOCAL");
       }},
      {"no port speed: the connect speed", WithLine(kTriBbs, 14, "0"),
       [](const SessionRecord& r) { EXPECT_EQ(r.PortSpeed, "2400"); }},
      {"a name without a blank gives no first name", WithLine(kTriBbs, 2, "JOHNSMITH"),
       [](const SessionRecord& r) { EXPECT_EQ(r.FirstName, ""); }},
      {"no ANSI, no error correction", WithLine(WithLine(kTriBbs, 6, "N"), 16, "y"),
       [](const SessionRecord& r) {
         EXPECT_EQ(r.AnsiTerminal, 0);
         EXPECT_EQ(r.ErrorCorrecting, 0);
       }},
      {"an exponent is no part of a number", WithLine(kTriBbs, 7, "1e9"),
       [](const SessionRecord& r) { EXPECT_EQ(r.MinutesLeft, 1); }},
      {"record 1 is the sysop", WithLine(kTriBbs, 1, " 1 "),
       [](const SessionRecord& r) { EXPECT_EQ(r.IsSysop, 1); }},
      {"a name with a leading blank has an empty first name", WithLine(kTriBbs, 2, " JOHN SMITH"),
       [](const SessionRecord& r) {
         EXPECT_EQ(r.UserName, " JOHN SMITH");
         EXPECT_EQ(r.FirstName, "");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DoorHarness h;
    ReadFile(h, c.lines);
    c.check(h.door.rec);
  }
}

TEST(ReadTriBbs, FailuresAreLoggedWithPlace73) {
  DoorHarness big;
  big.dir.Write("TRIBBS.SYS", DosText(WithLine(kTriBbs, 12, "40000")));
  big.door.rec.DropFilePath = "TRIBBS.SYS";
  EXPECT_EQ(Outcome(big, ReadTriBbs), 0);
  ExpectOneLoggedError(big, 6, 73);
  DoorHarness missing;
  missing.door.rec.DropFilePath = "TRIBBS.SYS";
  EXPECT_EQ(Outcome(missing, ReadTriBbs), 0);
  ExpectOneLoggedError(missing, 53, 73);
}

TEST(WriteTriBbs, RoundTrips) {
  const struct {
    const char* what;
    std::vector<std::string> read;
    std::function<void(SessionRecord&)> change;
    std::vector<std::string> written;
  } cases[] = {
      {"minutes, and the trimmed lines in their trimmed form", kTriBbs,
       [](SessionRecord& r) { r.MinutesRemaining = 48; },
       WithLine(WithLine(WithLine(WithLine(WithLine(kTriBbs, 7, "48"), 5, "Y"), 16, "Y"), 18, "SYSOP NAME"), 1,
                "17")},
      {"speeds 0 come back as 0", WithLine(WithLine(kTriBbs, 13, "0"), 14, "0"),
       [](SessionRecord& r) { r.MinutesRemaining = 60; },
       WithLine(WithLine(WithLine(WithLine(WithLine(kTriBbs, 13, "0"), 14, "0"), 5, "Y"), 16, "Y"), 18,
                "SYSOP NAME")},
      {"ANSI found off, error correction from another reader's 1", kTriBbs,
       [](SessionRecord& r) {
         r.MinutesRemaining = 60;
         r.AnsiTerminal = 0;
         r.ErrorCorrecting = 1;
       },
       WithLine(WithLine(WithLine(WithLine(kTriBbs, 6, "N"), 5, "Y"), 16, "N"), 18, "SYSOP NAME")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DoorHarness h;
    ReadFile(h, c.read);
    c.change(h.door.rec);
    WriteTriBbs(h.door);
    EXPECT_EQ(h.dir.Read("TRIBBS.SYS"), DosText(c.written));
  }
}

TEST(WriteTriBbs, AFullDiskKeepsTheOldFileAndLogsDiskFull) {
  DoorHarness h;
  ReadFile(h, kTriBbs);
  EXPECT_EQ(RunUnderFileSizeLimit(120, [&] { Reported(h, WriteTriBbs); }), 0);
  EXPECT_EQ(h.dir.Read("TRIBBS.SYS"), DosText(kTriBbs));
  ExpectOneLoggedError(h, 61, 9950);
}

}  // namespace
}  // namespace gazette::testing
