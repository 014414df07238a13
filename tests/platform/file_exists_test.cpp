#include "platform/posix_file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "support/platform_fakes.h"

namespace gazette {
namespace {

using testing::ScopedTempDir;
using namespace std::string_literals;

TEST(FileExists, AnswersMinusOneOnlyForAReadableFile) {
  PosixFileSystem files;
  ScopedTempDir dir;
  dir.Write("THERE.TXT", "x");
  const std::string long79(79, 'L');
  dir.Write(long79, "x");
  struct Case {
    std::string name;
    int result;
  } cases[] = {
      {"", 0},
      {"THERE.TXT", -1},
      {"there.txt", -1},
      {"MISSING.TXT", 0},
      {"NODIR\\THERE.TXT", 0},
      {"THERE.TXT\0junk"s, -1},  // read up to the zero
      {"\0THERE.TXT"s, 0},
      {long79, -1},
      {long79 + "XYZ", 0},  // the whole name is looked at, not its first 79 characters
  };
  for (const Case& c : cases) EXPECT_EQ(files.FileExists(c.name), c.result) << c.name;
}

// Paths on this system are as long as it allows: a drop file far below the
// root of a board is found however many characters lead to it.
TEST(FileExists, AnAbsolutePathOfAnyLengthTheSystemAllows) {
  PosixFileSystem files;
  ScopedTempDir dir;
  std::string path = dir.path();
  for (int level = 0; level < 12; ++level) {
    path += "/node-folder-" + std::to_string(level);
    ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
  }
  const std::string file = path + "/DOOR.SYS";
  ASSERT_GT(file.size(), 200u);
  std::ofstream(file) << "COM1:\r\n";
  EXPECT_EQ(files.FileExists(file), -1) << file.size() << " characters";
  EXPECT_EQ(files.FileExists(path + "/MISSING.SYS"), 0);
  // Cut anywhere, the path would name another file: one that exists at the
  // cut must not make a missing file look present.
  const std::string cut = file.substr(0, 79);
  EXPECT_EQ(files.FileExists(cut + "/NOT-THERE/DOOR.SYS"), 0);
}

TEST(FileExists, ADirectoryIsNotAFile) {
  PosixFileSystem files;
  ScopedTempDir dir;
  ASSERT_EQ(::mkdir((dir.path() + "/FOLDER.TXT").c_str(), 0755), 0);
  EXPECT_EQ(files.FileExists("FOLDER.TXT"), 0);
}

TEST(FileExists, AFileThatCannotBeReadIsNotThere) {
  PosixFileSystem files;
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  ScopedTempDir dir;
  const std::string path = dir.Write("LOCKED.TXT", "x");
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  EXPECT_EQ(files.FileExists("LOCKED.TXT"), 0);
}

TEST(DosVersion, ReportsSixTwentyTwo) {
  int major = 0;
  int minor = 0;
  DosVersion(major, minor);
  EXPECT_EQ(major, 6);
  EXPECT_EQ(minor, 22);
}

}  // namespace
}  // namespace gazette
