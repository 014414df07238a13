// The installed door: `cmake --install` into a scratch prefix gives the tree
// a packager expects, the door run from there with a PATH that names none of
// its adapters still packs and sends the archive, and the manual page
// renders.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "download_support.h"
#include "support/other_account.h"

namespace gazette::download_e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Installs the built program into a fresh prefix for each test, then checks the result from
// outside: by comparing files with the source tree, by rendering the manual page, and by playing a
// caller on a pseudo-terminal. Commands that simply run to their end go through RunTool, which
// passes their output back by way of files in a scratch folder. The door itself runs as a Child
// beside the test, because the test has to answer its prompts. In that test the line goes from the
// test to the receiving program and back before the door is told to quit.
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
  // The names are fixed, so a second call with the same scratch folder overwrites the results of
  // the first, and two calls must not share a folder at the same time.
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
    // The inner block ends the Child object before its output files are read back.
    Child child(setup);
    // An empty result becomes -1, which no normal exit status (0 to 255) equals, so a caller
    // comparing with 0 sees a failure.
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

// Waits on `line` for `text` (a test failure naming what arrived and the
// door's standard error in `door_log` when it does not), then forgets what
// was read.
bool Expect(PseudoTerminal& line, const std::string& text, const std::string& door_log,
            std::chrono::milliseconds timeout = 30s) {
  const bool seen = line.ReadUntil(text, timeout);
  EXPECT_TRUE(seen) << "waiting for " << ::testing::PrintToString(text) << "; the caller has received:\n"
                    << ::testing::PrintToString(line.received()) << "\ndoor log:\n"
                    << ReadWholeFile(door_log);
  line.ClearReceived();
  return seen;
}

// The caller past the opening screen to the menu, D, and Zmodem: the door
// goes on to build the archive.
bool AskForTheArchive(PseudoTerminal& line, const std::string& door_log) {
  if (!Expect(line, "Press (ENTER) to Continue", door_log)) return false;
  line.Write("\r");
  if (!Expect(line, "  Your Selection? ", door_log)) return false;
  line.Write("D\r");
  if (!Expect(line, " Your Selection? ", door_log)) return false;
  line.Write("Z\r");
  return true;
}

// A missing path gives false, and so does a directory, although directories usually carry the
// execute bit too. stat follows symbolic links, so a link is judged by its target.
bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR) != 0;
}

// GoogleTest builds a new fixture object for each test, so no test sees files another one left in
// the prefix. A failed assertion in SetUp keeps the test body from running.
class InstalledDoor : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string log;
    // --install only copies what is already built, so the build has to be complete before these
    // tests run; --prefix takes the place of the prefix chosen at configure time.
    ASSERT_EQ(RunTool({kCmake, "--install", kBuildDir, "--prefix", prefix_.path()},
                  {{"PATH", kSystemPath}, {"HOME", scratch_.path()}}, scratch_, &log, &log),
              0)
        << log;
  }
  std::string Installed(const std::string& relative) const { return prefix_ / relative; }

  // Kept apart from scratch_, so that run.out, run.err and whatever a tool puts in HOME stay out
  // of the installed tree.
  ScratchDir prefix_{"gazette-prefix"};
  ScratchDir scratch_{"gazette-install"};
};

// The README's text from the line `heading` on, up to the next heading.
std::string ReadmeSection(const std::string& heading) {
  const std::string readme = ReadWholeFile(kSourceDir + "/README.md");
  const std::size_t start = readme.find("\n" + heading + "\n");
  if (start == std::string::npos) return {};
  const std::size_t end = readme.find("\n#", start + heading.size() + 2);
  return readme.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
}

// The commands of the first code block (lines indented by four blanks) in
// `text`.
std::vector<std::string> CodeBlock(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("    ", 0) == 0) {
      lines.push_back(line.substr(4));
    } else if (!lines.empty() && !line.empty()) {
      break;
    }
  }
  return lines;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Every file under `root`, by its path below it.
std::set<std::string> FilesUnder(const std::string& root) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_directory()) files.insert(fs::relative(entry.path(), root).string());
  }
  return files;
}

// Whether `entry` of the install table (a file, `folder/` for all below it,
// or `folder/*.ext`) covers the installed `file`.
bool Covers(const std::string& entry, const std::string& file) {
  if (entry.back() == '/') return file.rfind(entry, 0) == 0;
  const std::size_t star = entry.find('*');
  if (star == std::string::npos) return entry == file;
  const std::string before = entry.substr(0, star), after = entry.substr(star + 1);
  return file.size() >= before.size() + after.size() && file.rfind(before, 0) == 0 &&
         file.compare(file.size() - after.size(), after.size(), after) == 0 &&
         file.find('/', before.size()) == std::string::npos;
}

