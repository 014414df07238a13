#include "platform/posix_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <sys/wait.h>

#include "platform/child_environment.h"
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

// A file that cannot be opened reads as an empty string, the same as a file with nothing in it.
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
    // A mark left over from an earlier test would make the runner stop the next program it starts.
    ClearHangupForTesting();
  }
  void TearDown() override { ClearHangupForTesting(); }

  testing::ScopedTempDir dir_;
  HeadlessConsole console_;
};

TEST_F(PosixProcessTest, QuietCommandsRunInTheDoorsDirectoryAndTheirOutputGoesNowhere) {
  // Our own standard output and error, as a caller on stdio would have them.
  testing::Pipe out;
  // Copies of the real descriptors, so that they can be put back after the run.
  const int saved_out = dup(STDOUT_FILENO), saved_err = dup(STDERR_FILENO);
  dup2(out.write_end.get(), STDOUT_FILENO);
  dup2(out.write_end.get(), STDERR_FILENO);
  testing::SocketPair pair;
  StreamLink link(pair.door.get(), pair.door.get());
  ASSERT_TRUE(link.Open(1, 0, 3));
  PosixProcessRunner runner(link, console_, nullptr);
  // The closing cat reads until end of input, so the run comes back only if the program is given
  // an input that ends without anybody typing.
  const ProgramResult result =
      runner.RunQuiet("echo archived > made.txt; echo to-stdout; echo to-stderr >&2; cat", {});
  // Put back before the expectations below, or a failure message would be written into the pipe
  // instead of the test's output.
  dup2(saved_out, STDOUT_FILENO);
  dup2(saved_err, STDERR_FILENO);
  close(saved_out);
  close(saved_err);
  EXPECT_EQ(FileText(dir_.path() + "/made.txt"), "archived\n");
  // The status is that of cat, the last command in the list.
  EXPECT_TRUE(result.Succeeded()) << result.Describe();
  // Standard error is kept for the host's log, not shown.
  EXPECT_EQ(result.diagnostics, "to-stderr");
  EXPECT_EQ(ReadQuiet(out.read_end.get(), 20), "");
  EXPECT_EQ(ReadQuiet(pair.caller.get(), 20), "");
}

TEST_F(PosixProcessTest, EveryProgramFindsTheDoorsAdaptersOnItsPath) {
  testing::SocketPair pair;
  StreamLink link(pair.door.get(), pair.door.get());
  ASSERT_TRUE(link.Open(1, 0, 3));
  PosixProcessRunner runner(link, console_, nullptr);
  // The quoted $PATH is expanded by the child's shell, not by the test, and printf '%s' adds no
  // newline, so the file holds exactly what the program was given.
  runner.RunQuiet("printf '%s' \"$PATH\" > quiet.txt", {});
  runner.RunOnCallerLink("printf '%s' \"$PATH\" > transfer.txt", {});
  // Built from the door's own PATH, so the quiet run and the run on the link must both agree with
  // it.
  const std::string expected = ChildSearchPath(AdapterFolder(), std::getenv("PATH"));
  EXPECT_EQ(FileText(dir_.path() + "/quiet.txt"), expected);
  EXPECT_EQ(FileText(dir_.path() + "/transfer.txt"), expected);
}

