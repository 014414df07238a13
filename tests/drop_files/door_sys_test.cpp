#include <gtest/gtest.h>

#include "drop_files/drop_file_fixtures.h"
#include "drop_files/sample_drop_files.h"

namespace gazette::testing {
namespace {

void ReadFile(DoorHarness& h, const std::vector<std::string>& lines) {
  h.dir.Write("DOOR.SYS", DosText(lines));
  h.door.rec.DropFilePath = "DOOR.SYS";
  ReadDoorSys(h.door);
}

TEST(ReadDoorSys, TakesEveryLineIntoItsField) {
  DoorHarness h;
  ReadFile(h, kDoorSys);
  const SessionRecord& r = h.door.rec;
  EXPECT_EQ(r.DropFileType, 3);
  EXPECT_EQ(r.ComPortText, "COM2:");
  EXPECT_EQ(r.ComPort, 2);
  EXPECT_EQ(r.DoorSysLine2, "2400");
  EXPECT_EQ(r.ConnectSpeed, "2400");
  EXPECT_EQ(r.DataBits, 8);
  EXPECT_EQ(r.NodeNumber, 3);
  EXPECT_EQ(r.PortSpeed, "19200");
  EXPECT_EQ(r.LocalDisplay, -1);
  EXPECT_EQ(r.PrinterOn, 0);
  EXPECT_EQ(r.PageBell, -1);
  EXPECT_EQ(r.CallerAlarm, 0);
  EXPECT_EQ(r.UserName, "JOHN SMITH");
  EXPECT_EQ(r.UserCity, "SPRINGFIELD, IL");
  EXPECT_EQ(r.HomePhone, "217-555-1212");
  EXPECT_EQ(r.DataPhone, "217-555-3434");
  EXPECT_EQ(r.Password, "SECRET");
  EXPECT_EQ(r.SecurityLevel, 30);
  EXPECT_EQ(r.TimesOn, 42);
  EXPECT_EQ(r.LastDateOn, "03-14-93");
  EXPECT_EQ(r.SecondsLeftText, "3600");
  EXPECT_EQ(r.MinutesLeft, 60);
  EXPECT_EQ(r.GraphicsMode, "GR");
  EXPECT_EQ(r.GraphicsOn, -1);
  EXPECT_EQ(r.PageLength, 23);
  EXPECT_EQ(r.ExpertMode, "Y");
  EXPECT_EQ(r.Conferences, "1,2,3");
  EXPECT_EQ(r.Conference, "2");
  EXPECT_EQ(r.ExpireDate, "12/31/99");
  EXPECT_EQ(r.UserRecord, 17);
  EXPECT_EQ(r.IsSysop, 0);
  EXPECT_EQ(r.Protocol, "Z");
  EXPECT_EQ(r.Uploads, 5);
  EXPECT_EQ(r.Downloads, 7);
  EXPECT_EQ(r.DailyKTotal, 100);
  EXPECT_EQ(r.DailyKLimit, 1024);
  EXPECT_EQ(r.BirthDate, "01/02/60");
  EXPECT_EQ(r.MainDir, "C:\\PCB\\MAIN");
  EXPECT_EQ(r.GenDir, "C:\\PCB\\GEN");
  EXPECT_EQ(r.DoorSysSysopName, "SYSOP NAME");
  EXPECT_EQ(r.UserAlias, "JOHNNY");
  EXPECT_EQ(r.EventTime, "02:00");
  EXPECT_EQ(r.ErrorCorrecting, 1);
  EXPECT_EQ(r.DoorSysLine39, "Y");
  EXPECT_EQ(r.DoorSysLine40, "N");
  EXPECT_EQ(r.DefaultColor, 7);
  EXPECT_EQ(r.TimeCredits, 0);
  EXPECT_EQ(r.LastScanDate, "03/13/93");
  EXPECT_EQ(r.TimeOn, "11:30");
  EXPECT_EQ(r.LogonMinute, 690);
  EXPECT_EQ(r.LastCallTime, "10:15");
  EXPECT_EQ(r.MaxFilesDaily, 10);
  EXPECT_EQ(r.FilesToday, 1);
  EXPECT_EQ(r.KUploaded, 200);
  EXPECT_EQ(r.KDownloaded, 300);
  EXPECT_EQ(r.UserComment, "A COMMENT");
  EXPECT_EQ(r.DoorsOpened, 4);
  EXPECT_EQ(r.MessagesLeft, 9);
}

TEST(ReadDoorSys, LineRules) {
  const struct {
    const char* what;
    std::vector<std::string> lines;
    std::function<void(const SessionRecord&)> check;
  } cases[] = {
      {"COM0 makes the session local", WithLine(kDoorSys, 1, "COM0"),
       [](const SessionRecord& r) {
         EXPECT_EQ(r.ComPort, 0);
         EXPECT_EQ(r.ConnectSpeed, "LOCAL");
         EXPECT_EQ(r.DoorSysLine2, "2400");
       }},
      {"COM16 is no port either", WithLine(kDoorSys, 1, "COM16"),
       [](const SessionRecord& r) {
         EXPECT_EQ(r.ComPort, 0);
         EXPECT_EQ(r.ConnectSpeed, "LOCAL");
       }},
      {"a port number far too large is no port", WithLine(kDoorSys, 1, "COM99999999"),
       [](const SessionRecord& r) { EXPECT_EQ(r.ConnectSpeed, "LOCAL"); }},
      {"COM12 without a colon", WithLine(kDoorSys, 1, "COM12"),
       [](const SessionRecord& r) {
         EXPECT_EQ(r.ComPort, 12);
         EXPECT_EQ(r.ConnectSpeed, "2400");
       }},
      {"COM exactly three characters", WithLine(kDoorSys, 1, "COM"),
       [](const SessionRecord& r) { EXPECT_EQ(r.ConnectSpeed, "LOCAL"); }},
      {"only a capital Y is yes", WithLine(WithLine(kDoorSys, 6, "y"), 38, "y"),
       [](const SessionRecord& r) {
         EXPECT_EQ(r.LocalDisplay, 0);
         EXPECT_EQ(r.ErrorCorrecting, 0);
       }},
      {"graphics NG", WithLine(kDoorSys, 20, "NG"),
       [](const SessionRecord& r) { EXPECT_EQ(r.GraphicsOn, 0); }},
      {"graphics 7E", WithLine(kDoorSys, 20, "7E"),
       [](const SessionRecord& r) {
         EXPECT_EQ(r.GraphicsOn, 0);
         EXPECT_EQ(r.GraphicsMode, "7E");
       }},
      {"record 1 is the sysop", WithLine(kDoorSys, 26, "1"),
       [](const SessionRecord& r) { EXPECT_EQ(r.IsSysop, 1); }},
      {"an empty date line", WithLine(kDoorSys, 17, ""),
       [](const SessionRecord& r) { EXPECT_EQ(r.LastDateOn, "--"); }},
      {"blanks around lines are removed, others kept",
       WithLine(WithLine(kDoorSys, 10, "  JOHN SMITH  "), 11, "\tTAB CITY "),
       [](const SessionRecord& r) {
         EXPECT_EQ(r.UserName, "JOHN SMITH");
         EXPECT_EQ(r.UserCity, "\tTAB CITY");
       }},
      {"numbers round half to even", WithLine(WithLine(kDoorSys, 19, "2.5"), 15, " 3.5 x"),
       [](const SessionRecord& r) {
         EXPECT_EQ(r.MinutesLeft, 2);
         EXPECT_EQ(r.SecurityLevel, 4);
       }},
      {"a text that is no number counts as 0", WithLine(kDoorSys, 19, "lots"),
       [](const SessionRecord& r) { EXPECT_EQ(r.MinutesLeft, 0); }},
      {"the largest numbers that fit", WithLine(WithLine(kDoorSys, 19, "32767"), 15, "-2147483648"),
       [](const SessionRecord& r) {
         EXPECT_EQ(r.MinutesLeft, 32767);
         EXPECT_EQ(r.SecurityLevel, -2147483647 - 1);
       }},
      {"a short file: the missing lines are empty and TimeOn is now", FirstLines(kDoorSys, 31),
       [](const SessionRecord& r) {
         EXPECT_EQ(r.DailyKLimit, 1024);
         EXPECT_EQ(r.BirthDate, "");
         EXPECT_EQ(r.MessagesLeft, 0);
         EXPECT_EQ(r.TimeOn, "12:00");
         EXPECT_EQ(r.LogonMinute, 720);
       }},
      {"a logon time without leading zero", WithLine(kDoorSys, 44, "9:05"),
       [](const SessionRecord& r) { EXPECT_EQ(r.LogonMinute, 545); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DoorHarness h;
    ReadFile(h, c.lines);
    c.check(h.door.rec);
  }
}

TEST(ReadDoorSys, FindsTheHostsFileWhateverTheCase) {
  DoorHarness h;
  h.dir.Write("door.sys", DosText(kDoorSys));
  h.door.rec.DropFilePath = "C:DOOR.SYS";
  ReadDoorSys(h.door);
  EXPECT_EQ(h.door.rec.UserName, "JOHN SMITH");
}

TEST(ReadDoorSys, FailuresAreLoggedWithPlace30AndTheFileKept) {
  const struct {
    const char* what;
    std::vector<std::string> lines;
    int code;
  } cases[] = {
      {"a port line too short to cut", WithLine(kDoorSys, 1, "CO"), 5},
      {"an empty file has no port line", {}, 5},
      {"data bits beyond 16 bits", WithLine(kDoorSys, 3, "40000"), 6},
      {"minutes below -32768", WithLine(kDoorSys, 19, "-32769"), 6},
      {"a security level beyond 32 bits", WithLine(kDoorSys, 15, "99999999999"), 6},
      {"a number too long for any field", WithLine(kDoorSys, 52, std::string(400, '9')), 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectReaderRefuses("DOOR.SYS", DosText(c.lines), ReadDoorSys, c.code, 30);
  }
}

TEST(CheckDropFile, AMissingFileShowsTheMessageWaitsAndReports53) {
  DoorHarness h;
  h.door.rec.DropFilePath = "C:\\BBS\\DOOR.SYS";
  const std::int64_t before = h.clock.NowMs();
  EXPECT_EQ(Outcome(h, ReadDoorSys), 0);
  EXPECT_EQ(h.door.rec.DropFileType, 3);
  ExpectOneLoggedError(h, 53, 30);
  // Four seconds for the sysop to read the message, two on the error screen.
  EXPECT_EQ(h.clock.NowMs() - before, 6000);
  EXPECT_GE(h.console.bells, 1);
}

// A console that keeps row 19 of every screen the door presents, so the
// message can be seen while the door waits on it.
class Row19Console : public FakeConsole {
 public:
  using FakeConsole::FakeConsole;
  void Present(const ScreenModel& screen) override {
    FakeConsole::Present(screen);
    rows.push_back(screen.RowText(19));
    attributes.push_back(screen.At(19, 20).attr);
  }
  std::vector<std::string> rows;
  std::vector<std::uint8_t> attributes;
};

TEST(CheckDropFile, AnExistingFileReturnsAtOnce) {
  DoorHarness h;
  h.dir.Write("here.sys", "x");
  EXPECT_EQ(h.RunToExit([&] { CheckDropFile("HERE.SYS", 99); }), std::nullopt);
  EXPECT_FALSE(h.dir.Exists("WICKET.ERR"));
  EXPECT_EQ(h.console.bells, 0);
  EXPECT_EQ(h.clock.NowMs(), FakeClock().NowMs());
}

TEST(CheckDropFile, TheMessageSitsAtRow19Column20InBrightRedUntilAKey) {
  ScopedTempDir dir;
  FakeClock clock;
  MemoryLink link{clock};
  Row19Console console{clock};
  FakeWaiter waiter{clock, link, console};
  FakeProcessRunner processes;
  FakeEnvironment environment;
  Door door(Platform{clock, waiter, link, console, processes, environment});
  console.QueueKey("x", 1000);  // the sysop need not wait the four seconds
  const std::int64_t before = clock.NowMs();
  try {
    ReportingDropFileErrors(door, [] { CheckDropFile("GONE.SYS", 45); });
    ADD_FAILURE() << "CheckDropFile returned for a missing file";
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.code, 0);
  }
  ASSERT_FALSE(console.rows.empty());
  EXPECT_EQ(console.rows.front(), std::string(19, ' ') + "Error reading System File!!" + std::string(34, ' '));
  EXPECT_EQ(console.attributes.front(), 0x0C);
  // One second until the key, then the error screen's two.
  EXPECT_EQ(clock.NowMs() - before, 3000);
  EXPECT_GE(console.bells, 1);
  const std::string log = dir.Read("WICKET.ERR");
  EXPECT_EQ(log.substr(0, ErrorLinePrefix(53, 45).size()), ErrorLinePrefix(53, 45));
}

TEST(WriteDoorSys, RoundTripWithTheSessionsChanges) {
  DoorHarness h;
  ReadFile(h, kDoorSys);
  SessionRecord& r = h.door.rec;
  r.MinutesRemaining = 48;
  r.SecurityLevel = 50;
  r.LocalDisplay = 0;
  r.PrinterOn = kYes;
  r.CallerAlarm = kYes;
  WriteDoorSys(h.door);
  std::vector<std::string> expected = kDoorSys;
  expected[5] = "N";
  expected[6] = "Y";
  expected[8] = "Y";
  expected[14] = "50";
  expected[16] = "03-14-93";
  expected[18] = "48";
  EXPECT_EQ(h.dir.Read("DOOR.SYS"), DosText(expected));
}

TEST(WriteDoorSys, ShortFormsAndWriterForms) {
  const struct {
    const char* what;
    std::vector<std::string> read;
    std::function<void(SessionRecord&)> change;
    std::vector<std::string> written;
  } cases[] = {
      {"no change: the file as the writer's table says", kDoorSys, [](SessionRecord& r) { r.MinutesRemaining = 60; },
       WithLine(kDoorSys, 17, "03-14-93")},
      {"31 lines come back as 32", FirstLines(kDoorSys, 31), [](SessionRecord& r) { r.MinutesRemaining = 60; },
       WithLine(WithLine(FirstLines(kDoorSys, 31), 17, "03-14-93"), 32, "")},
      {"an empty line 33 gives 32 lines", WithLine(kDoorSys, 33, ""),
       [](SessionRecord& r) { r.MinutesRemaining = 60; }, WithLine(FirstLines(kDoorSys, 32), 17, "03-14-93")},
      {"an empty line 34 gives 33 lines", WithLine(kDoorSys, 34, ""),
       [](SessionRecord& r) { r.MinutesRemaining = 60; }, WithLine(FirstLines(kDoorSys, 33), 17, "03-14-93")},
      {"the blanks before the conference go",
       kDoorSys,
       [](SessionRecord& r) {
         r.MinutesRemaining = 60;
         r.Conference = "  7 ";
       },
       WithLine(WithLine(kDoorSys, 17, "03-14-93"), 24, "7 ")},
      {"a local session with error correction off and no time left", WithLine(kDoorSys, 1, "COM0"),
       [](SessionRecord& r) {
         r.MinutesRemaining = 0;
         r.ErrorCorrecting = 0;
         r.PageBell = 0;
       },
       WithLine(WithLine(WithLine(WithLine(WithLine(kDoorSys, 1, "COM0"), 17, "03-14-93"), 19, "0"), 38, "N"), 8,
                "N")},
      {"negative numbers keep their sign", kDoorSys,
       [](SessionRecord& r) {
         r.MinutesRemaining = 60;
         r.TimeCredits = -15;
       },
       WithLine(WithLine(kDoorSys, 17, "03-14-93"), 42, "-15")},
      {"a time of day taken from the clock goes back", FirstLines(kDoorSys, 43),
       [](SessionRecord& r) { r.MinutesRemaining = 60; },
       [] {
         std::vector<std::string> lines = WithLine(kDoorSys, 17, "03-14-93");
         lines[43] = "12:00";
         for (std::size_t k = 45; k <= 52; ++k) {
           const bool number = k != 45 && k != 50;
           lines[k - 1] = number ? "0" : "";
         }
         return lines;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DoorHarness h;
    ReadFile(h, c.read);
    c.change(h.door.rec);
    WriteDoorSys(h.door);
    EXPECT_EQ(h.dir.Read("DOOR.SYS"), DosText(c.written));
  }
}

TEST(WriteDoorSys, AFullDiskKeepsTheOldFileAndLogsDiskFull) {
  DoorHarness h;
  ReadFile(h, kDoorSys);
  h.door.rec.MinutesRemaining = 12;
  const std::string original = DosText(kDoorSys);
  // Room for the log line, not for the whole drop file.
  EXPECT_EQ(RunUnderFileSizeLimit(200, [&] { Reported(h, WriteDoorSys); }), 0);
  EXPECT_EQ(h.dir.Read("DOOR.SYS"), original);
  ExpectOneLoggedError(h, 61, 9919);
}

}  // namespace
}  // namespace gazette::testing