// The README's install table and the installed tree are the same: every
// installed file is in a row, every path a row names is installed.
TEST_F(InstalledDoor, TheReadmesTableListsEveryInstalledFile) {
  const std::string section = ReadmeSection("## Installing");
  const std::size_t table = section.find("| path under the prefix | what |");
  ASSERT_NE(table, std::string::npos) << "the install table moved";
  std::vector<std::string> entries;
  std::istringstream rows(section.substr(table));
  for (std::string row; std::getline(rows, row) && row.rfind("|", 0) == 0;) {
    const std::string first = row.substr(1, row.find('|', 1) - 1);
    static const std::regex path("`([^`]+)`");
    for (std::sregex_iterator it(first.begin(), first.end(), path), end; it != end; ++it) {
      entries.push_back((*it)[1]);
    }
  }
  ASSERT_GT(entries.size(), 10u);
  const std::set<std::string> installed = FilesUnder(prefix_.path());
  for (const std::string& file : installed) {
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [&](const auto& e) { return Covers(e, file); }))
        << file << " is installed but not in the README's table";
  }
  for (const std::string& entry : entries) {
    EXPECT_TRUE(std::any_of(installed.begin(), installed.end(), [&](const auto& f) { return Covers(entry, f); }))
        << entry << " is in the README's table but not installed";
  }
}

TEST_F(InstalledDoor, TheTreeHoldsWhatASysopAndAPackagerLookFor) {
  for (const char* program : {"bin/gazette", "bin/gazette-feeds", "libexec/gazette/PKZIP", "libexec/gazette/dsz",
                              "libexec/gazette/gazette-door", "libexec/gazette/gazette-telnet-guest"}) {
    EXPECT_TRUE(IsExecutableFile(Installed(program))) << program;
  }
  // The adapters are the very files of contrib/.
  for (const char* adapter : {"PKZIP", "dsz"}) {
    EXPECT_EQ(ReadWholeFile(Installed(std::string("libexec/gazette/") + adapter)),
              ReadWholeFile(kSourceDir + "/contrib/" + adapter))
        << adapter;
  }
  EXPECT_EQ(ReadWholeFile(Installed("libexec/gazette/gazette-console.so")),
            ReadWholeFile(kBuildDir + "/libexec/gazette/gazette-console.so"));
  const std::map<std::string, std::string> documents = {
      {"share/doc/gazette/README.md", "README.md"},
      {"share/doc/gazette/download.md", "docs/download.md"},
      {"share/doc/gazette/hosts.md", "docs/hosts.md"},
      {"share/doc/gazette/drop-files.md", "docs/drop-files.md"},
      // The feed tool's documents go to the same folder as the door's.
      {"share/doc/gazette/feeds.md", "docs/feeds.md"},
      {"share/doc/gazette/examples/gazette-feeds.conf.example", "docs/gazette-feeds.conf.example"},
      {"libexec/gazette/gazette-door", "docs/examples/gazette-door"},
      {"libexec/gazette/gazette-telnet-guest", "docs/examples/gazette-telnet-guest"},
      {"share/doc/gazette/examples/gazette.cfg", "docs/examples/gazette.cfg"},
      {"share/doc/gazette/examples/DOOR.SYS", "docs/examples/DOOR.SYS"},
      {"share/doc/gazette/examples/gazette.logrotate", "docs/examples/gazette.logrotate"},
      {"share/gazette/board/gazette.cfg", "docs/examples/board/gazette.cfg"},
      {"share/gazette/board/DOOR.SYS", "docs/examples/DOOR.SYS"},
      {"share/gazette/news/legal.usa", "sample/legal.usa"},
      {"share/gazette/board/legal.usa", "sample/legal.usa"},
  };
  for (const auto& [installed, source] : documents) {
    const std::string text = ReadWholeFile(Installed(installed));
    EXPECT_FALSE(text.empty()) << installed;
    EXPECT_EQ(text, ReadWholeFile(kSourceDir + "/" + source)) << installed;
  }
}

