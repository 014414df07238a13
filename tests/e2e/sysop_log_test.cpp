// The sysop's log of the real door: one line per call from every node into
// one file, one line per failure naming the file or program and the cause,
// the same lines on standard error as they happen.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "pty_support.h"

namespace gazette::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kStamp = "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} ";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// The lines of `text` matching `pattern` (after the time stamp).
std::vector<std::string> Matching(const std::string& text, const std::string& pattern) {
  std::vector<std::string> found;
  const std::regex re(kStamp + pattern);
  for (const std::string& line : Lines(text)) {
    if (std::regex_match(line, re)) found.push_back(line);
  }
  return found;
}

// Polls until `done` holds or `timeoutMs` pass.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 20000) {
  const long long deadline = NowMs() + timeoutMs;
  while (!done()) {
    if (NowMs() >= deadline) return false;
    usleep(10000);
  }
  return true;
}

// One node's call over a socket pair on descriptor 5, standard error into
// `stderr_path`.
class NodeCall {
 public:
  NodeCall(const NodeDir& dir, std::vector<std::string> arguments,
           std::map<std::string, std::string> environment = {}, std::string program = {}) {
    signal(SIGPIPE, SIG_IGN);
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) throw std::runtime_error("socketpair");
    line_ = CallerEnd(pair[1]);
    stderr_path_ = dir.path() + "/stderr-" + std::to_string(pair[1]) + ".txt";
    const int err = open(stderr_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    LaunchOptions options;
    options.program = std::move(program);
    options.directory = dir.path();
    options.arguments = std::move(arguments);
    options.environment = std::move(environment);
    // No link named at all when a case sets it empty.
    if (!options.environment.count("GAZETTE_LINK")) options.environment["GAZETTE_LINK"] = "fd:5";
    if (options.environment["GAZETTE_LINK"].empty()) options.environment.erase("GAZETTE_LINK");
    options.descriptors = {{5, pair[0]}, {2, err}};
    door_ = std::make_unique<DoorProcess>(options);
    close(pair[0]);
    close(err);
  }
  CallerEnd& line() { return line_; }
  DoorProcess& door() { return *door_; }
  std::string StandardError() const {
    std::ifstream in(stderr_path_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Answers the probe and gets to the menu.
  ::testing::AssertionResult ToTheMenu() {
    if (!line_.WaitFor("\x1b[6n")) return ::testing::AssertionFailure() << "no probe";
    line_.Send("\x1b[24;80R");
    if (!line_.WaitFor("to Continue")) return ::testing::AssertionFailure() << "no opening screen";
    line_.Mark();
    line_.Send("\r");
    if (!line_.WaitFor("  Your Selection? ")) return ::testing::AssertionFailure() << "no menu";
    line_.Mark();
    return ::testing::AssertionSuccess();
  }
  // Asks for the download by Zmodem and is back at the menu once it is
  // over, whatever became of it.
  ::testing::AssertionResult Downloads() {
    line_.Send("D\r");
    if (!line_.WaitFor(" Your Selection? ")) return ::testing::AssertionFailure() << "no protocol menu";
    line_.Mark();
    line_.Send("Z\r");
    if (!line_.WaitFor("  Your Selection? ", 60000)) return ::testing::AssertionFailure() << "not back at the menu";
    line_.Mark();
    return ::testing::AssertionSuccess();
  }
  ::testing::AssertionResult Quit() {
    line_.Send("Q\r");
    if (!line_.WaitFor("reloads.")) return ::testing::AssertionFailure() << "no farewell";
    return ::testing::AssertionSuccess();
  }

 private:
  CallerEnd line_;
  std::string stderr_path_;
  std::unique_ptr<DoorProcess> door_;
};

// A link on the command line that cannot be followed: the door refuses the
// command line before anything is opened, and the log keeps the reason once
// (standard error has the refusal itself).
TEST(SysopLogEndToEnd, ARefusedLinkOptionIsKept) {
  NodeDir dir;
  WriteNode(dir);
  NodeCall call(dir, {"--link=fd:x", "gazette.cfg"}, {{"GAZETTE_LINK", ""}});
  EXPECT_EQ(call.door().WaitExit(), 2);
  const std::string log = dir.Read("gazette.log");
  EXPECT_EQ(Matching(log, "node 0 failure: command line: --link=fd:x: not a descriptor number: refused").size(), 1u)
      << log;
  EXPECT_EQ(Lines(log).size(), 1u) << log;
  EXPECT_EQ(call.StandardError(),
            "gazette: --link=fd:x: not a descriptor number\nTry 'gazette --help' for the options.\n");
}

// A DOOR.SYS for node `node` with caller `name`, from the harness's own.
std::string DoorSysFor(int node, const std::string& name) {
  std::vector<std::string> lines = Lines(DoorSys());
  lines[3] = std::to_string(node);
  lines[9] = name;
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

TEST(SysopLogEndToEnd, TwoNodesAtOnceEachLeaveOneCallLineInTheDoorsLog) {
  NodeDir dir;
  WriteNode(dir);
  fs::create_directory(dir.path() + "/node1");
  fs::create_directory(dir.path() + "/node2");
  dir.Write("node1/DOOR.SYS", DoorSysFor(1, "JOHN DOE"));
  dir.Write("node2/DOOR.SYS", DoorSysFor(2, "JANE ROE"));
  dir.Write("node1.cfg", "NODE1/DOOR.SYS\r\nTest Board\r\nSysop\r\nPerson\r\n\r\nY\r\n");
  dir.Write("node2.cfg", "NODE2/DOOR.SYS\r\nTest Board\r\nSysop\r\nPerson\r\n\r\nY\r\n");

  NodeCall first(dir, {"node1.cfg"});
  NodeCall second(dir, {"node2.cfg"}, {{"GAZETTE_LINK", "telnet:5"}});
  // Both at the menu before either ends.
  for (NodeCall* call : {&first, &second}) ASSERT_TRUE(call->line().WaitFor("\x1b[6n"));
  for (NodeCall* call : {&first, &second}) call->line().Send("\x1b[24;80R");
  for (NodeCall* call : {&first, &second}) ASSERT_TRUE(call->line().WaitFor("to Continue"));
  for (NodeCall* call : {&first, &second}) {
    call->line().Mark();
    call->line().Send("\r");
  }
  for (NodeCall* call : {&first, &second}) ASSERT_TRUE(call->line().WaitFor("  Your Selection? "));
  EXPECT_TRUE(second.Quit());
  EXPECT_EQ(second.door().WaitExit(), 0);
  // The second node's line is there while the first is still in its call.
  EXPECT_EQ(Matching(dir.Read("gazette.log"), "node 2 call: .*").size(), 1u) << dir.Read("gazette.log");
  EXPECT_TRUE(first.Quit());
  EXPECT_EQ(first.door().WaitExit(), 0);

  const std::string log = dir.Read("gazette.log");
  ASSERT_EQ(Lines(log).size(), 2u) << log;
  EXPECT_EQ(Matching(log, "node 1 call: caller \"JOHN DOE\", link descriptor, ended quit, [01] minutes?").size(), 1u)
      << log;
  EXPECT_EQ(Matching(log, "node 2 call: caller \"JANE ROE\", link telnet, ended quit, [01] minutes?").size(), 1u)
      << log;
  // Standard error is not the caller's link: each node showed its own line
  // there too, once.
  EXPECT_EQ(Lines(first.StandardError()), Matching(log, "node 1 .*"));
  EXPECT_EQ(Lines(second.StandardError()), Matching(log, "node 2 .*"));
}

TEST(SysopLogEndToEnd, TheCommandLineNamesAnotherLog) {
  NodeDir dir;
  WriteNode(dir);
  NodeDir elsewhere;
  const std::string path = elsewhere.path() + "/calls.log";
  NodeCall call(dir, {"--log=" + path, "gazette.cfg"});
  ASSERT_TRUE(call.ToTheMenu());
  EXPECT_TRUE(call.Quit());
  EXPECT_EQ(call.door().WaitExit(), 0);
  EXPECT_EQ(Matching(elsewhere.Read("calls.log"), "node 1 call: caller \"JOHN DOE\", .*").size(), 1u);
  EXPECT_FALSE(fs::exists(dir.path() + "/gazette.log"));
}

const std::string kMakesArchive = "#!/bin/sh\necho archive > usatoday.zip\n";
const std::string kSendsNothing = "#!/bin/sh\nexit 0\n";

struct FailureCase {
  const char* name;
  std::map<std::string, std::string> adapters;  // empty: the build's own
  const char* failure;  // the failure line after "node 1 failure: "
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class DownloadFailureLog : public ::testing::TestWithParam<FailureCase> {};

// The download's programs: missing or failing, each leaves one line naming
// the program and what went wrong, and the call goes on.
TEST_P(DownloadFailureLog, TheProgramAndItsCauseAreLoggedOnce) {
  const FailureCase& c = GetParam();
  NodeDir dir;
  WriteNode(dir);
  DoorCopy door(c.adapters);
  NodeCall call(dir, {"gazette.cfg"}, {{"PATH", "/usr/bin:/bin"}}, door.binary());
  ASSERT_TRUE(call.ToTheMenu());
  ASSERT_TRUE(call.Downloads()) << dir.Read("gazette.log");
  EXPECT_TRUE(call.Quit());
  EXPECT_EQ(call.door().WaitExit(), 0);

  const std::string log = dir.Read("gazette.log");
  const std::vector<std::string> failures = Matching(log, "node 1 failure: .*");
  ASSERT_EQ(failures.size(), 1u) << log;
  EXPECT_TRUE(std::regex_match(failures[0], std::regex(kStamp + "node 1 failure: " + c.failure))) << failures[0];
  EXPECT_EQ(Matching(log, "node 1 call: caller \"JOHN DOE\", link descriptor, ended quit, .*").size(), 1u) << log;
  EXPECT_EQ(Lines(log).size(), 2u) << log;
  // The line was on standard error as it happened, once.
  EXPECT_EQ(Lines(call.StandardError()), Lines(log));
}

INSTANTIATE_TEST_SUITE_P(
    Programs, DownloadFailureLog,
    ::testing::Values(
        FailureCase{"MissingArchiver", {{"dsz", kSendsNothing}},
                    "archiver \"PKZIP\": not found \\(exit status 127\\): .*PKZIP: not found"},
        FailureCase{"FailingArchiver", {{"PKZIP", "#!/bin/sh\nexit 3\n"}, {"dsz", kSendsNothing}},
                    "archiver \"PKZIP\": exit status 3"},
        FailureCase{"MissingTransferProgram", {{"PKZIP", kMakesArchive}},
                    "transfer program \"dsz\": not found \\(exit status 127\\): .*dsz: not found"},
        FailureCase{"FailingTransferProgram", {{"PKZIP", kMakesArchive}, {"dsz", "#!/bin/sh\nexit 4\n"}},
                    "transfer program \"dsz\": exit status 4"},
        FailureCase{"KilledTransferProgram", {{"PKZIP", kMakesArchive}, {"dsz", "#!/bin/sh\nkill -9 $$\n"}},
                    "transfer program \"dsz\": killed by signal 9 \\(exit status 137\\)(: .*)?"}),
    [](const auto& info) { return std::string(info.param.name); });

// A caller's name holding the C1 control sequence introducers, as single
// bytes and in UTF-8, and a double quote: no log the door writes (its own,
// the copy on standard error, usatoday.log) carries a control byte, and the
// download's record is still one quoted item with its five fields.
TEST(SysopLogEndToEnd, ControlsOfEitherSetInTheCallersNameReachNoLog) {
  NodeDir dir;
  WriteNode(dir);
  dir.Write("DOOR.SYS", DoorSysFor(1, "EVE\x9b" "2J\xc2\x9b" "1m\x9d" "0;T\xc2\x9d" "\"Q,X"));
  DoorCopy door({{"PKZIP", kSendsNothing}, {"dsz", kSendsNothing}});
  NodeCall call(dir, {"gazette.cfg"}, {{"PATH", "/usr/bin:/bin"}}, door.binary());
  ASSERT_TRUE(call.ToTheMenu());
  ASSERT_TRUE(call.Downloads()) << dir.Read("gazette.log");
  EXPECT_TRUE(call.Quit());
  EXPECT_EQ(call.door().WaitExit(), 0);

  auto controls = [](const std::string& text) {
    std::string found;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto code = static_cast<unsigned char>(text[i]);
      const bool c1 = code >= 0x80 && code <= 0x9f;
      const bool c0 = code < 0x20 && !(code == '\n' || (code == '\r' && i + 1 < text.size() && text[i + 1] == '\n'));
      if (c0 || c1 || code == 0x7f) found += std::to_string(code) + "@" + std::to_string(i) + " ";
    }
    return found;
  };
  const std::string log = dir.Read("gazette.log");
  EXPECT_EQ(controls(log), "") << log;
  EXPECT_EQ(controls(call.StandardError()), "");
  EXPECT_EQ(Matching(log, "node 1 call: caller \"EVEc2J\\?1mY0;T\\?\"Q,X\", link descriptor, ended quit, .*").size(),
            1u)
      << log;
  const std::string downloads = dir.Read("usatoday.log");
  EXPECT_EQ(controls(downloads), "") << downloads;
  EXPECT_TRUE(std::regex_match(downloads, std::regex("\"EVEc2J 1mY0;T 'Q,X,[0-9]{2}-[0-9]{2}-[0-9]{4},[0-9]{2}:[0-9]{2},"
                                                     "usatoday\\.zip,dsz port descriptor pB4096 ha bo z pb1 sz -r -m "
                                                     "usatoday\\.zip\"\r\n")))
      << downloads;
}

// Failures at the start of a call: each leaves exactly one line naming its
// cause, and the call's own line.
struct StartCase {
  const char* name;
  std::function<void(const NodeDir&)> prepare;
  std::map<std::string, std::string> environment;
  const char* failure;  // after "node N failure: "
  const char* ending;   // the call line's "ended ..."
  bool ends_by_itself = true;
  std::vector<std::string> arguments = {"gazette.cfg"};
  int exit_code = 0;  // a link that cannot be opened: 3
};

void PrintTo(const StartCase& c, std::ostream* out) { *out << c.name; }

class StartFailureLog : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartFailureLog, OneLineNamesTheCause) {
  const StartCase& c = GetParam();
  NodeDir dir;
  WriteNode(dir);
  c.prepare(dir);
  NodeCall call(dir, c.arguments, c.environment);
  // The line is written as the failure happens; a local call then waits for
  // a sysop who is not there, and the host ends it.
  EXPECT_TRUE(WaitUntil([&] { return !Matching(dir.Read("gazette.log"), ".* failure: .*").empty(); }))
      << dir.Read("gazette.log");
  if (!c.ends_by_itself) {
    // The door still runs: the line is on standard error already.
    EXPECT_TRUE(WaitUntil([&] { return call.StandardError().find(" failure: ") != std::string::npos; }));
    EXPECT_FALSE(call.door().WaitExit(0));
  }
  if (!call.door().WaitExit(c.ends_by_itself ? 30000 : 0)) call.door().Signal(SIGTERM);
  EXPECT_EQ(call.door().WaitExit(), c.exit_code);
  const std::string log = dir.Read("gazette.log");
  const std::vector<std::string> failures = Matching(log, "node [0-9]+ failure: .*");
  ASSERT_EQ(failures.size(), 1u) << log;
  EXPECT_TRUE(std::regex_match(failures[0], std::regex(kStamp + "node [0-9]+ failure: " + c.failure)))
      << failures[0];
  const std::vector<std::string> calls = Matching(log, "node [0-9]+ call: .*");
  ASSERT_EQ(calls.size(), 1u) << log;
  EXPECT_TRUE(std::regex_match(calls[0], std::regex(kStamp + "node [0-9]+ call: .*, ended " + c.ending + ", .*")))
      << calls[0];
  EXPECT_EQ(Lines(call.StandardError()), Lines(log));
  // The error log is as it always was.
  if (fs::exists(dir.path() + "/WICKET.ERR")) {
    EXPECT_TRUE(std::regex_match(dir.Read("WICKET.ERR"),
                                 std::regex("(Wicket: ERROR # +[0-9]+  in Line [0-9]+  ON [0-9-]{10} AT [0-9:]{8}\r\n)+")));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Causes, StartFailureLog,
    ::testing::Values(
        StartCase{"MissingDropFile", [](const NodeDir& dir) { fs::remove(dir.path() + "/DOOR.SYS"); }, {},
                  "drop file \"DOOR.SYS\": File not found", "by error 53"},
        StartCase{"Com0MakesTheCallLocal",
                  [](const NodeDir& dir) {
                    std::string text = DoorSys();
                    text.replace(0, 5, "COM0:");
                    dir.Write("DOOR.SYS", text);
                  },
                  {{"GAZETTE_LINK", ""}},
                  "drop file \"DOOR.SYS\": names no serial port \\(COM0 or none\\): the call is local, "
                  "no caller link is set \\(GAZETTE_LINK or --link\\) and there is no console: nobody could use "
                  "the door, so it ends",
                  "at once"},
        StartCase{"BadLinkSetting", [](const NodeDir&) {}, {{"GAZETTE_LINK", "fd:five"}},
                  "link \"fd:five\": not a descriptor number", "by error 68", true, {"gazette.cfg"}, 3},
        StartCase{"LinkNotOpen", [](const NodeDir&) {}, {{"GAZETTE_LINK", "fd:9"}},
                  "link \"fd:9\": .*", "by error 68", true, {"gazette.cfg"}, 3},
        // A file that cannot be the format its name says is refused in words.
        StartCase{"AnotherFormatNamedDoorSys",
                  [](const NodeDir& dir) {
                    dir.Write("DOOR.SYS", "TEST BOARD\r\nSYSOP\r\nPERSON\r\nCOM1\r\n19200 BAUD,N,8,1\r\n");
                  },
                  {}, "drop file \"DOOR.SYS\": DOOR.SYS line 1 is not a COM port: \"TEST BOARD\"", "by error 5"},
        StartCase{"EmptyDoorSys", [](const NodeDir& dir) { dir.Write("DOOR.SYS", ""); }, {},
                  "drop file \"DOOR.SYS\": DOOR.SYS is empty", "by error 5"},
        // Files are named as they are on disk, or as the sysop wrote them
        // where there is nothing.
        StartCase{"DropFileNamedAsFoundOnDisk",
                  [](const NodeDir& dir) {
                    fs::create_directory(dir.path() + "/node1");
                    dir.Write("node1/door.sys", "garbage\n");
                    dir.Write("gazette.cfg", "NODE1/DOOR.SYS\r\nTest Board\r\nSysop\r\nPerson\r\n\r\nY\r\n");
                  },
                  {}, "drop file \"node1/door.sys\": DOOR.SYS line 1 is not a COM port: \"garbage\"", "by error 5"},
        StartCase{"MissingDropFileNamedAsWritten",
                  [](const NodeDir& dir) {
                    dir.Write("gazette.cfg", "Node7/Door.Sys\r\nTest Board\r\nSysop\r\nPerson\r\n\r\nY\r\n");
                  },
                  {}, "drop file \"Node7/Door.Sys\": File not found", "by error 53"},
        StartCase{"MissingConfigurationNamedAsWritten", [](const NodeDir&) {}, {},
                  "configuration file \"nothere.cfg\": File not found \\(error 53 at place 10\\)", "by error 53",
                  true, {"nothere.cfg"}},
        // A name the door does not know: where it came from, and the names
        // it knows.
        StartCase{"UnknownNameFromTheOption", [](const NodeDir&) {}, {},
                  "drop file \"/x/NOPE.SYS\": a name the door does not know \\(from --drop-file\\); the name "
                  "must end in PCBOARD\\.SYS, USERS\\.SYS, DOOR\\.SYS, CALLINFO\\.BBS, CHAIN\\.TXT, "
                  "DORINFOx\\.DEF, SFDOORS\\.DAT, USERINFO\\.DAT, GTUSER\\.BBS, TRIBBS\\.SYS or DOOR32\\.SYS",
                  "at once", true, {"--drop-file=/x/NOPE.SYS", "gazette.cfg"}},
        StartCase{"UnknownNameFromTheConfiguration",
                  [](const NodeDir& dir) {
                    dir.Write("gazette.cfg", "/x/nope.sys\r\nTest Board\r\nSysop\r\nPerson\r\n\r\nY\r\n");
                  },
                  {},
                  "drop file \"/x/nope.sys\": a name the door does not know \\(from line 1 of configuration "
                  "file \"gazette.cfg\"\\); the name must end in PCBOARD\\.SYS, .* or DOOR32\\.SYS",
                  "at once"},
        // A time left in seconds is read as such, and the log says so; the
        // call goes on.
        StartCase{"Door32TimeLeftInSeconds",
                  [](const NodeDir& dir) {
                    dir.Write("door32.sys", "2\r\n5\r\n38400\r\nTest Host\r\n7\r\nJOHN DOE\r\nJD\r\n10\r\n3480\r\n1\r\n1\r\n");
                    dir.Write("gazette.cfg", "door32.sys\r\nTest Board\r\nSysop\r\nPerson\r\n\r\nY\r\n");
                  },
                  {},
                  "drop file \"door32.sys\": DOOR32.SYS line 9 gives 3480 minutes left, more than a day and a "
                  "whole number of minutes in seconds: read as seconds, 58 minutes",
                  "carrier lost", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The host's drop file gone from under the door during the call: the
// write-back after Q fails, the error log has the error, and the call's line
// says the call ended by that error, not that the caller quit.
struct WriteBackCase {
  const char* name;
  std::function<void(const NodeDir&)> spoil;
};

void PrintTo(const WriteBackCase& c, std::ostream* out) { *out << c.name; }

class WriteBackFailureLog : public ::testing::TestWithParam<WriteBackCase> {};

TEST_P(WriteBackFailureLog, TheCallEndsByTheErrorOfTheErrorLog) {
  const WriteBackCase& c = GetParam();
  NodeDir dir;
  WriteNode(dir);
  NodeCall call(dir, {"gazette.cfg"});
  ASSERT_TRUE(call.ToTheMenu());
  c.spoil(dir);
  call.line().Send("Q\r");
  EXPECT_EQ(call.door().WaitExit(30000), 0);

  std::smatch error;
  const std::string errors = dir.Read("WICKET.ERR");
  ASSERT_TRUE(std::regex_match(errors, error,
                               std::regex("Wicket: ERROR # +([0-9]+)  in Line [0-9]+  ON [0-9-]{10} AT [0-9:]{8}\r\n")))
      << errors;
  const std::string log = dir.Read("gazette.log");
  EXPECT_EQ(Matching(log, "node 1 failure: drop file \"DOOR.SYS\": .*").size(), 1u) << log;
  const std::vector<std::string> calls = Matching(log, "node 1 call: .*");
  ASSERT_EQ(calls.size(), 1u) << log;
  EXPECT_TRUE(std::regex_match(calls[0], std::regex(kStamp + "node 1 call: caller \"JOHN DOE\", link descriptor, "
                                                             "ended by error " + error[1].str() + ", [01] minutes?")))
      << calls[0];
  EXPECT_EQ(Lines(log).size(), 2u) << log;
}

INSTANTIATE_TEST_SUITE_P(
    DropFile, WriteBackFailureLog,
    ::testing::Values(WriteBackCase{"Removed", [](const NodeDir& dir) { fs::remove(dir.path() + "/DOOR.SYS"); }},
                      WriteBackCase{"ReplacedByAFolder",
                                    [](const NodeDir& dir) {
                                      fs::remove(dir.path() + "/DOOR.SYS");
                                      fs::create_directory(dir.path() + "/DOOR.SYS");
                                    }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace gazette::e2e
