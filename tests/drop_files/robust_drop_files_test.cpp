// The drop-file readers against what a broken host, a crashed node or a
// sysop's editor leaves behind: files cut at every line, empty, binary
// garbage, megabyte lines, NUL bytes, numbers that fit no field, a directory
// where the file should be; and the write-back onto a read-only or full
// disk. Nothing may crash or hang, every failure ends with exactly one
// WICKET.ERR line (where the log can be written), the host's file is never
// left half-written, and whatever the door writes back it reads again.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "drop_files/drop_file_fixtures.h"
#include "drop_files/sample_drop_files.h"
#include "session/drop_file_formats.h"

namespace gazette::testing {
namespace {

namespace fs = std::filesystem;

// Error codes as the error table numbers them.
constexpr int kIllegalFunctionCallCode = 5;
constexpr int kOverflowCode = 6;
constexpr int kOutOfStringSpaceCode = 14;

const std::vector<std::string> kGtUserLines = {kGtUser};

struct Format {
  const char* name;
  const char* file;
  const std::vector<std::string>* lines;
  const DropFileFormat* format;  // the row start-up reads and writes it by
  int type;
  int place;
  std::size_t linesNeeded;  // a file with fewer lines cannot be taken (an empty one never can)
  int shortCode;            // the error such a file is reported with
  int writerPlace;          // 0: never written back
  std::size_t textLine;     // a line taken as read into `text`
  std::string SessionRecord::*text;
  std::size_t numberLine;   // a line taken as a 16-bit number into `number`
  std::int16_t SessionRecord::*number;
};

void PrintTo(const Format& f, std::ostream* out) { *out << f.name; }

const Format kFormats[] = {
    {"DoorSys", "DOOR.SYS", &kDoorSys, &FormatNamed(kDropDoorSys), 3, 30, 1, kIllegalFunctionCallCode, 9919, 10,
     &SessionRecord::UserName, 16, &SessionRecord::TimesOn},
    {"CallInfo", "CALLINFO.BBS", &kCallInfo, &FormatNamed(kDropCallInfo), 4, 20, 29, kIllegalFunctionCallCode, 9917, 1,
     &SessionRecord::UserName, 22, &SessionRecord::TimesOn},
    {"DorInfo", "DORINFO1.DEF", &kDorInfo, &FormatNamed(kDropDorInfo), 6, 40, 4, kIllegalFunctionCallCode, 9920, 7,
     &SessionRecord::FirstName, 12, &SessionRecord::MinutesLeft},
    {"SfDoors", "SFDOORS.DAT", &kSfDoors, &FormatNamed(kDropSfDoors), 7, 120, 1, kIllegalFunctionCallCode, 9922, 2,
     &SessionRecord::UserName, 7, &SessionRecord::MinutesLeft},
    {"TriBbs", "TRIBBS.SYS", &kTriBbs, &FormatNamed(kDropTriBbs), 10, 73, 1, kIllegalFunctionCallCode, 9950, 2, &SessionRecord::UserName,
     7, &SessionRecord::MinutesLeft},
    {"ChainTxt", "CHAIN.TXT", &kChainTxt, &FormatNamed(kDropChainTxt), 5, 130, 1, kIllegalFunctionCallCode, 0, 3,
     &SessionRecord::UserName, 10, &SessionRecord::PageLength},
    {"GtUser", "GTUSER.BBS", &kGtUserLines, &FormatNamed(kDropGtUser), 9, 45, 1, kIllegalFunctionCallCode, 0, 0, nullptr, 0, nullptr},
    {"UserInfo", "USERINFO.DAT", &kUserInfo, &FormatNamed(kDropUserInfo), 8, 75, 1, kIllegalFunctionCallCode, 9923, 1,
     &SessionRecord::UserName, 8, &SessionRecord::MinutesLeft},
    // Without its comm type and handle a DOOR32.SYS says nothing usable.
    {"Door32Sys", "DOOR32.SYS", &kDoor32Sys, &FormatNamed(kDropDoor32Sys), 11, 140, 2, kIllegalFunctionCallCode, 0, 6,
     &SessionRecord::UserName, 9, &SessionRecord::MinutesLeft},
};

// The format table start-up, the write-back and the fuzz target go by
// picks each format by its file name and carries its type and places.
TEST(FormatTable, PicksEachFormatByNameWithItsTypeAndPlaces) {
  for (const Format& f : kFormats) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(FormatForPath(f.file), f.format);
    EXPECT_EQ(FormatOfType(f.type), f.format);
    EXPECT_EQ(f.format->type, f.type);
    EXPECT_EQ(f.format->readPlace, f.place);
    EXPECT_EQ(f.format->writePlace, f.writerPlace);
    EXPECT_EQ(f.format->write == nullptr, f.writerPlace == 0);
  }
  EXPECT_EQ(FormatForPath("C:\\PCB\\PCBOARD.SYS"), &FormatNamed(kDropPcboardSys));
  EXPECT_EQ(FormatForPath("USERS.SYS"), &FormatNamed(kDropUsersSys));
  EXPECT_EQ(FormatForPath("DORINFO3.DEF"), &FormatNamed(kDropDorInfo));
  EXPECT_EQ(FormatForPath("NOTHING.TXT"), nullptr);
  EXPECT_EQ(FormatOfType(0), nullptr);
  EXPECT_EQ(FormatForPath("/BBS/NODE1/DOOR32.SYS"), &FormatNamed(kDropDoor32Sys));
  EXPECT_EQ(FormatForPath("/BBS/NODE1/DOOR.SYS"), &FormatNamed(kDropDoorSys));
  EXPECT_EQ(DropFileFormats().size(), 11u);
}

// Writes the file(s) of `f` with `content` as the drop file and runs its
// reader; the exit code when the reader ended the program.
std::optional<int> ReadAs(DoorHarness& h, const Format& f, const std::string& content) {
  if (f.type == 8) h.dir.Write("DOOR.SYS", DosText(kDoorSys));
  h.dir.Write(f.file, content);
  h.door.rec.DropFilePath = f.file;
  return Outcome(h, [&](Door& d) { ReadDropFile(d, *f.format); });
}

// The files of the harness's directory, by name.
std::set<std::string> Names(const DoorHarness& h) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(h.dir.path())) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// The write-back of a call that used none of its time.
std::optional<int> WriteBack(DoorHarness& h) {
  h.door.rec.MinutesRemaining = h.door.rec.MinutesLeft;
  return Outcome(h, [](Door& door) { EXPECT_TRUE(WriteDropFile(door)); });
}

