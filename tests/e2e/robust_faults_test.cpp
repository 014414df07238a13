// Faults injected into the real door on a socket link: SIGHUP and SIGTERM at
// random moments of a scripted call, a caller whose side stops reading (the
// door's writes stop making progress), and a caller flooding input at full
// speed. Every run must end with exit code 0 through the carrier-loss path,
// within a bounded time, and hand the host a DOOR.SYS written back whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "call_support.h"
#include "pty_support.h"

namespace gazette::e2e {
namespace {

namespace fs = std::filesystem;

// How long a door may take to end after a signal or hang-up and still count
// as ending at once: writing the record back takes milliseconds, which a
// loaded two-core machine running the sanitizer build can stretch to
// seconds, while a signal left unhandled would only end the door through
// the hang-up watchdog's ten seconds, or not at all.
constexpr long long kPromptly = 8000;

// The host's DOOR.SYS came back whole: replaced (a new file), 52 lines ended
// by LF as the harness wrote them, the caller and the minutes left in their places (60 less at
// most `minutesUsed`, the turns of the clock's minute the call may have
// seen), and nothing else left in the node's directory.
::testing::AssertionResult WrittenBackWhole(const NodeDir& dir, ino_t before, int minutesUsed = 1) {
  if (dir.Inode("DOOR.SYS") == before) return ::testing::AssertionFailure() << "DOOR.SYS was not written back";
  const std::string text = dir.Read("DOOR.SYS");
  std::size_t lines = 0;
  for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; ++at) ++lines;
  if (lines != 52 || text.empty() || text.back() != '\n') {
    return ::testing::AssertionFailure() << "DOOR.SYS has " << lines << " LF lines";
  }
  if (text.find('\r') != std::string::npos) return ::testing::AssertionFailure() << "a CR the host did not write";
  if (LineOf(text, 17) != "03-14-94") return ::testing::AssertionFailure() << "line 17: " << LineOf(text, 17);
  if (LineOf(text, 1) != "COM1:" || LineOf(text, 10) != "JOHN DOE") {
    return ::testing::AssertionFailure() << "lines 1/10: " << LineOf(text, 1) << "/" << LineOf(text, 10);
  }
  const std::string left = LineOf(text, 19);
  const int minutes = std::atoi(left.c_str());
  if (left.empty() || minutes > 60 || minutes < 60 - minutesUsed) {
    return ::testing::AssertionFailure() << "line 19: " << left;
  }
  // The sysop's log holds the call, ended by the lost carrier.
  const std::string log = dir.Read("gazette.log");
  if (!std::regex_match(log, std::regex("[0-9-]{10} [0-9:]{8} node 1 call: caller \"JOHN DOE\", link [a-z]+, "
                                        "ended carrier lost, [0-9]+ minutes?\n"))) {
    return ::testing::AssertionFailure() << "gazette.log: " << ::testing::PrintToString(log);
  }
  const std::set<std::string> expected = {"gazette.cfg", "DOOR.SYS", "legal.usa", "advertis.usa",
                                          "energy.usa", "gazette.log"};
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (!expected.count(name)) return ::testing::AssertionFailure() << "left behind: " << name;
  }
  return ::testing::AssertionSuccess();
}

// One call ended by `signal_number` `delay` ms after the door has read its
// files and sent the terminal probe. The caller pauses between keys so the
// call lasts longer than the latest moment.
void SignalledCall(int signal_number, int delay) {
  NodeDir dir;
  WriteNode(dir);
  const ino_t before = dir.Inode("DOOR.SYS");
  SocketCall call(dir.path());
  ASSERT_TRUE(call.line.WaitFor("\x1b[6n"));  // the door is up and has read its files
  const pid_t pid = call.door->pid();
  std::atomic<long long> sentAt{0};
  std::thread signaller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    sentAt = NowMs();
    kill(pid, signal_number);
  });
  // The caller's side of the call; it stops when the door is gone.
  call.line.Send("\x1b[12;40R");
  for (const char* key : {"\r", "1\r", "\r", "\r", "G\r", "2\r", "\r", "G\r", "3\r", "\r"}) {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    call.line.Send(key);
    if (call.line.WaitForEnd(10)) break;
  }
  signaller.join();
  const std::optional<int> code = call.door->WaitExit(12000);
  const long long took = NowMs() - sentAt;
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0);
  EXPECT_LE(took, kPromptly);
  EXPECT_EQ(call.line.received().find("Thank you for using "), std::string::npos)
      << "the call ended before the signal";
  EXPECT_TRUE(WrittenBackWhole(dir, before));
}

