#include "platform/dos_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/platform_fakes.h"

namespace gazette {
namespace {

using testing::ScopedTempDir;
using namespace std::string_literals;

TEST(FileExists, AnswersMinusOneOnlyForAReadableFile) {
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
      {long79 + "XYZ", -1},      // only 79 characters are looked at
  };
  for (const Case& c : cases) EXPECT_EQ(FileExists(c.name), c.result) << c.name;
}

TEST(FileExists, ADirectoryIsNotAFile) {
  ScopedTempDir dir;
  ASSERT_EQ(::mkdir((dir.path() + "/FOLDER.TXT").c_str(), 0755), 0);
  EXPECT_EQ(FileExists("FOLDER.TXT"), 0);
}

TEST(FileExists, AFileThatCannotBeReadIsNotThere) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  ScopedTempDir dir;
  const std::string path = dir.Write("LOCKED.TXT", "x");
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  EXPECT_EQ(FileExists("LOCKED.TXT"), 0);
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