// Descriptors the host left open in the door (a listening socket, a node
// lock), and the door's own, reach no program: it has its standard three.
TEST_F(PosixProcessTest, AProgramGetsOnlyTheDescriptorsItIsHanded) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // Without close-on-exec, as a host leaves them; far above what the
  // shell opens for itself.
  const std::vector<int> leaked = {fcntl(ends[0], F_DUPFD, 40), fcntl(ends[1], F_DUPFD, 50)};
  close(ends[0]);
  close(ends[1]);
  ASSERT_GE(leaked[0], 40);
  ASSERT_GE(leaked[1], 50);
  testing::SocketPair pair;
  StreamLink link(pair.door.get(), pair.door.get());
  ASSERT_TRUE(link.Open(1, 0, 3));
  PosixProcessRunner runner(link, console_, nullptr);
  std::string check = "for n in 0 1 2 " + std::to_string(leaked[0]) + " " + std::to_string(leaked[1]) +
                      "; do [ -e /proc/$$/fd/$n ] && printf '%s ' $n; done > ";
  ASSERT_TRUE(runner.RunQuiet(check + "quiet.txt; true", {}).Succeeded());
  ASSERT_TRUE(runner.RunOnCallerLink(check + "transfer.txt; true", {}).Succeeded());
  EXPECT_EQ(FileText(dir_.path() + "/quiet.txt"), "0 1 2 ");
  EXPECT_EQ(FileText(dir_.path() + "/transfer.txt"), "0 1 2 ");
  // The door's own descriptors are as they were.
  for (int fd : leaked) {
    EXPECT_EQ(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << fd;
    close(fd);
  }
}

TEST_F(PosixProcessTest, TheTransferProgramTalksToTheCallerOverTheLink) {
  testing::SocketPair pair;
  StreamLink link(pair.door.get(), pair.door.get());
  ASSERT_TRUE(link.Open(1, 0, 3));
  // Written before the program starts: the bytes wait in the socket until its read takes them. The
  // newline ends that read and is not part of the answer.
  WriteAll(pair.caller.get(), "ack\n");
  PosixProcessRunner runner(link, console_, nullptr);
  // The shell's printf turns \377 into the single byte 255, which shows that the line to the
  // caller carries eight bits unchanged.
  const ProgramResult result = runner.RunOnCallerLink(
      "printf 'ZRQINIT\\377'; read answer; printf '%s' \"$answer\" > answer.txt; echo noise >&2; exit 4", {});
  EXPECT_EQ(result.end, ProgramResult::End::kExited);
  EXPECT_EQ(result.code, 4);
  // The description joins the exit status with what the program wrote to standard error, without
  // echo's newline.
  EXPECT_EQ(result.Describe(), "exit status 4 (noise)");
  EXPECT_EQ(ReadQuiet(pair.caller.get(), 20), "ZRQINIT\xff");
  EXPECT_EQ(FileText(dir_.path() + "/answer.txt"), "ack");
  // The door has its link back, non-blocking as before.
  EXPECT_EQ(link.Receive(), std::nullopt);
  // A send by itself is only held in the link; the flush puts it on the line.
  ASSERT_TRUE(link.Send("menu"));
  ASSERT_TRUE(link.Flush());
  EXPECT_EQ(ReadQuiet(pair.caller.get(), 20), "menu");
}

// The program never holds the caller's terminal itself: the door relays, so
// that nothing the program leaves behind can reach the caller later.
TEST_F(PosixProcessTest, OnATerminalLinkTheDoorRelaysForTheProgram) {
  testing::Pty pty;
  testing::Fd slave = pty.OpenSlave();
  StreamLink link(slave.get(), slave.get());
  ASSERT_TRUE(link.Open(1, 0, 3));
  PosixProcessRunner runner(link, console_, nullptr);
  // One byte without a newline is enough, because opening the link has already made the terminal
  // raw.
  WriteAll(pty.master.get(), "y");
  // If input or output were a terminal, the list would end there with status 0. Success alone
  // therefore proves little; the file and the "sent" checked below show that neither was one.
  const ProgramResult result =
      runner.RunOnCallerLink("test -t 0 || test -t 1 || { head -c 1 > got.txt && printf sent; }", {});
  EXPECT_TRUE(result.Succeeded()) << result.Describe();
  EXPECT_EQ(FileText(dir_.path() + "/got.txt"), "y");
  EXPECT_EQ(ReadQuiet(pty.master.get(), 20), "sent");
}

