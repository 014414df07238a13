#include <gtest/gtest.h>

#include "drop_files/drop_file_fixtures.h"
#include "drop_files/sample_drop_files.h"

namespace gazette::testing {
namespace {

std::vector<std::string> ChainTxt() {
  std::vector<std::string> lines(29);
  for (std::size_t k = 1; k <= lines.size(); ++k) lines[k - 1] = "unused " + std::to_string(k);
  lines[0] = "17";
  lines[1] = "JOHNNY";
  lines[2] = "JOHN SMITH";
  lines[7] = "03-13-94";
  lines[9] = "24";
  lines[10] = "30";
  lines[12] = "0";
  lines[13] = "1";
  lines[15] = "3599";
  lines[19] = "2400";
  lines[20] = "2";
  lines[23] = "43200";
  lines[25] = "200";
  lines[26] = "5";
  lines[27] = "300";
  lines[28] = "7";
  return lines;
}

void ReadChain(DoorHarness& h, const std::vector<std::string>& lines) {
  h.dir.Write("CHAIN.TXT", DosText(lines));
  h.door.rec.DropFilePath = "CHAIN.TXT";
  ReadChainTxt(h.door);
}

TEST(ReadChainTxt, TakesTheLinesItUses) {
  DoorHarness h;
  ReadChain(h, ChainTxt());
  const SessionRecord& r = h.door.rec;
  EXPECT_EQ(r.DropFileType, 5);
  EXPECT_EQ(r.UserRecord, 17);
  EXPECT_EQ(r.UserAlias, "JOHNNY");
  EXPECT_EQ(r.UserName, "JOHN SMITH");
  EXPECT_EQ(r.LastDateOn, "03-13-94");
  EXPECT_EQ(r.PageLength, 24);
  EXPECT_EQ(r.SecurityLevel, 30);
  EXPECT_EQ(r.IsSysop, 0);
  EXPECT_EQ(r.GraphicsOn, -1);
  EXPECT_EQ(r.MinutesLeft, 59);
  EXPECT_EQ(r.ConnectSpeed, "2400");
  EXPECT_EQ(r.ComPort, 2);
  EXPECT_EQ(r.LogonSeconds, 43200);
  EXPECT_EQ(r.KUploaded, 200);
  EXPECT_EQ(r.Uploads, 5);
  EXPECT_EQ(r.KDownloaded, 300);
  EXPECT_EQ(r.Downloads, 7);
  EXPECT_EQ(r.LocalDisplay, -1);
  EXPECT_EQ(r.NodeNumber, 1);
  // No logon time in this file.
  EXPECT_EQ(r.TimeOn, "");
  EXPECT_EQ(r.LogonMinute, 0);
  EXPECT_EQ(r.Password, "");
}

TEST(ReadChainTxt, LineRules) {
  const struct {
    const char* what;
    std::vector<std::string> lines;
    std::function<void(const SessionRecord&)> check;
  } cases[] = {
      {"KB for a local session", WithLine(ChainTxt(), 20, "KB"),
       [](const SessionRecord& r) { EXPECT_EQ(r.ConnectSpeed, "LOCAL"); }},
      {"KB inside a longer text", WithLine(ChainTxt(), 20, "640KB"),
       [](const SessionRecord& r) { EXPECT_EQ(r.ConnectSpeed, "LOCAL"); }},
      {"ANSI 0", WithLine(ChainTxt(), 14, "0"), [](const SessionRecord& r) { EXPECT_EQ(r.GraphicsOn, 0); }},
      {"seconds round down to minutes", WithLine(ChainTxt(), 16, "60"),
       [](const SessionRecord& r) { EXPECT_EQ(r.MinutesLeft, 1); }},
      {"negative seconds round down too", WithLine(ChainTxt(), 16, "-30"),
       [](const SessionRecord& r) { EXPECT_EQ(r.MinutesLeft, -1); }},
      {"the sysop line", WithLine(ChainTxt(), 13, "1"), [](const SessionRecord& r) { EXPECT_EQ(r.IsSysop, 1); }},
      {"a short file", FirstLines(ChainTxt(), 3),
       [](const SessionRecord& r) {
         EXPECT_EQ(r.UserName, "JOHN SMITH");
         EXPECT_EQ(r.ConnectSpeed, "");
         EXPECT_EQ(r.MinutesLeft, 0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DoorHarness h;
    ReadChain(h, c.lines);
    c.check(h.door.rec);
  }
}

TEST(ReadChainTxt, FailuresAreLoggedWithPlace130) {
  DoorHarness h;
  const std::vector<std::string> lines = WithLine(ChainTxt(), 16, "99999999");
  h.dir.Write("CHAIN.TXT", DosText(lines));
  h.door.rec.DropFilePath = "CHAIN.TXT";
  EXPECT_EQ(Outcome(h, ReadChainTxt), 0);
  ExpectOneLoggedError(h, 6, 130);
  DoorHarness missing;
  missing.door.rec.DropFilePath = "CHAIN.TXT";
  EXPECT_EQ(Outcome(missing, ReadChainTxt), 0);
  ExpectOneLoggedError(missing, 53, 130);
}


void ReadGt(DoorHarness& h, const std::string& line) {
  h.dir.Write("GTUSER.BBS", line + "\r\n");
  h.door.rec.DropFilePath = "GTUSER.BBS";
  Reported(h, ReadGtUser);
}

TEST(ReadGtUser, TakesTheWordsByTheirBlanks) {
  DoorHarness h;
  ReadGt(h, "  " + kGtUser + "  ");
  const SessionRecord& r = h.door.rec;
  EXPECT_EQ(r.DropFileType, 9);
  EXPECT_EQ(r.SecurityLevel, 52);
  EXPECT_EQ(r.FirstName, "JOHN");
  EXPECT_EQ(r.LastName, "SMITH");
  EXPECT_EQ(r.UserName, "JOHN SMITH");
  EXPECT_EQ(r.IsSysop, 0);
  EXPECT_EQ(r.PortSpeed, "19200");
  EXPECT_EQ(r.ConnectSpeed, "2400");
  EXPECT_EQ(r.GraphicsOn, -1);
  EXPECT_EQ(r.LastDateOn, "03-14-94");
  EXPECT_EQ(r.TimeOn, "11:30");
  EXPECT_EQ(r.LogonMinute, 690);
  // The smaller limit, less the half hour since the logon at 11:30.
  EXPECT_EQ(r.MinutesLeft, 15);
  EXPECT_EQ(r.LocalDisplay, -1);
}

TEST(ReadGtUser, SecurityLevelFromTheFirstCharacter) {
  const struct {
    std::string first;
    int level;
  } cases[] = {
      {"0", 62}, {"9", 53}, {"A", 52}, {"Z", 27}, {"a", 26}, {"z", 1}, {"#", 63}, {"\xe9", 63},
  };
  for (const auto& c : cases) {
    DoorHarness h;
    ReadGt(h, c.first + kGtUser.substr(1));
    EXPECT_EQ(h.door.rec.SecurityLevel, c.level) << c.first;
  }
}

TEST(ReadGtUser, LineRules) {
  const struct {
    const char* what;
    std::string line;
    std::function<void(DoorHarness&)> before;
    std::function<void(const SessionRecord&)> check;
  } cases[] = {
      {"a last name ; is a blank", "A JOHN ; X 2400 ANSI 03-14-94 60 45 11:30", nullptr,
       [](const SessionRecord& r) { EXPECT_EQ(r.UserName, "JOHN  "); }},
      {"SY among the words marks the sysop", "A JOHN SMITH SY 2400 ANSI 03-14-94 60 45 11:30", nullptr,
       [](const SessionRecord& r) { EXPECT_EQ(r.IsSysop, 1); }},
      {"a speed without a comma", "A JOHN SMITH X 9600 ANSI 03-14-94 60 45 11:30", nullptr,
       [](const SessionRecord& r) {
         EXPECT_EQ(r.ConnectSpeed, "9600");
         EXPECT_EQ(r.PortSpeed, "");
       }},
      {"LOCAL in the speed", "A JOHN SMITH X 19200,LOCAL ANSI 03-14-94 60 45 11:30", nullptr,
       [](const SessionRecord& r) {
         EXPECT_EQ(r.ConnectSpeed, "LOCAL");
         EXPECT_EQ(r.PortSpeed, "19200");
       }},
      {"no ANSI", "A JOHN SMITH X 2400 TTY 03-14-94 60 45 11:30", nullptr,
       [](const SessionRecord& r) { EXPECT_EQ(r.GraphicsOn, 0); }},
      {"the first limit when it is smaller", "A JOHN SMITH X 2400 ANSI 03-14-94 40 45 11:30", nullptr,
       [](const SessionRecord& r) { EXPECT_EQ(r.MinutesLeft, 10); }},
      {"a call begun before midnight", "A JOHN SMITH X 2400 ANSI 03-14-94 60 45 23:50",
       [](DoorHarness& h) { h.clock.Set(1994, 3, 15, 0, 10, 0); },
       [](const SessionRecord& r) { EXPECT_EQ(r.MinutesLeft, 25); }},
      {"the date is searched from the second character after its blank",
       "A JOHN SMITH X 2400 ANSI  03-14-94 60 45 11:30", nullptr,
       [](const SessionRecord& r) {
         EXPECT_EQ(r.LastDateOn, "03-14-94");
         EXPECT_EQ(r.MinutesLeft, 15);
       }},
      {"fewer than nine blanks: the door still runs", "A JOHN", nullptr,
       [](const SessionRecord& r) {
         EXPECT_EQ(r.SecurityLevel, 52);
         EXPECT_EQ(r.DropFileType, 9);
       }},
      {"an empty line", "", nullptr,
       [](const SessionRecord& r) {
         EXPECT_EQ(r.SecurityLevel, 63);
         EXPECT_EQ(r.UserName, " ");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DoorHarness h;
    if (c.before) c.before(h);
    EXPECT_EQ(h.RunToExit([&] { ReadGt(h, c.line); }), std::nullopt);
    c.check(h.door.rec);
  }
}

TEST(ReadGtUser, FailuresAreLoggedWithPlace45) {
  const struct {
    const char* what;
    std::string content;
    int code;
  } cases[] = {
      {"an empty file", "", 62},
      {"a time limit beyond 16 bits", "A JOHN SMITH X 2400 ANSI 03-14-94 99999 45 11:30\r\n", 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectReaderRefuses("GTUSER.BBS", c.content, ReadGtUser, c.code, 45);
  }
  DoorHarness missing;
  missing.door.rec.DropFilePath = "GTUSER.BBS";
  EXPECT_EQ(Outcome(missing, ReadGtUser), 0);
  ExpectOneLoggedError(missing, 53, 45);
}

}  // namespace
}  // namespace gazette::testing
