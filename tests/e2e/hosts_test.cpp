// The door as Linux hosts run it: options on the command line instead of
// per-node configuration files, a link that connects back to the host, LOCAL
// only as a word of its own, a local drop file with a link the host set or
// with nobody at the console, and callers whose terminals speak UTF-8.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "door/command_line.h"
#include "pty_support.h"
#include "tmux_support.h"

namespace gazette::e2e {
namespace {

using namespace std::string_literals;

// The menu's top frame line as the caller receives it, in code page 437 or
// in UTF-8 (a double vertical line is byte 186, U+2551).
std::string FrameLine(bool utf8) {
  // In UTF-8 the bar is three bytes, E2 95 91, and in the code page it is the single byte BA, so
  // the two frame lines differ in length though both fill 76 columns: 2 blanks, 5 for the left
  // bars, 64 blanks and 5 for the right bars.
  const std::string bar = utf8 ? "\u2551" : "\xba";
  return "\x1b[1;36;40m  " + bar + " " + bar + " " + bar + std::string(64, ' ') + bar + " " + bar + " " +
         bar + "\x1b[0m";
}

// A file the door's standard output or error goes to.
class Capture {
 public:
  Capture(const NodeDir& dir, const std::string& name) : path_(dir.path() + "/" + name) {
    // O_TRUNC starts the file empty, so an earlier run in the same directory cannot add to the
    // text. With O_CLOEXEC this number does not survive an exec; the door is meant to get the file
    // as descriptor 1 or 2 through the launch options.
    fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  }
  ~Capture() {
    if (fd_ >= 0) close(fd_);
  }
  int fd() const { return fd_; }
  // Opens the file a second time by its path, so reading starts at byte 0 whatever the write
  // position of fd_ is, and the text can be read repeatedly. A file that cannot be opened reads as
  // empty. Read it after the door has exited when the whole output matters.
  std::string Text() const {
    std::FILE* f = std::fopen(path_.c_str(), "rb");
    std::string text;
    if (f == nullptr) return text;
    char buffer[4096];
    // The byte count from fread is passed to append, so zero bytes in the output are kept. The
    // loop ends at the first read of nothing, which covers both end of file and a read error.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    std::fclose(f);
    return text;
  }