// SIGHUP and SIGTERM at moments drawn (from a fixed starting value) over the
// whole of a call: the probe, the opening screen, the menu, paging, the
// layout toggle. Each door waits on its caller most of the time, so a few
// calls run side by side, each on a node of its own.
TEST(SignalsAtRandomMoments, EveryRunEndsThroughCarrierLossAndWritesBack) {
  constexpr int kRuns = 12;
  constexpr int kSideBySide = 4;
  std::mt19937 random(20240615);
  std::uniform_int_distribution<int> moment(0, 3000);
  std::vector<int> delays;
  for (int run = 0; run < kRuns; ++run) delays.push_back(moment(random));
  std::vector<std::thread> lanes;
  for (int lane = 0; lane < kSideBySide; ++lane) {
    lanes.emplace_back([&, lane] {
      for (int run = lane; run < kRuns && !::testing::Test::HasFailure(); run += kSideBySide) {
        const int signal_number = run % 2 == 0 ? SIGHUP : SIGTERM;
        SCOPED_TRACE("run " + std::to_string(run) + ": signal " + std::to_string(signal_number) + " after " +
                     std::to_string(delays[std::size_t(run)]) + " ms");
        SignalledCall(signal_number, delays[std::size_t(run)]);
      }
    });
  }
  for (std::thread& lane : lanes) lane.join();
}

// A caller at the menu who asks for a hundred redraws and stops reading:
// each G redraws the whole menu, and a few hundred bytes of keys stay within
// what the door's side takes, so the caller never blocks itself.
class StalledCaller : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteNode(dir);
    before = dir.Inode("DOOR.SYS");
    call.emplace(dir.path(), LaunchOptions{}, 4096);
    ASSERT_TRUE(call->ToTheMenu());
    for (int i = 0; i < 100; ++i) call->line.Send("G\r");
  }
  NodeDir dir;
  ino_t before = 0;
  std::optional<SocketCall> call;
};

// Once the line holds all it can, the door's send makes no progress; after a
// minute of that the caller counts as gone (the link's own tests let that
// minute pass on a fake clock). A hang-up does not wait for the minute.
TEST_F(StalledCaller, HangupDuringAStalledSendEndsAtOnce) {
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const long long sent = NowMs();
  call->door->Signal(SIGHUP);
  const std::optional<int> code = call->door->WaitExit(12000);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0);
  EXPECT_LE(NowMs() - sent, kPromptly);
  EXPECT_TRUE(WrittenBackWhole(dir, before));
}

long long ResidentKilobytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string word;
  while (status >> word) {
    if (word == "VmRSS:") {
      long long kb = 0;
      status >> kb;
      return kb;
    }
  }
  return -1;
}

// A caller sending as fast as the link takes, without ever pressing Enter:
// the door's memory stays where it was and a hang-up still ends the call at
// once, the caller written back.
//
// In the sanitizer build the door's resident size would mostly measure
// AddressSanitizer's quarantine of freed blocks, which grows with however
// many bytes this machine pushes through in the flood window. Switching the
// quarantine off for this one door makes freed memory reusable at once, as
// it is in the release build, so the same bound measures the door's own
// growth in both builds; the release build ignores the setting.
TEST(FloodingCaller, MemoryStaysBoundedAndHangupStillEndsTheCall) {
  NodeDir dir;
  WriteNode(dir);
  const ino_t before = dir.Inode("DOOR.SYS");
  LaunchOptions options;
  options.environment = {{"ASAN_OPTIONS", "quarantine_size_mb=0:thread_local_quarantine_size_kb=0"}};
  SocketCall call(dir.path(), options);
  ASSERT_TRUE(call.ToTheMenu());
  const pid_t pid = call.door->pid();
  const long long atMenu = ResidentKilobytes(pid);
  const int fd = call.line.fd();
  std::atomic<bool> stop{false};
  std::atomic<long long> flooded{0};
  std::thread drain([&] {
    char buffer[65536];
    while (read(fd, buffer, sizeof buffer) > 0) {
    }
  });
  std::thread flood([&] {
    const std::string chunk(4096, 'x');
    while (!stop) {
      const ssize_t n = send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
      if (n <= 0) break;
      flooded += n;
    }
  });
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const long long during = ResidentKilobytes(pid);
  const long long sent = NowMs();
  call.door->Signal(SIGTERM);
  const std::optional<int> code = call.door->WaitExit(12000);
  const long long took = NowMs() - sent;
  stop = true;
  shutdown(fd, SHUT_RDWR);
  flood.join();
  drain.join();
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0);
  EXPECT_LE(took, kPromptly);
  EXPECT_GT(flooded.load(), 100000) << "the flood never got going";
  EXPECT_LT(during - atMenu, 64 * 1024) << "resident " << atMenu << " kB at the menu, " << during
                                        << " kB during the flood";
  EXPECT_TRUE(WrittenBackWhole(dir, before));
}

}  // namespace
}  // namespace gazette::e2e
