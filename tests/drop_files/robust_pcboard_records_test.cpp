// The PCBoard readers against damaged nodes: records cut short, record
// numbers outside the user file, a PCBOARD.DAT that is short, empty or names
// no usable user file, and fields the write-back cannot store. Each case
// ends exactly as stated, with one WICKET.ERR line where there is an error,
// and no file of the board is changed by a read or by a refused write.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "drop_files/drop_file_fixtures.h"

namespace gazette::testing {
namespace {

namespace fs = std::filesystem;

std::string UserRecord(unsigned salt) {
  std::string user = PatternRecord(400, salt);
  PutText(user, 25, 24, "SPRINGFIELD");
  PutText(user, 87, 6, "931205");
  user[107] = char(30);
  user[110] = char(23);
  PutText(user, 185, 6, "991231");
  return user;
}

std::string UsersSys() {
  std::string users = PatternRecord(258, 9);
  PutText(users, 40, 26, "JOHN SMITH", '\0');
  PutLe16(users, 145, 30);
  PutLe32(users, 250, 7);
  PutLe32(users, 254, 9);
  return users;
}

std::vector<std::string> PcbDat(std::string usersPath) {
  std::vector<std::string> lines(119, "X");
  lines[28] = std::move(usersPath);
  return lines;
}

// One board node: what a reader finds, changed by each case.
struct Node {
  std::string sys = PcboardSysCall(2);
  std::string dat = DosText(PcbDat("USERS"));
  std::string users = UserRecord(2) + UserRecord(3) + UserRecord(4);
  std::string usersSys = UsersSys();
  bool writeSys = true;
  bool writeUsersSys = true;

