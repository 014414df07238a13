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
#include <memory>
#include <optional>
#include <ostream>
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
  ChildSetup door_setup;
  door_setup.argv = {kBinary, door_dir / "gazette.cfg"};
  door_setup.directory = door_dir.path();
  door_setup.environment = BaseEnvironment();
  door_setup.environment["GAZETTE_LINK"] = line.slave_path();
  door_setup.environment["GAZETTE_CONSOLE"] = "none";
  door_setup.log_path = door_dir / "door.log";
  Child door(door_setup);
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
                      "dsz port device pB4096 " +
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

// A caller of the door on a pseudo-terminal, with the sample news and the
// adapters on the door's PATH (unless `path` says otherwise), at the
// protocol menu after ToProtocolMenu().
class DownloadCall {
 public:
  // `binary` is the door to run (a copy without adapters beside it finds
  // only what `path` names).
  explicit DownloadCall(const std::string& path = SearchPath(), const std::string& binary = kBinary) {
    for (const auto& [name, content] : SampleNews()) WriteFile(door_dir / name, content);
    WriteFile(door_dir / "DORINFO1.DEF",
              "GAZETTE BBS\r\nSAM\r\nSYSOP\r\nCOM1\r\n19200 BAUD,N,8,1\r\n0\r\nJOHN\r\nSMITH\r\n"
              "SPRINGFIELD\r\n0\r\n100\r\n60\r\n");
    WriteFile(door_dir / "gazette.cfg", door_dir / "DORINFO1.DEF" +
                                            "\r\nGazette BBS\r\nSam\r\nSysop\r\nreserved\r\nY\r\n");
    ChildSetup setup;
    setup.argv = {binary, door_dir / "gazette.cfg"};
    setup.directory = door_dir.path();
    setup.environment = BaseEnvironment();
    setup.environment["PATH"] = path;
    setup.environment["GAZETTE_LINK"] = line.slave_path();
    setup.environment["GAZETTE_CONSOLE"] = "none";
    setup.log_path = door_dir / "door.log";
    door = std::make_unique<Child>(setup);
  }

  // Waits for `text` from the door; afterwards only later bytes count.
  ::testing::AssertionResult Expect(const std::string& text, std::chrono::milliseconds timeout = 20s) {
    const bool seen = line.ReadUntil(text, timeout);
    const std::string received = line.received();
    line.ClearReceived();
    if (seen) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "waiting for \"" << text << "\"; the caller has received:\n"
                                         << ::testing::PrintToString(received) << "\ndoor log:\n"
                                         << ReadWholeFile(door_dir / "door.log");
  }

  ::testing::AssertionResult ToProtocolMenu() {
    // No answer to the terminal probe: a plain caller.
    if (auto r = Expect("Press (ENTER) to Continue"); !r) return r;
    line.Write("\r");
    if (auto r = Expect("  Your Selection? "); !r) return r;
    line.Write("D\r");
    return Expect(" Your Selection? ");
  }

  // Q at the main menu; the door's exit status.
  std::optional<int> Quit() {
    line.Write("Q\r");
    return door->Wait(30s);
  }

  std::string Log() const { return ReadWholeFile(door_dir / "usatoday.log"); }

  TempDir door_dir;
  TempDir caller_dir;
  PseudoTerminal line;
  std::unique_ptr<Child> door;
};

bool HaveTransferTools() {
  for (const char* tool : {"zip", "unzip", "rz", "sz", "rb", "sx"}) {
    if (FindProgram({tool}, SearchPath()).empty()) return false;
  }
  return true;
}

// A receiver run straight on the caller's terminal, the way a terminal
// program hands its line to one: lrzsz's rz then sends its closing frame
// again after the sender has ended. None of that may reach the menu.
TEST(DownloadLineNoise, WhatTheReceiverSendsAfterTheTransferNeverReachesTheMenu) {
  if (!HaveTransferTools()) GTEST_SKIP() << "zip or lrzsz is not installed";
  DownloadCall call;
  ASSERT_TRUE(call.ToProtocolMenu());
  call.line.Write("Z\r");
  ASSERT_TRUE(call.Expect("Starting transfer of usatoday.zip\r\n", 60s));
  ChildSetup rz;
  rz.argv = {FindProgram({"rz", "lrz"}, SearchPath())};
  rz.directory = call.caller_dir.path();
  rz.environment = BaseEnvironment();
  rz.stdin_fd = call.line.master();
  rz.stdout_fd = call.line.master();
  rz.log_path = call.caller_dir / "receiver.log";
  Child receiver(rz);
  ASSERT_EQ(receiver.Wait(90s), 0) << ReadWholeFile(call.caller_dir / "receiver.log");
  ASSERT_TRUE(call.Expect("  Your Selection? ", 60s));
  const std::string quit = "Q\r";
  call.line.Write(quit);
  EXPECT_EQ(call.door->Wait(30s), 0) << "the door took more than Q at its menu; it received:\n"
                                     << ::testing::PrintToString(call.line.received());
  call.line.ReadUntil("\x01never", 200ms);
  EXPECT_EQ(call.line.received().find("Invalid Menu Selection!"), std::string::npos);
  EXPECT_EQ(call.line.received().find("**"), std::string::npos) << ::testing::PrintToString(call.line.received());
  EXPECT_NE(call.Log().find("sz -r -m usatoday.zip"), std::string::npos) << call.Log();
}