TEST_F(PosixProcessTest, OverTelnetTheDoorRelaysAndKeepsTheProtocolApart) {
  testing::SocketPair pair;
  TelnetLink link(pair.door.get());
  ASSERT_TRUE(link.Open(1, 0, 3));
  // The greeting has to be out and read away here, or it would stand in front of the bytes
  // compared at the end.
  ASSERT_TRUE(link.Flush());
  ReadQuiet(pair.caller.get(), 20);  // the greeting
  // The caller's bytes: data with a doubled 255, a NOP and a request.
  WriteAll(pair.caller.get(), "a\xff\xff" "b\xff\xf1\xff\xfd\x18" "c");
  PosixProcessRunner runner(link, console_, nullptr);
  // The count is in data bytes after decoding: the ten bytes on the wire shrink to a, 255, b and
  // c, so head ends after exactly four.
  runner.RunOnCallerLink("head -c 4 > got.bin; printf 'x\\377y'", {});
  EXPECT_EQ(FileText(dir_.path() + "/got.bin"), "a\xff" "bc");
  std::string received;
  ReadUntilContains(pair.caller.get(), received, "y");
  // First the refusal of the requested option, then the program's three bytes with the 255 doubled
  // again for the wire.
  EXPECT_EQ(received, "\xff\xfc\x18" "x\xff\xff" "y");
}

TEST_F(PosixProcessTest, WithoutAnOpenLinkTheProgramHasNobodyToTalkTo) {
  testing::SocketPair pair;
  StreamLink link(pair.door.get(), pair.door.get());
  // Open was not called on this link, so the runner has no line to lend.
  PosixProcessRunner runner(link, console_, nullptr);
  // Standard input is no terminal, so cat runs, and it returns only because that input is at its
  // end.
  runner.RunOnCallerLink("printf lost; test -t 0 || cat > in.txt", {});
  EXPECT_EQ(FileText(dir_.path() + "/in.txt"), "");
  EXPECT_EQ(ReadQuiet(pair.caller.get(), 20), "");
}

TEST_F(PosixProcessTest, AHangUpEndsAChildThatWouldRunOn) {
  testing::SocketPair pair;
  StreamLink link(pair.door.get(), pair.door.get());
  PosixProcessRunner runner(link, console_, nullptr);
  // Noted before the run, so the runner meets a hang-up that has already happened.
  NoteHangup();
  const auto start = std::chrono::steady_clock::now();
  const ProgramResult result = runner.RunQuiet("trap '' TERM; sleep 60", {});  // needs the SIGKILL
  // Far below the 60 seconds of the sleep, so a runner that merely waited for the program would
  // fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // kStopped says that the door ended the program; one that ends by itself gives kExited.
  EXPECT_EQ(result.end, ProgramResult::End::kStopped);
}

TEST_F(PosixProcessTest, AnInteractiveProgramNeedsTheSysopsTerminal) {
  testing::SocketPair pair;
  StreamLink link(pair.door.get(), pair.door.get());
  PosixProcessRunner runner(link, console_, nullptr);
  // The headless console has no terminal to lend, so the call is refused.
  EXPECT_FALSE(runner.RunInteractive("/bin/sh"));
}

TEST_F(PosixProcessTest, SpawnReportsAProgramThatCannotStart) {
  // A program that cannot be executed is reported to the parent as -1, not as the pid of a child
  // that dies at once.
  EXPECT_EQ(SpawnProgram({"/gazette/no/such/program"}, 0, 1, 2), -1);
  EXPECT_EQ(SpawnProgram({}, 0, 1, 2), -1);
  // A name without a slash is looked up on the search path.
  const pid_t pid = SpawnProgram({"sh", "-c", "exit 3"}, 0, 1, 2);
  ASSERT_GT(pid, 0);
  // Asked before waitpid: until the child is reaped its pid stays taken, even if it has already
  // exited.
  EXPECT_EQ(getpgid(pid), pid) << "a process group of its own";
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
}

// Whether process `pid` is gone (or only a zombie nobody has reaped yet).
bool Gone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  // No readable entry under /proc means that the process no longer exists.
  if (!std::getline(stat, text)) return true;
  // The name in parentheses may hold spaces and parentheses itself, so the last one counts. In "42
  // (a) b) Z 1" it is at index 8, and the state letter stands two further on, at 10.
  const std::size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

