// The recipes of docs/hosts.md, each run the way its host runs the door: the
// descriptors, environment and working folder that host gives, the wrapper
// scripts of docs/examples/ where the recipe uses one, and a caller on the
// other end who reaches the menu and quits. Then the traps the recipes warn
// about.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "pty_support.h"

namespace gazette::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kSystemPath = "/usr/local/bin:/usr/bin:/bin";

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// What the caller's terminal is, for a recipe's --charset.
enum class Terminal {
  kCp437,  // the default: no question about the character set
  kUtf8,   // --charset=auto, answered as a terminal that speaks UTF-8
};

// A whole short call: the terminal probe answered, past the opening screen
// to the menu, whose frame comes in the character set the terminal chose,
// Q, the farewell.
::testing::AssertionResult CallAndQuit(CallerEnd& line, Terminal terminal = Terminal::kUtf8) {
  auto fail = [&](const char* what) {
    return ::testing::AssertionFailure() << "no " << what << "; the caller received "
                                         << ::testing::PrintToString(line.received());
  };
  if (!line.WaitFor("\x1b[6n")) return fail("terminal probe");
  line.Mark();
  line.Send("\x1b[24;80R");
  if (terminal == Terminal::kUtf8) {
    // One column for a three-byte character: UTF-8.
    if (!line.WaitFor("\x1b[6n\xe2\x95\x90\x1b[6n")) return fail("character-set probe");
    line.Send("\x1b[24;1R\x1b[24;2R");
  }
  if (!line.WaitFor("to Continue")) return fail("opening screen");
  line.Mark();
  line.Send("\r");
  if (!line.WaitFor("  Your Selection? ")) return fail("menu");
  // The frame's double line: U+2550 in UTF-8, byte 0xCD in code page 437.
  const std::string frame = terminal == Terminal::kUtf8 ? "\xe2\x95\x90\xe2\x95\x90" : "\xcd\xcd";
  if (line.SinceMark().find(frame) == std::string::npos) return fail("frame in the caller's character set");
  line.Mark();
  line.Send("Q\r");
  if (!line.WaitFor("reloads.")) return fail("farewell");
  return ::testing::AssertionSuccess();
}

