#include "platform/posix_file_system.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <utility>

#include "support/platform_fakes.h"

namespace gazette {
namespace {

using testing::ErrorCodeOf;
using testing::FileErrorUnderFileSizeLimit;
using testing::ScopedTempDir;
namespace fs = std::filesystem;

std::vector<std::string> AllLines(FileSystem& files, const std::string& path) {
  TextFileReader reader = files.OpenText(path);
  std::vector<std::string> lines;
  while (std::optional<std::string> line = reader.ReadLine()) lines.push_back(*line);
  return lines;
}

TEST(DosErrorFromErrno, MapsPosixFailuresOntoDosCodes) {
  const struct {
    int error;
    int code;
  } cases[] = {
      {ENOENT, 53}, {ENOTDIR, 76}, {EACCES, 70}, {EPERM, 70},   {EROFS, 70},
      {ENOSPC, 61}, {EFBIG, 61},   {EDQUOT, 61}, {EEXIST, 58},  {EISDIR, 75},
      {ENAMETOOLONG, 64},          {ENXIO, 68},  {EIO, 57},     {EBADF, 52},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DosErrorFromErrno(c.error), c.code) << "errno " << c.error;
  }
}

TEST(ResolveDosPath, FindsTheExistingFileWhateverTheCase) {
  PosixFileSystem files;
  ScopedTempDir dir;
  fs::create_directories(dir.path() + "/Bbs/node1");
  std::ofstream(dir.path() + "/Bbs/node1/door.sys") << "x";
  std::ofstream(dir.path() + "/Bbs/PCBOARD.SYS") << "x";
  const std::string root = dir.path();
  const struct {
    std::string given;
    std::string expected;
  } cases[] = {
      {root + "/BBS/NODE1/DOOR.SYS", root + "/Bbs/node1/door.sys"},
      {root + "/bbs/Node1/Door.Sys", root + "/Bbs/node1/door.sys"},
      {"C:" + root + "\\BBS\\NODE1\\DOOR.SYS", root + "/Bbs/node1/door.sys"},
      {root + "//BBS/./pcboard.sys", root + "/Bbs/./PCBOARD.SYS"},
      // A new name: the directory is the host's, the name stays as given.
      {root + "/BBS/NODE1/NEW.TXT", root + "/Bbs/node1/NEW.TXT"},
      // A directory that does not exist: nothing after it can be found.
      {root + "/NONE/DOOR.SYS", root + "/NONE/DOOR.SYS"},
      {"BBS\\NODE1\\DOOR.SYS", "Bbs/node1/door.sys"},
      {"c:bbs/pcboard.SYS", "Bbs/PCBOARD.SYS"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(files.ResolveDosPath(c.given), c.expected) << c.given;
  }
}

TEST(ResolveDosPath, PrefersTheExactNameOverOtherCases) {
  PosixFileSystem files;
  ScopedTempDir dir;
  dir.Write("DOOR.SYS", "upper");
  dir.Write("door.sys", "lower");
  dir.Write("Door.Sys", "mixed");
  EXPECT_EQ(files.ResolveDosPath("door.sys"), "door.sys");
  EXPECT_EQ(files.ResolveDosPath("DOOR.SYS"), "DOOR.SYS");
  // No exact match: the first of the others in byte order, every time.
  EXPECT_EQ(files.ResolveDosPath("dOOR.SYS"), "DOOR.SYS");
}

TEST(FileReadable, OnlyRegularFilesThatOpen) {
  PosixFileSystem files;
  ScopedTempDir dir;
  dir.Write("NEWS.USA", "x");
  fs::create_directory(dir.path() + "/SUB");
  ASSERT_EQ(mkfifo((dir.path() + "/PIPE.SYS").c_str(), 0600), 0);
  EXPECT_TRUE(files.FileReadable("news.usa"));
  EXPECT_TRUE(files.FileReadable("C:NEWS.USA"));
  EXPECT_FALSE(files.FileReadable("C:\\NEWS.USA"));  // the root of the drive
  EXPECT_FALSE(files.FileReadable("MISSING.USA"));
  EXPECT_FALSE(files.FileReadable("SUB"));
  EXPECT_FALSE(files.FileReadable("PIPE.SYS"));  // and it must not hang
  EXPECT_FALSE(files.FileReadable(""));
}

TEST(TextFileReader, SplitsOnEveryDosLineEnd) {
  PosixFileSystem files;
  const struct {
    std::string content;
    std::vector<std::string> lines;
  } cases[] = {
      {"one\r\ntwo\r\n", {"one", "two"}},
      {"one\ntwo", {"one", "two"}},
      {"one\rtwo\r", {"one", "two"}},
      {"one\r\n\r\nthree", {"one", "", "three"}},
      {"\r\n", {""}},
      {"", {}},
      {"one\r\ntwo\x1a\r\nafter the end\r\n", {"one", "two"}},
      {"\x1a", {}},
      {"  blanks stay  \r\n\ttab\r\n", {"  blanks stay  ", "\ttab"}},
      {std::string("nul\0inside", 10) + "\r\n", {std::string("nul\0inside", 10)}},
      {"\xb3\xc4\xda\r\n", {"\xb3\xc4\xda"}},
  };
  for (const auto& c : cases) {
    ScopedTempDir dir;
    dir.Write("FILE.TXT", c.content);
    EXPECT_EQ(AllLines(files, "FILE.TXT"), c.lines) << ::testing::PrintToString(c.content);
  }
}

TEST(TextFileReader, CarriageReturnAndLineFeedSplitAcrossBufferRefills) {
  PosixFileSystem files;
  ScopedTempDir dir;
  // Sizes around the reader's buffer put the CR LF pair on both sides of a refill.
  for (std::size_t length : {4094u, 4095u, 4096u, 4097u, 8191u}) {
    const std::string first(length, 'a');
    dir.Write("FILE.TXT", first + "\r\nsecond\r\n");
    EXPECT_EQ(AllLines(files, "FILE.TXT"), (std::vector<std::string>{first, "second"})) << length;
  }
}

TEST(TextFileReader, EndOfFileAndReadingPastIt) {
  PosixFileSystem files;
  ScopedTempDir dir;
  dir.Write("FILE.TXT", "only\r\n");
  TextFileReader reader = files.OpenText("file.txt");
  EXPECT_FALSE(reader.AtEnd());
  EXPECT_EQ(reader.ReadLineOrFail(), "only");
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_EQ(reader.ReadLine(), std::nullopt);
  EXPECT_EQ(ErrorCodeOf([&] { reader.ReadLineOrFail(); }), 62);
  reader.Close();
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_EQ(ErrorCodeOf([&] { reader.ReadLine(); }), 52);
}

TEST(TextFileReader, OpeningFailuresCarryTheirDosCodes) {
  PosixFileSystem files;
  ScopedTempDir dir;
  fs::create_directory(dir.path() + "/SUB");
  dir.Write("FILE.TXT", "x");
  ASSERT_EQ(mkfifo((dir.path() + "/PIPE.TXT").c_str(), 0600), 0);
  const struct {
    std::string path;
    int code;
  } cases[] = {
      {"MISSING.TXT", 53}, {"SUB", 75}, {"PIPE.TXT", 75}, {"FILE.TXT/INNER", 76}, {"", 53},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorCodeOf([&] { TextFileReader reader = files.OpenText(c.path); }), c.code) << c.path;
  }
}

TEST(TextFileReader, RefusesALineLongerThanAnyDosLine) {
  PosixFileSystem files;
  ScopedTempDir dir;
  dir.Write("OK.TXT", std::string(32767, 'x') + "\r\n");
  EXPECT_EQ(AllLines(files, "OK.TXT").at(0).size(), 32767u);
  dir.Write("HUGE.TXT", std::string(40000, 'x'));
  EXPECT_EQ(ErrorCodeOf([&] { AllLines(files, "HUGE.TXT"); }), 14);
  dir.Write("EDGE.TXT", std::string(32768, 'x') + "\r\n");
  EXPECT_EQ(ErrorCodeOf([&] { AllLines(files, "EDGE.TXT"); }), 14);
}

// Each line as the parts ReadLinePart gives for it.
std::vector<std::vector<std::string>> AllLineParts(FileSystem& files, const std::string& path, std::size_t size) {
  TextFileReader reader = files.OpenText(path);
  std::vector<std::vector<std::string>> lines;
  std::vector<std::string> parts;
  bool ended = false;
  while (std::optional<std::string> part = reader.ReadLinePart(size, ended)) {
    parts.push_back(*part);
    if (ended) lines.push_back(std::exchange(parts, {}));
  }
  EXPECT_TRUE(parts.empty()) << "the file ended inside a line";
  return lines;
}

// Read in parts of any size, a file gives the lines ReadLine gives, each cut
// into full parts and one last part; a part that ends exactly where its line
// does takes the line end with it.
TEST(TextFileReader, LinesReadInPartsAreTheSameLines) {
  PosixFileSystem files;
  const std::string contents[] = {
      "one\r\ntwo\r\n", "one\ntwo", "one\rtwo\r", "one\r\n\r\nthree", "\r\n", "",
      "abc\r\nabcd\nabcdefg\r" "abcdefgh", "one\r\ntwo\x1a\r\nafter the end\r\n", "\x1a",
      std::string("nul\0inside", 10) + "\r\n", std::string(4095, 'a') + "\r\n" + std::string(9000, 'b'),
  };
  for (const std::string& content : contents) {
    ScopedTempDir dir;
    dir.Write("FILE.TXT", content);
    const std::vector<std::string> whole = AllLines(files, "FILE.TXT");
    for (std::size_t size : {1u, 2u, 3u, 4u, 7u, 4096u, 100000u}) {
      SCOPED_TRACE(::testing::PrintToString(content.substr(0, 20)) + " in parts of " +
                   std::to_string(size));
      const auto lines = AllLineParts(files, "FILE.TXT", size);
      ASSERT_EQ(lines.size(), whole.size());
      for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string joined;
        for (std::size_t k = 0; k < lines[i].size(); ++k) {
          joined += lines[i][k];
          if (k + 1 < lines[i].size()) {
            EXPECT_EQ(lines[i][k].size(), size);
          } else {
            EXPECT_LE(lines[i][k].size(), size);
            EXPECT_TRUE(!lines[i][k].empty() || lines[i].size() == 1);
          }
        }
        EXPECT_EQ(joined, whole[i]);
      }
    }
  }
}