// Transfers that would hold the node: the door ends them and is back at
// its menu, with the caller told that no download took place and nothing
// logged. This is the one stall waited out in real time, to show the real
// relay, watch and transfer program wired together; the cases of the limit
// itself (progress either way, a sender left waiting for its last
// acknowledgement) run on the fake clock in the door's own tests.
TEST(DownloadBounds, AnXmodemTransferNobodyReceivesEndsAfterTheStatedStall) {
  if (!HaveTransferTools()) GTEST_SKIP() << "zip or lrzsz is not installed";
  DownloadCall call;
  ASSERT_TRUE(call.ToProtocolMenu());
  call.line.Write("X\r");
  ASSERT_TRUE(call.Expect("Starting transfer of usatoday.zip\r\n", 60s));
  const auto started = std::chrono::steady_clock::now();
  // The stall limit is 45 seconds; lrzsz's sx alone would wait far longer.
  ASSERT_TRUE(call.Expect("Sorry, the download did not take place.", 120s));
  EXPECT_GE(std::chrono::steady_clock::now() - started, 40s) << "ended before the stated time";
  ASSERT_TRUE(call.Expect("  Your Selection? "));
  EXPECT_EQ(call.Quit(), 0);
  EXPECT_EQ(call.Log(), "");
  const std::string errors = ReadWholeFile(call.door_dir / "door.log");
  // What the door did, and nothing of the sender's prompt or of its dying.
  EXPECT_NE(errors.find(" failure: transfer program \"dsz\": the door stopped the sender: no data moved for 45 "
                        "seconds\n"),
            std::string::npos) << errors;
}

// Five Ctrl-X from the caller in the middle of a Zmodem transfer: back at
// the menu within seconds, not after the sender's own minute.
TEST(DownloadBounds, TheCallersCancelReturnsToTheMenuWithinSeconds) {
  if (!HaveTransferTools()) GTEST_SKIP() << "zip or lrzsz is not installed";
  DownloadCall call;
  ASSERT_TRUE(call.ToProtocolMenu());
  call.line.Write("Z\r");
  ASSERT_TRUE(call.Expect("Starting transfer of usatoday.zip\r\n", 60s));
  // The sender's first header (ZRQINIT): the transfer is under way.
  ASSERT_TRUE(call.Expect("**\x18" "B00", 30s));
  const auto cancelled = std::chrono::steady_clock::now();
  call.line.Write(std::string(5, '\x18'));
  ASSERT_TRUE(call.Expect("Sorry, the download did not take place.", 60s));
  ASSERT_TRUE(call.Expect("  Your Selection? ", 30s));
  EXPECT_LT(std::chrono::steady_clock::now() - cancelled, 20s);
  EXPECT_EQ(call.Quit(), 0);
  EXPECT_EQ(call.Log(), "");
}

// An archiver or transfer program that is missing or fails is no download:
// the caller is told so, usatoday.log gets no line, and the host's log
// (and standard error) names the program and the cause.
struct Failure {
  const char* name;
  const char* pkzip;  // script for bin/PKZIP; "contrib" for the adapter, null for none
  const char* dsz;    // the same for bin/dsz
  const char* noted;  // in the sysop's log
};

void PrintTo(const Failure& failure, std::ostream* out) { *out << failure.name; }

class DownloadFailure : public ::testing::TestWithParam<Failure> {};

