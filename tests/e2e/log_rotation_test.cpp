// The installed logrotate snippet, run by logrotate itself against a door
// folder while nodes are in the middle of their calls: each log is renamed,
// the calls go on, and every line of every node is in the old file or in the
// new one the door creates, whole.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "pty_support.h"

namespace gazette::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kLogrotate = "/usr/sbin/logrotate";

std::string ReadIfThere(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// One node's call on a socket of its own, held at the menu until Quit().
class Node {
 public:
  Node(const NodeDir& dir, int number) {
    const std::string folder = "node" + std::to_string(number);
    fs::create_directory(dir.path() + "/" + folder);
    dir.Write(folder + "/DOOR.SYS", DoorSys());
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
    line_ = CallerEnd(pair[1]);
    LaunchOptions options;
    options.directory = dir.path();
    options.arguments = {"--link=fd:3", "--node=" + std::to_string(number),
                         "--drop-file=" + dir.path() + "/" + folder + "/DOOR.SYS", "gazette.cfg"};
    options.descriptors = {{3, pair[0]}};
    door_ = std::make_unique<DoorProcess>(options);
    close(pair[0]);
  }
  bool ToTheMenu() {
    if (!line_.WaitFor("\x1b[6n")) return false;
    line_.Send("\x1b[24;80R");
    if (!line_.WaitFor("to Continue")) return false;
    line_.Mark();
    line_.Send("\r");
    return line_.WaitFor("  Your Selection? ");
  }
  bool Quit() {
    line_.Mark();
    line_.Send("Q\r");
    return line_.WaitFor("reloads.") && door_->WaitExit() == 0;
  }

 private:
  CallerEnd line_;
  std::unique_ptr<DoorProcess> door_;
};

int CountOf(const std::string& text, const std::string& what) {
  int count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

TEST(LogRotation, TheSnippetRenamesTheLogsWhileNodesRunAndNoLineIsLost) {
  ASSERT_TRUE(fs::exists(kLogrotate)) << "logrotate is missing (scripts/install-deps.sh installs it)";
  NodeDir dir;
  WriteNode(dir);
  // The snippet as installed, for a board in this folder instead of
  // /var/lib/gazette.
  std::string snippet = ReadIfThere(std::string(GAZETTE_SOURCE_DIR) + "/docs/examples/gazette.logrotate");
  ASSERT_NE(snippet.find("/var/lib/gazette/gazette.log"), std::string::npos);
  for (std::size_t at = snippet.find("/var/lib/gazette/"); at != std::string::npos;
       at = snippet.find("/var/lib/gazette/", at)) {
    snippet.replace(at, std::string("/var/lib/gazette").size(), dir.path());
  }
  NodeDir config;
  config.Write("gazette", snippet);

  // A failure for WICKET.ERR: a node whose drop file is missing. It sits
  // through its notice and its report's pause, so it runs beside the calls.
  auto startFailingCall = [&] {
    LaunchOptions options;
    options.directory = dir.path();
    options.arguments = {"--link=fd:0", "--node=9", "--drop-file=" + dir.path() + "/node9/DOOR.SYS", "gazette.cfg"};
    return std::make_unique<DoorProcess>(options);
  };

  // Before the rotation: a call that ends and the failure. Three nodes
  // start beside them and are at the menu while logrotate runs.
  std::unique_ptr<DoorProcess> failing = startFailingCall();
  Node early(dir, 1);
  std::vector<std::unique_ptr<Node>> running;
  for (int number = 2; number <= 4; ++number) running.push_back(std::make_unique<Node>(dir, number));
  ASSERT_TRUE(early.ToTheMenu());
  ASSERT_TRUE(early.Quit());
  ASSERT_EQ(failing->WaitExit(), 0);
  ASSERT_TRUE(fs::exists(dir.path() + "/WICKET.ERR"));
  for (std::size_t i = 0; i < running.size(); ++i) {
    ASSERT_TRUE(running[i]->ToTheMenu()) << "node " << i + 2;
  }
  const std::string command = kLogrotate + " -f -s " + config.path() + "/state " + config.path() + "/gazette 2>" +
                              config.path() + "/errors";
  ASSERT_EQ(std::system(command.c_str()), 0) << config.Read("errors");
  EXPECT_TRUE(fs::exists(dir.path() + "/gazette.log.1"));
  EXPECT_TRUE(fs::exists(dir.path() + "/WICKET.ERR.1"));
  EXPECT_FALSE(fs::exists(dir.path() + "/gazette.log")) << "nocreate: the door makes the new one";

  failing = startFailingCall();
  for (auto& node : running) EXPECT_TRUE(node->Quit());
  ASSERT_EQ(failing->WaitExit(), 0);

  const std::string before = ReadIfThere(dir.path() + "/gazette.log.1");
  const std::string after = ReadIfThere(dir.path() + "/gazette.log");
  EXPECT_EQ(CountOf(before, " call: caller "), 2) << before;  // node 1 and the failing node 9
  EXPECT_NE(before.find(" node 1 call: caller \"JOHN DOE\""), std::string::npos) << before;
  for (int number = 2; number <= 4; ++number) {
    EXPECT_EQ(CountOf(after, " node " + std::to_string(number) + " call: caller \"JOHN DOE\", link descriptor, "
                                "ended quit, "),
              1)
        << after;
  }
  // Every line whole: a date, a node, and one record.
  static const std::regex record("([0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8} node [0-9]+ (call|failure): [^\n]*\n)*");
  EXPECT_TRUE(std::regex_match(before, record)) << before;
  EXPECT_TRUE(std::regex_match(after, record)) << after;
  // The error log the same way: one record before, one after.
  EXPECT_EQ(CountOf(ReadIfThere(dir.path() + "/WICKET.ERR.1"), "\r\n"), 1);
  EXPECT_EQ(CountOf(ReadIfThere(dir.path() + "/WICKET.ERR"), "\r\n"), 1);
}

}  // namespace
}  // namespace gazette::e2e
