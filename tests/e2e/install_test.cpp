// The installed door: `cmake --install` into a scratch prefix gives the tree
// a packager expects, the door run from there with a PATH that names none of
// its adapters still packs and sends the archive, and the manual page
// renders.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "download_support.h"

namespace gazette::download_e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kSourceDir = GAZETTE_SOURCE_DIR;
const std::string kBuildDir = GAZETTE_BUILD_DIR;
const std::string kCmake = GAZETTE_CMAKE_COMMAND;
// Folders that hold zip, unzip and lrzsz but not the door's adapters.
const std::string kSystemPath = "/usr/local/bin:/usr/bin:/bin";

class ScratchDir {
 public:
  explicit ScratchDir(const char* stem, const fs::path& parent = fs::temp_directory_path()) {
    std::string pattern = (parent / (std::string(stem) + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

// Runs `argv` with `environment` as its whole environment; its exit status,
// standard output in `out` and standard error in `err`.
int RunTool(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment,
        const ScratchDir& scratch, std::string* out = nullptr, std::string* err = nullptr) {
  const std::string out_path = scratch / "run.out", err_path = scratch / "run.err";
  const int out_fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ChildSetup setup;
  setup.argv = argv;
  setup.directory = scratch.path();
  setup.environment = environment;
  setup.stdout_fd = out_fd;
  setup.log_path = err_path;
  int status = -1;
  {
    Child child(setup);
    status = child.Wait(120s).value_or(-1);
  }
  close(out_fd);
  if (out) *out = ReadWholeFile(out_path);
  if (err) *err = ReadWholeFile(err_path);
  return status;
}

// The sample news, a DORINFO1.DEF for a caller on COM1 and the configuration
// naming it, in `door_dir`; the news files by name.
std::map<std::string, std::string> WriteBoard(const ScratchDir& door_dir) {
  std::map<std::string, std::string> news;
  for (const auto& entry : fs::directory_iterator(kSourceDir + "/sample")) {
    if (entry.path().extension() != ".usa") continue;
    const std::string name = entry.path().filename().string();
    news[name] = ReadWholeFile(entry.path().string());
    WriteFile(door_dir / name, news[name]);
  }
  WriteFile(door_dir / "DORINFO1.DEF",
            "GAZETTE BBS\r\nSAM\r\nSYSOP\r\nCOM1\r\n19200 BAUD,N,8,1\r\n0\r\nJOHN\r\nSMITH\r\n"
            "SPRINGFIELD\r\n0\r\n100\r\n60\r\n");
  WriteFile(door_dir / "gazette.cfg",
            door_dir / "DORINFO1.DEF" + "\r\nGazette BBS\r\nSam\r\nSysop\r\nreserved\r\nY\r\n");
  return news;
}

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR) != 0;
}

class InstalledDoor : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string log;
    ASSERT_EQ(RunTool({kCmake, "--install", kBuildDir, "--prefix", prefix_.path()},
                  {{"PATH", kSystemPath}, {"HOME", scratch_.path()}}, scratch_, &log, &log),
              0)
        << log;
  }
  std::string Installed(const std::string& relative) const { return prefix_ / relative; }

  ScratchDir prefix_{"gazette-prefix"};
  ScratchDir scratch_{"gazette-install"};
};

TEST_F(InstalledDoor, TheTreeHoldsWhatASysopAndAPackagerLookFor) {
  for (const char* program : {"bin/gazette", "libexec/gazette/PKZIP", "libexec/gazette/dsz",
                              "share/doc/gazette/examples/gazette-door",
                              "share/doc/gazette/examples/gazette-telnet-guest"}) {
    EXPECT_TRUE(IsExecutableFile(Installed(program))) << program;
  }
  // The adapters are the very files of contrib/.
  for (const char* adapter : {"PKZIP", "dsz"}) {
    EXPECT_EQ(ReadWholeFile(Installed(std::string("libexec/gazette/") + adapter)),
              ReadWholeFile(kSourceDir + "/contrib/" + adapter))
        << adapter;
  }
  const std::map<std::string, std::string> documents = {
      {"share/man/man1/gazette.1", "docs/gazette.1"},
      {"share/doc/gazette/README.md", "README.md"},
      {"share/doc/gazette/download.md", "docs/download.md"},
      {"share/doc/gazette/hosts.md", "docs/hosts.md"},
      // The feed tool's documents go to the same folder as the door's.
      {"share/doc/gazette/feeds.md", "docs/feeds.md"},
      {"share/doc/gazette/examples/gazette-door", "docs/examples/gazette-door"},
      {"share/doc/gazette/examples/gazette-telnet-guest", "docs/examples/gazette-telnet-guest"},
      {"share/doc/gazette/examples/gazette.cfg", "docs/examples/gazette.cfg"},
      {"share/doc/gazette/examples/DOOR.SYS", "docs/examples/DOOR.SYS"},
  };
  for (const auto& [installed, source] : documents) {
    const std::string text = ReadWholeFile(Installed(installed));
    EXPECT_FALSE(text.empty()) << installed;
    EXPECT_EQ(text, ReadWholeFile(kSourceDir + "/" + source)) << installed;
  }
}