// The manual pages name the files under the prefix the door was built for,
// and each one they name is installed there.
TEST_F(InstalledDoor, TheManualPagesNameTheInstalledFiles) {
  const std::string prefix = GAZETTE_INSTALL_PREFIX;
  for (const char* page : {"gazette.1", "gazette-feeds.1"}) {
    const std::string text = ReadWholeFile(Installed(std::string("share/man/man1/") + page));
    EXPECT_EQ(text.find('@'), std::string::npos) << page << " kept a placeholder";
    static const std::regex named("\\.I[R]? (/[^ \n\"]+)");
    std::size_t seen = 0;
    for (std::sregex_iterator it(text.begin(), text.end(), named), end; it != end; ++it) {
      std::string path = Replaced((*it)[1], "\\-", "-");
      // The feed tool's configuration is the sysop's to write; it may lie
      // outside the prefix too.
      if (path.rfind(prefix + "/", 0) != 0 || path == prefix + "/etc/gazette-feeds.conf") continue;
      ++seen;
      EXPECT_TRUE(fs::exists(Installed(path.substr(prefix.size() + 1)))) << page << " names " << path;
    }
    EXPECT_GT(seen, 0u) << page;
  }
  // The configuration the feed tool reads when none is named is the one its
  // manual page names.
  std::string help;
  ASSERT_EQ(RunTool({Installed("bin/gazette-feeds"), "--help"}, {{"PATH", kSystemPath}}, scratch_, &help), 0);
  const std::string page = ReadWholeFile(Installed("share/man/man1/gazette-feeds.1"));
  const std::smatch config = [&] {
    std::smatch m;
    std::regex_search(page, m, std::regex("\\.SH FILES\n\\.TP\n\\.I ([^\n]+)\n"));
    return m;
  }();
  ASSERT_FALSE(config.empty()) << page;
  EXPECT_NE(help.find("CONFIG defaults to " + config[1].str() + "."), std::string::npos) << help;
}

TEST_F(InstalledDoor, TheManualPageRendersWithoutWarnings) {
  std::string page, warnings;
  // "-P cat" keeps a pager from waiting for a key, "-l" takes a file instead of a page name, and
  // MANWIDTH fixes the line width whatever terminal the tests run in.
  ASSERT_EQ(RunTool({"man", "--warnings", "-P", "cat", "-l", Installed("share/man/man1/gazette.1")},
                {{"PATH", kSystemPath}, {"MANWIDTH", "80"}, {"LANG", "C.UTF-8"},
                 {"HOME", scratch_.path()}},
                scratch_, &page, &warnings),
            0)
      << warnings;
  // man can exit with 0 and still have complained, so standard error has to be empty too.
  EXPECT_EQ(warnings, "");
  EXPECT_NE(page.find("GAZETTE(1)"), std::string::npos) << page;
  // The search is byte for byte: an option whose hyphens were rendered as typographic ones, or
  // that was split over two lines, counts as missing.
  for (const char* option : {"--drop-file", "--node", "--link", "--console", "--charset", "--log",
                             "--help", "--version", "LOCAL", "DOOR32.SYS", "gazette.log"}) {
    EXPECT_NE(page.find(option), std::string::npos) << option;
  }
}

// A caller on a pseudo-terminal downloads the archive through the door at
// `door_binary`, run with a PATH that names none of its adapters; what
// arrives unpacks into the sample news.
void DownloadThroughTheDoorAt(const std::string& door_binary) {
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
  door_setup.argv = {door_binary, door_dir / "gazette.cfg"};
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
    return Expect(line, text, door_dir / "door.log", timeout);
  };
  ASSERT_TRUE(AskForTheArchive(line, door_dir / "door.log"));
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

TEST_F(InstalledDoor, TheDoorFindsItsAdaptersWithoutBeingToldWhere) {
  DownloadThroughTheDoorAt(Installed("bin/gazette"));
}

// The door a package installed (tests/scripts/debian_package.sh installs the
// Debian package and names its prefix); skipped in the ordinary run.
TEST(InstalledPackage, OneZmodemDownloadFromTheInstalledPaths) {
  const char* prefix = std::getenv("GAZETTE_INSTALLED_PREFIX");
  if (prefix == nullptr) GTEST_SKIP() << "run by tests/scripts/debian_package.sh once the package is installed";
  ASSERT_TRUE(IsExecutableFile(std::string(prefix) + "/libexec/gazette/dsz"));
  DownloadThroughTheDoorAt(std::string(prefix) + "/bin/gazette");
}

