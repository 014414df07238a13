#include <gtest/gtest.h>

#include "drop_files/drop_file_fixtures.h"
#include "drop_files/sample_drop_files.h"

namespace gazette::testing {
namespace {

void ReadFile(DoorHarness& h, const std::vector<std::string>& lines) {
  h.dir.Write("SFDOORS.DAT", DosText(lines));
  h.door.rec.DropFilePath = "SFDOORS.DAT";
  ReadSfDoors(h.door);
}

TEST(ReadSfDoors, TakesEveryLineIntoItsField) {
  DoorHarness h;
  h.clock.Set(1994, 3, 14, 9, 40, 0);
  ReadFile(h, kSfDoors);
  const SessionRecord& r = h.door.rec;
  EXPECT_EQ(r.DropFileType, 7);
  EXPECT_EQ(r.UserRecord, 17);
  EXPECT_EQ(r.UserName, "JOHN SMITH");
  EXPECT_EQ(r.Password, "SECRET");
  EXPECT_EQ(r.FirstName, "JOHN");
  EXPECT_EQ(r.ConnectSpeed, "2400");
  EXPECT_EQ(r.ComPort, 2);
  EXPECT_EQ(r.MinutesLeft, 60);
  EXPECT_EQ(r.SfLine8, 8888);
  EXPECT_EQ(r.SfLine9, "S9");
  EXPECT_EQ(r.SfAnsiText, "TRUE");
  EXPECT_EQ(r.AnsiTerminal, -1);
  EXPECT_EQ(r.GraphicsOn, -1);
  EXPECT_EQ(r.SecurityLevel, 30);
  EXPECT_EQ(r.Uploads, 5);
  EXPECT_EQ(r.Downloads, 7);
  EXPECT_EQ(r.TimeAllowed, 90);
  EXPECT_EQ(r.LogonSeconds, 33900);
  EXPECT_EQ(r.TimeOn, "9:25");
  EXPECT_EQ(r.LogonMinute, 580);  // the clock's, not line 15's
  EXPECT_EQ(r.SfLine16, 1616);
  EXPECT_EQ(r.SfLine17, "S17");
  EXPECT_EQ(r.SfLine18, "S18");
  EXPECT_EQ(r.SfLine19, "S19");
  EXPECT_EQ(r.SfLine20, "S20");
  EXPECT_EQ(r.ErrorCorrecting, 1);
  EXPECT_EQ(r.SfLine22, "S22");
  EXPECT_EQ(r.SfLine23, "S23");
  EXPECT_EQ(r.NodeNumber, 3);
  EXPECT_EQ(r.SfLine25, 2525);
  EXPECT_EQ(r.FilesToday, 1);
  EXPECT_EQ(r.DailyKLimit, 1024);
  EXPECT_EQ(r.DailyKTotal, 100);
  EXPECT_EQ(r.KUploaded, 200);
  EXPECT_EQ(r.KDownloaded, 300);
  EXPECT_EQ(r.HomePhone, "217-555-1212");
  EXPECT_EQ(r.UserCity, "SPRINGFIELD");
  EXPECT_EQ(r.DorInfoLine13, "S33");
  EXPECT_EQ(r.LocalDisplay, -1);
  EXPECT_EQ(r.LastDateOn, "03-14-94");
  EXPECT_EQ(r.TimesOn, 1);
}

TEST(ReadSfDoors, LineRules) {
  const struct {
    const char* what;
    std::vector<std::string> lines;
    std::function<void(const SessionRecord&)> check;
  } cases[] = {
      {"speed 0 is local", WithLine(kSfDoors, 5, "0"),
       [](const SessionRecord& r) { EXPECT_EQ(r.ConnectSpeed, "LOCAL"); }},
      {"a speed that is no number is local", WithLine(kSfDoors, 5, "FAST"),
       [](const SessionRecord& r) { EXPECT_EQ(r.ConnectSpeed, "LOCAL"); }},
      {"true in small letters", WithLine(kSfDoors, 10, "true"),
       [](const SessionRecord& r) {
         EXPECT_EQ(r.AnsiTerminal, -1);
         EXPECT_EQ(r.GraphicsOn, -1);
         EXPECT_EQ(r.SfAnsiText, "true");
       }},
      {"FALSE", WithLine(WithLine(kSfDoors, 10, "FALSE"), 21, "FALSE"),
       [](const SessionRecord& r) {
         EXPECT_EQ(r.AnsiTerminal, 0);
         EXPECT_EQ(r.GraphicsOn, 0);
         EXPECT_EQ(r.ErrorCorrecting, 0);
       }},
      {"logon second 0", WithLine(kSfDoors, 15, "0"),
       [](const SessionRecord& r) { EXPECT_EQ(r.TimeOn, "0:0"); }},
      {"logon just before midnight", WithLine(kSfDoors, 15, "86399"),
       [](const SessionRecord& r) { EXPECT_EQ(r.TimeOn, "23:59"); }},
      {"32 lines", FirstLines(kSfDoors, 32),
       [](const SessionRecord& r) { EXPECT_EQ(r.DorInfoLine13, ""); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DoorHarness h;
    ReadFile(h, c.lines);
    c.check(h.door.rec);
  }
}

TEST(ReadSfDoors, FailuresAreLoggedWithPlace120) {
  const struct {
    const char* what;
    std::vector<std::string> lines;
    int code;
  } cases[] = {
      {"line 8 beyond 32 bits", WithLine(kSfDoors, 8, "3000000000"), 6},
      {"a node beyond 16 bits", WithLine(kSfDoors, 24, "65536"), 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectReaderRefuses("SFDOORS.DAT", DosText(c.lines), ReadSfDoors, c.code, 120);
  }
  DoorHarness h;
  h.door.rec.DropFilePath = "SFDOORS.DAT";
  EXPECT_EQ(Outcome(h, ReadSfDoors), 0);
  ExpectOneLoggedError(h, 53, 120);
}

TEST(WriteSfDoors, RoundTrips) {
  const struct {
    const char* what;
    std::vector<std::string> read;
    std::function<void(SessionRecord&)> change;
    std::vector<std::string> written;
  } cases[] = {
      {"unchanged but for the minutes", kSfDoors, [](SessionRecord& r) { r.MinutesRemaining = 48; },
       WithLine(kSfDoors, 7, "48")},
      {"a local session goes back as speed 0", WithLine(kSfDoors, 5, "0"),
       [](SessionRecord& r) { r.MinutesRemaining = 60; }, WithLine(kSfDoors, 5, "0")},
      {"the ANSI line as read, error correction in the writer's form", WithLine(WithLine(kSfDoors, 10, "true"), 21, "true"),
       [](SessionRecord& r) { r.MinutesRemaining = 60; }, WithLine(WithLine(kSfDoors, 10, "true"), 21, "TRUE")},
      {"no error correction", WithLine(kSfDoors, 21, "no"), [](SessionRecord& r) { r.MinutesRemaining = 60; },
       WithLine(kSfDoors, 21, "FALSE")},
      {"32 lines stay 32", FirstLines(kSfDoors, 32), [](SessionRecord& r) { r.MinutesRemaining = 60; },
       FirstLines(kSfDoors, 32)},
      {"numbers in plain decimal", WithLine(kSfDoors, 16, " 0016.4 "),
       [](SessionRecord& r) {
         r.MinutesRemaining = 60;
         r.SecurityLevel = -1;
       },
       WithLine(WithLine(kSfDoors, 16, "16"), 11, "-1")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DoorHarness h;
    ReadFile(h, c.read);
    c.change(h.door.rec);
    WriteSfDoors(h.door);
    EXPECT_EQ(h.dir.Read("SFDOORS.DAT"), DosText(c.written));
  }
}

TEST(WriteSfDoors, AFullDiskKeepsTheOldFileAndLogsDiskFull) {
  DoorHarness h;
  ReadFile(h, kSfDoors);
  EXPECT_EQ(RunUnderFileSizeLimit(150, [&] { Reported(h, WriteSfDoors); }), 0);
  EXPECT_EQ(h.dir.Read("SFDOORS.DAT"), DosText(kSfDoors));
  ExpectOneLoggedError(h, 61, 9922);
}

}  // namespace
}  // namespace gazette::testing
