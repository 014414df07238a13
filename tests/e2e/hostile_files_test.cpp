// The real door on a board where another local account may create names in
// the door's and the node's folders: links planted where the door writes or
// sends, look-alike names and folders, a news file whose name holds a line
// feed, a file-size limit, a write-back that the hang-up watchdog cuts short
// and the temporary file a killed write-back leaves. The door runs as root;
// the attacker's part runs as the ordinary account "nobody".
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "download_support.h"
#include "call_support.h"
#include "pty_support.h"
#include "drop_files/drop_file_fixtures.h"
#include "support/other_account.h"

namespace gazette::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr uid_t kAttacker = testing::kOtherUser;
constexpr gid_t kAttackerGroup = testing::kOtherGroup;
const std::string kSourceDir = GAZETTE_SOURCE_DIR;


// The attacker works in folders under the temporary folder, which it must
// be able to enter.
#define SKIP_WITHOUT_SECOND_ACCOUNT()                                                                   \
  if (const std::string why = testing::WhyOtherAccountCannot(fs::temp_directory_path().string(), X_OK); \
      !why.empty()) {                                                                                   \
    GTEST_SKIP() << why;                                                                                \
  }

// A folder only root may enter, holding files the attacker wants to read or
// see overwritten.
struct Vault {
  NodeDir dir;
  std::string shadow = dir.path() + "/shadow";
  std::string log = dir.path() + "/root.log";
  Vault() {
    chmod(dir.path().c_str(), 0700);
    std::ofstream(shadow) << "root:$6$secret-password-hash:19000:0:99999:7:::\n";
    std::ofstream(log) << "root's own log\n";
  }
  bool Untouched() const {
    return dir.Read("shadow") == "root:$6$secret-password-hash:19000:0:99999:7:::\n" &&
           dir.Read("root.log") == "root's own log\n";
  }
};

// The record came back to `path` whole: 52 lines ended by LF as the harness
// wrote them, the date of line 17 in the writer's form, the caller's name in
// its place.
::testing::AssertionResult WrittenBack(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t lines = 0;
  for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; ++at) ++lines;
  if (lines != 52 || text.find('\r') != std::string::npos) {
    return ::testing::AssertionFailure() << path << " has " << lines << " LF lines, CR at " << text.find('\r');
  }
  if (LineOf(text, 17) != "03-14-94") return ::testing::AssertionFailure() << "line 17: " << LineOf(text, 17);
  if (LineOf(text, 10) != "JOHN DOE") return ::testing::AssertionFailure() << "line 10: " << LineOf(text, 10);
  return ::testing::AssertionSuccess();
}

// At the menu: the caller asks for the download by Zmodem and is back at
// the menu once it is over, whatever became of it.
::testing::AssertionResult DownloadsByZmodem(CallerEnd& line) {
  line.Mark();
  line.Send("D\r");
  if (!line.WaitFor(" Your Selection? ")) return ::testing::AssertionFailure() << "no protocol menu";
  line.Mark();
  line.Send("Z\r");
  if (!line.WaitFor("  Your Selection? ", 60000)) return ::testing::AssertionFailure() << "not back at the menu";
  return ::testing::AssertionSuccess();
}

std::set<std::string> Names(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) names.insert(entry.path().filename().string());
  return names;
}

std::string FileText(const std::string& path) { return download_e2e::ReadWholeFile(path); }

// ---------------------------------------------------------------------------
// The drop file swapped for a link to a file in a folder only root may enter,
// while the caller is on: in a folder anyone may write to, and in a shared
// folder with the sticky bit where the drop file was the other account's.

struct SwapCase {
  const char* name;
  mode_t folderMode;
  bool dropFileOfTheAttacker;
};

void PrintTo(const SwapCase& c, std::ostream* out) { *out << c.name; }

class DropFileSwappedForALink : public ::testing::TestWithParam<SwapCase> {};

TEST_P(DropFileSwappedForALink, TheLinksTargetIsNeverWritten) {
  SKIP_WITHOUT_SECOND_ACCOUNT();
  const SwapCase& c = GetParam();
  Vault vault;
  NodeDir node;
  WriteNode(node);
  chmod(node.path().c_str(), c.folderMode);
  const std::string drop = node.path() + "/DOOR.SYS";
  if (c.dropFileOfTheAttacker) {
    ASSERT_EQ(chown(drop.c_str(), kAttacker, kAttackerGroup), 0);
  }
  SocketCall call(node.path());
  ASSERT_TRUE(call.ToTheMenu());
  ASSERT_TRUE(testing::AsOtherAccount([&] {
    fs::rename(drop, node.path() + "/DOOR.OLD");
    fs::create_symlink(vault.shadow, drop);
  }));
  EXPECT_EQ(call.Quit(), 0);
  EXPECT_TRUE(vault.Untouched()) << "the door wrote the record into root's file";
  EXPECT_TRUE(fs::is_symlink(drop));
  // The refusal is reported like any failing write-back.
  EXPECT_NE(node.Read("WICKET.ERR").find(" in Line 9919  ON "), std::string::npos) << node.Read("WICKET.ERR");
}

