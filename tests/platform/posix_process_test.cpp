#include "platform/posix_process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/headless_console.h"
#include "platform/signals.h"
#include "platform/descriptor_fixtures.h"
#include "platform/stream_link.h"
#include "support/platform_fakes.h"

namespace gazette {
namespace {

using namespace std::string_literals;
using testing::ReadQuiet;
using testing::ReadUntilContains;
using testing::WriteAll;

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class PosixProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallSignalHandlers();
    ClearHangupForTesting();
  }
  void TearDown() override { ClearHangupForTesting(); }

  testing::ScopedTempDir dir_;
  HeadlessConsole console_;
};

TEST_F(PosixProcessTest, QuietCommandsRunInTheDoorsDirectoryAndTheirOutputGoesNowhere) {
  // Our own standard output and error, as a caller on stdio would have them.
  testing::Pipe out;
  const int saved_out = dup(STDOUT_FILENO), saved_err = dup(STDERR_FILENO);
  dup2(out.write_end.get(), STDOUT_FILENO);
  dup2(out.write_end.get(), STDERR_FILENO);
  testing::SocketPair pair;
  StreamLink link(pair.door.get(), pair.door.get());
  ASSERT_TRUE(link.Open(1, 0, 3));
  PosixProcessRunner runner(link, console_, nullptr);
  runner.RunQuiet("echo archived > made.txt; echo to-stdout; echo to-stderr >&2; cat");
  dup2(saved_out, STDOUT_FILENO);
  dup2(saved_err, STDERR_FILENO);
  close(saved_out);
  close(saved_err);
  EXPECT_EQ(FileText(dir_.path() + "/made.txt"), "archived\n");
  EXPECT_EQ(ReadQuiet(out.read_end.get(), 20), "");
  EXPECT_EQ(ReadQuiet(pair.caller.get(), 20), "");
}

TEST_F(PosixProcessTest, TheTransferProgramTalksToTheCallerOverTheLink) {
  testing::SocketPair pair;
  StreamLink link(pair.door.get(), pair.door.get());
  ASSERT_TRUE(link.Open(1, 0, 3));
  WriteAll(pair.caller.get(), "ack\n");
  PosixProcessRunner runner(link, console_, nullptr);
  runner.RunOnCallerLink("printf 'ZRQINIT\\377'; read answer; printf '%s' \"$answer\" > answer.txt; "
                         "echo noise >&2");
  EXPECT_EQ(ReadQuiet(pair.caller.get(), 20), "ZRQINIT\xff");
  EXPECT_EQ(FileText(dir_.path() + "/answer.txt"), "ack");
  // The door has its link back, non-blocking as before.
  EXPECT_EQ(link.Receive(), std::nullopt);
  ASSERT_TRUE(link.Send("menu"));
  ASSERT_TRUE(link.Flush());
  EXPECT_EQ(ReadQuiet(pair.caller.get(), 20), "menu");
}

TEST_F(PosixProcessTest, OnATerminalLinkTheProgramGetsTheTerminal) {
  testing::Pty pty;
  testing::Fd slave = pty.OpenSlave();
  StreamLink link(slave.get(), slave.get());
  ASSERT_TRUE(link.Open(1, 0, 3));
  PosixProcessRunner runner(link, console_, nullptr);
  WriteAll(pty.master.get(), "y");
  runner.RunOnCallerLink("test -t 0 && test -t 1 && head -c 1 > got.txt && printf sent");
  EXPECT_EQ(FileText(dir_.path() + "/got.txt"), "y");
  EXPECT_EQ(ReadQuiet(pty.master.get(), 20), "sent");
}

TEST_F(PosixProcessTest, OverTelnetTheDoorRelaysAndKeepsTheProtocolApart) {
  testing::SocketPair pair;
  TelnetLink link(pair.door.get());
  ASSERT_TRUE(link.Open(1, 0, 3));
  ASSERT_TRUE(link.Flush());
  ReadQuiet(pair.caller.get(), 20);  // the greeting
  // The caller's bytes: data with a doubled 255, a NOP and a request.
  WriteAll(pair.caller.get(), "a\xff\xff" "b\xff\xf1\xff\xfd\x18" "c");
  PosixProcessRunner runner(link, console_, nullptr);
  runner.RunOnCallerLink("head -c 4 > got.bin; printf 'x\\377y'");
  EXPECT_EQ(FileText(dir_.path() + "/got.bin"), "a\xff" "bc");
  std::string received;
  ReadUntilContains(pair.caller.get(), received, "y");
  EXPECT_EQ(received, "\xff\xfc\x18" "x\xff\xff" "y");
}

TEST_F(PosixProcessTest, WithoutAnOpenLinkTheProgramHasNobodyToTalkTo) {
  testing::SocketPair pair;
  StreamLink link(pair.door.get(), pair.door.get());
  PosixProcessRunner runner(link, console_, nullptr);
  runner.RunOnCallerLink("printf lost; test -t 0 || cat > in.txt");
  EXPECT_EQ(FileText(dir_.path() + "/in.txt"), "");
  EXPECT_EQ(ReadQuiet(pair.caller.get(), 20), "");
}

TEST_F(PosixProcessTest, AHangUpEndsAChildThatWouldRunOn) {
  testing::SocketPair pair;
  StreamLink link(pair.door.get(), pair.door.get());
  PosixProcessRunner runner(link, console_, nullptr);
  NoteHangup();
  const auto start = std::chrono::steady_clock::now();
  runner.RunQuiet("trap '' TERM; sleep 60");  // ignores SIGTERM: needs the SIGKILL
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(PosixProcessTest, AnInteractiveProgramNeedsTheSysopsTerminal) {
  testing::SocketPair pair;
  StreamLink link(pair.door.get(), pair.door.get());
  PosixProcessRunner runner(link, console_, nullptr);
  EXPECT_FALSE(runner.RunInteractive("/bin/sh"));
}

TEST_F(PosixProcessTest, SpawnReportsAProgramThatCannotStart) {
  EXPECT_EQ(SpawnProgram({"/gazette/no/such/program"}, 0, 1, 2, false), -1);
  EXPECT_EQ(SpawnProgram({}, 0, 1, 2, false), -1);
  const pid_t pid = SpawnProgram({"sh", "-c", "exit 3"}, 0, 1, 2, true);
  ASSERT_GT(pid, 0);
  const int status = WaitForChild(pid, -pid);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
}

// The door ignores SIGXFSZ for itself; the programs it runs get the usual
// disposition back, so a size limit stops them as it would anywhere else.
TEST_F(PosixProcessTest, ProgramsGetTheFileSizeSignalBack) {
  testing::SocketPair pair;
  StreamLink link(pair.door.get(), pair.door.get());
  ASSERT_TRUE(link.Open(1, 0, 3));
  PosixProcessRunner runner(link, console_, nullptr);
  runner.RunQuiet("ulimit -f 1; head -c 8192 /dev/zero > big.bin; echo $? > status.txt");
  EXPECT_EQ(FileText(dir_.path() + "/status.txt"), std::to_string(128 + SIGXFSZ) + "\n");
}

}  // namespace
}  // namespace gazette
