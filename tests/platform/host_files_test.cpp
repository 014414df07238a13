// The host's files under attack from another local account, and the ways a
// write-back must keep a file as the host had it: the write goes to the very
// file that was read or nowhere, logs are never appended through links, and
// a file that a rename would change (owner, links) is rewritten in place.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/posix_file_system.h"
#include "platform/signals.h"
#include "support/other_account.h"
#include "support/platform_fakes.h"

namespace gazette {
namespace {

using testing::ErrorCodeOf;
using testing::FileErrorUnderFileSizeLimit;
using testing::ScopedTempDir;
using testing::StartFileErrorChild;
using testing::WaitStatusOf;
namespace fs = std::filesystem;

using testing::kOtherGroup;
using testing::kOtherUser;
using testing::WhyOtherAccountCannot;

// Runs `body` in a child process as another, ordinary account; the child's
// exit status is the FileError code it caught (0 for none, 99 when it could
// not become that account).
int AsOtherAccount(const std::function<void()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (!testing::BecomeOtherAccount()) _exit(99);
    int code = 0;
    try {
      body();
    } catch (const FileError& error) {
      code = error.code;
    } catch (...) {
      code = 98;
    }
    _exit(code);
  }
  const int status = WaitStatusOf(pid);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct stat StatOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st;
}

std::set<std::string> Names(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) names.insert(entry.path().filename().string());
  return names;
}

// A folder outside the node's that only root may enter, holding a file the
// attacker would like the door to overwrite.
struct Secret {
  std::string folder;
  std::string file;
  explicit Secret(const std::string& under) {
    folder = under + "/private";
    fs::create_directory(folder);
    chmod(folder.c_str(), 0700);
    file = folder + "/shadow";
    std::ofstream(file) << "root:secret-hash\n";
  }
};

class HostFilesTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // The children these tests fork end with a SIGCHLD, which wakes the
    // door's waiter if its handlers are installed in this process; later
    // tests of the waiter must not find that wake-up.
    DrainSignalWakes();
  }
  // The files of the call each test plays.
  PosixFileSystem files;
};

// What may happen to the host's drop file between the read at start and the
// write-back at exit, and what the write-back must then do.
struct Swap {
  const char* name;
  // Changes the node folder `dir` (whose DOOR.SYS, "door.sys" on disk, was
  // read); `outside` is a file no write may reach.
  std::function<void(const std::string& dir, const std::string& outside)> change;
  int code;  // the write-back's FileError code: 0 written, 75 refused
};

void PrintTo(const Swap& swap, std::ostream* out) { *out << swap.name; }

class WriteBackTarget : public HostFilesTest, public ::testing::WithParamInterface<Swap> {};

std::string DropText() { return std::string(128, 'R'); }

