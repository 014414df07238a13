// Several nodes of one board share the door's directory, and with it
// WICKET.ERR and usatoday.log. Many nodes appending at once must leave only
// whole lines, and a disk that fills in the middle of a line must not leave
// half of it for the next node's line to be glued to.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "door/exit.h"
#include "news/download.h"
#include "news/news_caller.h"
#include "platform/file_system.h"
#include "platform/program_exit.h"
#include "support/fakes.h"

namespace gazette {
namespace {

using testing::DoorHarness;
using testing::RunUnderFileSizeLimit;
using testing::RunWithoutWriteAccess;
using testing::ScopedTempDir;

std::vector<std::string> CrLfLines(const std::string& text, std::string* rest) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  *rest = text.substr(start);
  return lines;
}

// Runs `body` in `nodes` child processes at once, each told its number;
// true when every child ended normally.
bool RunNodes(int nodes, const std::function<void(int)>& body) {
  std::vector<pid_t> children;
  for (int node = 1; node <= nodes; ++node) {
    const pid_t pid = fork();
    if (pid == 0) {
      int status = 0;
      try {
        body(node);
      } catch (...) {
        status = 3;
      }
      _exit(status);
    }
    children.push_back(pid);
  }
  bool allWell = true;
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    allWell = allWell && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  return allWell;
}

// Runs `body` in a door of its own, but with the shared directory as the
// working directory, as a node started in the door's folder has it.
void AsNodeIn(const std::string& shared, const std::function<void(DoorHarness&)>& body) {
  DoorHarness h;
  const std::string own = h.dir.path();
  std::filesystem::current_path(shared);
  body(h);
  std::filesystem::current_path(own);
}

constexpr int kNodes = 8;
constexpr int kEntriesEach = 200;

TEST(SharedLogs, ManyNodesReportingErrorsLeaveOnlyWholeLines) {
  ScopedTempDir shared;
  ASSERT_TRUE(RunNodes(kNodes, [&](int node) {
    AsNodeIn(shared.path(), [&](DoorHarness& h) {
      for (int i = 0; i < kEntriesEach; ++i) {
        // Each node its own error and place, so every line says who wrote it.
        h.RunToExit([&] { ReportError(h.door, 53, node * 1000 + i); });
      }
    });
  }));
  std::string rest;
  const std::vector<std::string> lines = CrLfLines(shared.Read("WICKET.ERR"), &rest);
  EXPECT_EQ(rest, "");
  ASSERT_EQ(lines.size(), std::size_t(kNodes * kEntriesEach));
  const std::regex whole(R"(Wicket: ERROR #  53  in Line (\d+)  ON 03-14-1994 AT 12:\d\d:\d\d)");
  std::vector<int> seen(kNodes * kEntriesEach, 0);
  for (const std::string& line : lines) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, whole)) << line;
    const int place = std::stoi(m[1]);
    const int node = place / 1000;
    const int entry = place % 1000;
    ASSERT_GE(node, 1);
    ASSERT_LE(node, kNodes);
    ASSERT_LT(entry, kEntriesEach);
    ++seen[std::size_t((node - 1) * kEntriesEach + entry)];
  }
  for (int count : seen) EXPECT_EQ(count, 1);
}

