/*
 * Checks the sysop's log on real files, in two layers. AppendLogLine adds one line to a named file
 * and returns an empty string, or the cause when it refuses or fails. LogFile writes records to
 * such a file and also echoes them to standard error at once, later or not at all, according to
 * its Echo value. The tests capture standard error through a pipe and read the file back to
 * compare both outputs.
 */
#include "platform/log_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/descriptor_fixtures.h"
#include "support/platform_fakes.h"

namespace gazette {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, just like an empty file, so a test that
// expects "" does not prove the file exists.
std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(AppendLogLineTest, AppendsWholeLinesCreatingTheFile) {
  testing::ScopedTempDir dir;
  const std::string path = dir.path() + "/gazette.log";
  EXPECT_EQ(AppendLogLine(path, "first"), "");
  EXPECT_EQ(AppendLogLine(path, "second"), "");
  EXPECT_EQ(FileText(path), "first\nsecond\n");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // 0022 picks out the write bits of group and others: a mode of 0644 leaves 0, while 0664 would
  // leave 0020 and fail.
  EXPECT_EQ(st.st_mode & 0022, 0u) << "nobody else may write the sysop's log";
}

TEST(AppendLogLineTest, WritesOnlyARegularFileAndNeverBlocks) {
  testing::ScopedTempDir dir;
  const std::string target = dir.Write("elsewhere.txt", "untouched\n");
  ASSERT_EQ(symlink(target.c_str(), (dir.path() + "/link.log").c_str()), 0);
  ASSERT_EQ(mkfifo((dir.path() + "/fifo.log").c_str(), 0600), 0);
  fs::create_directory(dir.path() + "/folder.log");
  // A FIFO with a reader opens at once; it must still be refused.
  ASSERT_EQ(mkfifo((dir.path() + "/read-fifo.log").c_str(), 0600), 0);
  // O_NONBLOCK lets the reading end open with no writer present; without it this test would hang
  // here. The descriptor stays open through the loop, so "read-fifo.log" can be refused only for
  // its file type, whereas "fifo.log" has no reader and fails in the open itself.
  const int reader = open((dir.path() + "/read-fifo.log").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);

  const std::map<std::string, std::string> refused = {
      {"link.log", "a symbolic link, not followed"},
      {"fifo.log", "No such device or address"},
      {"read-fifo.log", "not a regular file"},
      {"folder.log", "Is a directory"},
  };
  for (const auto& [name, cause] : refused) {
    EXPECT_EQ(AppendLogLine(dir.path() + "/" + name, "record"), cause) << name;
  }
  EXPECT_EQ(AppendLogLine("/dev/null", "record"), "not a regular file");
  EXPECT_EQ(AppendLogLine("", "record"), "no file name");
  EXPECT_EQ(AppendLogLine(dir.path() + "/missing/gazette.log", "record"), "No such file or directory");
  EXPECT_EQ(FileText(target), "untouched\n");
  char buffer[16];
  // With no writer left read gives 0, and otherwise it gives -1 when nothing is waiting; both are
  // below 1, while a leaked record would give a positive count.
  EXPECT_LT(read(reader, buffer, sizeof buffer), 1) << "nothing went into the FIFO";
  close(reader);
}

// Nodes are processes: several appending at once must leave every line
// whole and none lost.
TEST(AppendLogLineTest, LinesOfNodesWritingAtOnceNeverMix) {
  testing::ScopedTempDir dir;
  const std::string path = dir.path() + "/gazette.log";
  constexpr int kNodes = 6, kLines = 300;
  std::vector<pid_t> nodes;
  for (int node = 0; node < kNodes; ++node) {
    // The child reports through its exit status and leaves by _exit, so it neither runs on into
    // the remaining tests nor flushes output buffers copied from the parent.
    const pid_t pid = fork();
    if (pid == 0) {
      for (int i = 0; i < kLines; ++i) {
        // Each node has its own letter and length, from 200 characters of 'a' for node 0 to 385 of
        // 'f' for node 5, so a piece of another node's line shows up in the tail.
        const std::string line = "node " + std::to_string(node) + " line " + std::to_string(i) + " " +
                                 std::string(200 + node * 37, static_cast<char>('a' + node));
        if (!AppendLogLine(path, line).empty()) _exit(1);
      }
      _exit(0);
    }
    nodes.push_back(pid);
  }
  for (pid_t pid : nodes) {
    // A wait that a signal handler of another test cuts short is waited again.
    const int status = testing::WaitStatusOf(pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::istringstream text(FileText(path));
  std::map<int, int> next;  // each node's lines arrive in its own order
  std::string line;
  int count = 0;
  while (std::getline(text, line)) {
    ++count;
    int node = -1, index = -1;
    ASSERT_EQ(std::sscanf(line.c_str(), "node %d line %d", &node, &index), 2) << line.substr(0, 40);
    ASSERT_GE(node, 0);
    ASSERT_LT(node, kNodes);
    // A new map entry starts at 0, so each node must count 0, 1, 2 and so on; a lost, repeated or
    // reordered line breaks the sequence.
    EXPECT_EQ(index, next[node]++);
    const std::string tail = line.substr(line.rfind(' ') + 1);
    EXPECT_EQ(tail, std::string(200 + node * 37, static_cast<char>('a' + node))) << "line mixed";
  }
  // The sequence check cannot notice lines missing at a node's end; the total of 6 * 300 = 1800
  // does.
  EXPECT_EQ(count, kNodes * kLines);
}

// Standard error redirected into a pipe for the test's lifetime.
class StandardErrorCapture {
 public:
  // The old standard error has to be duplicated before dup2 replaces it. pipe_ is declared ahead
  // of saved_ and is therefore ready by the time the body uses it.
  StandardErrorCapture() : saved_(dup(STDERR_FILENO)) { dup2(pipe_.write_end.get(), STDERR_FILENO); }
  ~StandardErrorCapture() {
    // Standard error goes back before the pipe member is destroyed, which happens after this body.
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  // Reading consumes the text, so each call returns only what was written since the one before.
  std::string Take() { return testing::ReadQuiet(pipe_.read_end.get(), 20); }

 private:
  testing::Pipe pipe_;
  int saved_;
};

TEST(LogFileTest, EachRecordGoesToTheFileAndToStandardErrorAsTheEchoSays) {
  testing::ScopedTempDir dir;
  const std::string path = dir.path() + "/gazette.log";
  StandardErrorCapture err;

  LogFile now(path, LogFile::Echo::kNow);
  now.Write("one");
  EXPECT_EQ(err.Take(), "one\n");

  // kLater queues records for the echo only; the file gets them in any case. ReleaseHeld prints
  // the queue in order and switches to immediate echo, so "four" appears without another release.
  LogFile later(path, LogFile::Echo::kLater);
  later.Write("two");
  later.Write("three");
  EXPECT_EQ(err.Take(), "") << "held while the sysop's console is up";
  later.ReleaseHeld();
  EXPECT_EQ(err.Take(), "two\nthree\n");
  later.Write("four");
  EXPECT_EQ(err.Take(), "four\n") << "the console is gone now";
  later.ReleaseHeld();
  EXPECT_EQ(err.Take(), "") << "each line once";

  LogFile never(path, LogFile::Echo::kNever);
  never.Write("five");
  never.ReleaseHeld();
  EXPECT_EQ(err.Take(), "");

  // All three logs append to one path, so the file holds all five records in order, whatever each
  // echo did.
  EXPECT_EQ(FileText(path), "one\ntwo\nthree\nfour\nfive\n");
}

TEST(LogFileTest, ALogThatCannotBeWrittenIsSaidOnceAndTheRecordsStillShow) {
  testing::ScopedTempDir dir;
  // A directory in the log's place makes appending fail for anyone, even root, which permission
  // bits would not.
  fs::create_directory(dir.path() + "/gazette.log");
  StandardErrorCapture err;
  LogFile log(dir.path() + "/gazette.log", LogFile::Echo::kNow);
  log.Write("one");
  log.Write("two");
  // Both writes fail, yet the complaint comes once, ahead of the first record, and neither record
  // is lost from standard error.
  EXPECT_EQ(err.Take(), "gazette: the sysop's log \"" + dir.path() +
                            "/gazette.log\" cannot be written: Is a directory\none\ntwo\n");
}

}  // namespace
}  // namespace gazette