TEST_P(WriteBackTarget, GoesToTheFileThatWasReadOrNowhere) {
  const Swap& swap = GetParam();
  ScopedTempDir dir;
  const Secret secret(dir.path());
  const std::string node = dir.path() + "/node";
  fs::create_directory(node);
  std::ofstream(node + "/door.sys") << DropText();
  const std::string dosPath = node + "/DOOR.SYS";
  const std::string outside = secret.file;
  const std::string outsideBefore = dir.Read("private/shadow");
  // Both writers: the text write-back and the record write-back in place.
  for (const bool records : {false, true}) {
    SCOPED_TRACE(records ? "records" : "text");
    std::ofstream(node + "/door.sys", std::ios::trunc) << DropText();
    if (records) {
      ASSERT_EQ(files.ReadRecord(dosPath, 128, 1).size(), 128u);
    } else {
      ASSERT_EQ(files.ReadTextLines(dosPath, 52).size(), 1u);
    }
    swap.change(node, outside);
    const int code = ErrorCodeOf([&] {
      if (records) {
        files.WriteRecord(dosPath, 128, 1, std::vector<std::uint8_t>(128, 'W'));
      } else {
        files.ReplaceTextFile(dosPath, {"WRITTEN"});
      }
    });
    EXPECT_EQ(code, swap.code);
    EXPECT_EQ(dir.Read("private/shadow"), outsideBefore) << "a file outside the node was written";
    if (swap.code == 0) {
      EXPECT_EQ(dir.Read("node/door.sys"), records ? std::string(128, 'W') : "WRITTEN\r\n");
    }
    for (const std::string& name : Names(node)) {
      EXPECT_NE(name.rfind(".door.sys.", 0), 0u) << "temporary file left: " << name;
    }
    // The next round starts from a clean folder.
    fs::remove_all(node);
    fs::remove_all(node + ".moved");
    fs::create_directory(node);
    files = PosixFileSystem();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Swaps, WriteBackTarget,
    ::testing::Values(
        Swap{"Nothing", [](const std::string&, const std::string&) {}, 0},
        // Someone creates the name in capitals beside the host's door.sys:
        // the host's file is still the one written, the look-alike untouched.
        Swap{"LookAlikeNameCreatedBeside",
             [](const std::string& dir, const std::string&) { std::ofstream(dir + "/DOOR.SYS") << ""; }, 0},
        // The drop file is moved away and a link to another file put there.
        Swap{"ReplacedByALink",
             [](const std::string& dir, const std::string& outside) {
               fs::rename(dir + "/door.sys", dir + "/moved");
               fs::create_symlink(outside, dir + "/door.sys");
             },
             75},
        // The same with a plain file of someone else's.
        Swap{"ReplacedByAnotherFile",
             [](const std::string& dir, const std::string&) {
               fs::rename(dir + "/door.sys", dir + "/moved");
               std::ofstream(dir + "/door.sys") << DropText();
             },
             75},
        // The node folder itself is moved and a link to a folder of the
        // attacker's choosing put in its place.
        Swap{"FolderReplacedByALink",
             [](const std::string& dir, const std::string& outside) {
               fs::rename(dir, dir + ".moved");
               const std::string elsewhere = fs::path(outside).parent_path().string();
               std::ofstream(elsewhere + "/door.sys") << DropText();
               fs::create_symlink(elsewhere, dir);
             },
             75},
        Swap{"Removed", [](const std::string& dir, const std::string&) { fs::remove(dir + "/door.sys"); }, 53}),
    [](const auto& info) { return std::string(info.param.name); });

// A look-alike written later must not win a second write-back either: the
// file written by the first is the one remembered.
TEST_F(HostFilesTest, ASecondWriteBackGoesWhereTheFirstWent) {
  ScopedTempDir dir;
  dir.Write("door.sys", "first\r\n");
  ASSERT_EQ(files.ReadTextLines("DOOR.SYS", 52).size(), 1u);
  files.ReplaceTextFile("DOOR.SYS", {"one"});
  dir.Write("DOOR.SYS", "");
  files.ReplaceTextFile("DOOR.SYS", {"two"});
  EXPECT_EQ(dir.Read("door.sys"), "two\r\n");
  EXPECT_EQ(dir.Read("DOOR.SYS"), "");
}

// The host wrote its path in its own case; the door keeps the capitals for
// itself. An upper-case twin of a folder or of the file, made by someone
// else, is never taken for the host's; without a twin the case-blind search
// still finds the host's file from a DOS-style path.
TEST_F(HostFilesTest, TheHostsSpellingWinsOverATwinInCapitals) {
  ScopedTempDir dir;
  const std::string lower = dir.path() + "/node1";
  const std::string twin = dir.path() + "/NODE1";
  fs::create_directory(lower);
  fs::create_directory(twin);
  std::ofstream(lower + "/door.sys") << "host\r\n";
  std::ofstream(twin + "/DOOR.SYS") << "twin\r\n";
  std::ofstream(lower + "/users") << "host users\r\n";
  std::ofstream(twin + "/USERS") << "twin users\r\n";
  std::string upper = lower + "/door.sys";
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  const std::string usersUpper = upper.substr(0, upper.size() - 8) + "USERS";

  EXPECT_EQ(files.ResolveDosPath(upper), twin + "/DOOR.SYS") << "without the host's spelling";
  files.NoteHostSpelling(lower + "/door.sys");
  EXPECT_EQ(files.ResolveDosPath(upper), lower + "/door.sys");
  EXPECT_EQ(files.ReadTextLines(upper, 5), std::vector<std::string>{"host"});
  // A file beside it that the host names by the same folder.
  EXPECT_EQ(files.ResolveDosPath(usersUpper), lower + "/users");
  // Written back where it was read.
  files.ReplaceTextFile(upper, {"back"});
  EXPECT_EQ(dir.Read("node1/door.sys"), "back\r\n");
  EXPECT_EQ(dir.Read("NODE1/DOOR.SYS"), "twin\r\n");
}

TEST_F(HostFilesTest, AHostSpellingThatDoesNotExistFallsBackToTheCaseBlindSearch) {
  ScopedTempDir dir;
  fs::create_directory(dir.path() + "/Node1");
  std::ofstream(dir.path() + "/Node1/Door.Sys") << "x\r\n";
  files.NoteHostSpelling(dir.path() + "/node1/door.sys");
  std::string upper = dir.path() + "/NODE1/DOOR.SYS";
  EXPECT_EQ(files.ResolveDosPath(upper), dir.path() + "/Node1/Door.Sys");
}

// In a shared folder with the sticky bit, another account replaces its own
// drop file with a link into a folder only root may enter. Whether or not the
// kernel protects such links, the door (root here) must not write the target.
TEST_F(HostFilesTest, ALinkPlantedInAStickySharedFolderIsNeverWrittenThrough) {
  // Root plays the door, the other account the attacker, in the temporary folder.
  if (const std::string why = WhyOtherAccountCannot(fs::temp_directory_path().string(), X_OK); !why.empty()) {
    GTEST_SKIP() << why;
  }
  ScopedTempDir dir;
  chmod(dir.path().c_str(), 0755);
  const Secret secret(dir.path());
  const std::string shared = dir.path() + "/shared";
  fs::create_directory(shared);
  chmod(shared.c_str(), 01777);
  const std::string drop = shared + "/DOOR.SYS";
  ASSERT_EQ(AsOtherAccount([&] { std::ofstream(drop) << "COM1:\r\n"; }), 0);
  ASSERT_EQ(files.ReadTextLines(drop, 52).size(), 1u);
  ASSERT_EQ(AsOtherAccount([&] {
              fs::remove(drop);
              fs::create_symlink(secret.file, drop);
            }),
            0);
  EXPECT_NE(ErrorCodeOf([&] { files.ReplaceTextFile(drop, {"RECORD", "PASSWORD"}); }), 0);
  EXPECT_EQ(dir.Read("private/shadow"), "root:secret-hash\n");
  EXPECT_TRUE(fs::is_symlink(drop));
}

// Where a rename would change the file the host finds, the write-back
// rewrites the file itself; where it would not, the file is replaced whole.
struct Keeping {
  const char* name;
  bool otherAccount;  // the write-back runs as the other account
  // Prepares the folder `dir` and its file DOOR.SYS.
  std::function<void(const std::string& dir)> setUp;
  bool inPlace;       // the same inode afterwards
  uid_t owner;
  mode_t mode;
};

void PrintTo(const Keeping& keeping, std::ostream* out) { *out << keeping.name; }

class WriteBackKeeps : public HostFilesTest, public ::testing::WithParamInterface<Keeping> {};

TEST_P(WriteBackKeeps, OwnerModeAndLinks) {
  const Keeping& k = GetParam();
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the files to a second account";
  if (k.otherAccount) {
    if (const std::string why = WhyOtherAccountCannot(fs::temp_directory_path().string(), X_OK); !why.empty()) {
      GTEST_SKIP() << why;
    }
  }
  ScopedTempDir dir;
  chmod(dir.path().c_str(), 0755);
  const std::string node = dir.path() + "/node";
  fs::create_directory(node);
  k.setUp(node);
  const std::string drop = node + "/DOOR.SYS";
  const struct stat before = StatOf(drop);
  auto writeBack = [&] {
    ASSERT_EQ(files.ReadTextLines(drop, 52).size(), 1u);
    files.ReplaceTextFile(drop, {"COM1:", "new record"});
  };
  const int code = k.otherAccount ? AsOtherAccount([&] {
    files.ReadTextLines(drop, 52);
    files.ReplaceTextFile(drop, {"COM1:", "new record"});
  })
                                  : ErrorCodeOf(writeBack);
  ASSERT_EQ(code, 0);
  const struct stat after = StatOf(drop);
  EXPECT_EQ(dir.Read("node/DOOR.SYS"), "COM1:\r\nnew record\r\n");
  EXPECT_EQ(after.st_ino == before.st_ino, k.inPlace);
  EXPECT_EQ(after.st_uid, k.owner);
  EXPECT_EQ(after.st_mode & 07777, k.mode);
  EXPECT_EQ(after.st_nlink, before.st_nlink);
  if (before.st_nlink > 1) {
    EXPECT_EQ(dir.Read("node/SECOND.SYS"), "COM1:\r\nnew record\r\n");
  }
  for (const std::string& name : Names(node)) EXPECT_NE(name.rfind(".DOOR.SYS.", 0), 0u) << name;
}

void MakeFile(const std::string& path, uid_t owner, mode_t mode) {
  std::ofstream(path) << "old\r\n";
  ASSERT_EQ(chown(path.c_str(), owner, owner == 0 ? 0 : kOtherGroup), 0);
  ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteBackKeeps,
    ::testing::Values(
        // The ordinary case: replaced whole through a new file.
        Keeping{"ReplacedWholeWhereNothingIsLost", false,
                [](const std::string& dir) { MakeFile(dir + "/DOOR.SYS", 0, 0640); }, false, 0, 0640},
        // Root replacing another account's file gives the new one back to it.
        Keeping{"ReplacedWholeForItsOwnerByRoot", false,
                [](const std::string& dir) { MakeFile(dir + "/DOOR.SYS", kOtherUser, 0600); }, false,
                kOtherUser, 0600},
        // The door may write the file but not create files in its folder.
        Keeping{"RewrittenInPlaceWhereTheFolderIsClosed", true,
                [](const std::string& dir) {
                  chmod(dir.c_str(), 0755);
                  MakeFile(dir + "/DOOR.SYS", kOtherUser, 0644);
                },
                true, kOtherUser, 0644},
        // The file belongs to another account: a new file would be the door's.
        Keeping{"RewrittenInPlaceWhereTheOwnerWouldChange", true,
                [](const std::string& dir) {
                  ASSERT_EQ(chown(dir.c_str(), kOtherUser, kOtherGroup), 0);
                  MakeFile(dir + "/DOOR.SYS", 0, 0666);
                },
                true, 0, 0666},
        // A second name for the file would keep the old text after a rename.
        Keeping{"RewrittenInPlaceWhereItHasAnotherName", false,
                [](const std::string& dir) {
                  MakeFile(dir + "/DOOR.SYS", 0, 0644);
                  fs::create_hard_link(dir + "/DOOR.SYS", dir + "/SECOND.SYS");
                },
                true, 0, 0644}),
    [](const auto& info) { return std::string(info.param.name); });

// Rewriting in place on a full disk must not cut the host's file short.
TEST_F(HostFilesTest, ARewriteInPlaceOnAFullDiskLeavesTheFileWhole) {
  ScopedTempDir dir;
  const std::string original = "COM1:\r\n2400\r\n8\r\n";
  dir.Write("DOOR.SYS", original);
  fs::create_hard_link(dir.path() + "/DOOR.SYS", dir.path() + "/SECOND.SYS");
  const std::vector<std::string> lines(200, std::string(60, 'x'));
  EXPECT_EQ(FileErrorUnderFileSizeLimit(1024,
                               [&] {
                                 files.ReadTextLines("DOOR.SYS", 52);
                                 files.ReplaceTextFile("DOOR.SYS", lines);
                               }),
            61);
  EXPECT_EQ(dir.Read("DOOR.SYS"), original);
}

// Logs: never appended through a link, only to regular files, and one
// record is one line whatever its fields hold.
TEST_F(HostFilesTest, ALogPlantedAsALinkIsNotAppendedThrough) {
  ScopedTempDir dir;
  const Secret secret(dir.path());
  for (const char* log : {"WICKET.ERR", "usatoday.log"}) {
    SCOPED_TRACE(log);
    fs::create_symlink(secret.file, dir.path() + "/" + log);
    EXPECT_EQ(ErrorCodeOf([&] { files.AppendLine(log, "Wicket: ERROR # 53 in Line 30"); }), 76);
    EXPECT_EQ(dir.Read("private/shadow"), "root:secret-hash\n");
    EXPECT_TRUE(fs::is_symlink(dir.path() + "/" + log));
  }
  // A dangling link is not followed to create its target either.
  fs::create_symlink(dir.path() + "/private/created", dir.path() + "/OTHER.LOG");
  EXPECT_EQ(ErrorCodeOf([&] { files.AppendLine("OTHER.LOG", "x"); }), 76);
  EXPECT_FALSE(fs::exists(dir.path() + "/private/created"));
  // Nor is a device or a directory appended to.
  fs::create_symlink("/dev/null", dir.path() + "/NULL.LOG");
  EXPECT_NE(ErrorCodeOf([&] { files.AppendLine("NULL.LOG", "x"); }), 0);
  fs::create_directory(dir.path() + "/DIR.LOG");
  EXPECT_NE(ErrorCodeOf([&] { files.AppendLine("DIR.LOG", "x"); }), 0);
}

TEST_F(HostFilesTest, ControlCharactersInALogRecordBecomeBlanks) {
  const struct {
    std::string text;
    std::string record;
  } cases[] = {
      {"JOHN SMITH", "JOHN SMITH"},
      {"EVIL\r\n\"FORGED,01-01-1990\"", "EVIL  \"FORGED,01-01-1990\""},
      {"A\x1b[2JB", "A [2JB"},
      {std::string("N\0U\tL\x7f", 6), "N U L "},
      {"\xb3\xc4\xff kept", "\xb3\xc4\xff kept"},  // the PC's own characters stay
      {"EVE\x9b" "2J\xc2\x9d" "0;x\x07", "EVEc2J 0;x "},  // C1: a PC letter's byte, and in UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(LogRecordText(c.text), c.record) << c.text;
  ScopedTempDir dir;
  files.AppendLine("usatoday.log", "\"EVIL\r\nFORGED\x1b,03-14-1994\"");
  files.AppendLine("usatoday.log", "\"EVE\x9b" "2J\xc2\x9b" "1m,03-14-1994\"");
  EXPECT_EQ(dir.Read("usatoday.log"), "\"EVIL  FORGED ,03-14-1994\"\r\n\"EVEc2J 1m,03-14-1994\"\r\n");
}

// A news file is the host's own only where its name leads, through links
// of the door's account or the folder's owner alone, to a regular file of
// one of them; every link on the way counts, and a later swap is seen when
// the file is opened.
TEST_F(HostFilesTest, ANewsFileIsShownOnlyWhenItIsTheHostsOwn) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give files to the account nobody";
  ScopedTempDir dir;
  chmod(dir.path().c_str(), 0777);
  const auto other = [&](const std::string& name) {
    ASSERT_EQ(lchown((dir.path() + "/" + name).c_str(), kOtherUser, kOtherGroup), 0) << name;
  };
  fs::create_directories(dir.path() + "/store/deeper");
  dir.Write("store/news.txt", "the sysop's news\r\n");
  dir.Write("store/deeper/more.txt", "more news\r\n");
  dir.Write("theirs.txt", "their news\r\n");
  other("theirs.txt");
  dir.Write("plain.usa", "plain news\r\n");
  fs::create_symlink("store/news.txt", dir.path() + "/own.usa");
  fs::create_symlink("store/deeper/../news.txt", dir.path() + "/up.usa");
  fs::create_symlink(dir.path() + "/own.usa", dir.path() + "/chain.usa");
  fs::create_symlink("store/news.txt", dir.path() + "/foreign.usa");
  other("foreign.usa");
  fs::create_symlink("foreign.usa", dir.path() + "/via.usa");  // the sysop's link to theirs
  fs::create_symlink("store", dir.path() + "/shelf");
  other("shelf");
  fs::create_symlink("shelf/deeper/more.txt", dir.path() + "/shelved.usa");  // a folder link of theirs
  fs::create_symlink("theirs.txt", dir.path() + "/to-theirs.usa");
  fs::create_symlink("store", dir.path() + "/folder.usa");
  dir.Write("given.usa", "given away\r\n");
  other("given.usa");
  fs::create_symlink("loop.usa", dir.path() + "/loop.usa");
  const struct {
    const char* name;
    const char* shown;  // the first line when the file is the host's, else null
    const char* why;    // part of the refusal
  } cases[] = {
      {"PLAIN.USA", "plain news", nullptr},
      {"OWN.USA", "the sysop's news", nullptr},
      {"UP.USA", "the sysop's news", nullptr},
      {"CHAIN.USA", "the sysop's news", nullptr},
      {"FOREIGN.USA", nullptr, "leads through the link \"foreign.usa\" of account 65534"},
      {"VIA.USA", nullptr, "leads through the link \"foreign.usa\" of account 65534"},
      {"SHELVED.USA", nullptr, "leads through the link \"shelf\" of account 65534"},
      {"TO-THEIRS.USA", nullptr, "is a file of account 65534"},
      {"GIVEN.USA", nullptr, "is a file of account 65534"},
      {"FOLDER.USA", nullptr, "is not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string refusal = files.HostsOwnFileRefusal(c.name);
    if (c.shown != nullptr) {
      EXPECT_EQ(refusal, "");
      TextFileReader reader = files.OpenText(c.name, TextFileReader::Trust::kHostsOwn);
      EXPECT_EQ(reader.ReadLine(), std::optional<std::string>(c.shown));
    } else {
      EXPECT_NE(refusal.find(c.why), std::string::npos) << refusal;
      try {
        TextFileReader reader = files.OpenText(c.name, TextFileReader::Trust::kHostsOwn);
        ADD_FAILURE() << "opened";
      } catch (const FileError& failure) {
        EXPECT_TRUE(failure.refused);
        EXPECT_EQ(failure.detail, refusal);
      }
    }
  }
  // A loop is no refusal, just a file that cannot be opened.
  EXPECT_EQ(files.HostsOwnFileRefusal("LOOP.USA"), "");
  EXPECT_THROW(files.OpenText("LOOP.USA", TextFileReader::Trust::kHostsOwn), FileError);
  // Without the check, a link of theirs is followed as before.
  EXPECT_EQ(files.OpenText("FOREIGN.USA").ReadLine(), std::optional<std::string>("the sysop's news"));
}

// Temporary files of a write-back killed in an earlier call: removed at
// start when they are the door's own and old, kept otherwise.
TEST_F(HostFilesTest, StaleTemporaryFilesOfAnEarlierWriteBackAreRemoved) {
  ScopedTempDir dir;
  chmod(dir.path().c_str(), 0755);
  dir.Write("DOOR.SYS", "COM1:\r\n");
  const std::time_t now = std::time(nullptr);
  auto age = [&](const std::string& name, long long seconds) {
    const timespec times[2] = {{now - seconds, 0}, {now - seconds, 0}};
    utimensat(AT_FDCWD, (dir.path() + "/" + name).c_str(), times, AT_SYMLINK_NOFOLLOW);
  };
  const struct {
    std::string name;
    long long age;
    bool removed;
  } cases[] = {
      {".DOOR.SYS.aB3xY9", 2 * 3600, true},   // the door's own, hours old
      {".DOOR.SYS.Qq0000", 3600, true},       // exactly old enough
      {".DOOR.SYS.fresh1", 30, false},        // a write-back may still own it
      {".DOOR.SYS.abc", 2 * 3600, false},     // not the door's naming
      {".DOOR.SYS.abcdefg", 2 * 3600, false},
      {".DOOR.SYS.ab-def", 2 * 3600, false},
      {".CHAIN.TXT.aB3xY9", 2 * 3600, false},  // beside another drop file
      {"DOOR.SYS.aB3xY9", 2 * 3600, false},
  };
  for (const auto& c : cases) {
    dir.Write(c.name, "half a record");
    age(c.name, c.age);
  }
  fs::create_symlink(dir.path() + "/DOOR.SYS", dir.path() + "/.DOOR.SYS.link00");
  age(".DOOR.SYS.link00", 2 * 3600);
  int expected = 0;
  for (const auto& c : cases) expected += c.removed ? 1 : 0;
  EXPECT_EQ(files.RemoveStaleTempFiles("DOOR.SYS", 3600), expected);
  for (const auto& c : cases) EXPECT_EQ(dir.Exists(c.name), !c.removed) << c.name;
  // Another account's file of that naming is not the door's to remove.
  if (geteuid() == 0) {
    dir.Write(".DOOR.SYS.other1", "not ours");
    ASSERT_EQ(chown((dir.path() + "/.DOOR.SYS.other1").c_str(), kOtherUser, kOtherGroup), 0);
    age(".DOOR.SYS.other1", 2 * 3600);
    EXPECT_EQ(files.RemoveStaleTempFiles("DOOR.SYS", 3600), 0);
    EXPECT_TRUE(dir.Exists(".DOOR.SYS.other1"));
  }
  EXPECT_TRUE(fs::is_symlink(dir.path() + "/.DOOR.SYS.link00"));
  EXPECT_EQ(dir.Read("DOOR.SYS"), "COM1:\r\n");
}

// Twenty nodes write their records into the one shared user file at once:
// each record lands whole in its place.
TEST_F(HostFilesTest, TwentyNodesWriteBackOneSharedFileAtOnce) {
  ScopedTempDir dir;
  constexpr int kNodes = 20;
  constexpr std::size_t kSize = 400;
  dir.Write("USERS", std::string(kNodes * kSize, '.'));
  std::vector<pid_t> nodes;
  for (int node = 1; node <= kNodes; ++node) {
    nodes.push_back(StartFileErrorChild([&] {
      files.ReadRecord("USERS", kSize, std::size_t(node));
      files.WriteRecord("USERS", kSize, std::size_t(node), std::vector<std::uint8_t>(kSize, std::uint8_t('A' + node)));
    }));
  }
  for (pid_t pid : nodes) {
    const int status = WaitStatusOf(pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::string users = dir.Read("USERS");
  ASSERT_EQ(users.size(), kNodes * kSize);
  for (int node = 1; node <= kNodes; ++node) {
    EXPECT_EQ(users.substr((node - 1) * kSize, kSize), std::string(kSize, char('A' + node))) << node;
  }
}

// Twenty nodes configured with one and the same text drop file write back
// at once. Every node either replaces the file whole or, finding it already
// replaced by another node since it was read, leaves it alone (75); the file
// ends as one node's complete record and no temporary file is left.
TEST_F(HostFilesTest, TwentyNodesReplacingOneTextFileAtOnceLeaveOneWholeRecord) {
  ScopedTempDir dir;
  constexpr int kNodes = 20;
  dir.Write("DOOR.SYS", "COM1:\r\nstart\r\n");
  auto record = [](int node) {
    return std::vector<std::string>(52, "line of node " + std::to_string(node));
  };
  std::vector<pid_t> nodes;
  for (int node = 1; node <= kNodes; ++node) {
    nodes.push_back(StartFileErrorChild([&] {
      files.ReadTextLines("DOOR.SYS", 52);
      files.ReplaceTextFile("DOOR.SYS", record(node));
    }));
  }
  int written = 0;
  for (pid_t pid : nodes) {
    const int status = WaitStatusOf(pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_TRUE(WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 75) << WEXITSTATUS(status);
    written += WEXITSTATUS(status) == 0 ? 1 : 0;
  }
  EXPECT_GE(written, 1);
  const std::string text = dir.Read("DOOR.SYS");
  bool whole = false;
  for (int node = 1; node <= kNodes; ++node) {
    std::string expected;
    for (const std::string& line : record(node)) expected += line + "\r\n";
    whole = whole || text == expected;
  }
  EXPECT_TRUE(whole) << text;
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"DOOR.SYS"});
}

}  // namespace
}  // namespace gazette