// After a successful read: the write-back succeeds and the file it leaves is
// one the door reads again, the same caller in it.
void ExpectRoundTrip(DoorHarness& h, const Format& f) {
  if (f.writerPlace == 0) return;
  ASSERT_EQ(WriteBack(h), std::nullopt);
  EXPECT_FALSE(h.dir.Exists("WICKET.ERR"));
  DoorHarness again;
  ASSERT_EQ(ReadAs(again, f, h.dir.Read(f.file)), std::nullopt) << again.dir.Read("WICKET.ERR");
  EXPECT_EQ(again.door.rec.DropFileType, f.type);
  EXPECT_EQ(again.door.rec.UserName, h.door.rec.UserName);
}

class BadDropFileTest : public ::testing::TestWithParam<Format> {};

TEST_P(BadDropFileTest, CutAtEveryLineCount) {
  const Format& f = GetParam();
  for (std::size_t n = 0; n <= f.lines->size(); ++n) {
    SCOPED_TRACE(std::to_string(n) + " lines");
    DoorHarness h;
    const std::string content = DosText(FirstLines(*f.lines, n));
    const std::optional<int> end = ReadAs(h, f, content);
    EXPECT_EQ(h.dir.Read(f.file), content);  // reading never changes the file
    if (n < f.linesNeeded) {
      EXPECT_EQ(end, 0);
      ExpectOneLoggedError(h, f.shortCode, f.place);
      continue;
    }
    ASSERT_EQ(end, std::nullopt) << h.dir.Read("WICKET.ERR");
    EXPECT_EQ(h.door.rec.DropFileType, f.type);
    ExpectRoundTrip(h, f);
    if (HasFatalFailure()) return;
  }
}

