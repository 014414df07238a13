// The tool and the door together: gazette-feeds fills a door's folder from
// the tests' server, and the real door, driven over a pseudo-terminal,
// shows the new story in its menu and reader.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>

#include "pty_support.h"
#include "support/feed_server.h"

namespace gazette::feeds {
namespace {

using e2e::CallerEnd;
using e2e::DoorProcess;
using e2e::LaunchOptions;
using e2e::NodeDir;

// The door's nineteen category files, in the order of its menu.
const char* const kCategories[] = {"LEGAL",    "ADVERTIS", "ENERGY",  "INSURE",  "PERSONAL",
                                   "TRAVEL",   "TELECOM",  "WEATHER", "INTERNTL", "ISSUES",
                                   "BONUS",    "HEALTH",   "NEWS",    "SPORTS",  "TRENDS",
                                   "BANKING",  "TECHNOL",  "REALTORS", "HEADLINE"};

// Runs the real gazette-feeds; its exit status, and what it said on
// standard error in `err`.
int RunFeeds(const std::vector<std::string>& arguments, std::string& err, const NodeDir& dir) {
  const std::string err_path = dir.path() + "/feeds.err";
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(GAZETTE_FEEDS_BINARY));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(GAZETTE_FEEDS_BINARY, argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  err = dir.Read("feeds.err");
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(FeedsDoorEndToEnd, TheDoorShowsWhatTheToolWrote) {
  testing::FeedServer server;
  server.Serve("/top.xml", testing::Route::Body(
                               "<?xml version='1.0' encoding='utf-8'?><rss version='2.0'><channel>"
                               "<title>Wire</title><item><title>Feeds reach the door</title>"
                               "<pubDate>Wed, 23 Dec 2026 20:00:00 GMT</pubDate>"
                               "<description>&lt;p&gt;The caf\xc3\xa9 story, as a caller reads it.&lt;/p&gt;</description>"
                               "</item></channel></rss>",
                               "\"t1\""));
  server.Serve("/other.xml", testing::Route::Body(testing::Fixture("rss2_basic.xml"), "\"o1\""));

  NodeDir dir;
  dir.Write("gazette.cfg", "DOOR.SYS\r\nTest Board\r\nSysop\r\nPerson\r\n\r\nY\r\n");
  dir.Write("DOOR.SYS", e2e::DoorSys());
  std::string conf = "output .\nstate feeds-state\n";
  for (const char* name : kCategories) {
    conf += std::string("[") + name + ".USA]\nfeed " + server.Url(std::string(name) == "NEWS" ? "/top.xml" : "/other.xml") + "\n";
  }
  dir.Write("feeds.conf", conf);

  std::string err;
  ASSERT_EQ(RunFeeds({dir.path() + "/feeds.conf"}, err, dir), 0) << err;
  EXPECT_NE(err.find("gazette-feeds: NEWS.USA: fetched, 1 item written\n"), std::string::npos) << err;
  EXPECT_NE(err.find("gazette-feeds: HEADLINE.USA: fetched, 2 items written\n"), std::string::npos) << err;

  const e2e::Pty pty = e2e::OpenPty();
  CallerEnd line(pty.master);
  LaunchOptions options;
  options.directory = dir.path();
  options.arguments = {"gazette.cfg"};
  options.environment["GAZETTE_LINK"] = pty.slave_path;
  DoorProcess door(options);

  ASSERT_TRUE(line.ToTheMenu()) << ::testing::PrintToString(line.received());
  EXPECT_NE(line.SinceMark().find("Daily News"), std::string::npos) << "the menu lists the category";
  line.Mark();
  line.Send("13\r");

  // The file as the reader shows it: title, update line, rule, blank, then
  // the new story in yellow, its text in code page 437.
  ASSERT_TRUE(line.WaitFor("<end of chapter>")) << ::testing::PrintToString(line.SinceMark());
  const std::string page = line.SinceMark();
  EXPECT_NE(page.find("\x1b[1;1f\x1b[1;33;40mTHE DAILY GAZETTE -- NEWS\x1b[0m\r\n"), std::string::npos)
      << ::testing::PrintToString(page);
  EXPECT_NE(page.find("\x1b[5;1f\x1b[1;33;40mFeeds reach the door\x1b[0m\r\n"), std::string::npos);
  EXPECT_NE(page.find("\x1b[6;1f\x1b[1;33;40mWednesday, December 23, 2026 20:00 UTC -- Wire\x1b[0m\r\n"),
            std::string::npos);
  EXPECT_NE(page.find("\x1b[7;1f\x1b[1;33;40mThe caf\x82 story, as a caller reads it.\x1b[0m\r\n"),
            std::string::npos);
  ASSERT_TRUE(line.WaitFor("to Continue"));
  line.Send("\r");
  ASSERT_TRUE(line.WaitFor("  Your Selection? "));
  line.Send("Q\r");
  EXPECT_TRUE(door.WaitExit(30000).has_value());
}

}  // namespace
}  // namespace gazette::feeds