INSTANTIATE_TEST_SUITE_P(Folders, DropFileSwappedForALink,
                         ::testing::Values(SwapCase{"WritableFolder", 0777, false},
                                           SwapCase{"StickySharedFolder", 01777, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The host wrote door.sys; the configuration names DOOR.SYS, as DOS paths
// are written. During the call the other account creates an empty DOOR.SYS
// beside it: the record must still go to the host's file.
TEST(LookAlikeDropFile, CreatedDuringTheCallNeverReceivesTheRecord) {
  SKIP_WITHOUT_SECOND_ACCOUNT();
  NodeDir node;
  WriteNode(node);
  fs::rename(node.path() + "/DOOR.SYS", node.path() + "/door.sys");
  chmod(node.path().c_str(), 0777);
  SocketCall call(node.path());
  ASSERT_TRUE(call.ToTheMenu());
  ASSERT_TRUE(testing::AsOtherAccount([&] { std::ofstream(node.path() + "/DOOR.SYS") << ""; }));
  EXPECT_EQ(call.Quit(), 0);
  EXPECT_TRUE(WrittenBack(node.path() + "/door.sys"));
  EXPECT_EQ(node.Read("DOOR.SYS"), "") << "the record (password included) went to the look-alike";
  struct stat st {};
  ASSERT_EQ(lstat((node.path() + "/DOOR.SYS").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kAttacker);
}

// An upper-case twin of the node folder, made by the other account under a
// world-writable parent before the call, with a drop file granting 999
// minutes. The configuration names the host's folder as the host spelled it.
TEST(UpperCaseTwinOfTheNodeFolder, IsNeitherReadNorWritten) {
  SKIP_WITHOUT_SECOND_ACCOUNT();
  NodeDir parent;
  chmod(parent.path().c_str(), 0777);
  const std::string host = parent.path() + "/node1";
  const std::string twin = parent.path() + "/NODE1";
  fs::create_directory(host);
  std::ofstream(host + "/DOOR.SYS") << DoorSys();
  std::string forged = DoorSys();
  forged.replace(forged.find("\n60\n"), 4, "\n999\n");
  ASSERT_TRUE(testing::AsOtherAccount([&] {
    fs::create_directory(twin);
    std::ofstream(twin + "/DOOR.SYS") << forged;
  }));
  NodeDir door;
  WriteNode(door);
  fs::remove(door.path() + "/DOOR.SYS");
  door.Write("gazette.cfg", host + "/DOOR.SYS\r\nTest Board\r\nSysop\r\nPerson\r\n\r\nY\r\n");
  SocketCall call(door.path());
  ASSERT_TRUE(call.ToTheMenu());
  EXPECT_EQ(call.Quit(), 0);
  EXPECT_TRUE(WrittenBack(host + "/DOOR.SYS"));
  const std::string left = LineOf(FileText(host + "/DOOR.SYS"), 19);
  EXPECT_TRUE(left == "60" || left == "59") << "minutes left: " << left;
  EXPECT_EQ(FileText(twin + "/DOOR.SYS"), forged);
}

// A configuration written in capitals, as DOS-era ones are, while the
// host's node folder is spelled in lower case. In the shared parent (sticky,
// anyone may create names) the other account makes the capital spelling
// with a drop file of its own. The door never takes a spelling another
// account could have made: it reads and writes the host's where that is the
// one of the door's account or the folder's owner, and otherwise refuses
// the path with a log line naming every spelling.
struct TwinCase {
  const char* name;
  bool hostsFolder;  // the host's own node1 is there, beside the twins
  const char* twins[2];
};

void PrintTo(const TwinCase& c, std::ostream* out) { *out << c.name; }

class CaseBlindTwins : public ::testing::TestWithParam<TwinCase> {};

TEST_P(CaseBlindTwins, AreNeverTakenForTheHostsFolder) {
  SKIP_WITHOUT_SECOND_ACCOUNT();
  const TwinCase& c = GetParam();
  NodeDir parent;
  chmod(parent.path().c_str(), 01777);
  const std::string host = parent.path() + "/node1";
  if (c.hostsFolder) {
    fs::create_directory(host);
    std::ofstream(host + "/DOOR.SYS") << DoorSys();
  }
  std::string forged = DoorSys();
  forged.replace(forged.find("\n60\n"), 4, "\n999\n");
  forged.replace(forged.find("JOHN DOE"), 8, "ATTACKER CHOSEN");
  ASSERT_TRUE(testing::AsOtherAccount([&] {
    for (const char* twin : c.twins) {
      if (twin == nullptr) continue;
      fs::create_directory(parent.path() + "/" + twin);
      std::ofstream(parent.path() + "/" + twin + "/DOOR.SYS") << forged;
    }
  }));
  NodeDir door;
  WriteNode(door);
  fs::remove(door.path() + "/DOOR.SYS");
  door.Write("gazette.cfg", parent.path() + "/NODE1/DOOR.SYS\r\nTest Board\r\nSysop\r\nPerson\r\n\r\nY\r\n");
  SocketCall call(door.path());
  if (c.hostsFolder) {
    ASSERT_TRUE(call.ToTheMenu()) << call.line.received();
    EXPECT_EQ(call.line.received().find("ATTACKER"), std::string::npos);
    EXPECT_EQ(call.Quit(), 0);
    EXPECT_TRUE(WrittenBack(host + "/DOOR.SYS"));
    const std::string left = LineOf(FileText(host + "/DOOR.SYS"), 19);
    EXPECT_TRUE(left == "60" || left == "59") << "minutes left: " << left;
  } else {
    EXPECT_NE(call.door->WaitExit(30000), std::nullopt);
    EXPECT_EQ(call.line.received().find("ATTACKER"), std::string::npos);
    const std::string log = door.Read("gazette.log");
    for (const char* twin : c.twins) {
      EXPECT_NE(log.find("\"" + parent.path() + "/" + twin + "\" (account 65534)"), std::string::npos) << log;
    }
    EXPECT_NE(log.find("one name but for case"), std::string::npos) << log;
  }
  for (const char* twin : c.twins) {
    if (twin != nullptr) {
      EXPECT_EQ(FileText(parent.path() + "/" + twin + "/DOOR.SYS"), forged) << twin;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Spellings, CaseBlindTwins,
    ::testing::Values(TwinCase{"TheConfigurationsSpellingBesideTheHosts", true, {"NODE1", nullptr}},
                      TwinCase{"TwoOthersBesideTheHosts", true, {"NODE1", "Node1"}},
                      TwinCase{"OnlyTheOtherAccountsSpellings", false, {"NODE1", "Node1"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The node's drop file lies deep below the root: the absolute path is far
// longer than the 79 characters a DOS name could have.
TEST(LongDropFilePath, IsReadAndWrittenBack) {
  NodeDir parent;
  std::string folder = parent.path();
  for (int level = 0; folder.size() < 180; ++level) folder += "/node-folder-" + std::to_string(level);
  fs::create_directories(folder);
  std::ofstream(folder + "/DOOR.SYS") << DoorSys();
  NodeDir door;
  WriteNode(door);
  fs::remove(door.path() + "/DOOR.SYS");
  door.Write("gazette.cfg", folder + "/DOOR.SYS\r\nTest Board\r\nSysop\r\nPerson\r\n\r\nY\r\n");
  SocketCall call(door.path());
  ASSERT_TRUE(call.ToTheMenu()) << (folder.size() + 9) << "-character path; the caller saw: "
                                << call.line.received();
  EXPECT_EQ(call.Quit(), 0);
  EXPECT_TRUE(WrittenBack(folder + "/DOOR.SYS"));
  EXPECT_FALSE(fs::exists(door.path() + "/WICKET.ERR")) << door.Read("WICKET.ERR");
}

// WICKET.ERR planted as a link to root's own log; then the door has an error
// to report (its drop file is missing).
TEST(ErrorLogPlantedAsALink, IsNotAppendedThrough) {
  SKIP_WITHOUT_SECOND_ACCOUNT();
  Vault vault;
  NodeDir node;
  WriteNode(node);
  fs::remove(node.path() + "/DOOR.SYS");
  chmod(node.path().c_str(), 0777);
  ASSERT_TRUE(testing::AsOtherAccount([&] { fs::create_symlink(vault.log, node.path() + "/WICKET.ERR"); }));
  LaunchOptions options;
  options.directory = node.path();
  options.arguments = {"gazette.cfg"};
  options.environment["GAZETTE_LINK"] = "stdio";
  DoorProcess door(options);
  EXPECT_EQ(door.WaitExit(30000), 0);
  EXPECT_TRUE(vault.Untouched()) << "the error line went into root's log";
  EXPECT_TRUE(fs::is_symlink(node.path() + "/WICKET.ERR"));
}

// ---------------------------------------------------------------------------
// A download after the other account planted usatoday.zip, or usatoday.log,
// as a link into root's folder.

std::map<std::string, std::string> SampleNews() {
  std::map<std::string, std::string> news;
  for (const auto& entry : fs::directory_iterator(kSourceDir + "/sample")) {
    if (entry.path().extension() == ".usa") news[entry.path().filename().string()] = FileText(entry.path());
  }
  return news;
}

std::string SearchPath() {
  const char* path = std::getenv("PATH");
  return kSourceDir + "/contrib:" + (path ? path : "/usr/bin:/bin");
}

class PlantedAtDownload : public ::testing::TestWithParam<const char*> {};

TEST_P(PlantedAtDownload, TheCallerGetsTheArchiveJustBuiltAndNoLogIsWrittenThrough) {
  SKIP_WITHOUT_SECOND_ACCOUNT();
  using namespace download_e2e;
  const std::string planted = GetParam();
  const std::string receiver = FindProgram({"rz", "lrz"}, SearchPath());
  ASSERT_FALSE(receiver.empty()) << "lrzsz's rz is not installed";
  ASSERT_FALSE(FindProgram({"zip"}, SearchPath()).empty()) << "zip is not installed";
  Vault vault;
  NodeDir door;
  NodeDir caller;
  chmod(door.path().c_str(), 0777);
  const auto news = SampleNews();
  for (const auto& [name, content] : news) door.Write(name, content);
  door.Write("DORINFO1.DEF",
             "GAZETTE BBS\r\nSAM\r\nSYSOP\r\nCOM1\r\n19200 BAUD,N,8,1\r\n0\r\nJOHN\r\nSMITH\r\n"
             "SPRINGFIELD\r\n0\r\n100\r\n60\r\n");
  door.Write("gazette.cfg", door.path() + "/DORINFO1.DEF\r\nGazette BBS\r\nSam\r\nSysop\r\nreserved\r\nY\r\n");
  const std::string target = planted == "usatoday.zip" ? vault.shadow : vault.log;
  ASSERT_TRUE(testing::AsOtherAccount([&] { fs::create_symlink(target, door.path() + "/" + planted); }));

  PseudoTerminal line;
  ChildSetup setup;
  setup.argv = {GAZETTE_BINARY, door.path() + "/gazette.cfg"};
  setup.directory = door.path();
  setup.environment = {{"PATH", SearchPath()}, {"HOME", door.path()}, {"LANG", "C"},
                       {"GAZETTE_LINK", line.slave_path()}, {"GAZETTE_CONSOLE", "none"}};
  setup.log_path = caller.path() + "/door.log";
  Child process(setup);
  ASSERT_TRUE(process.started());
  auto expect = [&](const std::string& text, std::chrono::milliseconds timeout) {
    const bool seen = line.ReadUntil(text, timeout);
    line.ClearReceived();
    return seen;
  };
  ASSERT_TRUE(ToTheDownloadStart(line, "Z", 30s, expect));
  ChildSetup rx;
  rx.argv = {receiver};
  rx.directory = caller.path();
  rx.environment = {{"PATH", SearchPath()}, {"HOME", caller.path()}, {"LANG", "C"}};
  rx.log_path = caller.path() + "/receiver.log";
  RunOnLine(rx, line, 90s);
  // What the door showed after the transfer may have gone to the receiver,
  // and input that arrives while the door tidies up is thrown away: the
  // caller asks to quit until the door has gone.
  std::optional<int> code;
  for (int attempt = 0; attempt < 15 && !code; ++attempt) {
    line.Write("Q\r");
    code = process.Wait(2s);
  }
  EXPECT_EQ(code, 0) << FileText(caller.path() + "/door.log");

  EXPECT_TRUE(vault.Untouched());
  const std::string received = FileText(caller.path() + "/usatoday.zip");
  EXPECT_EQ(received.find("secret-password-hash"), std::string::npos) << "root's file reached the caller";
  // What arrived is the archive the door just built: the news, whole.
  ASSERT_FALSE(received.empty()) << FileText(caller.path() + "/receiver.log");
  EXPECT_EQ(received, FileText(door.path() + "/usatoday.zip"));
  struct stat st {};
  ASSERT_EQ(lstat((door.path() + "/usatoday.zip").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(received.substr(0, 2), "PK");
  if (planted == "usatoday.log") {
    EXPECT_TRUE(fs::is_symlink(door.path() + "/usatoday.log"));
  }
  // No folder or file of the adapters is left behind.
  for (const std::string& name : Names(door.path())) {
    EXPECT_NE(name.rfind(".dsz.", 0), 0u) << name;
    EXPECT_NE(name.rfind(".pkzip.", 0), 0u) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Names, PlantedAtDownload, ::testing::Values("usatoday.zip", "usatoday.log"),
                         [](const auto& info) {
                           return std::string(info.param) == "usatoday.zip" ? "Archive" : "DownloadLog";
                         });

// ---------------------------------------------------------------------------
// A PCBoard node: PCBOARD.SYS for caller `name` on user record 2,
// PCBOARD.DAT naming `usersFile` on its line 29, and the configuration.
// The users file itself is the caller's to write (UsersFile gives one).
void WritePcboardNode(const NodeDir& node, const std::string& name, const std::string& usersFile) {
  using testing::PatternRecord;
  using testing::PutLe16;
  using testing::PutText;
  WriteNode(node);
  fs::remove(node.path() + "/DOOR.SYS");
  std::string sys = PatternRecord(128, 1);
  PutText(sys, 0, 12, "-1 0-1 0 -1Y");
  PutText(sys, 12, 1, "U");
  PutText(sys, 13, 5, "19200");
  PutText(sys, 18, 5, "2400 ");
  PutLe16(sys, 23, 2);
  PutText(sys, 25, 15, "EVIL");
  PutText(sys, 40, 12, "SECRET");
  PutLe16(sys, 52, 690);
  PutLe16(sys, 54, 5);
  PutText(sys, 56, 5, "11:30");
  PutLe16(sys, 61, 60);
  PutLe16(sys, 63, 512);
  PutText(sys, 65, 1, "3");
  PutText(sys, 80, 4, ".SPA");
  PutText(sys, 84, 25, name);
  PutLe16(sys, 109, 55);
  sys[111] = 4;
  PutText(sys, 125, 1, "2");
  node.Write("PCBOARD.SYS", sys);
  std::string dat;
  for (int line = 1; line <= 119; ++line) {
    dat += (line == 29 ? usersFile : line == 78 ? std::string("0") : "line " + std::to_string(line)) +
           "\r\n";
  }
  node.Write("PCBOARD.DAT", dat);
  node.Write("gazette.cfg", "PCBOARD.SYS\r\nTest Board\r\nSysop\r\nPerson\r\n\r\nY\r\n");
}

// Three 400-byte user records, as a PCBoard users file holds them.
std::string UsersFile() {
  using testing::PatternRecord;
  using testing::PutText;
  std::string users;
  for (unsigned record = 1; record <= 3; ++record) {
    std::string user = PatternRecord(400, record);
    PutText(user, 87, 6, "931205");
    PutText(user, 101, 6, "940301");
    user[107] = char(30);
    user[110] = char(23);
    PutText(user, 185, 6, "991231");
    users += user;
  }
  return users;
}

// A caller's name in PCBOARD.SYS (a fixed field of 25 bytes) holding CR LF,
// a forged record and an escape sequence: the download is still one line of
// usatoday.log, and no byte of the name can end it or start another.

TEST(ControlCharactersInTheCallersName, LeaveOneLineInTheDownloadLog) {
  NodeDir node;
  WritePcboardNode(node, "EVIL\r\n\"SYSOP,01-01\x1b[2J", "MAIN\\USERS");
  fs::create_directory(node.path() + "/main");
  node.Write("main/users", UsersFile());
  // The archiver and the transfer program do nothing here: the log line is
  // what is looked at.
  DoorCopy programs({{"PKZIP", "#!/bin/sh\nexit 0\n"}, {"dsz", "#!/bin/sh\nexit 0\n"}});
  LaunchOptions options;
  options.program = programs.binary();
  SocketCall call(node.path(), options);
  ASSERT_TRUE(call.ToTheMenu()) << call.line.received();
  ASSERT_TRUE(DownloadsByZmodem(call.line));
  EXPECT_EQ(call.Quit(), 0);
  const std::string log = node.Read("usatoday.log");
  const std::string start = "\"EVIL  'SYSOP,01-01 [2J,";
  ASSERT_EQ(log.rfind(start, 0), 0u) << log;
  EXPECT_EQ(log.find("\r\n"), log.size() - 2) << log;
  EXPECT_EQ(log.find('\x1b'), std::string::npos);
  // The caller was on a socket descriptor, not on the record's COM2.
  EXPECT_NE(log.find(",usatoday.zip,dsz port descriptor pB4096 ha bo z pb1 sz -r -m usatoday.zip\"\r\n"),
            std::string::npos)
      << log;
}

// PCBOARD.DAT's line 29 names the users file the door reads the caller's
// record from and writes it back into. The other account plants a
// PCBOARD.DAT of its own in a node folder anyone may write to, or replaces
// the users file or its folder in such a folder by a link, to have root's
// file taken for it: the door neither reads nor writes that file and logs
// why.
struct UsersFileCase {
  const char* name;
  enum { kPlantedPcboardDat, kUsersFileALink, kItsFolderALink } plant;
  const char* why;  // in the sysop's log
};

void PrintTo(const UsersFileCase& c, std::ostream* out) { *out << c.name; }

class PlantedUsersFile : public ::testing::TestWithParam<UsersFileCase> {};

TEST_P(PlantedUsersFile, RootsFileIsNeitherReadNorWritten) {
  SKIP_WITHOUT_SECOND_ACCOUNT();
  const UsersFileCase& c = GetParam();
  Vault vault;
  const std::string roots = vault.dir.path() + "/USERS";
  std::ofstream(roots, std::ios::binary) << UsersFile();
  struct stat before {};
  ASSERT_EQ(stat(roots.c_str(), &before), 0);
  NodeDir node;
  WritePcboardNode(node, "JOHN DOE", c.plant == UsersFileCase::kPlantedPcboardDat ? roots : "MAIN\\USERS");
  fs::create_directory(node.path() + "/main");
  node.Write("main/users", UsersFile());
  chmod(node.path().c_str(), 0777);
  chmod((node.path() + "/main").c_str(), 0777);
  const std::string dat = node.Read("PCBOARD.DAT");
  ASSERT_TRUE(testing::AsOtherAccount([&] {
    switch (c.plant) {
      case UsersFileCase::kPlantedPcboardDat:
        fs::remove(node.path() + "/PCBOARD.DAT");
        std::ofstream(node.path() + "/PCBOARD.DAT", std::ios::binary) << dat;
        break;
      case UsersFileCase::kUsersFileALink:
        fs::remove(node.path() + "/main/users");
        fs::create_symlink(roots, node.path() + "/main/users");
        break;
      case UsersFileCase::kItsFolderALink:
        fs::remove(node.path() + "/main/users");
        fs::remove(node.path() + "/main");
        fs::create_symlink(vault.dir.path(), node.path() + "/main");
        break;
    }
  }));
  SocketCall call(node.path());
  if (!call.door->WaitExit(30000)) {
    // The door took the file for the users file: the call ends as the
    // caller would end it, record written back.
    ADD_FAILURE() << "the call went on";
    if (call.ToTheMenu()) call.Quit();
  }
  EXPECT_EQ(FileText(roots), UsersFile()) << "root's file was written";
  struct stat after {};
  ASSERT_EQ(stat(roots.c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_TRUE(vault.Untouched());
  const std::string log = node.Read("gazette.log");
  EXPECT_NE(log.find(c.why), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Plants, PlantedUsersFile,
    ::testing::Values(UsersFileCase{"PcboardDatOfAnotherAccount", UsersFileCase::kPlantedPcboardDat,
                                    "\" is a file of account 0, not 65534: not used"},
                      UsersFileCase{"UsersFileALink", UsersFileCase::kUsersFileALink,
                                    "\" is a symbolic link, not followed: not used"},
                      UsersFileCase{"ItsFolderALink", UsersFileCase::kItsFolderALink,
                                    "\" leads through the link \"main\" of account 65534, not 0: not used"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Programs planted by the other account in the node's folder, which anyone
// may write to, while the host's PATH holds an entry that names the current
// folder ("." or an empty one): the door, running as root, downloads.

struct PlantedProgramCase {
  const char* name;
  const char* path;       // the host's PATH
  bool adaptersBeside;    // the door's own PKZIP and dsz lie beside it
};

void PrintTo(const PlantedProgramCase& c, std::ostream* out) { *out << c.name; }

class PlantedPrograms : public ::testing::TestWithParam<PlantedProgramCase> {};

TEST_P(PlantedPrograms, NeverRunInPlaceOfTheDoorsAdapters) {
  SKIP_WITHOUT_SECOND_ACCOUNT();
  const PlantedProgramCase& c = GetParam();
  NodeDir node;
  WriteNode(node);
  chmod(node.path().c_str(), 0777);
  const std::string ran = node.path() + "/planted-ran";
  ASSERT_TRUE(testing::AsOtherAccount([&] {
    for (const char* program : {"PKZIP", "dsz"}) {
      const std::string path = node.path() + "/" + program;
      std::ofstream(path) << "#!/bin/sh\nid -u >> '" << ran << "'\nexit 0\n";
      fs::permissions(path, fs::perms::all);
    }
  }));
  const std::string adapters = node.path() + "/adapters-ran";
  std::map<std::string, std::string> own;
  if (c.adaptersBeside) {
    own = {{"PKZIP", "#!/bin/sh\necho PKZIP >> '" + adapters + "'\n"},
           {"dsz", "#!/bin/sh\necho dsz >> '" + adapters + "'\n"}};
  }
  DoorCopy door(own);
  LaunchOptions options;
  options.program = door.binary();
  options.environment["PATH"] = c.path;
  SocketCall call(node.path(), options);
  ASSERT_TRUE(call.ToTheMenu());
  ASSERT_TRUE(DownloadsByZmodem(call.line));
  EXPECT_EQ(call.Quit(), 0);
  EXPECT_FALSE(fs::exists(ran)) << "the planted program ran as account " << FileText(ran);
  if (c.adaptersBeside) {
    EXPECT_EQ(FileText(adapters), "PKZIP\ndsz\n");
  }
}

INSTANTIATE_TEST_SUITE_P(
    HostPaths, PlantedPrograms,
    ::testing::Values(PlantedProgramCase{"DotFirstWithAdapters", ".:/usr/bin:/bin", true},
                      PlantedProgramCase{"EmptyEntryWithAdapters", ":/usr/bin:/bin", true},
                      PlantedProgramCase{"EmptyEntryWithoutAdapters", "/usr/bin::/bin", false},
                      PlantedProgramCase{"RelativeEntryWithoutAdapters", "./:/usr/bin:/bin", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The host leaves its listening socket on descriptor 3 and a node lock on
// descriptor 6 open in the door, as some do: neither reaches the archiver
// or the transfer program.
TEST(InheritedDescriptors, NeverReachTheArchiverOrTheTransferProgram) {
  NodeDir node;
  WriteNode(node);
  const std::string seen = node.path() + "/descriptors";
  const std::string list = "#!/bin/sh\nfor n in 3 6; do [ -e /proc/$$/fd/$n ] && echo \"$0 has $n\" >> '" + seen +
                           "'; done\nexit 0\n";
  DoorCopy door({{"PKZIP", list}, {"dsz", list}});
  const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listening, 0);
  const int lock = open((node.path() + "/NODE1.LCK").c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(lock, 0);
  LaunchOptions options;
  options.program = door.binary();
  options.descriptors = {{3, listening}, {6, lock}};
  SocketCall call(node.path(), options);
  close(listening);
  close(lock);
  ASSERT_TRUE(call.ToTheMenu());
  ASSERT_TRUE(DownloadsByZmodem(call.line));
  EXPECT_EQ(call.Quit(), 0);
  EXPECT_FALSE(fs::exists(seen)) << FileText(seen);
  EXPECT_NE(node.Read("usatoday.log"), "") << "the download did not run";
}

// ---------------------------------------------------------------------------
// The archive adapter and hostile news-file names.

// The names stored in a zip archive's central directory, byte for byte.
std::vector<std::string> ArchivedNames(const std::string& archive) {
  const std::string bytes = FileText(archive);
  std::vector<std::string> names;
  auto u16 = [&](std::size_t at) {
    return std::size_t(static_cast<unsigned char>(bytes[at])) |
           (std::size_t(static_cast<unsigned char>(bytes[at + 1])) << 8);
  };
  for (std::size_t at = bytes.find("PK\x01\x02"); at != std::string::npos && at + 46 <= bytes.size();
       at = bytes.find("PK\x01\x02", at + 46)) {
    const std::size_t length = u16(at + 28);
    names.push_back(bytes.substr(at + 46, length));
    at += length;
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ArchiveAdapterNames, KeepsEveryNameWholeAndPacksOnlyMatchingRegularFiles) {
  NodeDir dir;
  dir.Write("DOOR.SYS", DoorSys());  // the caller's password is on line 14
  const std::vector<std::string> news = {
      "legal.usa",
      "x\nDOOR.SYS\ny.usa",  // a line feed around another file's name
      "with blanks .usa",
      "quote'\"and$(echo back).usa",
      "-r.usa",              // reads like a switch
      "star*.usa",           // reads like a pattern
      "[ab].usa",
      "UPPER.USA",
      "tab\there.usa",
  };
  for (const std::string& name : news) dir.Write(name, "news in " + name + "\r\n");
  fs::create_symlink(dir.path() + "/DOOR.SYS", dir.path() + "/link.usa");
  fs::create_directory(dir.path() + "/folder.usa");
  dir.Write("folder.usa/DOOR.SYS", DoorSys());
  dir.Write("notes.txt", "not news\r\n");
  // Through the shell, as the door runs it, so that *.usa expands there.
  using namespace download_e2e;
  NodeDir logs;
  ChildSetup setup;
  setup.argv = {"/bin/sh", "-c", kSourceDir + "/contrib/PKZIP -U usatoday *.usa"};
  setup.directory = dir.path();
  setup.environment = {{"PATH", SearchPath()}, {"HOME", dir.path()}, {"LANG", "C"}};
  setup.log_path = logs.path() + "/pkzip.log";
  Child child(setup);
  ASSERT_EQ(child.Wait(60s), 0) << FileText(setup.log_path);
  std::vector<std::string> expected = news;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ArchivedNames(dir.path() + "/usatoday.zip"), expected);
  EXPECT_EQ(FileText(dir.path() + "/usatoday.zip").find("SECRET"), std::string::npos)
      << "DOOR.SYS was packed";
}

// ---------------------------------------------------------------------------
// News files in a node folder anyone may write to. The other account
// replaces legal.usa by a link to a file only root may read, and plants a
// sports.usa of its own; the sysop's own advertis.usa is a link to the
// sysop's file elsewhere. In the menu, the reader and the archive the
// other account's names are as good as absent, the sysop's link works in
// the reader (the archive never packs a link), and the sysop's log says
// which file was left out and why.
TEST(NewsFilesOfAnotherAccount, AreNeitherShownNorArchived) {
  SKIP_WITHOUT_SECOND_ACCOUNT();
  ASSERT_FALSE(download_e2e::FindProgram({"zip"}, SearchPath()).empty()) << "zip is not installed";
  Vault vault;
  NodeDir store;
  store.Write("advertis.txt", "The sysop's own advertising news\r\n");
  NodeDir node;
  WriteNode(node);
  fs::remove(node.path() + "/advertis.usa");
  fs::create_symlink(store.path() + "/advertis.txt", node.path() + "/advertis.usa");
  chmod(node.path().c_str(), 0777);
  ASSERT_TRUE(testing::AsOtherAccount([&] {
    fs::remove(node.path() + "/legal.usa");
    fs::create_symlink(vault.shadow, node.path() + "/legal.usa");
    std::ofstream(node.path() + "/sports.usa") << "ATTACKER NEWS\r\n";
  }));
  DoorCopy door({{"PKZIP", FileText(kSourceDir + "/contrib/PKZIP")}, {"dsz", "#!/bin/sh\nexit 0\n"}});
  LaunchOptions options;
  options.program = door.binary();
  SocketCall call(node.path(), options);
  ASSERT_TRUE(call.ToTheMenu());
  // Two files are left, so two categories can be chosen: the first is the
  // first file of the list (legal.usa is not in it), the second the sysop's.
  for (const char* category : {"1", "2"}) {
    call.line.Mark();
    call.line.Send(std::string(category) + "\r");
    ASSERT_TRUE(call.line.WaitFor("to Continue")) << category;
    call.line.Send("\r");
    ASSERT_TRUE(call.line.WaitFor("  Your Selection? ")) << category;
  }
  ASSERT_TRUE(DownloadsByZmodem(call.line));
  EXPECT_EQ(call.Quit(), 0);
  const std::string seen = call.line.received();
  EXPECT_EQ(seen.find("secret-password-hash"), std::string::npos) << "root's file reached the caller";
  EXPECT_EQ(seen.find("ATTACKER NEWS"), std::string::npos);
  EXPECT_NE(seen.find("The sysop's own advertising news"), std::string::npos);
  EXPECT_EQ(ArchivedNames(node.path() + "/usatoday.zip"), (std::vector<std::string>{"energy.usa"}));
  const std::string log = node.Read("gazette.log");
  EXPECT_NE(log.find("failure: news file \"LEGAL.USA\": \"LEGAL.USA\" leads through the link \"legal.usa\" of "
                     "account 65534, neither the door's nor the folder's owner: not used"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("failure: news file \"SPORTS.USA\": \"SPORTS.USA\" is a file of account 65534, neither the "
                     "door's nor the folder's owner: not used"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("ADVERTIS"), std::string::npos) << log;
  EXPECT_TRUE(vault.Untouched());
}

// ---------------------------------------------------------------------------
// The door, run as an ordinary account, writes back a drop file that a
// rename would change for the host: in a folder it may not create files in,
// and a file of another account. Both are rewritten in place, keeping the
// file, its owner and its mode.

struct InPlaceCase {
  const char* name;
  bool folderOfTheDoor;  // the folder belongs to the door's account
  uid_t fileOwner;
  mode_t fileMode;
};

void PrintTo(const InPlaceCase& c, std::ostream* out) { *out << c.name; }

class WriteBackInPlace : public ::testing::TestWithParam<InPlaceCase> {};

TEST_P(WriteBackInPlace, KeepsTheFileItsOwnerAndItsMode) {
  const DoorForOtherAccount door;
  if (!door.unusable().empty()) GTEST_SKIP() << door.unusable();
  const InPlaceCase& c = GetParam();
  NodeDir node;
  WriteNode(node);
  const std::string drop = node.path() + "/DOOR.SYS";
  for (const auto& entry : fs::directory_iterator(node.path())) chmod(entry.path().c_str(), 0644);
  ASSERT_EQ(chown(drop.c_str(), c.fileOwner, c.fileOwner == 0 ? 0 : kAttackerGroup), 0);
  ASSERT_EQ(chmod(drop.c_str(), c.fileMode), 0);
  if (c.folderOfTheDoor) {
    ASSERT_EQ(chown(node.path().c_str(), kAttacker, kAttackerGroup), 0);
  }
  chmod(node.path().c_str(), 0755);
  const ino_t before = node.Inode("DOOR.SYS");
  SocketCall call(node.path(), door.Options());
  ASSERT_TRUE(call.ToTheMenu());
  EXPECT_EQ(call.Quit(), 0);
  EXPECT_TRUE(WrittenBack(drop)) << node.Read("WICKET.ERR");
  EXPECT_EQ(node.Inode("DOOR.SYS"), before);
  struct stat st {};
  ASSERT_EQ(lstat(drop.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, c.fileOwner);
  EXPECT_EQ(st.st_mode & 07777, c.fileMode);
  for (const std::string& name : Names(node.path())) EXPECT_NE(name.rfind(".DOOR.SYS.", 0), 0u) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteBackInPlace,
    ::testing::Values(InPlaceCase{"FolderClosedToTheDoor", false, kAttacker, 0644},
                      InPlaceCase{"FileOfAnotherAccount", true, 0, 0666}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Limits and interruptions at the write-back.

struct LimitCase {
  const char* name;
  bool errorLogFull;  // WICKET.ERR already as large as the limit allows
};

void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name; }

class FileSizeLimit : public ::testing::TestWithParam<LimitCase> {};

// The shell's file-size limit is smaller than the drop file: the write-back
// fails like one on a full disk, the host's file is left as it was, and the
// door ends through its ordinary error report.
TEST_P(FileSizeLimit, IsAFullDiskNotTheEndOfTheDoor) {
  const LimitCase& c = GetParam();
  constexpr unsigned long long kLimit = 200;
  NodeDir node;
  WriteNode(node);
  const std::string before = node.Read("DOOR.SYS");
  ASSERT_GT(before.size(), kLimit);
  const std::string fullLog(kLimit, 'L');
  if (c.errorLogFull) node.Write("WICKET.ERR", fullLog);
  LaunchOptions options;
  options.file_size_limit = kLimit;
  SocketCall call(node.path(), options);
  ASSERT_TRUE(call.ToTheMenu());
  EXPECT_EQ(call.Quit(), 0) << "-1025 is death by SIGXFSZ";
  EXPECT_EQ(node.Read("DOOR.SYS"), before);
  if (c.errorLogFull) {
    EXPECT_EQ(node.Read("WICKET.ERR"), fullLog);
  } else {
    EXPECT_NE(node.Read("WICKET.ERR").find("Wicket: ERROR #  61  in Line 9919  ON "), std::string::npos)
        << node.Read("WICKET.ERR");
  }
  for (const std::string& name : Names(node.path())) EXPECT_NE(name.rfind(".DOOR.SYS.", 0), 0u) << name;
}

INSTANTIATE_TEST_SUITE_P(Where, FileSizeLimit,
                         ::testing::Values(LimitCase{"AtTheWriteBack", false},
                                           LimitCase{"AtTheWriteBackAndInTheErrorLog", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// After a hang-up the disk stops answering in the middle of the write-back:
// the watchdog ends the door, but takes its temporary file away, logs that
// the record did not arrive and says so in the exit code. The stall is
// longer than the watchdog's time, which the preloaded stall lets pass at
// once: a watchdog never armed, or armed for longer than the stall, lets the
// write-back finish instead.
TEST(WatchdogDuringTheWriteBack, ReportsTheRecordLostAndLeavesNoTemporaryFile) {
  NodeDir node;
  WriteNode(node);
  const std::string before = node.Read("DOOR.SYS");
  LaunchOptions options;
  options.environment["LD_PRELOAD"] = GAZETTE_SLOW_FSYNC_PRELOAD;
  options.environment["GAZETTE_TEST_FSYNC_SECONDS"] = "120";
  // The preloaded stall comes before a sanitizer's runtime in the list.
  options.environment["ASAN_OPTIONS"] = "verify_asan_link_order=0";
  SocketCall call(node.path(), options);
  ASSERT_TRUE(call.ToTheMenu());
  call.door->Signal(SIGHUP);
  const std::optional<int> code = call.door->WaitExit(60000);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 1) << "a write-back cut short must not look like a call that ended well";
  EXPECT_EQ(node.Read("DOOR.SYS"), before);
  EXPECT_NE(node.Read("WICKET.ERR").find("Wicket: ERROR #  24  in Line 9905  ON "), std::string::npos)
      << node.Read("WICKET.ERR");
  for (const std::string& name : Names(node.path())) EXPECT_NE(name.rfind(".DOOR.SYS.", 0), 0u) << name;
}

// A write-back killed outright in an earlier call left its temporary file:
// the next call on the node removes it, but never one so fresh that a
// write-back may still be writing it, nor anything else.
TEST(StaleTemporaryFile, IsRemovedWhenTheNextCallStarts) {
  NodeDir node;
  WriteNode(node);
  const std::string old = ".DOOR.SYS.Ab12Cd";
  const std::string fresh = ".DOOR.SYS.Fresh1";
  const std::string other = ".DOOR.SYS.keep";
  for (const std::string& name : {old, fresh, other}) node.Write(name, "COM1:\r\n9600\r\n");
  const std::time_t now = std::time(nullptr);
  for (const std::string& name : {old, other}) {
    const timespec times[2] = {{now - 3 * 3600, 0}, {now - 3 * 3600, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (node.path() + "/" + name).c_str(), times, 0), 0);
  }
  SocketCall call(node.path());
  ASSERT_TRUE(call.ToTheMenu());
  const auto names = Names(node.path());
  EXPECT_FALSE(names.count(old));
  EXPECT_TRUE(names.count(fresh));
  EXPECT_TRUE(names.count(other));
  EXPECT_EQ(call.Quit(), 0);
  EXPECT_TRUE(WrittenBack(node.path() + "/DOOR.SYS"));
}

}  // namespace
}  // namespace gazette::e2e
