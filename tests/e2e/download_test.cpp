// The download end to end: the real door on a pseudo-terminal, the real
// PKZIP and dsz adapters on its PATH, Info-ZIP and lrzsz doing the work, and
// lrzsz's receiver on the caller's side of the line.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "download_support.h"

namespace gazette::download_e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kSourceDir = GAZETTE_SOURCE_DIR;
const std::string kBinary = GAZETTE_BINARY;

// A fresh directory for one test, removed afterwards.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "gazette-download-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

std::string SearchPath() {
  const char* path = std::getenv("PATH");
  return kSourceDir + "/contrib:" + (path ? path : "/usr/bin:/bin");
}

std::map<std::string, std::string> BaseEnvironment() {
  return {{"PATH", SearchPath()}, {"HOME", fs::temp_directory_path().string()}, {"LANG", "C"}};
}

// The news files of the sample, by name.
std::map<std::string, std::string> SampleNews() {
  std::map<std::string, std::string> news;
  for (const auto& entry : fs::directory_iterator(kSourceDir + "/sample")) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() == ".usa") news[name] = ReadWholeFile(entry.path().string());
  }
  return news;
}

// Runs `argv` in `directory` and returns its exit status (-1 on a hang).
int RunProgram(const std::vector<std::string>& argv, const std::string& directory,
        const std::string& log) {
  ChildSetup setup;
  setup.argv = argv;
  setup.directory = directory;
  setup.environment = BaseEnvironment();
  setup.log_path = log;
  Child child(setup);
  return child.Wait(60s).value_or(-1);
}

// Unpacks `archive` into a new folder and returns the files found there.
std::map<std::string, std::string> Unpack(const std::string& archive, const std::string& into) {
  fs::create_directories(into);
  EXPECT_EQ(RunProgram({"unzip", "-q", "-o", archive, "-d", into}, into, into + "/../unzip.log"), 0)
      << ReadWholeFile(into + "/../unzip.log");
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(into)) {
    files[entry.path().filename().string()] = ReadWholeFile(entry.path().string());
  }
  return files;
}

struct Protocol {
  const char* name;
  const char* letter;
  std::vector<std::string> receiver;  // argv; [0] one of the lrzsz names
  std::vector<std::string> alternatives;  // other names lrzsz may use for [0]
  bool exact;  // the protocol delivers the file's exact length
  const char* tail;  // the door's command tail for it
};

// Names the case in test listings instead of dumping the struct's bytes.
void PrintTo(const Protocol& protocol, std::ostream* out) { *out << protocol.name; }

// How the host between the door and the caller treats the door's bytes.
struct Host {
  bool rewrites_line_ends = false;
};