TEST_P(DownloadFailure, IsToldAndNotLogged) {
  const Failure& f = GetParam();
  if (!HaveTransferTools()) GTEST_SKIP() << "zip or lrzsz is not installed";
  TempDir bin;
  for (const auto& [name, script] : {std::pair{"PKZIP", f.pkzip}, std::pair{"dsz", f.dsz}}) {
    if (script == nullptr) continue;
    if (std::string(script) == "contrib") {
      fs::create_symlink(kSourceDir + "/contrib/" + name, bin / name);
    } else {
      WriteFile(bin / name, std::string("#!/bin/sh\n") + script + "\n");
      fs::permissions(bin / name, fs::perms::owner_all);
    }
  }
  // A copy of the door with no adapter folder beside it: only bin/ has a
  // PKZIP or dsz.
  TempDir bare;
  fs::copy_file(kBinary, bare / "gazette");
  DownloadCall call(bin.path() + ":/usr/bin:/bin", bare / "gazette");
  ASSERT_TRUE(call.ToProtocolMenu());
  call.line.Write("X\r");
  ASSERT_TRUE(call.Expect("Sorry, the download did not take place.", 60s));
  EXPECT_EQ(call.line.received().find("Transfer completed"), std::string::npos);
  ASSERT_TRUE(call.Expect("  Your Selection? "));
  EXPECT_EQ(call.Quit(), 0);
  EXPECT_FALSE(fs::exists(call.door_dir / "usatoday.log"));
  const std::string errors = ReadWholeFile(call.door_dir / "door.log");
  EXPECT_NE(errors.find(f.noted), std::string::npos) << errors;
}

