// What only the files on disk can show: errno mapped onto DOS codes,
// FIFOs, permissions and links kept, full disks, several processes at once.
// What the files in memory do alike is in file_system_contract_test.cpp.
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

TEST(DosErrorFromErrno, MapsPosixFailuresOntoDosCodes) {
  // Several causes share one code: the three permission errors give 70, and a full disk, a file
  // size limit and a quota all give 61. The full disk tests below lean on this, since they provoke
  // a size limit and expect 61.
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

// A FIFO planted where a file should be is no text file, and opening it
// must not hang.
TEST(TextFileReader, AFifoIsNotARegularFile) {
  PosixFileSystem files;
  ScopedTempDir dir;
  ASSERT_EQ(mkfifo((dir.path() + "/PIPE.TXT").c_str(), 0600), 0);
  EXPECT_FALSE(files.FileReadable("PIPE.TXT"));
  // The lower-case name finds PIPE.TXT, as lookups disregard case. That is why ReadRecord below
  // fails with 75, the code for something that is not a proper file, and not with 53 for a missing
  // one.
  EXPECT_EQ(files.FileExists("pipe.txt"), 0);
  EXPECT_EQ(ErrorCodeOf([&] { files.OpenText("PIPE.TXT"); }), 75);
  EXPECT_EQ(ErrorCodeOf([&] { files.ReadRecord("pipe.txt", 1, 1); }), 75);
}

TEST(ReplaceTextFile, WritesCrLfLinesAndKeepsThePermissions) {
  PosixFileSystem files;
  ScopedTempDir dir;
  dir.Write("door.sys", "old\r\n");
  ASSERT_EQ(chmod((dir.path() + "/door.sys").c_str(), 0640), 0);
  // An empty string still produces a line, a bare CR LF, and the byte 0xb3 is written unchanged
  // with no conversion to UTF-8. The hex escape ends before the x, which is not a hex digit.
  files.ReplaceTextFile("DOOR.SYS", {"COM1:", "", "\xb3x"});
  EXPECT_EQ(dir.Read("door.sys"), "COM1:\r\n\r\n\xb3x\r\n");
  EXPECT_FALSE(dir.Exists("DOOR.SYS"));  // the host's file, not a new one
  struct stat st;
  ASSERT_EQ(stat((dir.path() + "/door.sys").c_str(), &st), 0);
  // The mask 07777 drops the file type bits that st_mode also carries, leaving just the
  // permissions to compare with 0640.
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
  // Renaming a new file over the link's own name would turn the link into a regular file and leave
  // real/chain.txt with its old text. The replacement therefore has to act on the link's target,
  // and the checks below look at both ends.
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
  // 200 lines of 60 characters plus CR LF make 12400 bytes, far beyond the limit of 1024, while
  // the 16-byte original fits easily. The failure thus strikes while the new text is being
  // written.
  const std::vector<std::string> lines(200, std::string(60, 'x'));
  // A write past the file size limit fails with EFBIG, which gives the same code as a full disk
  // without having to fill one. The original survives only if the new text is completed elsewhere
  // before it takes the file's place.
  EXPECT_EQ(FileErrorUnderFileSizeLimit(1024, [&] { files.ReplaceTextFile("DOOR.SYS", lines); }), 61);
  EXPECT_EQ(dir.Read("DOOR.SYS"), original);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
      << "the temporary file must be removed";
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
      // The letter and number are fixed per writer, so all 200 lines of one writer are identical
      // and can simply be counted.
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
  // A line torn or mixed with another would add a key of its own, so exactly four distinct lines,
  // 200 of each, means 800 whole lines. The total alone would miss two lines that had swapped
  // pieces.
  ASSERT_EQ(counts.size(), std::size_t(kWriters));
  for (const auto& [line, count] : counts) EXPECT_EQ(count, kLines) << line.substr(0, 8);
}

TEST(AppendLine, AFullDiskIsReported) {
  PosixFileSystem files;
  ScopedTempDir dir;
  dir.Write("WICKET.ERR", "old\r\n");
  // The file already holds 5 bytes, the three letters and CR LF, so with a limit of 5 not even the
  // first byte of the new line fits. The old contents must come through unchanged and the failure
  // must reach the caller.
  EXPECT_EQ(FileErrorUnderFileSizeLimit(5, [&] { files.AppendLine("WICKET.ERR", "more"); }), 61);
  EXPECT_EQ(dir.Read("WICKET.ERR"), "old\r\n");
}

TEST(AppendLine, AFifoWithoutReaderFailsInsteadOfHanging) {
  PosixFileSystem files;
  ScopedTempDir dir;
  // Opening a FIFO for writing normally waits until somebody reads it. A non-blocking open fails
  // with ENXIO instead, which the table above turns into 68, so a node cannot be held up by a
  // planted log.
  ASSERT_EQ(mkfifo((dir.path() + "/USATODAY.LOG").c_str(), 0600), 0);
  EXPECT_EQ(ErrorCodeOf([&] { files.AppendLine("USATODAY.LOG", "x"); }), 68);
}

}  // namespace
}  // namespace gazette