// A whole call with one download in `p`: the caller chooses the protocol, runs
// its receiver through `host`, and quits. Checks the log line, and that every
// news file arrives byte for byte.
void DownloadThrough(const Protocol& p, const Host& host) {
  for (const char* tool : {"zip", "unzip"}) {
    ASSERT_FALSE(FindProgram({tool}, SearchPath()).empty()) << tool << " is not installed";
  }
  std::vector<std::string> receiver = p.receiver;
  std::vector<std::string> names = {receiver[0]};
  names.insert(names.end(), p.alternatives.begin(), p.alternatives.end());
  receiver[0] = FindProgram(names, SearchPath());
  ASSERT_FALSE(receiver[0].empty()) << "lrzsz's " << p.receiver[0] << " is not installed";

  TempDir door_dir;
  TempDir caller_dir;
  const auto news = SampleNews();
  ASSERT_EQ(news.size(), 19u);
  for (const auto& [name, content] : news) WriteFile(door_dir / name, content);
  WriteFile(door_dir / "DORINFO1.DEF",
            "GAZETTE BBS\r\nSAM\r\nSYSOP\r\nCOM1\r\n19200 BAUD,N,8,1\r\n0\r\nJOHN\r\nSMITH\r\n"
            "SPRINGFIELD\r\n0\r\n100\r\n60\r\n");
  WriteFile(door_dir / "gazette.cfg", door_dir / "DORINFO1.DEF" +
                                          "\r\nGazette BBS\r\nSam\r\nSysop\r\nreserved\r\nY\r\n");

  PseudoTerminal line;
  ChildSetup door_spec;
  door_spec.argv = {kBinary, door_dir / "gazette.cfg"};
  door_spec.directory = door_dir.path();
  door_spec.environment = BaseEnvironment();
  door_spec.environment["GAZETTE_LINK"] = line.slave_path();
  door_spec.environment["GAZETTE_CONSOLE"] = "none";
  door_spec.log_path = door_dir / "door.log";
  Child door(door_spec);
  ASSERT_TRUE(door.started());

  auto expect = [&](const std::string& text, std::chrono::milliseconds timeout) {
    const bool seen = line.ReadUntil(text, timeout);
    EXPECT_TRUE(seen) << "waiting for \"" << text << "\"; the caller has received:\n"
                      << line.received() << "\ndoor log:\n"
                      << ReadWholeFile(door_dir / "door.log");
    line.ClearReceived();
    return seen;
  };

  ASSERT_TRUE(ToTheDownloadStart(line, p.letter, 20s, expect));

  // The caller's receiver takes over the line until the transfer is done.
  ChildSetup rx;
  rx.argv = receiver;
  rx.directory = caller_dir.path();
  rx.environment = BaseEnvironment();
  rx.log_path = caller_dir / "receiver.log";
  ASSERT_EQ(RunOnLine(rx, line, 90s, host.rewrites_line_ends), 0)
      << ReadWholeFile(caller_dir / "receiver.log");

  // The door logs the transfer once it has finished with the line. What it
  // showed meanwhile may have gone to the receiver, so the log is what tells
  // that the door is back at its menu.
  const std::string log_path = door_dir / "usatoday.log";
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (ReadWholeFile(log_path).find("\r\n") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  const std::string log = ReadWholeFile(log_path);
  EXPECT_TRUE(std::regex_match(
      log, std::regex("\"JOHN SMITH,[0-9]{2}-[0-9]{2}-[0-9]{4},[0-9]{2}:[0-9]{2},usatoday\\.zip,"
                      "dsz port 1 pB4096 " +
                      std::regex_replace(std::string(p.tail), std::regex("[.]"), "\\.") +
                      "\"\r\n")))
      << log;

  line.Write("Q\r");
  EXPECT_EQ(door.Wait(30s), 0) << ReadWholeFile(door_dir / "door.log");

  // Every news file arrives byte for byte, and nothing else.
  const std::string received = caller_dir / "usatoday.zip";
  ASSERT_TRUE(fs::exists(received)) << ReadWholeFile(caller_dir / "receiver.log");
  const std::string sent = ReadWholeFile(door_dir / "usatoday.zip");
  if (p.exact) {
    EXPECT_EQ(ReadWholeFile(received), sent);
  } else {
    // Xmodem pads the last block; the archive itself must be intact.
    const std::string got = ReadWholeFile(received);
    ASSERT_GE(got.size(), sent.size());
    EXPECT_EQ(got.substr(0, sent.size()), sent);
  }
  EXPECT_EQ(Unpack(received, caller_dir / "news"), news);
}

class DownloadEndToEnd : public ::testing::TestWithParam<Protocol> {};

TEST_P(DownloadEndToEnd, TheCallerReceivesEveryNewsFile) { DownloadThrough(GetParam(), Host{}); }

INSTANTIATE_TEST_SUITE_P(
    Protocols, DownloadEndToEnd,
    ::testing::Values(
        Protocol{"Zmodem", "Z", {"rz"}, {"lrz"}, true, "ha bo z pb1 sz -r -m usatoday.zip"},
        Protocol{"Xmodem1K", "X", {"rx", "usatoday.zip"}, {"lrx"}, false, "sx -k usatoday.zip"},
        Protocol{"Ymodem", "Y", {"rb"}, {"lrb"}, true, "sb -k usatoday.zip"},
        Protocol{"XmodemCrc", "C", {"rx", "-c", "usatoday.zip"}, {"lrx"}, false,
                 "sx usatoday.zip"},
        Protocol{"YmodemG", "G", {"rb"}, {"lrb"}, true, "sb -g usatoday.zip"}),
    [](const auto& info) { return std::string(info.param.name); });

// A host that turns every LF into CR LF on its way to the caller and back:
// with the adapter's default settings the Zmodem archive still arrives byte
// for byte (the sender escapes every control character). Xmodem and Ymodem
// carry raw blocks and cannot pass such a host at all.
TEST(DownloadThroughARewritingHost, ZmodemDeliversTheArchiveUnchanged) {
  DownloadThrough(Protocol{"Zmodem", "Z", {"rz"}, {"lrz"}, true, "ha bo z pb1 sz -r -m usatoday.zip"},
                  Host{true});
}

// The archiver adapter on its own.
class PkzipAdapter : public ::testing::Test {
 protected:
  int Pkzip(const std::vector<std::string>& args) {
    // Through the shell, as the door runs it, so that patterns expand there.
    std::string command = kSourceDir + "/contrib/PKZIP";
    for (const auto& a : args) command += " " + a;
    return RunProgram({"/bin/sh", "-c", command}, dir.path(), dir / "pkzip.log");
  }
  std::map<std::string, std::string> Archive() {
    const std::string into = dir / ("unpacked" + std::to_string(++unpacks));
    return Unpack(dir / "usatoday.zip", into);
  }
  TempDir dir;
  int unpacks = 0;
};

TEST_F(PkzipAdapter, MatchesNewsFilesWhateverTheirCase) {
  WriteFile(dir / "legal.usa", "legal\r\n");
  WriteFile(dir / "NEWS.USA", "news\r\n");
  WriteFile(dir / "Sports.Usa", "sports\r\n");
  WriteFile(dir / "notes.txt", "not news\r\n");
  ASSERT_EQ(Pkzip({"-U", "usatoday", "*.usa"}), 0) << ReadWholeFile(dir / "pkzip.log");
  EXPECT_EQ(Archive(), (std::map<std::string, std::string>{
                           {"legal.usa", "legal\r\n"}, {"NEWS.USA", "news\r\n"},
                           {"Sports.Usa", "sports\r\n"}}));
}

TEST_F(PkzipAdapter, UpdateRefreshesChangedFilesAndDropsVanishedOnes) {
  WriteFile(dir / "legal.usa", "monday\r\n");
  WriteFile(dir / "travel.usa", "monday\r\n");
  ASSERT_EQ(Pkzip({"-U", "usatoday", "*.usa"}), 0) << ReadWholeFile(dir / "pkzip.log");
  fs::remove(dir / "travel.usa");
  WriteFile(dir / "legal.usa", "tuesday, longer\r\n");
  WriteFile(dir / "HEALTH.USA", "tuesday\r\n");
  ASSERT_EQ(Pkzip({"-U", "usatoday", "*.usa"}), 0) << ReadWholeFile(dir / "pkzip.log");
  EXPECT_EQ(Archive(), (std::map<std::string, std::string>{{"legal.usa", "tuesday, longer\r\n"},
                                                           {"HEALTH.USA", "tuesday\r\n"}}));
}

TEST_F(PkzipAdapter, LeavesTheOldArchiveWhenNothingMatches) {
  WriteFile(dir / "legal.usa", "legal\r\n");
  ASSERT_EQ(Pkzip({"-U", "usatoday", "*.usa"}), 0);
  const std::string before = ReadWholeFile(dir / "usatoday.zip");
  fs::remove(dir / "legal.usa");
  EXPECT_NE(Pkzip({"-U", "usatoday", "*.usa"}), 0);
  EXPECT_EQ(ReadWholeFile(dir / "usatoday.zip"), before);
  // No temporary file or folder is left behind.
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    left.push_back(entry.path().filename().string());
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"pkzip.log", "usatoday.zip"}));
}

