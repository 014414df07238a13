/*
 * Checks how DOOR.SYS is read, refused and written back, mostly through tables whose rows run in
 * the shared TextDropFile suites. A row changes a line or two of the sample kDoorSys and names the
 * fields, the error or the output lines that must follow. The remaining tests cover finding the
 * file whatever its case and CheckDropFile, which shows a message, waits and ends the door when
 * the file is missing. Time comes from a fake clock, so those waits can be measured exactly.
 */
#include <gtest/gtest.h>

#include "drop_files/drop_file_fixtures.h"
#include "platform/posix_file_system.h"
#include "drop_files/sample_drop_files.h"

namespace gazette::testing {
namespace {

// The table rows hold this object's address, so it has to outlive the registered tests. The 30 is
// the place that the missing-file test below expects beside error 53.
const TextFormat kDoorSysFile{"DOOR.SYS", ReadDoorSys, WriteDoorSys, 30, 9919};

// Some fields are worked out rather than copied. "COM2:" gives port 2, and a logon time of 11:30
// gives minute 11 * 60 + 30 = 690. COM0, COM16 and a bare COM all mean a local session:
// ConnectSpeed becomes LOCAL while DoorSysLine2 keeps the 2400 from the file, so the line can go
// back unchanged. Numbers ending in a half go to the even neighbour, 2.5 to 2 and 3.5 to 4, and
// text after the number is ignored. The lowest security level is spelled -2147483647 - 1 because
// 2147483648 does not fit an int.
const std::vector<ReadCase> kReads = {
    {&kDoorSysFile, "every line into its field", kDoorSys,
     Fields({
         {"DropFileType", &SessionRecord::DropFileType, 3},
         {"ComPortText", &SessionRecord::ComPortText, "COM2:"},
         {"ComPort", &SessionRecord::ComPort, 2},
         {"DoorSysLine2", &SessionRecord::DoorSysLine2, "2400"},
         {"ConnectSpeed", &SessionRecord::ConnectSpeed, "2400"},
         {"DataBits", &SessionRecord::DataBits, 8},
         {"NodeNumber", &SessionRecord::NodeNumber, 3},
         {"PortSpeed", &SessionRecord::PortSpeed, "19200"},
         {"LocalDisplay", &SessionRecord::LocalDisplay, -1},
         {"PrinterOn", &SessionRecord::PrinterOn, 0},
         {"PageBell", &SessionRecord::PageBell, -1},
         {"CallerAlarm", &SessionRecord::CallerAlarm, 0},
         {"UserName", &SessionRecord::UserName, "JOHN SMITH"},
         {"UserCity", &SessionRecord::UserCity, "SPRINGFIELD, IL"},
         {"HomePhone", &SessionRecord::HomePhone, "217-555-1212"},
         {"DataPhone", &SessionRecord::DataPhone, "217-555-3434"},
         {"Password", &SessionRecord::Password, "SECRET"},
         {"SecurityLevel", &SessionRecord::SecurityLevel, 30},
         {"TimesOn", &SessionRecord::TimesOn, 42},
         {"LastDateOn", &SessionRecord::LastDateOn, "03-14-93"},
         {"SecondsLeftText", &SessionRecord::SecondsLeftText, "3600"},
         {"MinutesLeft", &SessionRecord::MinutesLeft, 60},
         {"GraphicsMode", &SessionRecord::GraphicsMode, "GR"},
         {"GraphicsOn", &SessionRecord::GraphicsOn, -1},
         {"PageLength", &SessionRecord::PageLength, 23},
         {"ExpertMode", &SessionRecord::ExpertMode, "Y"},
         {"Conferences", &SessionRecord::Conferences, "1,2,3"},
         {"Conference", &SessionRecord::Conference, "2"},
         {"ExpireDate", &SessionRecord::ExpireDate, "12/31/99"},
         {"UserRecord", &SessionRecord::UserRecord, 17},
         {"IsSysop", &SessionRecord::IsSysop, 0},
         {"Protocol", &SessionRecord::Protocol, "Z"},
         {"Uploads", &SessionRecord::Uploads, 5},
         {"Downloads", &SessionRecord::Downloads, 7},
         {"DailyKTotal", &SessionRecord::DailyKTotal, 100},
         {"DailyKLimit", &SessionRecord::DailyKLimit, 1024},
         {"BirthDate", &SessionRecord::BirthDate, "01/02/60"},
         {"MainDir", &SessionRecord::MainDir, "C:\\PCB\\MAIN"},
         {"GenDir", &SessionRecord::GenDir, "C:\\PCB\\GEN"},
         {"DoorSysSysopName", &SessionRecord::DoorSysSysopName, "SYSOP NAME"},
         {"UserAlias", &SessionRecord::UserAlias, "JOHNNY"},
         {"EventTime", &SessionRecord::EventTime, "02:00"},
         {"ErrorCorrecting", &SessionRecord::ErrorCorrecting, 1},
         {"DoorSysLine39", &SessionRecord::DoorSysLine39, "Y"},
         {"DoorSysLine40", &SessionRecord::DoorSysLine40, "N"},
         {"DefaultColor", &SessionRecord::DefaultColor, 7},
         {"TimeCredits", &SessionRecord::TimeCredits, 0},
         {"LastScanDate", &SessionRecord::LastScanDate, "03/13/93"},
         {"TimeOn", &SessionRecord::TimeOn, "11:30"},
         {"LogonMinute", &SessionRecord::LogonMinute, 690},
         {"LastCallTime", &SessionRecord::LastCallTime, "10:15"},
         {"MaxFilesDaily", &SessionRecord::MaxFilesDaily, 10},
         {"FilesToday", &SessionRecord::FilesToday, 1},
         {"KUploaded", &SessionRecord::KUploaded, 200},
         {"KDownloaded", &SessionRecord::KDownloaded, 300},
         {"UserComment", &SessionRecord::UserComment, "A COMMENT"},
         {"DoorsOpened", &SessionRecord::DoorsOpened, 4},
         {"MessagesLeft", &SessionRecord::MessagesLeft, 9},
     })},
    {&kDoorSysFile, "COM0 makes the session local", WithLine(kDoorSys, 1, "COM0"),
     Fields({{"ComPort", &SessionRecord::ComPort, 0},
             {"ConnectSpeed", &SessionRecord::ConnectSpeed, "LOCAL"},
             {"DoorSysLine2", &SessionRecord::DoorSysLine2, "2400"}})},
    {&kDoorSysFile, "COM16 is no port either", WithLine(kDoorSys, 1, "COM16"),
     Fields({{"ComPort", &SessionRecord::ComPort, 0}, {"ConnectSpeed", &SessionRecord::ConnectSpeed, "LOCAL"}})},
    {&kDoorSysFile, "a port number far too large is no port", WithLine(kDoorSys, 1, "COM99999999"),
     Fields({{"ConnectSpeed", &SessionRecord::ConnectSpeed, "LOCAL"}})},
    {&kDoorSysFile, "COM12 without a colon", WithLine(kDoorSys, 1, "COM12"),
     Fields({{"ComPort", &SessionRecord::ComPort, 12}, {"ConnectSpeed", &SessionRecord::ConnectSpeed, "2400"}})},
    {&kDoorSysFile, "COM exactly three characters", WithLine(kDoorSys, 1, "COM"),
     Fields({{"ConnectSpeed", &SessionRecord::ConnectSpeed, "LOCAL"}})},
    {&kDoorSysFile, "only a capital Y is yes", WithLine(WithLine(kDoorSys, 6, "y"), 38, "y"),
     Fields(
         {{"LocalDisplay", &SessionRecord::LocalDisplay, 0}, {"ErrorCorrecting", &SessionRecord::ErrorCorrecting, 0}})},
    {&kDoorSysFile, "graphics NG", WithLine(kDoorSys, 20, "NG"),
     Fields({{"GraphicsOn", &SessionRecord::GraphicsOn, 0}})},
    {&kDoorSysFile, "graphics 7E", WithLine(kDoorSys, 20, "7E"),
     Fields({{"GraphicsOn", &SessionRecord::GraphicsOn, 0}, {"GraphicsMode", &SessionRecord::GraphicsMode, "7E"}})},
    {&kDoorSysFile, "record 1 is the sysop", WithLine(kDoorSys, 26, "1"),
     Fields({{"IsSysop", &SessionRecord::IsSysop, 1}})},
    {&kDoorSysFile, "an empty date line", WithLine(kDoorSys, 17, ""),
     Fields({{"LastDateOn", &SessionRecord::LastDateOn, "--"}})},
    {&kDoorSysFile, "blanks around lines are removed, others kept",
     WithLine(WithLine(kDoorSys, 10, "  JOHN SMITH  "), 11, "\tTAB CITY "),
     Fields(
         {{"UserName", &SessionRecord::UserName, "JOHN SMITH"}, {"UserCity", &SessionRecord::UserCity, "\tTAB CITY"}})},
    {&kDoorSysFile, "numbers round half to even", WithLine(WithLine(kDoorSys, 19, "2.5"), 15, " 3.5 x"),
     Fields({{"MinutesLeft", &SessionRecord::MinutesLeft, 2}, {"SecurityLevel", &SessionRecord::SecurityLevel, 4}})},
    {&kDoorSysFile, "a text that is no number counts as 0", WithLine(kDoorSys, 19, "lots"),
     Fields({{"MinutesLeft", &SessionRecord::MinutesLeft, 0}})},
    {&kDoorSysFile, "the largest numbers that fit", WithLine(WithLine(kDoorSys, 19, "32767"), 15, "-2147483648"),
     Fields({{"MinutesLeft", &SessionRecord::MinutesLeft, 32767},
             {"SecurityLevel", &SessionRecord::SecurityLevel, -2147483647 - 1}})},
    {&kDoorSysFile, "a short file: the missing lines are empty and TimeOn is now", FirstLines(kDoorSys, 31),
     Fields({{"DailyKLimit", &SessionRecord::DailyKLimit, 1024},
             {"BirthDate", &SessionRecord::BirthDate, ""},
             {"MessagesLeft", &SessionRecord::MessagesLeft, 0},
             {"TimeOn", &SessionRecord::TimeOn, "12:00"},
             {"LogonMinute", &SessionRecord::LogonMinute, 720}})},
    {&kDoorSysFile, "a logon time without leading zero", WithLine(kDoorSys, 44, "9:05"),
     Fields({{"LogonMinute", &SessionRecord::LogonMinute, 545}})},
};
// Objects at namespace scope are set up from top to bottom, so the table must stand above this
// line to be filled when it is used. GoogleTest needs the names made by NameOfCase to be unique
// within the suite, so give a new row a description of its own.
INSTANTIATE_TEST_SUITE_P(DoorSys, TextDropFileRead, ::testing::ValuesIn(kReads), NameOfCase<ReadCase>);

// Error 5 is for a first line that is no COM port and comes with a reason; error 6 is for a number
// that does not fit, and those rows give no reason. The shortest accepted port line is "COM", read
// as local above, so "CO" is one character too few. An empty file and a file of blank lines get
// different reasons, and a long first line is quoted up to 40 characters and then "...". The
// limits are tight: -32769 is one below the 16-bit range. The 400 nines exceed even the largest
// double, about 1.8e308.
const std::vector<RefusalCase> kRefusals = {
    {&kDoorSysFile, "a port line too short to cut", DosText(WithLine(kDoorSys, 1, "CO")), 5, {},
     "DOOR.SYS line 1 is not a COM port: \"CO\""},
    {&kDoorSysFile, "an empty file has no port line", DosText({}), 5, {}, "DOOR.SYS is empty"},
    // Line 1 is what tells a DOOR.SYS: another format's file, or bytes of no
    // format, never becomes a caller (nor is it written back).
    {&kDoorSysFile, "another format's file", DosText(kDorInfo), 5, {},
     "DOOR.SYS line 1 is not a COM port: \"THE BOARD\""},
    {&kDoorSysFile, "bytes of no format", NoFormatBytes(), 5, {},
     "DOOR.SYS line 1 is not a COM port: \"" + NoFormatBytes().substr(0, 40) + "...\""},
    {&kDoorSysFile, "a file of blank lines", DosText({"", "", ""}), 5, {}, "DOOR.SYS line 1 is not a COM port: \"\""},
    {&kDoorSysFile, "data bits beyond 16 bits", DosText(WithLine(kDoorSys, 3, "40000")), 6},
    {&kDoorSysFile, "minutes below -32768", DosText(WithLine(kDoorSys, 19, "-32769")), 6},
    {&kDoorSysFile, "a security level beyond 32 bits", DosText(WithLine(kDoorSys, 15, "99999999999")), 6},
    {&kDoorSysFile, "a number too long for any field", DosText(WithLine(kDoorSys, 52, std::string(400, '9'))), 6},
};
INSTANTIATE_TEST_SUITE_P(DoorSys, TextDropFileRefusal, ::testing::ValuesIn(kRefusals), NameOfCase<RefusalCase>);

// The path has a drive letter with no backslash and is in capitals, while the file on disk is in
// small letters; the reader has to cope with both.
TEST(ReadDoorSys, FindsTheHostsFileWhateverTheCase) {
  DoorHarness h;
  h.dir.Write("door.sys", DosText(kDoorSys));
  h.door.rec.DropFilePath = "C:DOOR.SYS";
  ReadDoorSys(h.door);
  EXPECT_EQ(h.door.rec.UserName, "JOHN SMITH");
}

TEST(CheckDropFile, AMissingFileShowsTheMessageWaitsAndReports53) {
  DoorHarness h;
  h.door.rec.DropFilePath = "C:\\BBS\\DOOR.SYS";
  const std::int64_t before = h.clock.NowMs();
  EXPECT_EQ(Outcome(h, ReadDoorSys), 0);
  // The type is set although the file is missing, so the reader must set it before it looks for
  // the file.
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
  // The base class goes first, so the console still behaves as a FakeConsole. A copy is kept for
  // each call because later screens, such as the error screen, would replace the row under test.
  void Present(const ScreenModel& screen) override {
    FakeConsole::Present(screen);
    rows.push_back(screen.RowText(19));
    // Column 20 is the first letter of the message, which follows 19 blanks.
    attributes.push_back(screen.At(19, 20).attr);
  }
  // Both lists grow by one entry per screen, so the same index in each belongs to the same screen.
  std::vector<std::string> rows;
  std::vector<std::uint8_t> attributes;
};

TEST(CheckDropFile, AnExistingFileReturnsAtOnce) {
  DoorHarness h;
  h.dir.Write("here.sys", "x");
  // nullopt means that the call came back without ending the program. The name differs in case
  // from the file on disk, so this also covers the lookup.
  EXPECT_EQ(h.RunToExit([&] { CheckDropFile(h.door.os.files, "HERE.SYS", 99); }), std::nullopt);
  EXPECT_FALSE(h.dir.Exists("WICKET.ERR"));
  EXPECT_EQ(h.console.bells, 0);
  // A new FakeClock shows the starting time; being equal to it proves that no wait took place.
  EXPECT_EQ(h.clock.NowMs(), FakeClock().NowMs());
}

TEST(CheckDropFile, TheMessageSitsAtRow19Column20InBrightRedUntilAKey) {
  ScopedTempDir dir;
  // The order of these objects matters: the link and the console take the clock, and the waiter
  // takes all three.
  FakeClock clock;
  MemoryLink link{clock};
  Row19Console console{clock};
  FakeWaiter waiter{clock, link, console};
  FakeProcessRunner processes;
  FakeEnvironment environment;
  PosixFileSystem files;
  Door door(Platform{clock, waiter, link, console, processes, environment, files});
  // The key comes after 1000 ms and cuts the message's wait of 4000 ms short. With the error
  // screen's 2000 ms that makes 3000, against 6000 when no key is pressed.
  console.QueueKey("x", 1000);  // the sysop need not wait the four seconds
  const std::int64_t before = clock.NowMs();
  try {
    // CheckDropFile is run inside the wrapper so that its failure ends in the error log and a
    // ProgramExit, which the catch below expects.
    ReportingDropFileErrors(door, [&] { CheckDropFile(door.os.files, "GONE.SYS", 45); });
    // Reached only if no exit was thrown; without it the test could go on after a check that let a
    // missing file pass.
    ADD_FAILURE() << "CheckDropFile returned for a missing file";
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.code, 0);
  }
  ASSERT_FALSE(console.rows.empty());
  // The row is compared at its full width: 19 blanks, 27 characters of message and 34 blanks make
  // 80 columns.
  EXPECT_EQ(console.rows.front(), std::string(19, ' ') + "Error reading System File!!" + std::string(34, ' '));
  // In a PC text attribute the high digit is the background, 0 for black, and the low digit the
  // foreground, C for bright red.
  EXPECT_EQ(console.attributes.front(), 0x0C);
  // One second until the key, then the error screen's two.
  EXPECT_EQ(clock.NowMs() - before, 3000);
  EXPECT_GE(console.bells, 1);
  const std::string log = dir.Read("WICKET.ERR");
  // Only the start of the log line, with error 53 and place 45, is compared; what follows it is
  // left open.
  EXPECT_EQ(log.substr(0, ErrorLinePrefix(53, 45).size()), ErrorLinePrefix(53, 45));
}

const std::vector<WriteCase> kWrites = {
    {&kDoorSysFile, "the session's changes", kDoorSys,
     [](SessionRecord& r) {
       r.MinutesRemaining = 48;
       r.SecurityLevel = 50;
       r.LocalDisplay = 0;
       r.PrinterOn = kYes;
       r.CallerAlarm = kYes;
     },
     [] {
       std::vector<std::string> expected = kDoorSys;
       expected[5] = "N";
       expected[6] = "Y";
       expected[8] = "Y";
       expected[14] = "50";
       // The session never touches the date; the writer's dashes alone make this line differ.
       expected[16] = "03-14-93";
       expected[18] = "48";
       return expected;
     }()},
    {&kDoorSysFile, "no change: the file as the writer's table says", kDoorSys,
     [](SessionRecord& r) { r.MinutesRemaining = 60; }, WithLine(kDoorSys, 17, "03-14-93")},
    {&kDoorSysFile, "31 lines come back as 32", FirstLines(kDoorSys, 31),
     [](SessionRecord& r) { r.MinutesRemaining = 60; },
     WithLine(WithLine(FirstLines(kDoorSys, 31), 17, "03-14-93"), 32, "")},
    {&kDoorSysFile, "an empty line 33 gives 32 lines", WithLine(kDoorSys, 33, ""),
     [](SessionRecord& r) { r.MinutesRemaining = 60; }, WithLine(FirstLines(kDoorSys, 32), 17, "03-14-93")},
    {&kDoorSysFile, "an empty line 34 gives 33 lines", WithLine(kDoorSys, 34, ""),
     [](SessionRecord& r) { r.MinutesRemaining = 60; }, WithLine(FirstLines(kDoorSys, 33), 17, "03-14-93")},
    {&kDoorSysFile, "the blanks before the conference go", kDoorSys,
     [](SessionRecord& r) {
       r.MinutesRemaining = 60;
       // Only the leading blanks go: "  7 " is written as "7 ", with its trailing blank.
       r.Conference = "  7 ";
     },
     WithLine(WithLine(kDoorSys, 17, "03-14-93"), 24, "7 ")},
    {&kDoorSysFile, "a local session with error correction off and no time left", WithLine(kDoorSys, 1, "COM0"),
     [](SessionRecord& r) {
       r.MinutesRemaining = 0;
       r.ErrorCorrecting = 0;
       r.PageBell = 0;
     },
     WithLine(WithLine(WithLine(WithLine(WithLine(kDoorSys, 1, "COM0"), 17, "03-14-93"), 19, "0"), 38, "N"), 8, "N")},
    {&kDoorSysFile, "negative numbers keep their sign", kDoorSys,
     [](SessionRecord& r) {
       r.MinutesRemaining = 60;
       r.TimeCredits = -15;
     },
     WithLine(WithLine(kDoorSys, 17, "03-14-93"), 42, "-15")},
    {&kDoorSysFile, "a time of day taken from the clock goes back", FirstLines(kDoorSys, 43),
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
// As with the tables above, kWrites has to be defined before this line.
INSTANTIATE_TEST_SUITE_P(DoorSys, TextDropFileWrite, ::testing::ValuesIn(kWrites), NameOfCase<WriteCase>);

// Room for the log line, not for the whole drop file.
INSTANTIATE_TEST_SUITE_P(DoorSys, TextDropFileFullDisk,
                         ::testing::Values(FullDiskCase{&kDoorSysFile, kDoorSys, 200,
                                                        [](SessionRecord& r) { r.MinutesRemaining = 12; }}),
                         NameOfFullDiskCase);

}  // namespace
}  // namespace gazette::testing