TEST_P(BadDropFileTest, BinaryGarbageReadsOrFailsWithOneLoggedError) {
  const Format& f = GetParam();
  for (unsigned salt : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE("salt " + std::to_string(salt));
    std::string garbage(4096, '\0');
    unsigned state = salt * 2654435761u;
    for (char& c : garbage) {
      state = state * 1103515245u + 12345u;
      c = char(state >> 23);
    }
    DoorHarness h;
    const std::optional<int> end = ReadAs(h, f, garbage);
    EXPECT_EQ(h.dir.Read(f.file), garbage);
    if (end) {
      EXPECT_EQ(*end, 0);
      const std::string log = h.dir.Read("WICKET.ERR");
      EXPECT_EQ(log.rfind("Wicket: ERROR # ", 0), 0u) << log;
      EXPECT_EQ(log.find("\r\n"), log.size() - 2) << log;
    } else {
      EXPECT_EQ(h.door.rec.DropFileType, f.type);
      ExpectRoundTrip(h, f);
    }
  }
}

// The tests that change one text line and one number line.
class BadDropFileLineTest : public ::testing::TestWithParam<Format> {};

// A line is at most a BASIC string of 32767 characters: a longer one is
// damage (a file without line ends) and is refused; the longest is taken
// whole and written back whole.
TEST_P(BadDropFileLineTest, LongestLineIsKeptWholeAndALongerOneRefused) {
  const Format& f = GetParam();
  std::string longest(32767, 'A');
  for (std::size_t i = 0; i < longest.size(); i += 7) longest[i] = char('a' + i % 26);
  {
    DoorHarness h;
    ASSERT_EQ(ReadAs(h, f, DosText(WithLine(*f.lines, f.textLine, longest))), std::nullopt);
    EXPECT_EQ(h.door.rec.*f.text, longest);
    ExpectRoundTrip(h, f);
  }
  for (std::size_t size : {std::size_t{32768}, std::size_t{1} << 20}) {
    SCOPED_TRACE(size);
    DoorHarness h;
    EXPECT_EQ(ReadAs(h, f, DosText(WithLine(*f.lines, f.textLine, std::string(size, 'A')))), 0);
    ExpectOneLoggedError(h, kOutOfStringSpaceCode, f.place);
  }
}

TEST_P(BadDropFileLineTest, LongNumberIsAnOverflow) {
  const Format& f = GetParam();
  DoorHarness h;
  EXPECT_EQ(ReadAs(h, f, DosText(WithLine(*f.lines, f.numberLine, std::string(30000, '9')))),
            0);
  ExpectOneLoggedError(h, kOverflowCode, f.place);
}

// Whatever the format, the sysop's log says which file overflowed, not
// only where in the door it happened.
TEST_P(BadDropFileLineTest, AnOverflowNamesTheFileInTheSysopsLog) {
  const Format& f = GetParam();
  DoorHarness h;
  testing::MemoryLogSink log;
  h.door.sysopLog.sink = &log;
  EXPECT_EQ(ReadAs(h, f, DosText(WithLine(*f.lines, f.numberLine, "99999999999"))), 0);
  ASSERT_EQ(log.records.size(), 1u);
  const std::string expected = " failure: drop file \"" + std::string(f.file) + "\": Overflow (error 6 at place " +
                               std::to_string(f.place) + ")";
  EXPECT_NE(log.records[0].find(expected), std::string::npos) << log.records[0];
}

