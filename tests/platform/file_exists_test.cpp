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

TEST(DosVersion, ReportsSixTwentyTwo) {
  int major = 0;
  int minor = 0;
  DosVersion(major, minor);
  EXPECT_EQ(major, 6);
  EXPECT_EQ(minor, 22);
}

}  // namespace
}  // namespace gazette