// Parts have no length limit of their own: a line far past the longest a
// whole line may be is read to its end, and the line after it follows.
TEST(TextFileReader, ALineOfAnyLengthCanBeReadInParts) {
  PosixFileSystem files;
  ScopedTempDir dir;
  dir.Write("HUGE.TXT", std::string(100000, 'x') + "\r\nnext\r\n");
  const auto lines = AllLineParts(files, "HUGE.TXT", 4096);
  ASSERT_EQ(lines.size(), 2u);
  std::size_t total = 0;
  for (const std::string& part : lines[0]) total += part.size();
  EXPECT_EQ(total, 100000u);
  EXPECT_EQ(lines[0].size(), 25u);
  EXPECT_EQ(lines[1], std::vector<std::string>{"next"});
}

TEST(ReadTextLines, StopsAtTheLimitOrTheEnd) {
  PosixFileSystem files;
  ScopedTempDir dir;
  dir.Write("FILE.TXT", "1\r\n2\r\n3\r\n");
  EXPECT_EQ(files.ReadTextLines("FILE.TXT", 2), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(files.ReadTextLines("FILE.TXT", 10), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(files.ReadTextLines("FILE.TXT", 0), std::vector<std::string>{});
  EXPECT_EQ(ErrorCodeOf([&] { files.ReadTextLines("NONE.TXT", 3); }), 53);
}

TEST(Records, ReadAndWriteInPlaceByRecordNumber) {
  PosixFileSystem files;
  ScopedTempDir dir;
  dir.Write("USERS", "AAAABBBBCCCC");
  EXPECT_EQ(files.ReadRecord("users", 4, 2), (std::vector<std::uint8_t>{'B', 'B', 'B', 'B'}));
  files.WriteRecord("USERS", 4, 2, {'x', 'y', 'z', 0});
  EXPECT_EQ(dir.Read("USERS"), std::string("AAAAxyz\0CCCC", 12));
  files.WriteRecord("USERS", 4, 4, {'D', 'D', 'D', 'D'});
  EXPECT_EQ(dir.Read("USERS"), std::string("AAAAxyz\0CCCCDDDD", 16));
}

TEST(Records, FailuresLeaveTheFileAlone) {
  PosixFileSystem files;
  ScopedTempDir dir;
  dir.Write("USERS", "AAAABB");
  const struct {
    const char* what;
    std::function<void()> action;
    int code;
  } cases[] = {
      {"record ends past the file", [&] { files.ReadRecord("USERS", 4, 2); }, 62},
      {"record after the end", [&] { files.ReadRecord("USERS", 4, 3); }, 62},
      {"record number 0", [&] { files.ReadRecord("USERS", 4, 0); }, 63},
      {"missing file", [&] { files.ReadRecord("NONE", 4, 1); }, 53},
      {"write to missing file", [&] { files.WriteRecord("NONE", 4, 1, {1, 2, 3, 4}); }, 53},
      {"write record 0", [&] { files.WriteRecord("USERS", 4, 0, {1, 2, 3, 4}); }, 63},
      {"write wrong size", [&] { files.WriteRecord("USERS", 4, 1, {1, 2, 3}); }, 50},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorCodeOf(c.action), c.code) << c.what;
  }
  EXPECT_EQ(dir.Read("USERS"), "AAAABB");
  EXPECT_FALSE(dir.Exists("NONE"));
}

TEST(ReplaceTextFile, WritesCrLfLinesAndKeepsThePermissions) {
  PosixFileSystem files;
  ScopedTempDir dir;
  dir.Write("door.sys", "old\r\n");
  ASSERT_EQ(chmod((dir.path() + "/door.sys").c_str(), 0640), 0);
  files.ReplaceTextFile("DOOR.SYS", {"COM1:", "", "\xb3x"});
  EXPECT_EQ(dir.Read("door.sys"), "COM1:\r\n\r\n\xb3x\r\n");
  EXPECT_FALSE(dir.Exists("DOOR.SYS"));  // the host's file, not a new one
  struct stat st;
  ASSERT_EQ(stat((dir.path() + "/door.sys").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // Nothing but the file itself is left in the directory.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(ReplaceTextFile, CreatesAMissingFileAndFollowsALink) {
  PosixFileSystem files;
  ScopedTempDir dir;
  files.ReplaceTextFile("NEW.TXT", {"a"});
  EXPECT_EQ(dir.Read("NEW.TXT"), "a\r\n");
  fs::create_directory(dir.path() + "/real");
  dir.Write("real/chain.txt", "old\r\n");
  fs::create_symlink(dir.path() + "/real/chain.txt", dir.path() + "/CHAIN.TXT");
  files.ReplaceTextFile("CHAIN.TXT", {"new"});
  EXPECT_TRUE(fs::is_symlink(dir.path() + "/CHAIN.TXT"));
  EXPECT_EQ(dir.Read("real/chain.txt"), "new\r\n");
}

TEST(ReplaceTextFile, AFullDiskLeavesTheOriginalUntouched) {
  PosixFileSystem files;
  ScopedTempDir dir;
  const std::string original = "COM1:\r\n2400\r\n8\r\n";
  dir.Write("DOOR.SYS", original);
  const std::vector<std::string> lines(200, std::string(60, 'x'));
  EXPECT_EQ(FileErrorUnderFileSizeLimit(1024, [&] { files.ReplaceTextFile("DOOR.SYS", lines); }), 61);
  EXPECT_EQ(dir.Read("DOOR.SYS"), original);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
      << "the temporary file must be removed";
}

TEST(ReplaceTextFile, ANonRegularTargetIsRefused) {
  PosixFileSystem files;
  ScopedTempDir dir;
  fs::create_directory(dir.path() + "/DOOR.SYS");
  EXPECT_EQ(ErrorCodeOf([&] { files.ReplaceTextFile("DOOR.SYS", {"x"}); }), 75);
  EXPECT_TRUE(fs::is_directory(dir.path() + "/DOOR.SYS"));
}

TEST(AppendLine, AddsOneCrLfLineAtTheEnd) {
  PosixFileSystem files;
  ScopedTempDir dir;
  files.AppendLine("wicket.err", "first");
  files.AppendLine("WICKET.ERR", "second");  // the same file, whatever the case
  EXPECT_EQ(dir.Read("wicket.err"), "first\r\nsecond\r\n");
  EXPECT_FALSE(dir.Exists("WICKET.ERR"));
}

TEST(AppendLine, LinesFromSeveralProcessesNeverInterleave) {
  PosixFileSystem files;
  ScopedTempDir dir;
  constexpr int kWriters = 4;
  constexpr int kLines = 200;
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t pid = fork();
    if (pid == 0) {
      const std::string line = "node " + std::to_string(w) + " " + std::string(300, char('a' + w));
      for (int i = 0; i < kLines; ++i) files.AppendLine("SHARED.LOG", line);
      _exit(0);
    }
    children.push_back(pid);
  }
  // The door's signal handlers, installed by other tests of this program,
  // do not restart an interrupted wait.
  for (pid_t pid : children) {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  const std::vector<std::string> lines = files.ReadTextLines("SHARED.LOG", 10000);
  ASSERT_EQ(lines.size(), std::size_t(kWriters * kLines));
  std::map<std::string, int> counts;
  for (const std::string& line : lines) ++counts[line];
  ASSERT_EQ(counts.size(), std::size_t(kWriters));
  for (const auto& [line, count] : counts) EXPECT_EQ(count, kLines) << line.substr(0, 8);
}

TEST(AppendLine, AFullDiskIsReported) {
  PosixFileSystem files;
  ScopedTempDir dir;
  dir.Write("WICKET.ERR", "old\r\n");
  EXPECT_EQ(FileErrorUnderFileSizeLimit(5, [&] { files.AppendLine("WICKET.ERR", "more"); }), 61);
  EXPECT_EQ(dir.Read("WICKET.ERR"), "old\r\n");
}

TEST(AppendLine, AFifoWithoutReaderFailsInsteadOfHanging) {
  PosixFileSystem files;
  ScopedTempDir dir;
  ASSERT_EQ(mkfifo((dir.path() + "/USATODAY.LOG").c_str(), 0600), 0);
  EXPECT_EQ(ErrorCodeOf([&] { files.AppendLine("USATODAY.LOG", "x"); }), 68);
}

TEST(ListDosNames, MatchesDosWildcardsOnEightThreeNames) {
  PosixFileSystem files;
  ScopedTempDir dir;
  for (const char* name : {"NEWS.USA", "legal.usa", "Sports.Usa", "readme", "a.b", "LONGNAME1.USA",
                           "news.usa4", "with space.usa", ".hidden.usa", "two.dots.usa", "X.US",
                           "trailing.", "PLUS+.USA"}) {
    dir.Write(name, "x");
  }
  fs::create_directory(dir.path() + "/DIR.USA");
  const struct {
    std::string pattern;
    std::set<std::string> names;
  } cases[] = {
      {"*.USA", {"NEWS.USA", "legal.usa", "Sports.Usa"}},
      {"*.usa", {"NEWS.USA", "legal.usa", "Sports.Usa"}},
      {std::string("*.USA\0", 6), {"NEWS.USA", "legal.usa", "Sports.Usa"}},
      {"*.*", {"NEWS.USA", "legal.usa", "Sports.Usa", "readme", "a.b", "X.US"}},
      {"*", {"readme"}},
      {"?.*", {"a.b", "X.US"}},
      {"NEWS.?SA", {"NEWS.USA"}},
      {"N*.USA", {"NEWS.USA"}},
      {"*.US?", {"NEWS.USA", "legal.usa", "Sports.Usa", "X.US"}},
      {"????.USA", {"NEWS.USA"}},
      {"NONE.*", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> found = files.ListDosNames(dir.path(), c.pattern);
    EXPECT_EQ(std::set<std::string>(found.begin(), found.end()), c.names) << c.pattern;
    EXPECT_EQ(found.size(), c.names.size()) << c.pattern;
  }
}

TEST(ListDosNames, TheCurrentDirectoryAndADirectoryInThePattern) {
  PosixFileSystem files;
  ScopedTempDir dir;
  dir.Write("NEWS.USA", "x");
  fs::create_directory(dir.path() + "/Sub");
  dir.Write("Sub/TECH.USA", "x");
  EXPECT_EQ(files.ListDosNames("", "*.USA"), std::vector<std::string>{"NEWS.USA"});
  EXPECT_EQ(files.ListDosNames("", "SUB\\*.USA"), std::vector<std::string>{"TECH.USA"});
  EXPECT_EQ(files.ListDosNames("SUB", "*.USA"), std::vector<std::string>{"TECH.USA"});
  EXPECT_EQ(files.ListDosNames("MISSING", "*.USA"), std::vector<std::string>{});
}

}  // namespace
}  // namespace gazette