// The README's first call after installing, its commands as written but for
// the prefix and the home folder: the sample board copied, the door called
// from a terminal that speaks UTF-8.
TEST_F(InstalledDoor, TheQuickStartAfterInstallingShowsTheSampleNews) {
  const std::vector<std::string> commands = CodeBlock(ReadmeSection("### After installing: a first call"));
  ASSERT_EQ(commands.size(), 2u) << "the quick start changed";
  ScratchDir home("gazette-home");
  const std::map<std::string, std::string> environment = {
      {"PATH", kSystemPath}, {"HOME", home.path()}, {"LANG", "C"}, {"TERM", "xterm"}};
  std::string log;
  ASSERT_EQ(RunTool({"/bin/sh", "-c", Replaced(commands[0], "/usr/local", prefix_.path())}, environment, home,
                    &log, &log),
            0)
      << log;

  PseudoTerminal line;
  const int terminal = open(line.slave_path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ChildSetup setup;
  setup.argv = {"/bin/sh", "-c", Replaced(commands[1], "/usr/local", prefix_.path())};
  setup.directory = home.path();
  setup.environment = environment;
  setup.stdin_fd = terminal;
  setup.stdout_fd = terminal;
  setup.log_path = home / "door.log";
  Child door(setup);
  close(terminal);
  auto expect = [&](const std::string& text, std::chrono::milliseconds timeout = 30s) {
    return Expect(line, text, home / "door.log", timeout);
  };
  ASSERT_TRUE(expect("\x1b[6n"));
  line.Write("\x1b[24;80R");
  // --charset=auto: one column for a three-byte character is UTF-8.
  ASSERT_TRUE(expect("\x1b[6n\xe2\x95\x90\x1b[6n"));
  line.Write("\x1b[24;1R\x1b[24;2R");
  ASSERT_TRUE(expect("to Continue"));
  line.Write("\r");
  ASSERT_TRUE(line.ReadUntil("  Your Selection? ", 30s)) << ::testing::PrintToString(line.received());
  EXPECT_NE(line.received().find("\xe2\x95\x90"), std::string::npos) << "the menu's frame in UTF-8";
  EXPECT_NE(line.received().find("Legal"), std::string::npos) << "the sample news";
  line.ClearReceived();
  line.Write("Q\r");
  EXPECT_TRUE(expect("reloads."));
  EXPECT_EQ(door.Wait(30s), 0) << ReadWholeFile(home / "door.log");
  const std::string board = home / "gazette-board";
  EXPECT_NE(ReadWholeFile(board + "/gazette.log").find(" call: caller \"SAMPLE CALLER\", link stdio, ended quit, "),
            std::string::npos)
      << ReadWholeFile(board + "/gazette.log");
}

// The cron lines of the README and the feed tool's guide, as cron runs them:
// its short PATH, no terminal, the installed tool by its full path.
TEST_F(InstalledDoor, TheCronLineRunsUnderCronsPath) {
  ScratchDir board("gazette-feeds-board");
  const std::string config = board / "gazette-feeds.conf";
  WriteFile(config, "output " + board.path() + "\n[LEGAL.USA]\nfeed " + kSourceDir +
                        "/tests/feeds/fixtures/atom.xml\n");
  const std::map<std::string, std::string> cron = {
      {"PATH", "/usr/bin:/bin"}, {"HOME", board.path()}, {"SHELL", "/bin/sh"}, {"LOGNAME", "root"}};
  for (const char* document : {"README.md", "docs/feeds.md"}) {
    SCOPED_TRACE(document);
    const std::string text = ReadWholeFile(kSourceDir + "/" + document);
    const std::smatch found = [&] {
      std::smatch m;
      std::regex_search(text, m, std::regex("\n    \\*/30 \\* \\* \\* \\*  ([^\n]+)\n"));
      return m;
    }();
    ASSERT_FALSE(found.empty()) << "no cron line";
    std::string command = Replaced(found[1], "/usr/local", prefix_.path());
    command = Replaced(command, "/etc/gazette-feeds.conf", config);
    fs::remove(board / "LEGAL.USA");
    std::string out;
    EXPECT_EQ(RunTool({"/bin/sh", "-c", command}, cron, board, &out, &out), 0) << command << "\n" << out;
    EXPECT_NE(ReadWholeFile(board / "LEGAL.USA").find("\r\n"), std::string::npos) << out;
  }
}


// The sysop links the installed door into a folder that other accounts may
// write; one of them puts a console library and a PKZIP where a door looks
// for its own programs beside its binary. The door, run as root with a
// console and asked for the archive, runs neither and says why.
TEST_F(InstalledDoor, ALinkInAFolderOthersMayWriteRunsNothingPutBesideIt) {
  // The door runs as root, the attacker as the account nobody, straight
  // under /tmp, so that nobody reaches it wherever the checkout is.
  if (const std::string why = testing::WhyOtherAccountCannot("/tmp", X_OK); !why.empty()) GTEST_SKIP() << why;
  ScratchDir shared("gazette-shared", "/tmp");
  ASSERT_EQ(chmod(shared.path().c_str(), 0777), 0);
  if (link(Installed("bin/gazette").c_str(), (shared / "gazette").c_str()) != 0) {
    // Another file system: a copy is the same mistake.
    fs::copy_file(Installed("bin/gazette"), shared / "gazette");
    chmod((shared / "gazette").c_str(), 0755);
  }
  const std::string library = ReadWholeFile(GAZETTE_PLANTED_CONSOLE);
  ASSERT_FALSE(library.empty());
  ASSERT_TRUE(testing::AsOtherAccount([&] {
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
  ASSERT_TRUE(AskForTheArchive(line, door_dir / "door.log"));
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