INSTANTIATE_TEST_SUITE_P(
    Programs, DownloadFailure,
    ::testing::Values(
        Failure{"ArchiverMissing", nullptr, "contrib",
                " failure: archiver \"PKZIP\": not found (exit status 127): /bin/sh: 1: PKZIP: not found\n"},
        Failure{"ArchiverFails", "echo 'zip error: disk full' >&2; exit 3", "contrib",
                " failure: archiver \"PKZIP\": exit status 3: zip error: disk full\n"},
        Failure{"TransferProgramMissing", "contrib", nullptr,
                " failure: transfer program \"dsz\": not found (exit status 127): /bin/sh: 1: dsz: not found\n"},
        Failure{"TransferProgramFails", "contrib", "echo 'dsz: receiver gave up' >&2; exit 2",
                " failure: transfer program \"dsz\": exit status 2: dsz: receiver gave up\n"}),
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
      {"ha bo z pb1 sz -r -m usatoday.zip", nullptr, 0, "sz", "-e usatoday.zip"},
      {"ha bo z pb1 sz -r -m usatoday.zip", "on", 0, "sz", "-e usatoday.zip"},
      {"ha bo z pb1 sz -r -m usatoday.zip", "off", 0, "sz", "usatoday.zip"},
      {"ha bo z pb1 sz -r -m usatoday.zip", "OFF", 0, "sz", "usatoday.zip"},
      {"ha bo z pb1 sz -r -m usatoday.zip", "maybe", 2, "sz", nullptr},
      {"sx -k usatoday.zip", nullptr, 0, "sx", "-k usatoday.zip"},
      {"sx usatoday.zip", nullptr, 0, "sx", "usatoday.zip"},
      {"sb -k usatoday.zip", nullptr, 0, "sb", "-k usatoday.zip"},
      {"sb -g usatoday.zip", "off", 0, "sb", "-k usatoday.zip"},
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

// When the sender fails, the adapter says in one line what is known: the
// receiver cancelled, or the sender gave up after so many errors and which
// was the last; the sender's progress and prompts stay out. The senders are
// stand-ins on the PATH that write what lrzsz writes.
TEST(DszAdapter, AFailedSenderIsSummedUpInOneLine) {
  struct Case {
    const char* name;
    const char* program;
    std::string said;  // the stand-in's standard error
    int status;
    std::string line;  // the adapter's standard error
  };
  const std::vector<Case> cases = {
      {"the receiver cancels", "sz",
       "Sending: usatoday.zip\n\rBytes Sent:   1024/  2048   BPS:1790  ETA 00:00  \rBytes Sent:      0/  2048   "
       "BPS:0  ETA 00:00  Retry 0: Bad CRC\nRetry 0: Got ZCAN\n\r\nTransfer incomplete\n",
       128, "dsz: the receiver cancelled the transfer; sz had met 2 errors\n"},
      {"the sender gives up", "sz", "Retry 0: Timeout on pathname\nRetry 0: Timeout on pathname\n\r\nTransfer incomplete\n",
       128, "dsz: sz gave up after 2 errors, the last: Timeout on pathname\n"},
      {"one error", "sb", "Retry 0: Timeout on pathname\n", 128,
       "dsz: sb gave up after 1 error, the last: Timeout on pathname\n"},
      {"no error lines", "sx", "Give your local XMODEM receive command now.\nsx: cannot open usatoday.zip\n", 1,
       "dsz: sx gave up: sx: cannot open usatoday.zip\n"},
      {"nothing said", "sx", "", 3, "dsz: sx gave up\n"},
      {"success says nothing", "sz", "Sending: usatoday.zip\n\rBytes Sent:   2048/  2048\n", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFile(dir / "usatoday.zip", "PK");
    WriteFile(dir / "said.txt", c.said);
    fs::create_directories(dir / "bin");
    WriteFile(dir / ("bin/" + std::string(c.program)),
              "#!/bin/sh\ncat \"" + dir.path() + "/said.txt\" >&2\nexit " + std::to_string(c.status) + "\n");
    fs::permissions(dir / ("bin/" + std::string(c.program)), fs::perms::owner_all);
    const std::string tail = std::string(c.program) == "sz" ? "sz usatoday.zip"
                             : std::string(c.program) + " -k usatoday.zip";
    ChildSetup setup;
    setup.argv = {"/bin/sh", "-c", kSourceDir + "/contrib/dsz port 1 pB4096 " + tail};
    setup.directory = dir.path();
    setup.environment = BaseEnvironment();
    setup.environment["PATH"] = (dir / "bin") + ":/usr/bin:/bin";
    setup.log_path = dir / "dsz.log";
    Child child(setup);
    EXPECT_EQ(child.Wait(60s), c.status);
    // First the folder it sends from, for the door, then the summary.
    const std::string log = ReadWholeFile(dir / "dsz.log");
    const std::size_t named = log.find('\n') + 1;
    EXPECT_TRUE(std::regex_match(log.substr(0, named), std::regex("dsz: sending from \\./\\.dsz\\.[A-Za-z0-9]{6}\n")))
        << log;
    EXPECT_EQ(log.substr(named), c.line);
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      EXPECT_NE(entry.path().filename().string().rfind(".dsz.", 0), 0u) << "the sender's folder is removed";
    }
  }
}

// Many nodes share one news folder: each builds the archive and sends it
// while the others rename their own new archives over the same name. Every
// node must still send a whole archive of the news, never fail because the
// name changed hands under it, and leave no folder of its own behind. The
// sender is a stand-in on the PATH that copies what it was given to the
// node's own file, so that the race lies between the adapters alone.
TEST(AdaptersOnManyNodes, EveryNodeSendsAWholeArchiveWhileOthersReplaceIt) {
  TempDir dir;
  fs::create_directories(dir / "news");
  fs::create_directories(dir / "bin");
  fs::create_directories(dir / "sent");
  const std::map<std::string, std::string> news = SampleNews();
  for (const auto& [name, text] : news) WriteFile(dir / ("news/" + name), text);
  WriteFile(dir / "bin/sz", "#!/bin/sh\nfor last; do :; done\ncat -- \"$last\" > \"$SENT_TO\"\n");
  fs::permissions(dir / "bin/sz", fs::perms::owner_all);

  constexpr int kRounds = 3;
  constexpr int kNodes = 64;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::unique_ptr<Child>> nodes;
    for (int node = 0; node < kNodes; ++node) {
      const std::string id = std::to_string(round) + "-" + std::to_string(node);
      ChildSetup setup;
      setup.argv = {"/bin/sh", "-c", "PKZIP -U usatoday *.usa && dsz port 1 pB4096 ha bo z pb1 sz -r -m usatoday.zip"};
      setup.directory = dir / "news";
      setup.environment = BaseEnvironment();
      setup.environment["PATH"] = (dir / "bin") + ":" + SearchPath();
      setup.environment["SENT_TO"] = dir / ("sent/" + id + ".zip");
      setup.log_path = dir / ("sent/" + id + ".log");
      nodes.push_back(std::make_unique<Child>(setup));
    }
    for (int node = 0; node < kNodes; ++node) {
      const std::string id = std::to_string(round) + "-" + std::to_string(node);
      EXPECT_EQ(nodes[node]->Wait(120s), 0) << "node " << id << ": " << ReadWholeFile(dir / ("sent/" + id + ".log"));
    }
    nodes.clear();
    for (int node = 0; node < kNodes; ++node) {
      const std::string id = std::to_string(round) + "-" + std::to_string(node);
      const std::string sent = dir / ("sent/" + id + ".zip");
      ASSERT_TRUE(fs::exists(sent)) << "node " << id << " sent nothing";
      EXPECT_EQ(Unpack(sent, dir / ("unpacked/" + id)), news) << "node " << id;
    }
  }
  // Only the news and the one archive are left in the folder.
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir / "news")) {
    const std::string name = entry.path().filename().string();
    if (!news.count(name)) left.push_back(name);
  }
  EXPECT_EQ(left, std::vector<std::string>{"usatoday.zip"});
}

}  // namespace
}  // namespace gazette::download_e2e