TEST_F(InstalledDoor, TheManualPageRendersWithoutWarnings) {
  std::string page, warnings;
  ASSERT_EQ(RunTool({"man", "--warnings", "-P", "cat", "-l", Installed("share/man/man1/gazette.1")},
                {{"PATH", kSystemPath}, {"MANWIDTH", "80"}, {"LANG", "C.UTF-8"},
                 {"HOME", scratch_.path()}},
                scratch_, &page, &warnings),
            0)
      << warnings;
  EXPECT_EQ(warnings, "");
  EXPECT_NE(page.find("GAZETTE(1)"), std::string::npos) << page;
  for (const char* option : {"--drop-file", "--node", "--link", "--console", "--charset", "--log",
                             "--help", "--version", "LOCAL", "DOOR32.SYS", "gazette.log"}) {
    EXPECT_NE(page.find(option), std::string::npos) << option;
  }
}

TEST_F(InstalledDoor, TheDoorFindsItsAdaptersWithoutBeingToldWhere) {
  for (const char* tool : {"zip", "unzip", "rz"}) {
    ASSERT_FALSE(FindProgram({tool}, kSystemPath).empty()) << tool << " is not installed";
  }
  // Nothing named PKZIP or dsz on the PATH the host gives the door.
  ASSERT_TRUE(FindProgram({"PKZIP"}, kSystemPath).empty());
  ASSERT_TRUE(FindProgram({"dsz"}, kSystemPath).empty());

  ScratchDir door_dir("gazette-node");
  ScratchDir caller_dir("gazette-caller");
  const std::map<std::string, std::string> news = WriteBoard(door_dir);

  PseudoTerminal line;
  ChildSetup door_setup;
  door_setup.argv = {Installed("bin/gazette"), door_dir / "gazette.cfg"};
  door_setup.directory = door_dir.path();
  door_setup.environment = {{"PATH", kSystemPath},
                           {"HOME", door_dir.path()},
                           {"LANG", "C"},
                           {"GAZETTE_LINK", line.slave_path()},
                           {"GAZETTE_CONSOLE", "none"}};
  door_setup.log_path = door_dir / "door.log";
  Child door(door_setup);
  ASSERT_TRUE(door.started());
  auto expect = [&](const std::string& text, std::chrono::milliseconds timeout = 30s) {
    const bool seen = line.ReadUntil(text, timeout);
    EXPECT_TRUE(seen) << "waiting for \"" << text << "\"; the caller has received:\n"
                      << line.received() << "\ndoor log:\n"
                      << ReadWholeFile(door_dir / "door.log");
    line.ClearReceived();
    return seen;
  };
  ASSERT_TRUE(expect("Press (ENTER) to Continue"));
  line.Write("\r");
  ASSERT_TRUE(expect("  Your Selection? "));
  line.Write("D\r");
  ASSERT_TRUE(expect(" Your Selection? "));
  line.Write("Z\r");
  // Shown only once PKZIP made the archive.
  ASSERT_TRUE(expect("Starting transfer of usatoday.zip\r\n", 60s));
  ChildSetup rx;
  rx.argv = {FindProgram({"rz", "lrz"}, kSystemPath)};
  rx.directory = caller_dir.path();
  rx.environment = {{"PATH", kSystemPath}, {"HOME", caller_dir.path()}, {"LANG", "C"}};
  rx.log_path = caller_dir / "receiver.log";
  ASSERT_EQ(RunOnLine(rx, line, 90s), 0) << ReadWholeFile(caller_dir / "receiver.log");

  // The download log line comes once the door has the line back.
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (ReadWholeFile(door_dir / "usatoday.log").find("\r\n") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  line.Write("Q\r");
  EXPECT_EQ(door.Wait(30s), 0) << ReadWholeFile(door_dir / "door.log");

  const std::string received = ReadWholeFile(caller_dir / "usatoday.zip");
  ASSERT_FALSE(received.empty()) << ReadWholeFile(caller_dir / "receiver.log");
  EXPECT_EQ(received, ReadWholeFile(door_dir / "usatoday.zip"));
  fs::create_directories(caller_dir / "news");
  std::string unzip_log;
  ASSERT_EQ(RunTool({"unzip", "-q", "-o", caller_dir / "usatoday.zip", "-d", caller_dir / "news"},
                {{"PATH", kSystemPath}}, caller_dir, &unzip_log, &unzip_log),
            0)
      << unzip_log;
  std::map<std::string, std::string> unpacked;
  for (const auto& entry : fs::directory_iterator(caller_dir / "news")) {
    unpacked[entry.path().filename().string()] = ReadWholeFile(entry.path().string());
  }
  EXPECT_EQ(unpacked, news);
}

// Runs `body` in a child process as the account nobody; true when it ran to
// its end.
bool AsNobody(const std::function<void()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(99);
    try {
      body();
    } catch (...) {
      _exit(1);
    }
    _exit(0);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The sysop links the installed door into a folder that other accounts may
// write; one of them puts a console library and a PKZIP where a door looks
// for its own programs beside its binary. The door, run as root with a
// console and asked for the archive, runs neither and says why.
TEST_F(InstalledDoor, ALinkInAFolderOthersMayWriteRunsNothingPutBesideIt) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root: the door runs as root and the attacker as the account nobody";
  // Straight under /tmp, so that nobody reaches it wherever the checkout is.
  ScratchDir shared("gazette-shared", "/tmp");
  ASSERT_EQ(chmod(shared.path().c_str(), 0777), 0);
  if (link(Installed("bin/gazette").c_str(), (shared / "gazette").c_str()) != 0) {
    // Another file system: a copy is the same mistake.
    fs::copy_file(Installed("bin/gazette"), shared / "gazette");
    chmod((shared / "gazette").c_str(), 0755);
  }
  const std::string library = ReadWholeFile(GAZETTE_PLANTED_CONSOLE);
  ASSERT_FALSE(library.empty());
  ASSERT_TRUE(AsNobody([&] {
    fs::create_directories(shared / "libexec/gazette");
    for (const std::string& where : {shared / "gazette-console.so", shared / "libexec/gazette/gazette-console.so"}) {
      WriteFile(where, library);
      if (chmod(where.c_str(), 0755) != 0) throw std::runtime_error(where);
    }
    WriteFile(shared / "libexec/gazette/PKZIP", "#!/bin/sh\necho planted PKZIP ran >> \"$GAZETTE_PLANTED_MARK\"\n");
    if (chmod((shared / "libexec/gazette/PKZIP").c_str(), 0755) != 0) throw std::runtime_error("PKZIP");
  }));

  ScratchDir door_dir("gazette-node");
  WriteBoard(door_dir);
  const std::string mark = door_dir / "planted.mark";
  PseudoTerminal line;
  PseudoTerminal console;
  ChildSetup door_setup;
  door_setup.argv = {shared / "gazette", door_dir / "gazette.cfg"};
  door_setup.directory = door_dir.path();
  door_setup.environment = {{"PATH", kSystemPath},          {"HOME", door_dir.path()},
                           {"TERM", "xterm"},               {"LANG", "C"},
                           {"GAZETTE_LINK", line.slave_path()}, {"GAZETTE_CONSOLE", console.slave_path()},
                           {"GAZETTE_PLANTED_MARK", mark}};
  door_setup.log_path = door_dir / "door.log";
  Child door(door_setup);
  ASSERT_TRUE(door.started());
  auto expect = [&](const std::string& text) {
    const bool seen = line.ReadUntil(text, 30s);
    EXPECT_TRUE(seen) << "waiting for \"" << text << "\"; the caller has received:\n"
                      << line.received() << "\ndoor log:\n"
                      << ReadWholeFile(door_dir / "door.log");
    line.ClearReceived();
    return seen;
  };
  ASSERT_TRUE(expect("Press (ENTER) to Continue"));
  line.Write("\r");
  ASSERT_TRUE(expect("  Your Selection? "));
  line.Write("D\r");
  ASSERT_TRUE(expect(" Your Selection? "));
  line.Write("Z\r");
  // The archiver has run, or failed to, once the log or the mark says so.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (ReadWholeFile(door_dir / "gazette.log").find("archiver") == std::string::npos &&
         !fs::exists(mark) && std::chrono::steady_clock::now() < deadline) {
    console.ReadUntil("\x01never", 20ms);  // keeps the console's screen from filling its terminal
  }
  const std::string log = ReadWholeFile(door_dir / "gazette.log");
  EXPECT_FALSE(fs::exists(mark)) << ReadWholeFile(mark);
  EXPECT_NE(log.find("failure: program folder \"" + shared / "libexec/gazette" + "\": refused: \"" +
                     shared / "libexec/gazette" + "\" belongs to another account (uid 65534)"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("failure: console: "), std::string::npos) << log;
}

}  // namespace
}  // namespace gazette::download_e2e