TEST_P(BadDropFileLineTest, NulBytesStayTextAndAreNoNumber) {
  const Format& f = GetParam();
  const std::string name("JOHN\0SMITH\0", 11);
  std::vector<std::string> lines = WithLine(*f.lines, f.textLine, name);
  lines = WithLine(lines, f.numberLine, std::string("\0" "42", 3));
  DoorHarness h;
  ASSERT_EQ(ReadAs(h, f, DosText(lines)), std::nullopt);
  EXPECT_EQ(h.door.rec.*f.text, name);
  EXPECT_EQ(h.door.rec.*f.number, 0);
  ExpectRoundTrip(h, f);
}

TEST_P(BadDropFileTest, DirectoryInPlaceOfTheFileIsNotFound) {
  const Format& f = GetParam();
  DoorHarness h;
  if (f.type == 8) h.dir.Write("DOOR.SYS", DosText(kDoorSys));
  fs::create_directory(fs::path(h.dir.path()) / f.file);
  h.door.rec.DropFilePath = f.file;
  EXPECT_EQ(Outcome(h, [&](Door& d) { ReadDropFile(d, *f.format); }), 0);
  ExpectOneLoggedError(h, 53, f.place);
  EXPECT_TRUE(fs::is_directory(fs::path(h.dir.path()) / f.file));
}

// The directory will not take the new file: the host's file stays as it was
// and nothing half-written is left beside it. The log cannot be written
// either, and the door ends all the same.
// The formats that are written back at exit.
class BadWriteBackTest : public ::testing::TestWithParam<Format> {};

TEST_P(BadWriteBackTest, ReadOnlyDirectoryAtWriteBackLeavesTheFileAlone) {
  const Format& f = GetParam();
  DoorHarness h;
  const std::string content = DosText(*f.lines);
  ASSERT_EQ(ReadAs(h, f, content), std::nullopt);
  const std::set<std::string> before = Names(h);
  // A node of the board runs as nobody, who may not write here.
  const int status = RunWithoutWriteAccess(h.dir.path(), [&] { Reported(h, WriteDropFile); });
  ASSERT_NE(status, -1);
  EXPECT_EQ(status, 0);  // ended through the error report
  EXPECT_EQ(h.dir.Read(f.file), content);
  EXPECT_EQ(Names(h), before);
}

TEST_P(BadWriteBackTest, FullDiskAtWriteBackIsLoggedAndLeavesTheFileAlone) {
  const Format& f = GetParam();
  DoorHarness h;
  const std::string content = DosText(*f.lines);
  ASSERT_EQ(ReadAs(h, f, content), std::nullopt);
  std::set<std::string> expected = Names(h);
  expected.insert("WICKET.ERR");
  // Room for the error line, not for a drop file.
  h.door.rec.MinutesRemaining = h.door.rec.MinutesLeft;
  EXPECT_EQ(RunUnderFileSizeLimit(64, [&] { Reported(h, WriteDropFile); }), 0);
  EXPECT_EQ(h.dir.Read(f.file), content);
  ExpectOneLoggedError(h, 61, f.writerPlace);
  EXPECT_EQ(Names(h), expected);
}

std::string FormatName(const ::testing::TestParamInfo<Format>& info) { return info.param.name; }