TEST_F(PkzipAdapter, ReplacesTheArchiveRatherThanRewritingIt) {
  WriteFile(dir / "legal.usa", "legal\r\n");
  ASSERT_EQ(Pkzip({"-U", "usatoday", "*.usa"}), 0);
  // A node still sending the old archive reads it through its inode, which
  // a second name stands for here: rewriting the archive in place would
  // change what that node sends.
  fs::create_hard_link(dir / "usatoday.zip", dir / "sending.zip");
  const std::string before = ReadWholeFile(dir / "usatoday.zip");
  WriteFile(dir / "legal.usa", "a newer and longer legal page\r\n");
  ASSERT_EQ(Pkzip({"-U", "usatoday", "*.usa"}), 0);
  EXPECT_EQ(ReadWholeFile(dir / "sending.zip"), before);
  EXPECT_NE(ReadWholeFile(dir / "usatoday.zip"), before);
}

TEST_F(PkzipAdapter, RefusesCommandLinesItDoesNotKnow) {
  WriteFile(dir / "legal.usa", "legal\r\n");
  for (const auto& args : std::vector<std::vector<std::string>>{
           {}, {"-U"}, {"-U", "usatoday"}, {"-X", "usatoday", "*.usa"}}) {
    EXPECT_EQ(Pkzip(args), 2);
  }
  EXPECT_FALSE(fs::exists(dir / "usatoday.zip"));
}