// Looks again every 10 ms until the limit has passed. A process that is already gone gives true
// without any waiting.
bool GoneWithin(pid_t pid, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!Gone(pid)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Gives 0 while the file is missing or still empty, which the watch below takes as "not started
// yet".
pid_t PidIn(const std::string& path) {
  std::ifstream in(path);
  pid_t pid = 0;
  in >> pid;
  return pid;
}

// When the door ends a program, whatever it started ends too: a helper in
// its group that ignores SIGTERM, and a job a job-control shell put into a
// group of its own.
TEST_F(PosixProcessTest, AProgramTheDoorEndsTakesEverythingItStartedWithIt) {
  struct Case {
    const char* name;
    const char* command;
  };
  const Case cases[] = {
      {"helper in its group", "(trap '' TERM; exec sleep 300) & echo $! > helper.pid; sleep 300"},
      {"job in a group of its own", "set -m; sleep 300 & echo $! > helper.pid; wait"},
      {"grandchild of a shell that ignores SIGTERM",
       "trap '' TERM; sh -c 'sleep 300 & echo $! > helper.pid; wait'; sleep 300"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir_.path() + "/helper.pid");
    for (const bool onLink : {false, true}) {
      testing::SocketPair pair;
      StreamLink link(pair.door.get(), pair.door.get());
      ASSERT_TRUE(link.Open(1, 0, 3));
      PosixProcessRunner runner(link, console_, nullptr);
      // The processes are real; the grace they get after SIGTERM passes on
      // a fake clock, so that those ignoring it meet the SIGKILL at once.
      testing::FakeDeadlines deadlines;
      runner.set_deadlines(deadlines);
      pid_t helper = 0;
      const ProgramWatch watch = [&](const ProgramTraffic&) -> std::string {
        helper = PidIn(dir_.path() + "/helper.pid");
        return helper > 0 ? "enough" : "";
      };
      const auto start = std::chrono::steady_clock::now();
      const ProgramResult result = onLink ? runner.RunOnCallerLink(c.command, watch) : runner.RunQuiet(c.command, watch);
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
      EXPECT_EQ(result.end, ProgramResult::End::kStopped);
      EXPECT_EQ(result.reason, "enough");
      ASSERT_GT(helper, 0);
      EXPECT_TRUE(GoneWithin(helper, std::chrono::seconds(10))) << "process " << helper << " lives on";
      std::filesystem::remove(dir_.path() + "/helper.pid");
    }
  }
}

// The watch sees what passes, both ways, while the program runs.
TEST_F(PosixProcessTest, TheWatchSeesTheTrafficOfATransfer) {
  testing::SocketPair pair;
  StreamLink link(pair.door.get(), pair.door.get());
  ASSERT_TRUE(link.Open(1, 0, 3));
  PosixProcessRunner runner(link, console_, nullptr);
  std::string from_caller;
  std::size_t to_caller = 0;
  int calls = 0;
  WriteAll(pair.caller.get(), "ACK\x18");
  const ProgramResult result = runner.RunOnCallerLink("head -c 4 > got.bin; printf 'block'; sleep 1", [&](const ProgramTraffic& t) {
    // A call reports what has passed since the one before, not a running total, so the pieces are
    // added up here.
    from_caller.append(t.fromCaller);
    to_caller += t.toCaller;
    ++calls;
    return std::string();
  });
  EXPECT_TRUE(result.Succeeded()) << result.Describe();
  EXPECT_EQ(from_caller, "ACK\x18");
  EXPECT_EQ(to_caller, 5u);
  // The sleep at the end of the command keeps the program alive after its output, which gives the
  // watch time for further calls.
  EXPECT_GE(calls, 2);
  EXPECT_EQ(ReadQuiet(pair.caller.get(), 20), "block");
}

// A program made for a serial line may write to the caller on its standard
// input as well as on its standard output; both reach the caller.
TEST_F(PosixProcessTest, WhatAProgramWritesOnItsInputReachesTheCallerToo) {
  testing::SocketPair pair;
  StreamLink link(pair.door.get(), pair.door.get());
  ASSERT_TRUE(link.Open(1, 0, 3));
  PosixProcessRunner runner(link, console_, nullptr);
  const ProgramResult result = runner.RunOnCallerLink("printf 'on-input' >&0 && printf 'on-output'", {});
  EXPECT_TRUE(result.Succeeded()) << result.Describe();
  // Two ways to the door, so either may come first.
  const std::string received = ReadQuiet(pair.caller.get(), 50);
  EXPECT_TRUE(received == "on-inputon-output" || received == "on-outputon-input") << received;
}

// A program the door stops while it writes to the caller, here one that
// ignores SIGTERM, finds its writes failing at once and ends by itself
// (the shell it runs in then records how) rather than waiting for the kill.
TEST_F(PosixProcessTest, AStoppedProgramsWritesToTheCallerFailAtOnce) {
  testing::SocketPair pair;
  StreamLink link(pair.door.get(), pair.door.get());
  ASSERT_TRUE(link.Open(1, 0, 3));
  PosixProcessRunner runner(link, console_, nullptr);
  std::atomic<bool> done{false};
  std::thread caller([&] {
    char buffer[65536];
    while (!done) {
      pollfd readable{pair.caller.get(), POLLIN, 0};
      if (poll(&readable, 1, 20) > 0 && read(pair.caller.get(), buffer, sizeof buffer) <= 0) break;
    }
  });
  std::size_t relayed = 0;
  const ProgramResult result =
      runner.RunOnCallerLink("trap '' TERM; cat /dev/zero; echo $? > status.txt", [&](const ProgramTraffic& t) {
        relayed += t.toCaller;
        return relayed > 65536 ? std::string("enough") : std::string();
      });
  done = true;
  caller.join();
  EXPECT_EQ(result.end, ProgramResult::End::kStopped);
  EXPECT_EQ(result.reason, "enough");
  // 128 + SIGPIPE: its write failed; killed after the grace, the shell
  // would have written nothing.
  EXPECT_EQ(FileText(dir_.path() + "/status.txt"), "141\n");
}

// The read(2) calls this thread has made so far.
long long ReadCallsOfThisThread() {
  std::ifstream io("/proc/thread-self/io");
  std::string name;
  long long value = 0;
  while (io >> name >> value) {
    if (name == "syscr:") return value;
  }
  return -1;
}

// A transfer moves in chunks the line takes, with no read per turn that
// finds nothing (the program's standard error, the caller's line) and the
// whole of it arrives as the program sent it.
TEST_F(PosixProcessTest, ARelayedTransferReadsOncePerChunkAtMost) {
  constexpr std::size_t kSize = 1 << 20;
  std::string data(kSize, '\0');
  for (std::size_t i = 0; i < kSize; ++i) data[i] = static_cast<char>((i * 131) ^ (i >> 9));
  {
    std::ofstream out(dir_.path() + "/big.bin", std::ios::binary);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
  }
  testing::SocketPair pair;
  StreamLink link(pair.door.get(), pair.door.get());
  ASSERT_TRUE(link.Open(1, 0, 3));
  PosixProcessRunner runner(link, console_, nullptr);
  std::string received;
  std::thread caller([&] {
    char buffer[65536];
    while (received.size() < kSize) {
      const ssize_t n = read(pair.caller.get(), buffer, sizeof buffer);
      if (n <= 0) break;
      received.append(buffer, static_cast<std::size_t>(n));
    }
  });
  const long long before = ReadCallsOfThisThread();
  const ProgramResult result = runner.RunOnCallerLink("cat big.bin", [](const ProgramTraffic&) {
    return std::string();
  });
  const long long reads = ReadCallsOfThisThread() - before;
  caller.join();
  EXPECT_TRUE(result.Succeeded()) << result.Describe();
  EXPECT_TRUE(received == data) << received.size() << " bytes received";
  // Even at the smallest chunk (1 KiB) that is 1,024 reads of the
  // program's bytes and a few more; an empty read on every turn would
  // double it.
  ASSERT_GE(before, 0);
  EXPECT_LT(reads, 1536);
}

// Bytes the watch's own carrier check took from the line into the link's
// buffer still reach the program.
TEST_F(PosixProcessTest, WhatTheWatchsCarrierCheckReadStillReachesTheProgram) {
  testing::SocketPair pair;
  StreamLink link(pair.door.get(), pair.door.get());
  ASSERT_TRUE(link.Open(1, 0, 3));
  PosixProcessRunner runner(link, console_, nullptr);
  int calls = 0;
  const auto start = std::chrono::steady_clock::now();
  const ProgramResult result = runner.RunOnCallerLink("head -c 4 > got.bin", [&](const ProgramTraffic&) {
    if (++calls == 1) {
      WriteAll(pair.caller.get(), "ping");
      // Reads what is there into the link's buffer, as a carrier check does
      // (a socket pair's bytes are readable as soon as they are written).
      EXPECT_TRUE(link.Carrier());
    }
    // head waits for four bytes. If they were lost in the link's buffer it would wait forever, so
    // the watch ends it after 20 seconds and the test fails instead of hanging.
    return std::chrono::steady_clock::now() - start > std::chrono::seconds(20) ? std::string("too long") : std::string();
  });
  EXPECT_TRUE(result.Succeeded()) << result.Describe();
  EXPECT_EQ(FileText(dir_.path() + "/got.bin"), "ping");
}

// The caller hanging up ends the program at once.
TEST_F(PosixProcessTest, TheCallerHangingUpEndsTheTransfer) {
  testing::SocketPair pair;
  StreamLink link(pair.door.get(), pair.door.get());
  ASSERT_TRUE(link.Open(1, 0, 3));
  PosixProcessRunner runner(link, console_, nullptr);
  // The line is gone before the program starts, and the program ignores SIGTERM, so it takes
  // SIGKILL to end it well before its 60 seconds.
  pair.caller.reset();
  const auto start = std::chrono::steady_clock::now();
  const ProgramResult result = runner.RunOnCallerLink("trap '' TERM; sleep 60", {});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(result.end, ProgramResult::End::kStopped);
  EXPECT_EQ(result.reason, "the caller's line is gone");
}

TEST_F(PosixProcessTest, AMissingProgramIsAFailureWithItsCause) {
  testing::SocketPair pair;
  StreamLink link(pair.door.get(), pair.door.get());
  PosixProcessRunner runner(link, console_, nullptr);
  const ProgramResult result = runner.RunQuiet("gazette-no-such-archiver -U x", {});
  EXPECT_FALSE(result.Succeeded());
  EXPECT_EQ(result.end, ProgramResult::End::kExited);
  // The shell itself starts and runs normally; 127 is its status for a command it cannot find, and
  // its message on standard error supplies the name looked for below.
  EXPECT_EQ(result.code, 127);
  EXPECT_NE(result.Describe().find("gazette-no-such-archiver"), std::string::npos) << result.Describe();
}

// The door ignores SIGXFSZ for itself; the programs it runs get the usual
// disposition back, so a size limit stops them as it would anywhere else.
TEST_F(PosixProcessTest, ProgramsGetTheFileSizeSignalBack) {
  testing::SocketPair pair;
  StreamLink link(pair.door.get(), pair.door.get());
  ASSERT_TRUE(link.Open(1, 0, 3));
  PosixProcessRunner runner(link, console_, nullptr);
  // The 8192 bytes are more than one block allows, so SIGXFSZ kills head and the shell reports 128
  // plus the signal number, 153 where SIGXFSZ is 25. Were the signal still ignored, the write
  // would merely fail and head would exit with an ordinary error status.
  runner.RunQuiet("ulimit -f 1; head -c 8192 /dev/zero > big.bin; echo $? > status.txt", {});
  EXPECT_EQ(FileText(dir_.path() + "/status.txt"), std::to_string(128 + SIGXFSZ) + "\n");
}

}  // namespace
}  // namespace gazette