// docs/hosts.md, where each recipe's command is written out.
std::string HostsDoc() { return ReadText(std::string(GAZETTE_SOURCE_DIR) + "/docs/hosts.md"); }

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The words of a command line (blanks between them, no quoting).
std::vector<std::string> Words(const std::string& command) {
  std::vector<std::string> words;
  std::istringstream in(command);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The door and its programs installed under a scratch prefix, as the
// recipes that run an installed wrapper need.
class ScratchInstall {
 public:
  ScratchInstall() {
    const std::string command = std::string(GAZETTE_CMAKE_COMMAND) + " --install " + GAZETTE_BUILD_DIR +
                                " --prefix " + prefix_.path() + " >" + prefix_.path() + "/install.log 2>&1";
    ok_ = std::system(command.c_str()) == 0;
  }
  bool ok() const { return ok_; }
  std::string log() const { return prefix_.Read("install.log"); }
  // `text` with the recipes' prefix /usr/local replaced by this one.
  std::string Here(const std::string& text) const { return Replaced(text, "/usr/local", prefix_.path()); }

 private:
  NodeDir prefix_;
  bool ok_ = false;
};

// The written-back DOOR.SYS: a new file, its lines ended by LF as the host
// wrote them, the date in the writer's form, the caller kept.
::testing::AssertionResult WrittenBack(const NodeDir& dir, ino_t before) {
  if (dir.Inode("DOOR.SYS") == before) return ::testing::AssertionFailure() << "DOOR.SYS was not replaced";
  const std::string text = dir.Read("DOOR.SYS");
  if (text.find("COM1:\n") != 0 || text.find('\r') != std::string::npos || LineOf(text, 17) != "03-14-94" ||
      LineOf(text, 10) != "JOHN DOE") {
    return ::testing::AssertionFailure() << "DOOR.SYS: " << ::testing::PrintToString(text.substr(0, 60));
  }
  return ::testing::AssertionSuccess();
}

// Recipe: a stdio door on the caller's pseudo-terminal, the host giving the
// door a replaced environment and its own working folder; the installed
// wrapper goes to the door's folder, sets what the door needs, and the host's
// own tokens name the drop file and the node.
TEST(HostRecipes, StdioDoorThroughTheWrapperWhateverTheHostsEnvironment) {
  const std::string recipe =
      "/usr/local/libexec/gazette/gazette-door /bbs/doors/gazette --drop-file=/bbs/node%N/DOOR.SYS --node=%N "
      "gazette.cfg";
  ASSERT_NE(HostsDoc().find("    " + recipe + "\n"), std::string::npos) << "the recipe changed";
  ScratchInstall install;
  ASSERT_TRUE(install.ok()) << install.log();
  NodeDir dir;
  WriteNode(dir);
  fs::create_directory(dir.path() + "/node2");
  dir.Write("node2/DOOR.SYS", DoorSys());

  NodeDir host_folder;  // where the host runs, not the door's folder
  const Pty pty = OpenPty();
  CallerEnd line(pty.master);
  const int slave = open(pty.slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  std::string command = Replaced(Replaced(install.Here(recipe), "/bbs/doors/gazette", dir.path()), "/bbs/", dir.path() + "/");
  command = Replaced(command, "%N", "2");
  std::vector<std::string> words = Words(command);
  LaunchOptions options;
  options.program = words.front();
  options.arguments.assign(words.begin() + 1, words.end());
  options.directory = host_folder.path();
  options.whole_environment = true;  // nothing at all from the host
  options.descriptors = {{0, slave}, {1, slave}};
  options.controlling_terminal = pty.slave_path;
  const ino_t before = dir.Inode("node2/DOOR.SYS");
  DoorProcess door(options);
  EXPECT_TRUE(CallAndQuit(line));
  EXPECT_EQ(door.WaitExit(), 0);
  close(slave);
  EXPECT_NE(dir.Inode("node2/DOOR.SYS"), before) << "written back";
  EXPECT_EQ(LineOf(dir.Read("node2/DOOR.SYS"), 10), "JOHN DOE");
  EXPECT_NE(dir.Read("gazette.log").find(" node 2 call: caller \"JOHN DOE\", link stdio, ended quit, "),
            std::string::npos)
      << dir.Read("gazette.log");
  EXPECT_FALSE(fs::exists(host_folder.path() + "/WICKET.ERR"));
}

// Recipe: the same door started by the host's own command line, options
// only, in the door's folder, with no environment at all.
TEST(HostRecipes, StdioDoorFromTheHostsCommandLine) {
  NodeDir dir;
  WriteNode(dir);
  fs::create_directory(dir.path() + "/node1");
  dir.Write("node1/DOOR.SYS", DoorSys());
  fs::remove(dir.path() + "/DOOR.SYS");
  const Pty pty = OpenPty();
  CallerEnd line(pty.master);
  const int slave = open(pty.slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  LaunchOptions options;
  options.arguments = {"--link=stdio", "--charset=auto", "--drop-file=" + dir.path() + "/node1/DOOR.SYS",
                       dir.path() + "/gazette.cfg"};
  options.directory = dir.path();
  options.whole_environment = true;
  options.descriptors = {{0, slave}, {1, slave}};
  options.controlling_terminal = pty.slave_path;
  DoorProcess door(options);
  EXPECT_TRUE(CallAndQuit(line));
  EXPECT_EQ(door.WaitExit(), 0);
  close(slave);
  EXPECT_EQ(LineOf(dir.Read("node1/DOOR.SYS"), 10), "JOHN DOE");
  EXPECT_EQ(LineOf(dir.Read("node1/DOOR.SYS"), 17), "03-14-94") << "written back";
  EXPECT_EQ(dir.Read("node1/DOOR.SYS").find('\r'), std::string::npos) << "its LF lines kept";
  EXPECT_NE(dir.Read("gazette.log").find(" call: caller \"JOHN DOE\", link stdio, ended quit, "), std::string::npos)
      << dir.Read("gazette.log");
}

// Recipe: the host hands over its connected socket as descriptor 3, either
// still speaking telnet or as a raw byte stream.
struct SocketCase {
  const char* name;
  const char* link;
  bool telnet;
};

void PrintTo(const SocketCase& c, std::ostream* out) { *out << c.link; }

class InheritedSocketRecipe : public ::testing::TestWithParam<SocketCase> {};

TEST_P(InheritedSocketRecipe, TheDoorTalksOnTheDescriptorItWasGiven) {
  const SocketCase& c = GetParam();
  NodeDir dir;
  WriteNode(dir);
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  CallerEnd line(pair[1]);
  // The host's command: the link and the node as options.
  LaunchOptions options;
  options.directory = dir.path();
  options.arguments = {std::string("--link=") + c.link, "--charset=auto", "--node=1", "gazette.cfg"};
  options.descriptors = {{3, pair[0]}};
  const ino_t before = dir.Inode("DOOR.SYS");
  DoorProcess door(options);
  close(pair[0]);
  EXPECT_TRUE(CallAndQuit(line));
  EXPECT_EQ(door.WaitExit(), 0);
  // Telnet: the door offers to echo and to go character at a time first.
  EXPECT_EQ(line.received().rfind("\xff\xfb\x01\xff\xfb\x03", 0) == 0, c.telnet)
      << ::testing::PrintToString(line.received().substr(0, 16));
  EXPECT_TRUE(WrittenBack(dir, before));
}

INSTANTIATE_TEST_SUITE_P(Links, InheritedSocketRecipe,
                         ::testing::Values(SocketCase{"Telnet", "telnet:3", true},
                                           SocketCase{"Raw", "fd:3", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Recipe: DOOR32.SYS names the inherited socket by its handle; the host's
// command line names only the drop file, and no environment arrives.
TEST(HostRecipes, Door32SysNamesTheInheritedSocket) {
  NodeDir dir;
  WriteNode(dir);
  const std::string door32 = "2\r\n3\r\n38400\r\nTest Host 1.0\r\n7\r\nJOHN DOE\r\nJOHNNY\r\n10\r\n60\r\n1\r\n4\r\n";
  fs::create_directory(dir.path() + "/node4");
  dir.Write("node4/DOOR32.SYS", door32);
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  CallerEnd line(pair[1]);
  LaunchOptions options;
  options.directory = dir.path();
  options.arguments = {"--drop-file=" + dir.path() + "/node4/DOOR32.SYS", "--charset=auto", "gazette.cfg"};
  options.whole_environment = true;
  options.descriptors = {{3, pair[0]}};
  DoorProcess door(options);
  close(pair[0]);
  EXPECT_TRUE(CallAndQuit(line));
  EXPECT_EQ(door.WaitExit(), 0);
  // Telnet, as comm type 2 says.
  EXPECT_EQ(line.received().rfind("\xff\xfb\x01", 0), 0u) << ::testing::PrintToString(line.received().substr(0, 8));
  EXPECT_EQ(dir.Read("node4/DOOR32.SYS"), door32) << "DOOR32.SYS has no write-back";
  EXPECT_NE(dir.Read("gazette.log").find(" node 4 call: caller \"JOHN DOE\", link telnet, ended quit, "),
            std::string::npos)
      << dir.Read("gazette.log");
}

// A listening TCP socket on a loopback port the system chose; -1 when none.
int LoopbackListener() {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 1) != 0) {
    close(listener);
    return -1;
  }
  return listener;
}

int PortOf(int socket) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size);
  return ntohs(address.sin_port);
}

// Recipe: the host listens and the door connects back to it.
struct ConnectCase {
  const char* name;
  const char* scheme;
  bool telnet;
};

void PrintTo(const ConnectCase& c, std::ostream* out) { *out << c.scheme; }

class ConnectBackRecipe : public ::testing::TestWithParam<ConnectCase> {};

TEST_P(ConnectBackRecipe, TheDoorConnectsBackToTheHost) {
  const ConnectCase& c = GetParam();
  NodeDir dir;
  WriteNode(dir);
  // The host's listening socket, on a port the system chose.
  const int listener = LoopbackListener();
  ASSERT_GE(listener, 0);
  const std::string port = std::to_string(PortOf(listener));

  LaunchOptions options;
  options.directory = dir.path();
  options.arguments = {std::string("--link=") + c.scheme + ":127.0.0.1:" + port, "--charset=auto", "--node=1",
                       "gazette.cfg"};
  DoorProcess door(options);
  pollfd ready{listener, POLLIN, 0};
  ASSERT_EQ(poll(&ready, 1, 20000), 1) << "the door did not connect";
  CallerEnd line(accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
  close(listener);
  EXPECT_TRUE(CallAndQuit(line));
  EXPECT_EQ(door.WaitExit(), 0);
  EXPECT_EQ(line.received().rfind("\xff\xfb\x01", 0) == 0, c.telnet);
}

INSTANTIATE_TEST_SUITE_P(Links, ConnectBackRecipe,
                         ::testing::Values(ConnectCase{"Telnet", "telnet-connect", true},
                                           ConnectCase{"Raw", "connect", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Recipe: a host that starts every door in its own root folder and relays
// the door's standard input and output to the caller as telnet without
// doubling byte 255 (WWIV 5's stdio mode). The installed wrapper changes
// folder, the door speaks telnet itself on standard input, and the host's
// tokens name its DOOR.SYS and the node; no environment arrives.
TEST(HostRecipes, StdioTelnetRelayFromTheHostsRootFolder) {
  const std::string recipe =
      "/usr/local/libexec/gazette/gazette-door /bbs/doors/gazette --link=telnet:0 --drop-file=%R --node=%N "
      "gazette.cfg";
  ASSERT_NE(HostsDoc().find("    " + recipe + "\n"), std::string::npos) << "the recipe changed";
  ScratchInstall install;
  ASSERT_TRUE(install.ok()) << install.log();
  NodeDir dir;
  WriteNode(dir);
  NodeDir bbs_root;  // the host's own folder, where it starts the door
  fs::create_directory(bbs_root.path() + "/temp3");
  bbs_root.Write("temp3/door.sys", DoorSys());
  std::string command = Replaced(install.Here(recipe), "/bbs/doors/gazette", dir.path());
  command = Replaced(Replaced(command, "%R", bbs_root.path() + "/temp3/door.sys"), "%N", "3");
  const std::vector<std::string> words = Words(command);

  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  CallerEnd line(pair[1]);
  LaunchOptions options;
  options.program = words.front();
  options.arguments.assign(words.begin() + 1, words.end());
  options.directory = bbs_root.path();
  options.whole_environment = true;
  options.descriptors = {{0, pair[0]}, {1, pair[0]}};
  DoorProcess door(options);
  close(pair[0]);
  EXPECT_TRUE(CallAndQuit(line));
  EXPECT_EQ(door.WaitExit(), 0);
  // Telnet from the door itself: echo and character mode offered first.
  EXPECT_EQ(line.received().rfind("\xff\xfb\x01\xff\xfb\x03", 0), 0u)
      << ::testing::PrintToString(line.received().substr(0, 16));
  EXPECT_NE(dir.Read("gazette.log").find(" node 3 call: caller \"JOHN DOE\", link telnet, ended quit, "),
            std::string::npos)
      << dir.Read("gazette.log");
  EXPECT_EQ(LineOf(bbs_root.Read("temp3/door.sys"), 10), "JOHN DOE") << "written back";
  EXPECT_FALSE(fs::exists(bbs_root.path() + "/gazette.log")) << "the door ran in the host's folder";
}

// Recipe: a host that opens a loopback server for the call and waits for the
// door to connect (ENiGMA's io: socket), the door's folder given as its cwd,
// and the default character set, because the host converts the door's code
// page 437 for the caller itself.
TEST(HostRecipes, SocketServerOfTheHostWithItsOwnCodePageConversion) {
  const std::string doc = HostsDoc();
  for (const char* text : {"        cmd: /usr/local/bin/gazette\n", "        cwd: /bbs/doors/gazette\n",
                           "        io: socket\n",
                           "        args: [ \"--link=connect:127.0.0.1:{srvPort}\", \"--drop-file={dropFilePath}\", "
                           "\"--node={node}\", \"gazette.cfg\" ]\n"}) {
    ASSERT_NE(doc.find(text), std::string::npos) << "the recipe changed: " << text;
  }
  NodeDir dir;
  WriteNode(dir);
  NodeDir host_folder;
  fs::create_directory(host_folder.path() + "/drop");
  host_folder.Write("drop/DOOR.SYS", DoorSys());
  const int listener = LoopbackListener();
  ASSERT_GE(listener, 0);
  const std::string port = std::to_string(PortOf(listener));

  LaunchOptions options;
  options.arguments = {"--link=connect:127.0.0.1:" + port, "--drop-file=" + host_folder.path() + "/drop/DOOR.SYS",
                       "--node=5", "gazette.cfg"};
  options.directory = dir.path();  // the recipe's cwd
  options.whole_environment = true;
  DoorProcess door(options);
  pollfd ready{listener, POLLIN, 0};
  ASSERT_EQ(poll(&ready, 1, 20000), 1) << "the door did not connect";
  CallerEnd line(accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
  close(listener);
  // Code page 437 bytes, for the host to convert; no telnet of the door's.
  EXPECT_TRUE(CallAndQuit(line, Terminal::kCp437));
  EXPECT_EQ(door.WaitExit(), 0);
  EXPECT_NE(line.received().rfind("\xff", 0), 0u);
  EXPECT_EQ(line.received().find("\xe2\x95\x90"), std::string::npos) << "no UTF-8 on top of the host's";
  EXPECT_NE(dir.Read("gazette.log").find(" node 5 call: caller \"JOHN DOE\", link connect, ended quit, "),
            std::string::npos)
      << dir.Read("gazette.log");
}

// Recipe: a host that hands over a loopback socket and speaks telnet to the
// caller itself (Synchronet's %H), with a DOOR32.SYS whose comm type says
// telnet. fd: on the command line keeps the door from speaking telnet a
// second time on a socket that carries plain bytes.
TEST(HostRecipes, HandedOverSocketWhoseTelnetTheHostSpeaks) {
  const std::string recipe = "/usr/local/bin/gazette --drop-file=%f --node=%# --link=fd:%H --charset=auto gazette.cfg";
  ASSERT_NE(HostsDoc().find(recipe), std::string::npos) << "the recipe changed";
  NodeDir dir;
  WriteNode(dir);
  NodeDir node_folder;
  const std::string door32 = "2\r\n5\r\n38400\r\nTest Host 3.19\r\n7\r\nJOHN DOE\r\nJOHNNY\r\n10\r\n60\r\n1\r\n6\r\n";
  node_folder.Write("DOOR32.SYS", door32);
  std::string command = Replaced(recipe, "/usr/local/bin/gazette", GAZETTE_BINARY);
  command = Replaced(Replaced(Replaced(command, "%f", node_folder.path() + "/DOOR32.SYS"), "%#", "6"), "%H", "5");
  const std::vector<std::string> words = Words(command);

  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  CallerEnd line(pair[1]);
  LaunchOptions options;
  options.arguments.assign(words.begin() + 1, words.end());
  options.directory = dir.path();  // the program's startup folder
  options.whole_environment = true;
  options.descriptors = {{5, pair[0]}};
  DoorProcess door(options);
  close(pair[0]);
  EXPECT_TRUE(CallAndQuit(line));
  EXPECT_EQ(door.WaitExit(), 0);
  // Not one telnet command from the door: every 255 would be a second layer.
  EXPECT_EQ(line.received().find("\xff"), std::string::npos)
      << ::testing::PrintToString(line.received().substr(0, 16));
  EXPECT_NE(dir.Read("gazette.log").find(" node 6 call: caller \"JOHN DOE\", link descriptor, ended quit, "),
            std::string::npos)
      << dir.Read("gazette.log");
}

// A loopback TCP port nobody listens on right now.
int FreePort() {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t size = sizeof address;
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
  close(s);
  return ntohs(address.sin_port);
}

// Connects to the loopback port; -1 when nobody listens.
int Connect(int port) {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return s;
  close(s);
  return -1;
}

// systemd-socket-activate standing in for systemd: it listens on a loopback
// port and starts the guest wrapper for each connection, the socket on its
// standard input and output.
class SocketActivation {
 public:
  // Each call's own folder is made in `calls`.
  SocketActivation(const ScratchInstall& install, const NodeDir& home, const std::string& calls,
                   const std::string& log) {
    // The port is free when chosen; if another program takes it before the
    // stand-in binds it, the stand-in ends and another port is tried.
    for (int attempt = 0; attempt < 20 && port_ < 0; ++attempt) {
      const int port = FreePort();
      LaunchOptions options;
      options.program = "/bin/sh";
      options.arguments = {"-c", "exec systemd-socket-activate -l 127.0.0.1:" + std::to_string(port) +
                                     " --inetd -a -E GAZETTE_HOME=" + home.path() + " -E TMPDIR=" + calls + " " +
                                     install.Here("/usr/local/libexec/gazette/gazette-telnet-guest") + " 2>>" +
                                     log};
      options.directory = home.path();
      auto process = std::make_unique<DoorProcess>(options);
      const long long deadline = NowMs() + 20000;
      while (NowMs() < deadline && !process->WaitExit(0)) {
        const int probe = Connect(port);
        if (probe >= 0) {
          // A first connection only to learn it listens: it starts a call
          // that ends as soon as the socket closes.
          close(probe);
          port_ = port;
          process_ = std::move(process);
          break;
        }
        usleep(10000);
      }
    }
  }
  int port() const { return port_; }

 private:
  int port_ = -1;
  std::unique_ptr<DoorProcess> process_;
};

// Recipe: the door as its own telnet service, one process per connection.
TEST(HostRecipes, SocketActivationStartsOneGuestCallPerConnection) {
  if (!HaveProgram("systemd-socket-activate")) GTEST_FAIL() << "systemd-socket-activate is missing";
  NodeDir home;
  WriteNode(home);
  const std::string log = home.path() + "/activate.log";
  const std::string calls = home.path() + "/calls";
  fs::create_directory(calls);
  ASSERT_NE(HostsDoc().find("ExecStart=/usr/local/libexec/gazette/gazette-telnet-guest %i\n"), std::string::npos);
  ScratchInstall install;
  ASSERT_TRUE(install.ok()) << install.log();
  SocketActivation service(install, home, calls, log);
  ASSERT_GT(service.port(), 0) << ReadText(log);

  // Two callers at once, each with a call of its own.
  CallerEnd first(Connect(service.port()));
  CallerEnd second(Connect(service.port()));
  ASSERT_GE(first.fd(), 0);
  ASSERT_GE(second.fd(), 0);
  // Both probes answered before either door's wait for the answer is over.
  for (CallerEnd* line : {&first, &second}) {
    ASSERT_TRUE(line->WaitFor("\x1b[6n")) << ReadText(log);
    line->Mark();
    line->Send("\x1b[24;80R");
  }
  // The wrapper's character set is auto: both answer as UTF-8 terminals.
  for (CallerEnd* line : {&first, &second}) {
    ASSERT_TRUE(line->WaitFor("\x1b[6n\xe2\x95\x90\x1b[6n")) << ReadText(log);
    line->Send("\x1b[24;1R\x1b[24;2R");
  }
  for (CallerEnd* line : {&first, &second}) {
    ASSERT_TRUE(line->WaitFor("to Continue"));
    line->Mark();
  }
  // The second call is at its opening screen while the first one goes on.
  first.Send("\r");
  ASSERT_TRUE(first.WaitFor("  Your Selection? "));
  first.Mark();
  first.Send("Q\r");
  ASSERT_TRUE(first.WaitFor("reloads."));
  EXPECT_TRUE(first.WaitForEnd());
  second.Send("\r");
  ASSERT_TRUE(second.WaitFor("  Your Selection? "));
  second.Mark();
  second.Send("Q\r");
  EXPECT_TRUE(second.WaitFor("Please wait while \x1b[0m\x1b[1;35;40mGazette\x1b[0m"))
      << ::testing::PrintToString(second.SinceMark());
  EXPECT_TRUE(second.WaitForEnd());

  EXPECT_FALSE(fs::exists(home.path() + "/WICKET.ERR")) << home.Read("WICKET.ERR");
  // Each call had a folder of its own for its drop file, gone with the call.
  const long long deadline = NowMs() + 20000;
  while (!fs::is_empty(calls) && NowMs() < deadline) usleep(10000);
  EXPECT_TRUE(fs::is_empty(calls));
  const std::string activations = ReadText(log);
  EXPECT_EQ(std::regex_search(activations, std::regex("died with code [1-9]")), false) << activations;
}

// Trap: a host that deletes the drop file after the call and starts the door
// again before writing a new one. The door ends at once, logs the missing
// file and leaves the caller's line.
TEST(HostRecipeTraps, ACallWithoutItsDropFileEndsAtOnceAndIsLogged) {
  NodeDir dir;
  WriteNode(dir);
  fs::remove(dir.path() + "/DOOR.SYS");
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  CallerEnd line(pair[1]);
  LaunchOptions options;
  options.directory = dir.path();
  options.arguments = {"gazette.cfg"};
  options.environment["GAZETTE_LINK"] = "telnet:3";
  options.descriptors = {{3, pair[0]}};
  DoorProcess door(options);
  close(pair[0]);
  EXPECT_EQ(door.WaitExit(), 0);
  EXPECT_TRUE(line.WaitForEnd());
  EXPECT_EQ(line.received().find("File not found"), std::string::npos) << "the caller is told nothing";
  EXPECT_TRUE(std::regex_match(dir.Read("WICKET.ERR"),
                               std::regex("Wicket: ERROR #  53  in Line 30  ON [0-9-]{10} AT [0-9:]{8}\r\n")))
      << dir.Read("WICKET.ERR");
}

// Trap: a service manager that gives the socket as standard error too (the
// default with StandardInput=socket). The door's notes for the sysop must not
// reach the caller.
TEST(HostRecipeTraps, NotesNeverGoToACallerOnStandardError) {
  NodeDir dir;
  WriteNode(dir);
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  CallerEnd line(pair[1]);
  LaunchOptions options;
  options.directory = dir.path();
  options.arguments = {"gazette.cfg"};
  options.environment["GAZETTE_LINK"] = "telnet:0";
  // A setting the door cannot follow: it says so on standard error.
  options.environment["GAZETTE_CHARSET"] = "latin1";
  options.descriptors = {{0, pair[0]}, {1, pair[0]}, {2, pair[0]}};
  DoorProcess door(options);
  close(pair[0]);
  EXPECT_TRUE(CallAndQuit(line, Terminal::kCp437));
  EXPECT_EQ(door.WaitExit(), 0);
  EXPECT_TRUE(line.WaitForEnd());
  EXPECT_EQ(line.received().find("gazette:"), std::string::npos)
      << ::testing::PrintToString(line.received());
}

}  // namespace
}  // namespace gazette::e2e
