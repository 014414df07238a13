// The door's outside programs never outlive the door: whatever ends the call
// while the archiver or the transfer program runs (the host's SIGHUP or
// SIGTERM, the caller hanging up or cancelling), on every kind of caller
// link, the program, its group and everything it started are gone soon after
// the door, the transfer adapter's folder with them, and the caller's record
// is written back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "pty_support.h"

namespace gazette::e2e {
namespace {

enum class Ending { kHangupSignal, kTermination, kCallerHangsUp, kCallerCancels };
enum class Step { kArchiver, kTransfer };

struct TransferEnd {
  Via via;
  Ending ending;
  Step step;
};

std::string Name(const TransferEnd& c) {
  const char* ending = c.ending == Ending::kHangupSignal   ? "Sighup"
                       : c.ending == Ending::kTermination  ? "Sigterm"
                       : c.ending == Ending::kCallerHangsUp ? "CallerHangsUp"
                                                           : "CallerCancels";
  return Name(c.via) + ending + (c.step == Step::kArchiver ? "DuringTheArchiver" : "DuringTheTransfer");
}

// An archiver that neither ends nor heeds SIGTERM, with a helper of its own
// that does the same.
constexpr char kStuckArchiver[] =
    "#!/bin/sh\n"
    "trap '' TERM HUP INT\n"
    "sleep 300 &\n"
    "exec sleep 300\n";

void PrintTo(const TransferEnd& c, std::ostream* out) { *out << Name(c); }

// The folders the dsz adapter makes beside the archive for the sender
// (".dsz.XXXXXX"), left in the node's folder.
std::vector<std::string> SenderFolders(const NodeDir& dir) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(".dsz.", 0) == 0) {
      found.push_back(name);
      for (const auto& inner : std::filesystem::directory_iterator(entry.path())) {
        found.push_back(" holding " + inner.path().filename().string());
      }
    }
  }
  return found;
}

class TransferEndTest : public ::testing::TestWithParam<TransferEnd> {
 protected:
  void SetUp() override {
    for (const char* tool : {"zip", "sx"}) {
      if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    WriteNode(dir_);
    dir_.Write("door.log", "");
  }
  NodeDir dir_;
};

TEST_P(TransferEndTest, NothingTheDoorStartedOutlivesIt) {
  const TransferEnd& c = GetParam();
  LaunchOptions extra;
  // The door runs the archiver beside it: a copy of the door whose PKZIP
  // is stuck, with the real transfer adapter.
  std::optional<DoorCopy> door;
  if (c.step == Step::kArchiver) {
    std::ifstream dsz(std::string(GAZETTE_SOURCE_DIR) + "/contrib/dsz", std::ios::binary);
    const std::string transfer((std::istreambuf_iterator<char>(dsz)), std::istreambuf_iterator<char>());
    door.emplace(std::map<std::string, std::string>{{"PKZIP", kStuckArchiver}, {"dsz", transfer}});
    extra.program = door->binary();
  }
  const ino_t before = dir_.Inode("DOOR.SYS");
  Call call(c.via, dir_, extra);
  std::string seen;
  ASSERT_TRUE(call.ToTheMenu(&seen)) << ::testing::PrintToString(seen);
  CallerEnd& line = call.line();
  line.Mark();
  line.Send("D\r");
  ASSERT_TRUE(line.WaitFor(" Your Selection? ")) << ::testing::PrintToString(line.SinceMark());
  line.Mark();
  // Xmodem: the sender waits for a receiver that never starts.
  line.Send("X\r");
  ASSERT_TRUE(line.WaitFor(c.step == Step::kArchiver ? "Zipping usatoday.zip" : "Starting transfer of usatoday.zip", 60000))
      << ::testing::PrintToString(line.SinceMark());
  // Until the program is really there.
  const long long deadline = NowMs() + 30000;
  const std::size_t wanted = c.step == Step::kArchiver ? 3 : 2;  // door and its helpers
  while (ProcessesIn(dir_.path()).size() < wanted && NowMs() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_GE(ProcessesIn(dir_.path()).size(), wanted);

  switch (c.ending) {
    case Ending::kHangupSignal:
      call.door().Signal(SIGHUP);
      break;
    case Ending::kTermination:
      call.door().Signal(SIGTERM);
      break;
    case Ending::kCallerHangsUp:
      line.Close();
      break;
    case Ending::kCallerCancels:
      // The cancel sequence: the door stops the sender and goes back to the
      // menu, where the caller quits.
      line.Mark();
      line.Send(std::string(8, '\x18'));
      ASSERT_TRUE(line.WaitFor("did not take place", 30000)) << ::testing::PrintToString(line.SinceMark());
      ASSERT_TRUE(line.WaitFor("Your Selection? ", 30000)) << ::testing::PrintToString(line.SinceMark());
      line.Send("q\r");
      break;
  }
  EXPECT_EQ(call.door().WaitExit(20000), 0);
  // Everything the door started ends with it, soon.
  std::vector<pid_t> left = ProcessesIn(dir_.path());
  const long long gone_by = NowMs() + 10000;
  while (!left.empty() && NowMs() < gone_by) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    left = ProcessesIn(dir_.path());
  }
  EXPECT_TRUE(left.empty()) << left.size() << " process(es) of the door's still running, the first "
                            << (left.empty() ? 0 : left[0]);
  EXPECT_NE(dir_.Inode("DOOR.SYS"), before) << "the caller's record was written back";
  EXPECT_EQ(SenderFolders(dir_), std::vector<std::string>{}) << "the sender's folder is removed; the door's log: "
                                                            << dir_.Read("gazette.log");
}

std::vector<TransferEnd> AllCases() {
  std::vector<TransferEnd> cases;
  for (Via via : {Via::kDevice, Via::kStdio, Via::kDescriptor, Via::kTelnet}) {
    for (Ending ending : {Ending::kHangupSignal, Ending::kTermination, Ending::kCallerHangsUp}) {
      for (Step step : {Step::kArchiver, Step::kTransfer}) cases.push_back({via, ending, step});
    }
    cases.push_back({via, Ending::kCallerCancels, Step::kTransfer});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Links, TransferEndTest, ::testing::ValuesIn(AllCases()),
                         [](const auto& info) { return Name(info.param); });

}  // namespace
}  // namespace gazette::e2e

namespace gazette::e2e {
namespace {

// A sender's folder left by an adapter that was killed outright goes with
// the next call once it is an hour old; a younger one may be another
// node's transfer and stays.
TEST(SenderFolderSweep, TheNextCallRemovesFoldersAnHourOld) {
  NodeDir dir;
  WriteNode(dir);
  dir.Write("usatoday.zip", "an old archive");
  for (const char* name : {".dsz.Old123", ".dsz.New456"}) {
    std::filesystem::create_directory(dir.path() + "/" + name);
    std::filesystem::create_hard_link(dir.path() + "/usatoday.zip", dir.path() + "/" + name + "/usatoday.zip");
  }
  const timespec then{static_cast<time_t>(std::time(nullptr) - 2 * 3600), 0};
  const timespec times[2] = {then, then};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir.path() + "/.dsz.Old123").c_str(), times, 0), 0);
  Call call(Via::kDescriptor, dir);
  ASSERT_TRUE(call.ToTheMenu()) << ::testing::PrintToString(call.line().received());
  call.line().Send("q\r");
  EXPECT_EQ(call.door().WaitExit(), 0);
  EXPECT_EQ(SenderFolders(dir), std::vector<std::string>({".dsz.New456", " holding usatoday.zip"}));
}

}  // namespace
}  // namespace gazette::e2e