TEST(SharedLogs, ManyNodesDownloadingLeaveOnlyWholeLogLines) {
  ScopedTempDir shared;
  shared.Write("legal.usa", "Court news\r\n");
  ASSERT_TRUE(RunNodes(kNodes, [&](int node) {
    AsNodeIn(shared.path(), [&](DoorHarness& h) {
      testing::MakeNewsCaller(h, false);
      h.door.rec.ComPort = static_cast<std::int16_t>(node);
      // A long name makes each line longer than one small write would take.
      h.door.rec.UserName = "NODE " + std::to_string(node) + " " + std::string(300, 'N');
      for (int i = 0; i < kEntriesEach; ++i) {
        h.link.QueueInput("X\r", 1000);
        if (h.RunToExit([&] { DownloadArchive(h.door); })) throw std::runtime_error("ended");
      }
    });
  }));
  std::string rest;
  const std::vector<std::string> lines = CrLfLines(shared.Read("usatoday.log"), &rest);
  EXPECT_EQ(rest, "");
  ASSERT_EQ(lines.size(), std::size_t(kNodes * kEntriesEach));
  std::vector<int> perNode(kNodes + 1, 0);
  const std::regex whole(
      "\"NODE (\\d) N{300},03-14-1994,12:\\d\\d,usatoday.zip,dsz port (\\d) pB4096 sx -k "
      "usatoday.zip\"");
  for (const std::string& line : lines) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, whole)) << line.substr(0, 80);
    EXPECT_EQ(m[1], m[2]);
    ++perNode[std::size_t(std::stoi(m[1]))];
  }
  for (int node = 1; node <= kNodes; ++node) EXPECT_EQ(perNode[std::size_t(node)], kEntriesEach);
}

struct FullLogCase {
  const char* name;
  std::string file;
  std::function<void(DoorHarness&)> append;
};

void PrintTo(const FullLogCase& c, std::ostream* out) { *out << c.name; }

class FullLogTest : public ::testing::TestWithParam<FullLogCase> {};

// The disk fills in the middle of the line: the log keeps the lines it had
// and the next node's line starts on a line of its own.
TEST_P(FullLogTest, AppendThatDoesNotFitLeavesNoPartOfItsLine) {
  const FullLogCase& c = GetParam();
  DoorHarness h;
  const std::string before = "an earlier whole line\r\n";
  h.dir.Write(c.file, before);
  // Room for a few more bytes, not for a whole line.
  const int status = RunUnderFileSizeLimit(before.size() + 20, [&] { c.append(h); });
  EXPECT_TRUE(status == 0 || status == 1) << status;
  EXPECT_EQ(h.dir.Read(c.file), before);
}

INSTANTIATE_TEST_SUITE_P(
    Logs, FullLogTest,
    ::testing::Values(
        FullLogCase{"ErrorLog", "WICKET.ERR",
                    [](DoorHarness& h) { ReportError(h.door, 61, 9919); }},
        FullLogCase{"DownloadLog", "usatoday.log",
                    [](DoorHarness& h) {
                      testing::MakeNewsCaller(h, false);
                      h.door.rec.UserName = "JOHN SMITH";
                      h.link.QueueInput("X\r", 1000);
                      DownloadArchive(h.door);
                    }},
        FullLogCase{"AppendLine", "shared.log",
                    [](DoorHarness& h) {
                      try {
                        h.door.os.files.AppendLine("shared.log", std::string(100, 'x'));
                      } catch (const FileError& error) {
                        if (error.code != 61) throw;
                      }
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

// A directory the node may not write in (as the unprivileged user a node
// runs as): the error report cannot log and the download cannot log, yet
// the one still ends the program and the other goes back to the menu.
TEST(ReadOnlyLogs, NeitherLogStopsTheDoorOutsideItsOwnWays) {
  struct Case {
    const char* name;
    std::function<void(DoorHarness&)> body;
    int status;  // 0: the program ended; 1: the body returned
  };
  const std::vector<Case> cases = {
      {"ErrorReport", [](DoorHarness& h) { ReportError(h.door, 53, 30); }, 0},
      {"Download",
       [](DoorHarness& h) {
         testing::MakeNewsCaller(h, false);
         h.link.QueueInput("X\r", 1000);
         DownloadArchive(h.door);
       },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoorHarness h;
    const int status = RunWithoutWriteAccess(h.dir.path(), [&] { c.body(h); });
    ASSERT_NE(status, -1);
    EXPECT_EQ(status, c.status);
    EXPECT_FALSE(h.dir.Exists("WICKET.ERR"));
    EXPECT_FALSE(h.dir.Exists("usatoday.log"));
  }
}

}  // namespace
}  // namespace gazette
