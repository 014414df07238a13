// The real door with drop files as hosts really write them, or as they
// should never be: a file that is no drop file of its name, a name with a
// blank at its end, the time of a 12-hour clock, USERS.SYS fields wider than
// the door keeps, and the link a download went over in the download log.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "call_support.h"
#include "pty_support.h"

namespace gazette::e2e {
namespace {

namespace fs = std::filesystem;

// Lines joined with CR LF.
std::string CrLf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

void WriteConfig(const NodeDir& dir, const std::string& dropFile) {
  dir.Write("gazette.cfg", CrLf({dropFile, "Test Board", "Sysop", "Person", "", "Y"}));
}

struct NotADropFile {
  const char* name;
  std::string content;
  const char* why;  // what the sysop's log says, after the drop file's name
};

void PrintTo(const NotADropFile& c, std::ostream* out) { *out << c.name; }

std::string NoFormatBytes() {
  std::string bytes;
  unsigned state = 12345;
  for (int i = 0; i < 300; ++i) {
    state = state * 1103515245u + 12345u;
    bytes.push_back(char(state >> 23));
  }
  return bytes;
}

class NotADropFileTest : public ::testing::TestWithParam<NotADropFile> {};

// The caller never becomes whoever the bytes happen to say, the host's file
// is never rewritten, and the sysop reads why.
TEST_P(NotADropFileTest, IsRefusedInWordsAndLeftAsItWas) {
  const NotADropFile& c = GetParam();
  NodeDir dir;
  WriteNode(dir);
  dir.Write("DOOR.SYS", c.content);
  SocketCall call(dir.path());
  EXPECT_EQ(call.door->WaitExit(30000), 0);
  EXPECT_EQ(call.line.received().find("Your Selection?"), std::string::npos);
  EXPECT_EQ(dir.Read("DOOR.SYS"), c.content);
  EXPECT_TRUE(std::regex_match(dir.Read("WICKET.ERR"),
                               std::regex("Wicket: ERROR #  5  in Line 30  ON [0-9-]{10} AT [0-9:]{8}\r\n")))
      << dir.Read("WICKET.ERR");
  const std::string log = dir.Read("gazette.log");
  EXPECT_NE(log.find(" failure: drop file \"DOOR.SYS\": " + std::string(c.why)), std::string::npos) << log;
  EXPECT_NE(log.find(" call: caller \"\", link descriptor, ended by error 5, "), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Files, NotADropFileTest,
    ::testing::Values(
        NotADropFile{"ThirteenLinesOfAnotherFormat",
                     CrLf({"TEST BOARD", "SYSOP", "PERSON", "COM1", "19200 BAUD,N,8,1", "0", "JOHN", "DOE", "ANYTOWN",
                           "1", "10", "60", "-1"}),
                     "DOOR.SYS line 1 is not a COM port: \"TEST BOARD\""},
        NotADropFile{"RandomBytes", NoFormatBytes(), "DOOR.SYS line 1 is not a COM port: "},
        NotADropFile{"Empty", "", "DOOR.SYS is empty"}),
    [](const auto& info) { return std::string(info.param.name); });

// A DORINFO1.DEF whose caller has one name: the call record names the
// caller without the blank the empty last name leaves.
TEST(DropFileNames, AreLoggedWithoutBlanksAtTheirEnds) {
  NodeDir dir;
  WriteNode(dir);
  dir.Write("DORINFO1.DEF", CrLf({"TEST BOARD", "SYSOP", "PERSON", "COM1", "19200 BAUD,N,8,1", "0", "JOHN CALLER", "",
                                  "ANYTOWN", "1", "10", "60"}));
  WriteConfig(dir, "DORINFO1.DEF");
  SocketCall call(dir.path());
  ASSERT_TRUE(call.ToTheMenu()) << call.line.received();
  EXPECT_EQ(call.Quit(), 0);
  const std::string log = dir.Read("gazette.log");
  EXPECT_NE(log.find(" call: caller \"JOHN CALLER\", link descriptor, ended quit, "), std::string::npos) << log;
}

// DOOR32.SYS hands the door its connection, or leaves it to the host's
// link setting: the download log says which the caller was on.
struct LinkCase {
  const char* name;
  const char* commAndHandle;  // lines 1 and 2
  bool linkSetting;           // GAZETTE_LINK=fd:5
  const char* port;           // the word after "dsz port"
};

void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.name; }

class DownloadLogLinkTest : public ::testing::TestWithParam<LinkCase> {};

TEST_P(DownloadLogLinkTest, ThePortWordSaysWhatTheLinkWas) {
  const LinkCase& c = GetParam();
  NodeDir dir;
  WriteNode(dir);
  dir.Write("door32.sys", std::string(c.commAndHandle) + "38400\r\nTest Host\r\n7\r\nJOHN DOE\r\nJD\r\n10\r\n60\r\n1\r\n1\r\n");
  WriteConfig(dir, "door32.sys");
  // The programs do nothing: the log line is what is looked at.
  DoorCopy door({{"PKZIP", "#!/bin/sh\nexit 0\n"}, {"dsz", "#!/bin/sh\nexit 0\n"}});
  LaunchOptions options;
  options.program = door.binary();
  options.environment["PATH"] = "/usr/bin:/bin";
  options.environment["GAZETTE_LINK"] = c.linkSetting ? "fd:5" : "";
  SocketCall call(dir.path(), options);
  CallerEnd& line = call.line;
  ASSERT_TRUE(call.ToTheMenu()) << line.received();
  line.Mark();
  line.Send("D\r");
  ASSERT_TRUE(line.WaitFor(" Your Selection? "));
  line.Mark();
  line.Send("Z\r");
  ASSERT_TRUE(line.WaitFor("  Your Selection? ", 30000)) << dir.Read("gazette.log");
  EXPECT_EQ(call.Quit(), 0);
  const std::string log = dir.Read("usatoday.log");
  EXPECT_TRUE(std::regex_match(log, std::regex("\"JOHN DOE,[0-9-]{10},[0-9:]{5},usatoday\\.zip,dsz port " +
                                               std::string(c.port) + " pB4096 ha bo z pb1 sz -r -m usatoday\\.zip\"\r\n")))
      << log;
}

INSTANTIATE_TEST_SUITE_P(
    Door32, DownloadLogLinkTest,
    ::testing::Values(LinkCase{"HandedOverTelnetSocket", "2\r\n5\r\n", false, "telnet"},
                      LinkCase{"LocalCommTypeOnTheHostsLink", "0\r\n0\r\n", true, "descriptor"}),
    [](const auto& info) { return std::string(info.param.name); });

// A host on a 12-hour clock writes a call begun at 14:58 as 02:58. Run in a
// time zone where it is now the afternoon, the door counts the minutes since
// the call began, not twelve hours more.
TEST(TwelveHourHost, TheMinutesOnlineCountFromTheCallsRealStart) {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  int offset = (15 - utc.tm_hour + 24) % 24;
  if (offset > 14) offset -= 24;
  // POSIX counts the offset west of Greenwich: "GZT-5" is five hours east.
  const std::string zone = "GZT" + std::string(offset >= 0 ? "-" : "+") + std::to_string(std::abs(offset));
  const int began = 15 * 60 + utc.tm_min - 2;
  char clock12[8];
  std::snprintf(clock12, sizeof clock12, "%02d:%02d", (began / 60) % 12, began % 60);

  NodeDir dir;
  WriteNode(dir);
  std::vector<std::string> lines = {"JOHN DOE", "4", "ANYTOWN", "10", "60", "COLOR", "SECRET", "5", "0", "L10",
                                    clock12, "1", "0", "1024", "0", "0", "555-1212", "03/14/94", "N", "Z",
                                    "03/13/94", "42", "23", "L24", "0", "0", "L27", "REMOTE", "COM1", "01/01/70",
                                    "19200", "L32", "MNP", "L34", "1", "L36"};
  dir.Write("CALLINFO.BBS", CrLf(lines));
  WriteConfig(dir, "CALLINFO.BBS");
  LaunchOptions options;
  options.environment["TZ"] = zone;
  SocketCall call(dir.path(), options);
  ASSERT_TRUE(call.ToTheMenu()) << call.line.received();
  EXPECT_EQ(call.Quit(), 0);
  const std::string back = dir.Read("CALLINFO.BBS");
  EXPECT_EQ(LineOf(back, 11), clock12) << "the host's own text goes back";
  const int online = std::atoi(LineOf(back, 9).c_str());
  EXPECT_GE(online, 1) << back;
  EXPECT_LE(online, 5) << back;
}

// USERS.SYS keeps 32 bits at offsets 250 and 254 where the door keeps 16:
// the call runs, and the host gets its own bytes back.
TEST(WideUsersSysFields, TheCallRunsAndTheBytesGoBackAsRead) {
  NodeDir dir;
  WriteNode(dir);
  std::string sys(128, ' ');
  auto put = [](std::string& record, std::size_t at, const std::string& text) { record.replace(at, text.size(), text); };
  auto word = [](std::string& record, std::size_t at, unsigned value, int bytes) {
    for (int i = 0; i < bytes; ++i) record[at + std::size_t(i)] = char((value >> (8 * i)) & 0xFF);
  };
  for (std::size_t at : {0u, 2u, 4u, 6u, 9u}) put(sys, at, "-1");
  put(sys, 11, "Y");
  put(sys, 13, "19200");
  put(sys, 18, "2400 ");
  word(sys, 23, 1, 2);
  put(sys, 25, "JOHN");
  put(sys, 56, "12:00");
  word(sys, 109, 60, 2);
  sys[111] = 1;
  sys[125] = '1';
  dir.Write("PCBOARD.SYS", sys);
  WritePcboardBoardFiles(dir);
  std::string users(258, '\0');
  put(users, 40, "JOHN DOE");
  word(users, 145, 10, 2);
  word(users, 250, 0x12345678u, 4);
  word(users, 254, 0x0001ABCDu, 4);
  dir.Write("USERS.SYS", users);
  WriteConfig(dir, "USERS.SYS");

  SocketCall call(dir.path());
  ASSERT_TRUE(call.ToTheMenu()) << call.line.received() << dir.Read("gazette.log");
  EXPECT_EQ(call.Quit(), 0);
  EXPECT_FALSE(fs::exists(dir.path() + "/WICKET.ERR")) << dir.Read("WICKET.ERR");
  const std::string back = dir.Read("USERS.SYS");
  ASSERT_EQ(back.size(), 258u);
  EXPECT_EQ(back.substr(250, 8), users.substr(250, 8));
  EXPECT_EQ(back[39], '\x01') << "written back";
}

}  // namespace
}  // namespace gazette::e2e