std::vector<Format> FormatsWhere(bool (*keep)(const Format&)) {
  std::vector<Format> out;
  for (const Format& f : kFormats) {
    if (keep(f)) out.push_back(f);
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Formats, BadDropFileTest, ::testing::ValuesIn(kFormats), FormatName);
INSTANTIATE_TEST_SUITE_P(Formats, BadDropFileLineTest,
                         ::testing::ValuesIn(FormatsWhere([](const Format& f) {
                           return f.text != nullptr;
                         })),
                         FormatName);
INSTANTIATE_TEST_SUITE_P(Formats, BadWriteBackTest,
                         ::testing::ValuesIn(FormatsWhere([](const Format& f) {
                           return f.writerPlace != 0;
                         })),
                         FormatName);

// GTUSER.BBS is one line of words: a word as long as a line may be, and NUL
// bytes in it.
TEST(BadGtUser, LongFirstNameAndNulBytes) {
  const Format& f = kFormats[6];
  for (const std::string& first :
       {std::string(32700, 'J'), std::string("JO\0HN", 5), std::string("\0", 1)}) {
    SCOPED_TRACE(first.size());
    DoorHarness h;
    const std::string line = "A " + first + " SMITH X 2400,2400 ANSI 03/13/93 60 90 11:30";
    ASSERT_EQ(ReadAs(h, f, DosText({line})), std::nullopt) << h.dir.Read("WICKET.ERR");
    EXPECT_EQ(h.door.rec.FirstName, first);
    EXPECT_EQ(h.door.rec.UserName, first + " SMITH");
    EXPECT_EQ(h.door.rec.SecurityLevel, 52);
  }
}

// Numbers at and past the edges of their fields, and texts that only begin
// with a number.
struct NumberCase {
  const Format* format;
  std::size_t line;
  std::string text;
  std::optional<long long> value;  // empty: an overflow at the reader's place
  std::function<long long(const SessionRecord&)> field;
};

long long TimesOn(const SessionRecord& r) { return r.TimesOn; }
long long Level(const SessionRecord& r) { return r.SecurityLevel; }
long long MinutesLeft(const SessionRecord& r) { return r.MinutesLeft; }
long long LogonSeconds(const SessionRecord& r) { return r.LogonSeconds; }

TEST(BadDropFileNumbers, FitTheirFieldOrAreReportedAsOverflow) {
  const Format& door = kFormats[0];
  const Format& dorInfo = kFormats[2];
  const Format& sfDoors = kFormats[3];
  const Format& chain = kFormats[5];
  const std::vector<NumberCase> cases = {
      {&door, 16, "32767", 32767, TimesOn},
      {&door, 16, "32768", std::nullopt, TimesOn},
      {&door, 16, "-32768", -32768, TimesOn},
      {&door, 16, "-32769", std::nullopt, TimesOn},
      {&door, 16, "99999999999999999999999999", std::nullopt, TimesOn},
      {&door, 16, "2.5", 2, TimesOn},
      {&door, 16, "3.5", 4, TimesOn},
      {&door, 16, "-0.5", 0, TimesOn},
      {&door, 16, "1e9", 1, TimesOn},
      {&door, 16, "12 calls", 12, TimesOn},
      {&door, 16, "calls: 12", 0, TimesOn},
      {&door, 16, "+7", 7, TimesOn},
      {&door, 15, "2147483647", 2147483647, Level},
      {&door, 15, "2147483648", std::nullopt, Level},
      {&door, 15, "-2147483648", -2147483648LL, Level},
      {&door, 19, "-5", -5, MinutesLeft},
      {&dorInfo, 12, "-99999", std::nullopt, MinutesLeft},
      {&sfDoors, 15, "99999999999", std::nullopt, LogonSeconds},
      {&sfDoors, 15, "-1", -1, LogonSeconds},
      {&chain, 16, "1965660", 32761, MinutesLeft},
      {&chain, 16, "1966140", std::nullopt, MinutesLeft},
      {&chain, 16, "-61", -2, MinutesLeft},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(std::string(c.format->name) + " line " + std::to_string(c.line) + " \"" +
                 c.text + "\"");
    DoorHarness h;
    const std::optional<int> end =
        ReadAs(h, *c.format, DosText(WithLine(*c.format->lines, c.line, c.text)));
    if (c.value) {
      ASSERT_EQ(end, std::nullopt) << h.dir.Read("WICKET.ERR");
      EXPECT_EQ(c.field(h.door.rec), *c.value);
    } else {
      EXPECT_EQ(end, 0);
      ExpectOneLoggedError(h, kOverflowCode, c.format->place);
    }
  }
}

}  // namespace
}  // namespace gazette::testing