// The transfer adapter refuses what it cannot map, before any byte is sent.
TEST(DszAdapter, RefusesCommandLinesItDoesNotKnow) {
  TempDir dir;
  WriteFile(dir / "usatoday.zip", "PK");
  const std::vector<std::string> bad = {
      "",
      "port 1 pB4096",
      "port 1 pB4096 sq usatoday.zip",
      "port 1 pB4096 sz -k usatoday.zip",
      "port 1 pB4096 sx -g usatoday.zip",
      "port 1 pB4096 sx usatoday.zip extra.zip",
      "port 1 pB4096 sx missing.zip",
      "port",
  };
  for (const std::string& args : bad) {
    const std::string command = kSourceDir + "/contrib/dsz " + args;
    EXPECT_EQ(RunProgram({"/bin/sh", "-c", command}, dir.path(), dir / "dsz.log"), 2) << args;
  }
}

// Which switches the adapter hands the sender, with a stand-in sender on the
// PATH that records its arguments: Zmodem escapes control characters unless
// the sysop turns it off for a clean link; Xmodem and Ymodem have nothing to
// escape with.
TEST(DszAdapter, EscapesZmodemControlCharactersUnlessTurnedOff) {
  TempDir dir;
  WriteFile(dir / "usatoday.zip", "PK");
  fs::create_directories(dir / "bin");
  for (const char* name : {"sz", "sx", "sb"}) {
    // The adapter runs the sender in a folder of its own, which it removes
    // afterwards: the record goes to the test's folder by its full path.
    WriteFile(dir / ("bin/" + std::string(name)),
              "#!/bin/sh\necho \"$0 $*\" > \"" + dir.path() + "/$(basename \"$0\").args\"\n");
    fs::permissions(dir / ("bin/" + std::string(name)), fs::perms::owner_all);
  }
  struct Case {
    const char* tail;
    const char* setting;  // GAZETTE_DSZ_ESCAPE, or null for unset
    int status;
    const char* program;
    const char* args;  // what the sender was given, or null when it never ran
  };
  const Case cases[] = {
      {"ha bo z pb1 sz -r -m usatoday.zip", nullptr, 0, "sz", "-q -e usatoday.zip"},
      {"ha bo z pb1 sz -r -m usatoday.zip", "on", 0, "sz", "-q -e usatoday.zip"},
      {"ha bo z pb1 sz -r -m usatoday.zip", "off", 0, "sz", "-q usatoday.zip"},
      {"ha bo z pb1 sz -r -m usatoday.zip", "OFF", 0, "sz", "-q usatoday.zip"},
      {"ha bo z pb1 sz -r -m usatoday.zip", "maybe", 2, "sz", nullptr},
      {"sx -k usatoday.zip", nullptr, 0, "sx", "-q -k usatoday.zip"},
      {"sx usatoday.zip", nullptr, 0, "sx", "-q usatoday.zip"},
      {"sb -k usatoday.zip", nullptr, 0, "sb", "-q -k usatoday.zip"},
      {"sb -g usatoday.zip", "off", 0, "sb", "-q -k usatoday.zip"},
  };
  for (const Case& c : cases) {
    const std::string record = dir / (std::string(c.program) + ".args");
    fs::remove(record);
    ChildSetup setup;
    setup.argv = {"/bin/sh", "-c", kSourceDir + "/contrib/dsz port 1 pB4096 " + c.tail};
    setup.directory = dir.path();
    setup.environment = BaseEnvironment();
    setup.environment["PATH"] = (dir / "bin") + ":/usr/bin:/bin";
    if (c.setting) setup.environment["GAZETTE_DSZ_ESCAPE"] = c.setting;
    setup.log_path = dir / "dsz.log";
    Child child(setup);
    const std::string label = std::string(c.tail) + " with " + (c.setting ? c.setting : "no setting");
    EXPECT_EQ(child.Wait(60s), c.status) << label << ": " << ReadWholeFile(dir / "dsz.log");
    if (c.args) {
      EXPECT_EQ(ReadWholeFile(record), (dir / "bin") + "/" + c.program + " " + c.args + "\n") << label;
    } else {
      EXPECT_FALSE(fs::exists(record)) << label;
    }
  }
}

}  // namespace
}  // namespace gazette::download_e2e