 private:
  std::string path_;
  int fd_ = -1;
};

// The door's standard output and error, kept apart.
struct Outputs {
  // Two separate files let a test demand that one stream holds an exact text while the other stays
  // empty.
  explicit Outputs(const NodeDir& dir) : out(dir, "door.out"), err(dir, "door.err") {}
  // Adds to the descriptor list and does not replace it. A test that assigns options.descriptors
  // itself must do so before calling this, or the assignment would drop the two output entries.
  void Attach(LaunchOptions& options) const {
    options.descriptors.push_back({1, out.fd()});
    options.descriptors.push_back({2, err.fd()});
  }
  // A door on `dir` given `arguments`, its output caught here.
  LaunchOptions Options(const NodeDir& dir, std::vector<std::string> arguments) const {
    // The options carry bare descriptor numbers owned by this object's two captures, so the
    // Outputs must still be alive when the door is launched with them.
    LaunchOptions options;
    options.directory = dir.path();
    options.arguments = std::move(arguments);
    Attach(options);
    return options;
  }
  Capture out;
  Capture err;
};

// A socket pair whose one end the door inherits as descriptor 5.
struct SocketCaller {
  SocketCaller() {
    int pair[2];
    // SOCK_CLOEXEC on both ends keeps the caller's end from leaking into the door. A leaked copy
    // would hold the connection open from inside the door itself.
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
    line = CallerEnd(pair[1]);
    door_end = pair[0];
  }
  ~SocketCaller() { CloseDoorEnd(); }
  // Call this as soon as the door is started. While the test keeps its own copy of the door's end,
  // the caller's end sees no end of file when the door exits. Setting -1 makes a second call
  // harmless, and the destructor does make one.
  void CloseDoorEnd() {
    if (door_end >= 0) close(door_end);
    door_end = -1;
  }
  CallerEnd line;
  int door_end = -1;
};

// Answers the terminal probe and gets past the opening screen to the menu.
::testing::AssertionResult ToTheMenu(CallerEnd& line) {
  // ESC [6n asks a terminal for its cursor position. The reply on the next line claims row 12,
  // column 40, as an ANSI terminal would answer.
  if (!line.WaitFor("\x1b[6n")) return ::testing::AssertionFailure() << "no probe: " << ::testing::PrintToString(line.received());
  line.Send("\x1b[12;40R");
  if (!line.WaitFor("to Continue")) return ::testing::AssertionFailure() << "no opening screen";
  line.Mark();
  line.Send("\r");
  // The leading blanks and the trailing one belong to the prompt. Waiting for the whole of it
  // means the menu has been drawn before the test types or looks for the frame line.
  if (!line.WaitFor("  Your Selection? ")) return ::testing::AssertionFailure() << "no menu";
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult QuitsCleanly(CallerEnd& line, DoorProcess& door) {
  line.Mark();
  line.Send("Q\r");
  if (!line.WaitFor("reloads.")) return ::testing::AssertionFailure() << "no farewell";
  // The result is optional. An empty one compares unequal to 0, so a door that did not exit in
  // time fails here as well and is reported as exit -1.
  const auto code = door.WaitExit();
  if (code != 0) return ::testing::AssertionFailure() << "exit " << code.value_or(-1);
  return ::testing::AssertionSuccess();
}

// ---- --help, --version and refused command lines ----

TEST(CommandLineEndToEnd, HelpAndVersionAnswerOnStandardOutputAndExitZero) {
  struct Case {
    std::vector<std::string> arguments;
    std::string out;
  };
  const std::vector<Case> cases = {
      {{"--help"}, UsageText()},
      {{"--version"}, "gazette "s + GAZETTE_VERSION + "\n"},
      {{"--link=fd:5", "--help", "gazette.cfg"}, UsageText()},
      {{"-h"}, UsageText()},
      {{"-V"}, "gazette "s + GAZETTE_VERSION + "\n"},
      {{"gazette.cfg", "--help"}, UsageText()},
  };
  for (const Case& c : cases) {
    NodeDir dir;
    WriteNode(dir);
    const std::string written = dir.Read("DOOR.SYS");
    Outputs outputs(dir);
    DoorProcess door(outputs.Options(dir, c.arguments));
    EXPECT_EQ(door.WaitExit(), 0) << c.arguments[0];
    EXPECT_EQ(outputs.out.Text(), c.out) << c.arguments[0];
    EXPECT_EQ(outputs.err.Text(), "") << c.arguments[0];
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/WICKET.ERR")) << c.arguments[0];
    EXPECT_EQ(dir.Read("DOOR.SYS"), written) << c.arguments[0];
  }
}

TEST(CommandLineEndToEnd, ACommandLineItCannotFollowEndsAtOnceWithTheReason) {
  struct Case {
    std::vector<std::string> arguments;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {{"--nodes=2", "gazette.cfg"}, "unknown option --nodes"},
      {{"--node=0", "gazette.cfg"}, "--node=0: the node is a number from 1 to 32767"},
      {{"--link=fd:x", "gazette.cfg"}, "--link=fd:x: not a descriptor number"},
      {{"--link=connect:localhost", "gazette.cfg"}, "--link=connect:localhost: not HOST:PORT"},
      {{"--charset=latin1", "gazette.cfg"}, "--charset=latin1: the character set is cp437, utf8 or auto"},
      {{"--drop-file"}, "--drop-file needs a value"},
      {{"gazette.cfg", "--nodes=2"}, "unknown option --nodes"},
      {{"gazette.cfg", "-H"}, "unknown option -H"},
      {{"--link=telnet", "gazette.cfg"}, "--link=telnet: telnet:N needs the descriptor number"},
  };
  for (const Case& c : cases) {
    NodeDir dir;
    WriteNode(dir);
    Outputs outputs(dir);
    DoorProcess door(outputs.Options(dir, c.arguments));
    EXPECT_EQ(door.WaitExit(), 2) << c.reason;
    EXPECT_EQ(outputs.err.Text(), "gazette: " + c.reason + "\nTry 'gazette --help' for the options.\n");
    EXPECT_EQ(outputs.out.Text(), "");
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/WICKET.ERR")) << c.reason;
  }
}

TEST(CommandLineEndToEnd, NoArgumentAtAllIsAnsweredWithTheUsage) {
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, {"--node=2"}}) {
    NodeDir dir;
    WriteNode(dir);
    Outputs outputs(dir);
    DoorProcess door(outputs.Options(dir, arguments));
    EXPECT_EQ(door.WaitExit(), 2);
    EXPECT_EQ(outputs.err.Text(), UsageText().substr(0, UsageText().find("\n\n") + 1));
    EXPECT_EQ(outputs.out.Text(), "");
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/WICKET.ERR"));
    EXPECT_NE(dir.Read("gazette.log").find(" node 0 failure: command line: names neither a configuration file nor LOCAL"),
              std::string::npos)
        << dir.Read("gazette.log");
  }
}

// Options a host appends after the configuration file count as much as
// those in front of it.
TEST(CommandLineEndToEnd, OptionsAfterTheConfigurationFileAreTaken) {
  NodeDir dir;
  WriteNode(dir);
  SocketCaller caller;
  LaunchOptions options;
  options.directory = dir.path();
  options.arguments = {"gazette.cfg", "--link=fd:5", "--node", "4", "--log=calls.log"};
  options.descriptors = {{5, caller.door_end}};
  DoorProcess door(options);
  caller.CloseDoorEnd();
  ASSERT_TRUE(ToTheMenu(caller.line));
  ASSERT_TRUE(QuitsCleanly(caller.line, door));
  EXPECT_EQ(LineOf(dir.Read("DOOR.SYS"), 4), "4") << "the node given after the configuration file";
  EXPECT_NE(dir.Read("calls.log").find(" node 4 call: "), std::string::npos) << dir.Read("calls.log");
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/gazette.log"));
}

// A variable the door cannot follow is named on standard error: a link that
// cannot be made ends the call at once, a character set falls back to the
// code page.
TEST(CommandLineEndToEnd, AnEnvironmentSettingItCannotFollowIsNamed) {
  {
    NodeDir dir;
    WriteNode(dir);
    Outputs outputs(dir);
    LaunchOptions options = outputs.Options(dir, {"gazette.cfg"});
    options.environment["GAZETTE_LINK"] = "connect:nowhere";
    DoorProcess door(options);
    EXPECT_EQ(door.WaitExit(30000), 3) << "a link that cannot be opened";
    EXPECT_NE(outputs.err.Text().find(" failure: link \"connect:nowhere\": not HOST:PORT\n"), std::string::npos)
        << outputs.err.Text();
    EXPECT_NE(dir.Read("WICKET.ERR").find("ERROR #  68 "), std::string::npos);
  }
  {
    NodeDir dir;
    WriteNode(dir);
    SocketCaller caller;
    Outputs outputs(dir);
    LaunchOptions options;
    options.directory = dir.path();
    options.arguments = {"gazette.cfg"};
    options.environment = {{"GAZETTE_LINK", "fd:5"}, {"GAZETTE_CHARSET", "latin1"}};
    options.descriptors = {{5, caller.door_end}};
    outputs.Attach(options);
    DoorProcess door(options);
    caller.CloseDoorEnd();
    ASSERT_TRUE(ToTheMenu(caller.line));
    EXPECT_NE(caller.line.received().find(FrameLine(false)), std::string::npos);
    ASSERT_TRUE(QuitsCleanly(caller.line, door));
    // Said once, in the sysop's log's words, beside the call's own line.
    const std::string err = outputs.err.Text();
    const std::string said = " failure: GAZETTE_CHARSET=latin1: not cp437, utf8 or auto; cp437 is used\n";
    EXPECT_NE(err.find(said), std::string::npos) << err;
    EXPECT_EQ(err.find(said), err.rfind(said)) << err;
  }
}

// A console or a link named for the call that cannot be opened ends the call
// before anything is shown, with a line that names it and exit status 3.
TEST(CommandLineEndToEnd, AConsoleOrLinkThatCannotBeOpenedEndsTheCallAtOnce) {
  struct Case {
    std::vector<std::string> arguments;
    std::string failure;  // after "node N failure: "
  };
  const std::vector<Case> cases = {
      {{"--console=/dev/pts/999999", "--link=fd:5", "gazette.cfg"},
       "console: --console=/dev/pts/999999: No such file or directory: the call ends"},
      {{"--console=gazette.cfg", "--link=fd:5", "gazette.cfg"},
       "console: --console=gazette.cfg: not a terminal: the call ends"},
      {{"--link=/dev/nonexistent-line", "gazette.cfg"},
       "link \"/dev/nonexistent-line\": .*No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failure);
    NodeDir dir;
    WriteNode(dir);
    const std::string written = dir.Read("DOOR.SYS");
    SocketCaller caller;
    Outputs outputs(dir);
    LaunchOptions options = outputs.Options(dir, c.arguments);
    options.descriptors.push_back({5, caller.door_end});
    DoorProcess door(options);
    caller.CloseDoorEnd();
    EXPECT_EQ(door.WaitExit(), 3);
    EXPECT_TRUE(std::regex_search(outputs.err.Text(), std::regex(" failure: " + c.failure + "\n")))
        << outputs.err.Text();
    EXPECT_TRUE(std::regex_search(outputs.err.Text(), std::regex(" call: [^\n]*, ended [^\n]*\n$")))
        << outputs.err.Text();
    EXPECT_TRUE(caller.line.WaitForEnd());
    EXPECT_EQ(caller.line.received(), "") << "the caller's line never opened";
    EXPECT_EQ(dir.Read("DOOR.SYS"), written) << "no write-back";
  }
}

// ---- options instead of configuration line 1, the node and the settings ----

TEST(CommandLineEndToEnd, OptionsTakeThePlaceOfTheConfigurationAndTheEnvironment) {
  NodeDir dir;
  WriteNode(dir);
  // Line 1 names a file that does not exist; the environment names a link
  // and a console that do not exist either: the options win over both.
  dir.Write("gazette.cfg", "/nowhere/PCBOARD.SYS\r\nTest Board\r\nSysop\r\nPerson\r\n\r\nY\r\n");
  std::filesystem::create_directories(dir.path() + "/node3");
  dir.Write("node3/door.sys", DoorSys());
  dir.Write("DOOR.SYS", "not this one");
  SocketCaller caller;
  Outputs outputs(dir);
  LaunchOptions options;
  options.directory = dir.path();
  options.arguments = {"--drop-file=" + dir.path() + "/node3/door.sys", "--node", "3", "--link=fd:5",
                       "--console", "none", "--charset=cp437", "gazette.cfg"};
  options.environment = {{"GAZETTE_LINK", "/dev/nonexistent-line"},
                         {"GAZETTE_CONSOLE", "/dev/nonexistent-console"},
                         {"GAZETTE_CHARSET", "utf8"}};
  options.descriptors = {{5, caller.door_end}};
  outputs.Attach(options);
  DoorProcess door(options);
  caller.CloseDoorEnd();
  ASSERT_TRUE(ToTheMenu(caller.line));
  EXPECT_NE(caller.line.received().find(FrameLine(false)), std::string::npos) << "cp437 wins over the variable";
  ASSERT_TRUE(QuitsCleanly(caller.line, door));
  const std::string written = dir.Read("node3/door.sys");
  EXPECT_EQ(LineOf(written, 10), "JOHN DOE");
  EXPECT_EQ(LineOf(written, 4), "3") << "the node given on the command line";
  EXPECT_EQ(dir.Read("DOOR.SYS"), "not this one");
  // Only the call's line from the sysop's log: nothing failed.
  EXPECT_TRUE(std::regex_match(outputs.err.Text(), std::regex("[^\n]* node 3 call: [^\n]*\n"))) << outputs.err.Text();
}

// ---- the link that connects back to the host ----

// A TCP server on an ephemeral loopback port, as a host opens for the call.
class Listener {
 public:
  // The port is left at 0 in the zeroed address, so the kernel picks a free one at bind, and
  // getsockname reads back which. Without that call port_ would be 0. Passing false stops after
  // bind: the port is taken, but connections to it are refused.
  explicit Listener(bool listening = true) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    if (listening) listen(fd_, 1);
  }
  ~Listener() { close(fd_); }
  int port() const { return port_; }
  // The door's connection, or -1 when none came within `timeoutMs`.
  int Accept(int timeoutMs = 20000) const {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return -1;
    return accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// The parameter is true for the telnet kind of link and false for the plain one.
class ConnectBackTest : public ::testing::TestWithParam<bool> {};

TEST_P(ConnectBackTest, TheDoorConnectsToTheHostAndServesTheCall) {
  const bool telnet = GetParam();
  NodeDir dir;
  WriteNode(dir);
  // The inode number is remembered because the content alone might look the same after the call. A
  // different inode at the end means the file was replaced by a new one, not left alone or
  // rewritten in place.
  const ino_t before = dir.Inode("DOOR.SYS");
  Listener host;
  Outputs outputs(dir);
  LaunchOptions options;
  options.directory = dir.path();
  options.arguments = {"--link=" + std::string(telnet ? "telnet-connect" : "connect") + ":127.0.0.1:" +
                           std::to_string(host.port()),
                       "gazette.cfg"};
  outputs.Attach(options);
  DoorProcess door(options);
  const int connection = host.Accept();
  ASSERT_GE(connection, 0) << "the door never connected; " << outputs.err.Text();
  CallerEnd line(connection);
  ASSERT_TRUE(line.WaitFor("\x1b[6n"));
  if (telnet) {
    // FF FB 01 and FF FB 03 are two telnet commands of three bytes. Taking the first six bytes
    // requires them to come ahead of any screen output, the probe included.
    EXPECT_EQ(line.received().substr(0, 6), "\xff\xfb\x01\xff\xfb\x03") << "will echo, will suppress go-ahead";
  } else {
    // Byte 255 introduces telnet commands, so its absence up to the probe shows that no
    // negotiation was sent. The check must run before the news is opened, as that text contains a
    // genuine 255.
    EXPECT_EQ(line.received().find('\xff'), std::string::npos) << "no telnet on a plain link";
  }
  ASSERT_TRUE(ToTheMenu(line));
  line.Mark();
  line.Send("1\r");
  // Line 5 of the legal news ends in a byte 255, which telnet doubles.
  EXPECT_TRUE(line.WaitFor("Legal line 05 " + std::string(telnet ? "\xff\xff" : "\xff") + "\x1b[0m"));
  // Leaving the reader takes two steps, a Return at the exit prompt and another at the continue
  // prompt, before the menu is drawn again.
  ASSERT_TRUE(line.WaitFor("to Exit"));
  line.Send("\r");
  ASSERT_TRUE(line.WaitFor("to Continue"));
  line.Send("\r");
  ASSERT_TRUE(line.WaitFor("  Your Selection? "));
  ASSERT_TRUE(QuitsCleanly(line, door));
  EXPECT_NE(dir.Inode("DOOR.SYS"), before) << "written back";
  EXPECT_EQ(LineOf(dir.Read("DOOR.SYS"), 10), "JOHN DOE");
}

INSTANTIATE_TEST_SUITE_P(Links, ConnectBackTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "TelnetConnect"s : "Connect"s; });

TEST(ConnectBackEndToEnd, AHostThatIsNotListeningIsAClearErrorNotAHang) {
  for (const char* kind : {"connect", "telnet-connect"}) {
    NodeDir dir;
    WriteNode(dir);
    const std::string written = dir.Read("DOOR.SYS");
    Listener closed(false);  // bound, so no one else takes the port, but refusing
    Outputs outputs(dir);
    LaunchOptions options;
    options.directory = dir.path();
    options.environment["GAZETTE_LINK"] = std::string(kind) + ":127.0.0.1:" + std::to_string(closed.port());
    options.arguments = {"gazette.cfg"};
    outputs.Attach(options);
    DoorProcess door(options);
    EXPECT_EQ(door.WaitExit(), 3) << kind;
    EXPECT_NE(outputs.err.Text().find("127.0.0.1 port " + std::to_string(closed.port()) + ": Connection refused"),
              std::string::npos)
        << outputs.err.Text();
    EXPECT_NE(dir.Read("WICKET.ERR").find("ERROR #  68 "), std::string::npos) << kind;
    EXPECT_EQ(dir.Read("DOOR.SYS"), written) << "no write-back after a failed start";
  }
}

// ---- LOCAL only as a word of its own ----

TEST(LocalWordEndToEnd, AConfigurationPathThroughAFolderNamedLocalIsJustAPath) {
  NodeDir dir;
  WriteNode(dir);
  // The path contains "local" between slashes. If the door matched the word anywhere in an
  // argument, it would start a console session and the socket caller would see nothing.
  std::filesystem::create_directories(dir.path() + "/usr/local/gazette");
  dir.Write("usr/local/gazette/gazette.cfg", "DOOR.SYS\r\nTest Board\r\nSysop\r\nPerson\r\n\r\nY\r\n");
  SocketCaller caller;
  LaunchOptions options;
  options.directory = dir.path();
  // The absolute path is given, while the working directory stays the node's own. The
  // configuration names plain DOOR.SYS, and the check at the end finds it written in the node
  // directory.
  options.arguments = {dir.path() + "/usr/local/gazette/gazette.cfg"};
  options.environment["GAZETTE_LINK"] = "fd:5";
  options.descriptors = {{5, caller.door_end}};
  DoorProcess door(options);
  caller.CloseDoorEnd();
  ASSERT_TRUE(ToTheMenu(caller.line)) << "the caller is served, not a blank screen";
  ASSERT_TRUE(QuitsCleanly(caller.line, door));
  EXPECT_EQ(LineOf(dir.Read("DOOR.SYS"), 10), "JOHN DOE");
}

// The sysop's own session, the console named by the option, on node 4.
TEST(LocalWordEndToEnd, LocalAsAnArgumentRunsTheSysopsSessionAtTheConsole) {
  NodeDir dir;
  WriteNode(dir);
  const std::string written = dir.Read("DOOR.SYS");
  // Both variables are removed so that the console can come from the option alone. The pane's
  // shell expands $(tty) to its own terminal, and the exit code goes to a file because the door is
  // a child of that shell, not of this test.
  TmuxPane pane(dir.path(), std::string("env -u GAZETTE_CONSOLE -u GAZETTE_LINK LANG=C.UTF-8 ") + GAZETTE_BINARY +
                                " --console=\"$(tty)\" --node=4 local; echo $? > exit.txt");
  ASSERT_TRUE(pane.WaitForText("Brought to you by")) << pane.Dump();
  EXPECT_TRUE(pane.WaitFor([](const std::vector<std::string>& rows) {
    // Row 23 counts from 0, so this is the 24th line of the screen; the size check guards the
    // access. rfind with position 0 matches at the start of the row, where the 4 is the node from
    // --node=4.
    return rows.size() >= 24 && rows[23].rfind("4 (LOCAL) SysOp", 0) == 0;
  })) << pane.Dump();
  pane.Keys({"Enter"});
  ASSERT_TRUE(pane.WaitForText("Your Selection?")) << pane.Dump();
  pane.Keys({"q", "Enter"});
  std::string status;
  // The shell creates exit.txt before echo fills it, so an empty or partial read is possible. The
  // closing newline marks it complete. The loop gives up after 300 rounds of 100 ms, about 30
  // seconds.
  for (int i = 0; i < 300 && (status.empty() || status.back() != '\n'); ++i) {
    status = dir.Read("exit.txt");
    if (status.empty() || status.back() != '\n') std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(status, "0\n") << pane.Dump();
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/WICKET.ERR"));
  EXPECT_EQ(dir.Read("DOOR.SYS"), written) << "LOCAL reads and writes no drop file";
}

// ---- a local drop file: an explicit link carries the call; no console ends it ----

struct LocalDropCase {
  const char* name;
  const char* dropFile;  // name and content
  std::string content;
};

std::string LocalDoorSys() {
  std::string text = DoorSys();
  return "COM0:" + text.substr(text.find('\n'));
}

// GoogleTest finds this by argument type and prints the case by its name. Without it a failure
// would show the raw bytes of the struct.
void PrintTo(const LocalDropCase& c, std::ostream* out) { *out << c.name; }

class LocalDropFileTest : public ::testing::TestWithParam<LocalDropCase> {};

// The same local drop file is tried with the link set in the environment and then on the command
// line. In both, the explicit link has to outweigh what the drop file says about the port.
TEST_P(LocalDropFileTest, ALinkTheHostSetMakesTheCallRemote) {
  const LocalDropCase& c = GetParam();
  for (const bool byOption : {false, true}) {
    NodeDir dir;
    WriteNode(dir);
    dir.Write("gazette.cfg", std::string(c.dropFile) + "\r\nTest Board\r\nSysop\r\nPerson\r\n\r\nY\r\n");
    dir.Write(c.dropFile, c.content);
    SocketCaller caller;
    LaunchOptions options;
    options.directory = dir.path();
    options.arguments = {"gazette.cfg"};
    if (byOption) {
      // Put at the front, so the option comes before the configuration name.
      options.arguments.insert(options.arguments.begin(), "--link=fd:5");
    } else {
      options.environment["GAZETTE_LINK"] = "fd:5";
    }
    options.descriptors = {{5, caller.door_end}};
    DoorProcess door(options);
    caller.CloseDoorEnd();
    ASSERT_TRUE(ToTheMenu(caller.line)) << c.name << (byOption ? " by option" : " by setting");
    ASSERT_TRUE(QuitsCleanly(caller.line, door));
  }
}

TEST_P(LocalDropFileTest, WithNoLinkAndNoConsoleTheDoorEndsAtOnceSayingWhy) {
  const LocalDropCase& c = GetParam();
  NodeDir dir;
  WriteNode(dir);
  dir.Write("gazette.cfg", std::string(c.dropFile) + "\r\nTest Board\r\nSysop\r\nPerson\r\n\r\nY\r\n");
  dir.Write(c.dropFile, c.content);
  Outputs outputs(dir);
  LaunchOptions options;
  options.directory = dir.path();
  options.arguments = {"gazette.cfg"};
  outputs.Attach(options);
  const long long started = NowMs();
  DoorProcess door(options);
  // Far below the 300-second keyboard timeout it used to sit out.
  EXPECT_EQ(door.WaitExit(30000), 0);
  EXPECT_LT(NowMs() - started, 30000);
  const std::string note = outputs.err.Text();
  EXPECT_NE(note.find(" failure: drop file \""), std::string::npos) << note;
  EXPECT_NE(note.find(c.dropFile), std::string::npos) << note;
  EXPECT_NE(note.find("the call is local"), std::string::npos) << note;
  EXPECT_NE(note.find("no console"), std::string::npos) << note;
  EXPECT_EQ(dir.Read(c.dropFile), c.content) << "the drop file is left as it was";
}

INSTANTIATE_TEST_SUITE_P(
    DropFiles, LocalDropFileTest,
    ::testing::Values(
        LocalDropCase{"DoorSysCom0", "DOOR.SYS", LocalDoorSys()},
        // A damaged port line in DORINFO1.DEF makes the call local too.
        LocalDropCase{"DorInfoDamagedPort", "DORINFO1.DEF",
                      "TEST BOARD\r\nSYSOP\r\nPERSON\r\nCOMX\r\n19200 BAUD,N,8,1\r\n0\r\nJOHN\r\nDOE\r\n"
                      "ANYTOWN\r\n1\r\n10\r\n60\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LocalWordEndToEnd, LocalWithNoConsoleEndsAtOnceSayingWhy) {
  NodeDir dir;
  WriteNode(dir);
  Outputs outputs(dir);
  LaunchOptions options;
  options.directory = dir.path();
  options.arguments = {"LOCAL"};
  outputs.Attach(options);
  DoorProcess door(options);
  EXPECT_EQ(door.WaitExit(30000), 0);
  EXPECT_NE(outputs.err.Text().find(" failure: LOCAL: asks for a session at the sysop's console, and there is no console"),
            std::string::npos)
      << outputs.err.Text();
}

// ---- UTF-8 callers ----

struct CharsetCall {
  SocketCaller caller;
  // Held by pointer so that it can be started once the socket pair exists. Being declared last, it
  // is destroyed first, before the caller's side of the line goes away.
  std::unique_ptr<DoorProcess> door;
};

// Fills in a call the test already owns. The configuration name is added after the given
// arguments, and GAZETTE_LINK is set after the environment is copied, so a link in the passed map
// would be overwritten by fd:5.
void StartWithCharset(CharsetCall& call, const NodeDir& dir, const std::vector<std::string>& arguments,
                      const std::map<std::string, std::string>& environment = {}) {
  LaunchOptions options;
  options.directory = dir.path();
  options.arguments = arguments;
  options.arguments.push_back("gazette.cfg");
  options.environment = environment;
  options.environment["GAZETTE_LINK"] = "fd:5";
  options.descriptors = {{5, call.caller.door_end}};
  call.door = std::make_unique<DoorProcess>(options);
  call.caller.CloseDoorEnd();
}

// The charset asked for on the command line or in the environment.
class Utf8CallerEndToEnd : public ::testing::TestWithParam<bool> {};

TEST_P(Utf8CallerEndToEnd, TheMenuGoesOutInUtf8AndTypingComesBack) {
  const bool byOption = GetParam();
  NodeDir dir;
  WriteNode(dir);
  CharsetCall call;
  if (byOption) {
    StartWithCharset(call, dir, {"--charset=utf8"});
  } else {
    StartWithCharset(call, dir, {}, {{"GAZETTE_CHARSET", "UTF-8"}});
  }
  CallerEnd& line = call.caller.line;
  ASSERT_TRUE(ToTheMenu(line));
  EXPECT_NE(line.received().find(FrameLine(true)), std::string::npos);
  // Nothing of the code page's upper half is left unconverted.
  const std::string all = line.received();
  for (unsigned char ch : {0xBA, 0xCD, 0xC9, 0xBB}) {
    EXPECT_EQ(all.find(static_cast<char>(ch) + std::string("\x1b")), std::string::npos) << int(ch);
  }
  // A character the code page does not have comes back as "?": one
  // character, echoed as the door echoes any other.
  line.Mark();
  line.Send("\xe2\x82\xac");
  EXPECT_TRUE(line.WaitFor("\x1b[1;31;40m?"));
  line.Send("\r");
  EXPECT_TRUE(line.WaitFor("Invalid Menu Selection!"));
  ASSERT_TRUE(line.WaitFor("  Your Selection? "));
  // A category in the reader: the page text converted, the byte 255 at
  // the end of line 5 as U+00A0.
  line.Mark();
  line.Send("1\r");
  EXPECT_TRUE(line.WaitFor("Legal line 05 \u00a0\x1b[0m"));
  ASSERT_TRUE(line.WaitFor("to Exit"));
  line.Send("\r");
  ASSERT_TRUE(line.WaitFor("to Continue"));
  line.Send("\r");
  ASSERT_TRUE(line.WaitFor("  Your Selection? "));
  ASSERT_TRUE(QuitsCleanly(line, *call.door));
}

INSTANTIATE_TEST_SUITE_P(Asked, Utf8CallerEndToEnd, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "ByOption"s : "ByEnvironment"s; });

TEST(Utf8CallerEndToEnd, Cp437CallersGetTheBytesAsBefore) {
  NodeDir dir;
  WriteNode(dir);
  CharsetCall call;
  // No option and no variable: this pins the default to the code page.
  StartWithCharset(call, dir, {});
  CallerEnd& line = call.caller.line;
  ASSERT_TRUE(ToTheMenu(line));
  EXPECT_NE(line.received().find(FrameLine(false)), std::string::npos);
  // Bytes of the upper half are not the caller's characters here: nothing
  // is echoed for them.
  line.Mark();
  line.Send("\xe2\x82\xac\r");
  // Waited for before the check below. Once the answer to the Return has arrived, an echo of the
  // earlier bytes would have arrived too, so its absence means something.
  EXPECT_TRUE(line.WaitFor("Invalid Menu Selection!"));
  EXPECT_EQ(line.SinceMark().find("\x1b[1;31;40m?"), std::string::npos);
  ASSERT_TRUE(line.WaitFor("  Your Selection? "));
  ASSERT_TRUE(QuitsCleanly(line, *call.door));
}

// auto: the terminal is asked, after the ANSI probe, how many columns one
// three-byte character took.
class AutoCharsetEndToEnd : public ::testing::TestWithParam<bool> {};

// ToTheMenu cannot be used here, because between the first probe and the opening screen the door
// asks twice more and needs those replies.
TEST_P(AutoCharsetEndToEnd, TheTerminalsAnswerChoosesTheCharset) {
  const bool utf8 = GetParam();
  NodeDir dir;
  WriteNode(dir);
  CharsetCall call;
  StartWithCharset(call, dir, {"--charset=auto"});
  CallerEnd& line = call.caller.line;
  ASSERT_TRUE(line.WaitFor("\x1b[6n"));
  line.Mark();
  line.Send("\x1b[12;40R");
  ASSERT_TRUE(line.WaitFor("\x1b[6n\xe2\x95\x90\x1b[6n")) << ::testing::PrintToString(line.received());
  // The two replies give the column before and after the character. From 40 to 41 is one column,
  // so the terminal decoded UTF-8; from 40 to 43 is three, so it showed each byte by itself.
  line.Send(utf8 ? "\x1b[12;40R\x1b[12;41R" : "\x1b[12;40R\x1b[12;43R");
  ASSERT_TRUE(line.WaitFor("to Continue"));
  // The wiping matches the width measured: back 1, one blank, back 1, or the same with 3. A fixed
  // width would leave remains on one kind of terminal or erase too much on the other.
  EXPECT_NE(line.SinceMark().find(utf8 ? "\x1b[1D \x1b[1D" : "\x1b[3D   \x1b[3D"), std::string::npos)
      << "the probe character is wiped";
  line.Mark();
  line.Send("\r");
  ASSERT_TRUE(line.WaitFor("  Your Selection? "));
  EXPECT_NE(line.SinceMark().find(FrameLine(utf8)), std::string::npos);
  ASSERT_TRUE(QuitsCleanly(line, *call.door));
}

INSTANTIATE_TEST_SUITE_P(Terminals, AutoCharsetEndToEnd, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Utf8Terminal"s : "Cp437Terminal"s; });

// ---- DOOR32.SYS: the connection handed over by its handle ----

// Written by hand after the format's public description, lower-cased as
// hosts on Linux name it.
std::string Door32Sys(const std::string& comm, const std::string& handle) {
  // The handle is passed as text so that a test can hand over values such as -1 unchanged. The
  // function also serves as the expected content when a test checks that the file was not
  // rewritten.
  return comm + "\r\n" + handle + "\r\n38400\r\nTest Host 1.0\r\n7\r\nJohn Doe\r\nJD\r\n10\r\n60\r\n1\r\n2\r\n";
}

void WriteDoor32Node(const NodeDir& dir, const std::string& comm, const std::string& handle) {
  WriteNode(dir);
  // Must come after WriteNode, so that this configuration, whose first line points at door32.sys
  // by its full path, is the one the door reads.
  dir.Write("gazette.cfg", dir.path() + "/door32.sys\r\nTest Board\r\nSysop\r\nPerson\r\n\r\nY\r\n");
  dir.Write("door32.sys", Door32Sys(comm, handle));
}

TEST(Door32EndToEnd, AnInheritedTelnetSocketCarriesTheCall) {
  NodeDir dir;
  WriteDoor32Node(dir, "2", "5");
  SocketCaller caller;
  Outputs outputs(dir);
  LaunchOptions options;
  options.directory = dir.path();
  options.arguments = {"gazette.cfg"};
  options.descriptors = {{5, caller.door_end}};
  outputs.Attach(options);
  DoorProcess door(options);
  caller.CloseDoorEnd();
  CallerEnd& line = caller.line;
  ASSERT_TRUE(line.WaitFor("\x1b[6n")) << outputs.err.Text();
  EXPECT_EQ(line.received().substr(0, 6), "\xff\xfb\x01\xff\xfb\x03") << "the socket speaks telnet";
  ASSERT_TRUE(ToTheMenu(line));
  ASSERT_TRUE(QuitsCleanly(line, door));
  EXPECT_NE(line.received().find("Thank you for using "), std::string::npos);
  EXPECT_EQ(dir.Read("door32.sys"), Door32Sys("2", "5")) << "nothing is written back";
  EXPECT_TRUE(std::regex_match(outputs.err.Text(), std::regex("[^\n]* call: [^\n]*, link telnet, ended quit, [^\n]*\n")))
      << outputs.err.Text();
}

// The sysop's console named on the command line shows the call, as it does
// with every other drop file.
TEST(Door32EndToEnd, TheSysopsConsoleShowsTheCall) {
  NodeDir dir;
  WriteDoor32Node(dir, "2", "5");
  SocketCaller caller;
  const Pty screen = OpenPty();
  CallerEnd sysop(screen.master);
  LaunchOptions options;
  options.directory = dir.path();
  options.arguments = {"--console=" + screen.slave_path, "gazette.cfg"};
  options.descriptors = {{5, caller.door_end}};
  DoorProcess door(options);
  caller.CloseDoorEnd();
  ASSERT_TRUE(ToTheMenu(caller.line));
  EXPECT_TRUE(sysop.WaitFor("Selection")) << ::testing::PrintToString(sysop.received());
  EXPECT_NE(sysop.received().find("Gazette Version 2.2"), std::string::npos) << "the status line";
  ASSERT_TRUE(QuitsCleanly(caller.line, door));
}

TEST(Door32EndToEnd, AnInheritedSerialLineCarriesTheCall) {
  NodeDir dir;
  WriteDoor32Node(dir, "1", "6");
  const Pty pty = OpenPty();
  CallerEnd line(pty.master);
  // O_NOCTTY keeps the terminal from becoming the test's controlling terminal. This copy stays
  // open until the end of the test, so the door's exit does not hang up the line while the
  // caller's side is still reading.
  const int slave = open(pty.slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  LaunchOptions options;
  options.directory = dir.path();
  options.arguments = {"gazette.cfg"};
  options.descriptors = {{6, slave}};
  DoorProcess door(options);
  ASSERT_TRUE(ToTheMenu(line));
  EXPECT_EQ(line.received().find('\xff'), std::string::npos) << "no telnet on a serial line";
  ASSERT_TRUE(QuitsCleanly(line, door));
  EXPECT_EQ(dir.Read("door32.sys"), Door32Sys("1", "6"));
  close(slave);
}

TEST(Door32EndToEnd, AHandleThatIsNoConnectionIsAClearErrorNotAHang) {
  struct Case {
    const char* handle;
    std::string reason;
  };
  for (const Case& c : {Case{"-1", "hands over socket handle -1, which is no connection"},
                        Case{"9", "hands over handle 9, which cannot be used"}}) {
    NodeDir dir;
    WriteDoor32Node(dir, "2", c.handle);
    Outputs outputs(dir);
    LaunchOptions options;
    options.directory = dir.path();
    options.arguments = {"gazette.cfg"};
    outputs.Attach(options);
    DoorProcess door(options);
    EXPECT_EQ(door.WaitExit(30000), 3) << c.handle;
    const std::string err = outputs.err.Text();
    // One line names the drop file, the reason and, for a handle that is
    // not open, what the system said.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
    EXPECT_NE(err.find(" failure: drop file \""), std::string::npos) << err;
    EXPECT_NE(err.find("/door32.sys\": " + c.reason), std::string::npos) << err;
    if (std::string(c.handle) == "9") {
      EXPECT_NE(err.find(c.reason + ": descriptor 9 is not open\n"), std::string::npos) << err;
    }
    EXPECT_NE(dir.Read("WICKET.ERR").find("ERROR #  68 "), std::string::npos) << c.handle;
    EXPECT_EQ(dir.Read("door32.sys"), Door32Sys("2", c.handle));
  }
}

}  // namespace
}  // namespace gazette::e2e