  void Write(DoorHarness& h) const {
    if (writeSys) h.dir.Write("PCBOARD.SYS", sys);
    h.dir.Write("PCBOARD.DAT", dat);
    h.dir.Write("USERS", users);
    if (writeUsersSys) h.dir.Write("USERS.SYS", usersSys);
  }
};

struct RecordCase {
  const char* name;
  int type;                         // 1 PCBOARD.SYS, 2 USERS.SYS
  std::function<void(Node&)> damage;
  std::optional<int> code;          // empty: the reader takes the call
  int place;                        // where the error is logged; 0: no log
};

void PrintTo(const RecordCase& c, std::ostream* out) { *out << c.name; }

class DamagedNodeTest : public ::testing::TestWithParam<RecordCase> {};

TEST_P(DamagedNodeTest, EndsAsStatedAndChangesNoFile) {
  const RecordCase& c = GetParam();
  Node node;
  c.damage(node);
  DoorHarness h;
  node.Write(h);
  std::vector<std::pair<std::string, std::string>> before;
  for (const auto& entry : fs::directory_iterator(h.dir.path())) {
    const std::string name = entry.path().filename().string();
    before.emplace_back(name, entry.is_regular_file() ? h.dir.Read(name) : "");
  }
  h.door.rec.DropFilePath = c.type == 1 ? "PCBOARD.SYS" : "USERS.SYS";
  const std::optional<int> end = Outcome(h, c.type == 1 ? ReadPcboardSys : ReadUsersSys);
  if (!c.code) {
    EXPECT_EQ(end, std::nullopt) << h.dir.Read("WICKET.ERR");
    EXPECT_EQ(h.door.rec.DropFileType, c.type);
    EXPECT_EQ(h.door.rec.UserName, "JOHN SMITH");
  } else {
    EXPECT_EQ(end, 0);
    if (c.place != 0) {
      ExpectOneLoggedError(h, *c.code, c.place);
    } else {
      EXPECT_FALSE(h.dir.Exists("WICKET.ERR"));
    }
  }
  for (const auto& [name, content] : before) {
    if (fs::is_regular_file(fs::path(h.dir.path()) / name)) {
      EXPECT_EQ(h.dir.Read(name), content) << name;
    }
  }
}

constexpr int kInputPastEnd = 62;
constexpr int kBadRecordNumber = 63;
constexpr int kNotFound = 53;
constexpr int kPathFileAccess = 75;

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedNodeTest,
    ::testing::Values(
        RecordCase{"Sound", 1, [](Node&) {}, std::nullopt, 0},
        RecordCase{"SoundUsersSys", 2, [](Node&) {}, std::nullopt, 0},
        RecordCase{"EmptyPcboardSys", 1, [](Node& n) { n.sys.clear(); }, kInputPastEnd, 50},
        RecordCase{"ShortPcboardSys", 1, [](Node& n) { n.sys.resize(127); }, kInputPastEnd, 50},
        RecordCase{"LongerPcboardSys", 1, [](Node& n) { n.sys += std::string(300, 'z'); },
                   std::nullopt, 0},
        // Beside USERS.SYS a short PCBOARD.SYS means no call: a message on
        // the local screen and the end, nothing logged.
        RecordCase{"ShortPcboardSysBesideUsersSys", 2, [](Node& n) { n.sys.resize(60); }, 0, 0},
        RecordCase{"EmptyPcboardSysBesideUsersSys", 2, [](Node& n) { n.sys.clear(); }, 0, 0},
        RecordCase{"MissingPcboardSysBesideUsersSys", 2, [](Node& n) { n.writeSys = false; },
                   kNotFound, 80},
        RecordCase{"MissingUsersSys", 2, [](Node& n) { n.writeUsersSys = false; }, kNotFound,
                   110},
        RecordCase{"ShortUsersSys", 2, [](Node& n) { n.usersSys.resize(257); }, kInputPastEnd,
                   110},
        // A PCBOARD.SYS without a connect speed describes no call.
        RecordCase{"NoConnectSpeed", 1, [](Node& n) { PutText(n.sys, 18, 5, ""); }, 0, 0},
        RecordCase{"RecordNumberZero", 1, [](Node& n) { n.sys = PcboardSysCall(0); },
                   kBadRecordNumber, 70},
        RecordCase{"RecordNumberNegative", 1, [](Node& n) { n.sys = PcboardSysCall(-1); },
                   kBadRecordNumber, 70},
        RecordCase{"RecordNumberNegativeUsersSys", 2, [](Node& n) { n.sys = PcboardSysCall(-300); },
                   kBadRecordNumber, 100},
        RecordCase{"RecordPastTheEnd", 1, [](Node& n) { n.sys = PcboardSysCall(4); }, kInputPastEnd,
                   70},
        RecordCase{"RecordFarPastTheEnd", 1, [](Node& n) { n.sys = PcboardSysCall(32767); },
                   kInputPastEnd, 70},
        RecordCase{"RecordCutShort", 1, [](Node& n) { n.users.resize(700); }, kInputPastEnd, 70},
        RecordCase{"EmptyUserFile", 2, [](Node& n) { n.users.clear(); }, kInputPastEnd, 100},
        RecordCase{"PcbDatShort", 1, [](Node& n) { n.dat = DosText(FirstLines(PcbDat("USERS"), 118)); },
                   kInputPastEnd, 60},
        RecordCase{"PcbDatEmpty", 2, [](Node& n) { n.dat.clear(); }, kInputPastEnd, 60},
        RecordCase{"UserFileNamedNothing", 1, [](Node& n) { n.dat = DosText(PcbDat("")); },
                   kNotFound, 70},
        RecordCase{"UserFileIsADirectory", 1, [](Node& n) { n.dat = DosText(PcbDat(".")); },
                   kPathFileAccess, 70},
        RecordCase{"UserFileMissing", 1, [](Node& n) { n.dat = DosText(PcbDat("C:\\PCB\\NOWHERE")); },
                   kNotFound, 70},
        // DOS drops blanks after a file name; the board's PCBOARD.DAT has them.
        RecordCase{"UserFileNameWithBlanks", 1, [](Node& n) { n.dat = DosText(PcbDat(" USERS  ")); },
                   std::nullopt, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A level raised past 255 by the sysop cannot go into the user file's one
// byte: the write-back fails at its place and leaves both files as they were.
TEST(DamagedWriteBack, LevelAboveOneByteIsRefusedAndWritesNothing) {
  for (int type : {1, 2}) {
    SCOPED_TRACE(type);
    Node node;
    DoorHarness h;
    node.Write(h);
    h.door.rec.DropFilePath = type == 1 ? "PCBOARD.SYS" : "USERS.SYS";
    ASSERT_EQ(Outcome(h, type == 1 ? ReadPcboardSys : ReadUsersSys), std::nullopt);
    h.door.rec.SecurityLevel = 256;
    EXPECT_EQ(Outcome(h, [](Door& door) { WriteDropFile(door); }), 0);
    const std::string log = h.dir.Read("WICKET.ERR");
    EXPECT_NE(log.find(type == 1 ? " in Line 9920 " : " in Line 9923 "), std::string::npos)
        << log;
    EXPECT_EQ(h.dir.Read("USERS"), node.users);
    EXPECT_EQ(h.dir.Read("PCBOARD.SYS"), node.sys);
    EXPECT_EQ(h.dir.Read("USERS.SYS"), node.usersSys);
  }
}

// The user file lost records after the door read the caller's (the board
// packed it meanwhile). The record goes back only where the file still
// reaches; it is never written past the end with a hole of zeros before it,
// which would stand in the user file as records nobody wrote.
TEST(DamagedWriteBack, UserFileThatShrankGetsNoHole) {
  struct Case {
    std::size_t keptBytes;
    bool written;
  };
  for (const Case& c : {Case{0, false}, Case{399, false}, Case{400, true}, Case{1200, true}}) {
    SCOPED_TRACE(c.keptBytes);
    Node node;
    DoorHarness h;
    node.Write(h);
    h.door.rec.DropFilePath = "PCBOARD.SYS";
    ASSERT_EQ(Outcome(h, ReadPcboardSys), std::nullopt);
    const std::string kept = node.users.substr(0, c.keptBytes);
    h.dir.Write("USERS", kept);
    const auto end = Outcome(h, [](Door& door) { WriteDropFile(door); });
    const std::string users = h.dir.Read("USERS");
    if (c.written) {
      EXPECT_EQ(end, std::nullopt);
      EXPECT_EQ(users.size(), std::max<std::size_t>(c.keptBytes, 800));
      EXPECT_EQ(users.substr(0, 400), kept.substr(0, 400));
      EXPECT_EQ(users.substr(400, 400), std::string(h.door.rec.PcbUserRecord.begin(),
                                                    h.door.rec.PcbUserRecord.end()));
    } else {
      EXPECT_EQ(end, 0);
      EXPECT_EQ(users, kept);
      ExpectOneLoggedError(h, kBadRecordNumber, 9920);
      EXPECT_EQ(h.dir.Read("PCBOARD.SYS"), node.sys);  // the steps after it are not run
    }
  }
}

}  // namespace
}  // namespace gazette::testing
