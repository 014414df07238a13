// A Zmodem download through the door's relay against the same sender
// straight on a pseudo-terminal: the same archive, the same receiver.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "common.h"
#include "proc_stats.h"
#include "scenarios.h"
#include "syscall_trace.h"

namespace bench {
namespace {

const char* kStrace = "/usr/bin/strace";
const char* Receiver() { return FileExists("/usr/bin/rz") ? "/usr/bin/rz" : "/usr/bin/lrz"; }

// Bytes that do not compress, so that the archive is as large as its input.
std::string Incompressible(std::size_t size) {
  std::string bytes(size, '\0');
  std::uint64_t x = 0x9E3779B97F4A7C15ull;
  for (char& c : bytes) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    c = static_cast<char>(x >> 56);
  }
  return bytes;
}

std::int64_t SchedNs(pid_t pid) {
  const std::string text = ReadFileIfAny("/proc/" + std::to_string(pid) + "/schedstat");
  return std::strtoll(text.c_str(), nullptr, 10);
}

std::string Comm(pid_t pid) {
  std::string name = ReadFileIfAny("/proc/" + std::to_string(pid) + "/comm");
  while (!name.empty() && name.back() == '\n') name.pop_back();
  return name;
}

std::vector<pid_t> Descendants(pid_t pid) {
  std::vector<pid_t> tree = {pid};
  for (std::size_t i = 0; i < tree.size(); ++i) {
    const std::string tasks = "/proc/" + std::to_string(tree[i]) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir) continue;
    while (const dirent* e = readdir(dir)) {
      if (e->d_name[0] == '.') continue;
      const std::string list = ReadFileIfAny(tasks + "/" + e->d_name + "/children");
      const char* at = list.c_str();
      char* end = nullptr;
      for (long child = std::strtol(at, &end, 10); end != at; child = std::strtol(at, &end, 10)) {
        tree.push_back(static_cast<pid_t>(child));
        at = end;
      }
    }
    closedir(dir);
  }
  return tree;
}

// One transfer (of `size` bytes; -1 when not known yet): the time from the receiver's start until the whole archive
// is in its file, and the processor time of the sender's side meanwhile.
struct Transfer {
  double seconds = 0;
  std::int64_t senderNs = 0;  // the sending program (sz), sampled while it runs
  std::int64_t doorNs = 0;    // the door's own, for the relayed path
  double load = 0;            // one-minute load average at the start
};

off_t FileSize(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// Runs the receiver on `master` until it ends; `senderPid` (or, when it is
// -1, the process called sz below `doorPid`) is sampled every millisecond,
// since a grandchild of the door cannot be waited for here. Straight on a
// pseudo-terminal, sender and receiver share one set of terminal modes, and
// lrzsz's rz then misses the sender's last words and waits 30 s for them
// after the file is complete: once the sender `senderPid` has ended with the
// whole file received, the receiver is ended too.
Transfer Receive(int master, const std::string& receiveDir, off_t size, pid_t senderPid,
                 pid_t doorPid) {
  Transfer t;
  t.load = LoadAverage();
  MakeDirs(receiveDir);
  const std::string received = receiveDir + "/usatoday.zip";
  unlink(received.c_str());
  const int flags = fcntl(master, F_GETFL);
  fcntl(master, F_SETFL, flags & ~O_NONBLOCK);
  SpawnOptions rz;
  rz.argv = {Receiver(), "-y", "-q"};
  rz.cwd = receiveDir;
  rz.stdinFd = master;
  rz.stdoutFd = master;
  rz.outputPath = receiveDir + "/../rz.log";
  const std::int64_t doorBefore = doorPid > 0 ? SchedNs(doorPid) : 0;
  const std::int64_t t0 = NowNs();
  std::int64_t complete = -1;
  const pid_t pid = Spawn(rz);
  std::map<pid_t, std::int64_t> senders;
  for (int turn = 0;; ++turn) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    if (size >= 0 && complete < 0 && FileSize(received) == size) complete = NowNs();
    if (complete >= 0 && senderPid > 0 && HasEnded(senderPid)) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    if (NowNs() - t0 > 180'000'000'000) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      fcntl(master, F_SETFL, flags);
      throw Failure("rz did not finish within 180 s");
    }
    std::vector<pid_t> candidates;
    if (senderPid > 0) candidates = {senderPid};
    else if (turn % 4 == 0 || senders.empty()) candidates = Descendants(doorPid);
    else for (const auto& [p, ns] : senders) candidates.push_back(p);
    for (pid_t p : candidates) {
      if (senderPid <= 0) {
        const std::string name = Comm(p);
        if (name != "sz" && name != "lsz") continue;
      }
      const std::int64_t ns = SchedNs(p);
      if (ns > 0) senders[p] = std::max(senders[p], ns);
    }
    usleep(1000);
  }
  if (complete < 0 && (size < 0 || FileSize(received) == size)) complete = NowNs();
  if (complete < 0) throw Failure("the receiver ended without the whole archive");
  t.seconds = static_cast<double>(complete - t0) / 1e9;
  if (doorPid > 0) t.doorNs = SchedNs(doorPid) - doorBefore;
  for (const auto& [p, ns] : senders) t.senderNs += ns;
  fcntl(master, F_SETFL, flags);
  return t;
}

// Up to the moment the door's sender starts, from the menu.
void AskForDownload(Caller& caller) {
  caller.Send("D\r");
  caller.Expect("Your Selection? ", 20000);
  caller.Send("Z\r");
  caller.Expect("Starting transfer of usatoday.zip", 120000);
}

void BackToMenu(Caller& caller) {
  caller.SkipAll();
  try {
    caller.Expect("Your Selection? ", 15000);
  } catch (const Failure&) {
    caller.Send("\r");
    caller.Expect("Your Selection? ", 60000);
  }
}

Transfer ThroughTheDoor(DoorRun& door, const std::string& receiveDir, off_t size) {
  AskForDownload(*door.caller);
  Transfer t = Receive(door.caller->Fd(), receiveDir, size, -1, door.pid);
  BackToMenu(*door.caller);
  return t;
}

// sz -e straight on a pseudo-terminal in raw mode, as the adapter starts it:
// not quiet (its error lines are what the adapter reports from), so its
// progress lines go to a file, as the adapter's do. `quiet` adds -q, which
// the adapter cannot use: it is measured beside, for comparison.
Transfer Straight(const std::string& archiveDir, const std::string& receiveDir, off_t size, bool quiet) {
  Pty line;
  const int slave = open(line.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) throw Failure("cannot open " + line.SlavePath());
  termios mode{};
  if (tcgetattr(slave, &mode) == 0) {
    cfmakeraw(&mode);
    tcsetattr(slave, TCSANOW, &mode);
  }
  std::string sender = "/usr/bin/sz";
  if (!FileExists(sender)) sender = "/usr/bin/lsz";
  SpawnOptions sz;
  sz.argv = {sender, "-e", "usatoday.zip"};
  if (quiet) sz.argv.insert(sz.argv.begin() + 1, "-q");
  sz.cwd = archiveDir;
  sz.stdinFd = slave;
  sz.stdoutFd = slave;
  sz.outputPath = archiveDir + "/sz.log";
  const pid_t pid = Spawn(sz);
  close(slave);
  Transfer t = Receive(line.Master(), receiveDir, size, pid, -1);
  WaitForExit(pid, 10000);
  return t;
}

// What the door called while relaying, from a trace of the door alone:
// from the receiver's start to the door's reaping of the program (its
// wait4), or the receiver's end if that comes first; what the door does
// after the transfer is not the relay's.
struct RelayCalls {
  std::size_t reads = 0, emptyReads = 0, writes = 0, polls = 0, waits = 0, other = 0;
  long long bytesRead = 0;
};

RelayCalls CountRelayCalls(const std::string& trace, double from, double to) {
  RelayCalls c;
  for (const std::string& line : SplitLines(ReadFile(trace))) {
    const double at = std::strtod(line.c_str(), nullptr);
    if (at < from || at > to) continue;
    const auto name = line.find(' ');
    if (name == std::string::npos) continue;
    const std::string call = line.substr(name + 1, line.find('(', name) - name - 1);
    const auto equals = line.rfind(" = ");
    const long long result = equals == std::string::npos ? 0 : std::atoll(line.c_str() + equals + 3);
    if (call == "read" || call == "recvfrom" || call == "recvmsg") {
      ++c.reads;
      if (result > 0) c.bytesRead += result;
      if (line.find("EAGAIN") != std::string::npos) ++c.emptyReads;
    } else if (call == "write" || call == "sendto" || call == "sendmsg" || call == "writev") {
      ++c.writes;
    } else if (call == "poll" || call == "ppoll") {
      ++c.polls;
    } else if (call == "waitid" || call == "wait4" || call == "waitpid") {
      ++c.waits;
      if (call == "wait4") break;
    } else if (!call.empty() && call[0] != '-' && call[0] != '+' && call[0] != '<') {
      ++c.other;
    }
  }
  return c;
}

}  // namespace

void RunTransfer(const Settings& settings, Report& report) {
  const int repetitions = settings.quick ? 1 : 5;
  const std::size_t bulk = 5'000'000;
  try {
    const std::string dir = settings.work + "/transfer";
    const std::string newsDir = dir + "/news";
    CopyNews(settings, newsDir);
    WriteFile(newsDir + "/bulk.usa", Incompressible(bulk));
    DoorRun door = DoorAtMenu(settings, "transfer/node", newsDir);
    // The first download builds the archive the reference sends as well.
    AskForDownload(*door.caller);
    Receive(door.caller->Fd(), dir + "/warm", -1, -1, door.pid);
    BackToMenu(*door.caller);
    const std::string refDir = dir + "/reference";
    MakeDirs(refDir);
    CopyFile(newsDir + "/usatoday.zip", refDir + "/usatoday.zip");
    const std::string archive = ReadFile(refDir + "/usatoday.zip");
    const off_t size = static_cast<off_t>(archive.size());
    const double megabytes = static_cast<double>(archive.size()) / 1e6;
    std::vector<Transfer> viaDoor, straight, quiet;
    for (int r = 0; r < repetitions; ++r) {
      // Taking turns, who goes first swapping, spreads the machine's drift.
      if (r % 2 == 0) viaDoor.push_back(ThroughTheDoor(door, dir + "/door-received", size));
      straight.push_back(Straight(refDir, dir + "/straight-received", size, false));
      quiet.push_back(Straight(refDir, dir + "/quiet-received", size, true));
      if (r % 2 == 1) viaDoor.push_back(ThroughTheDoor(door, dir + "/door-received", size));
      if (ReadFile(dir + "/door-received/usatoday.zip") != archive ||
          ReadFile(dir + "/straight-received/usatoday.zip") != archive ||
          ReadFile(dir + "/quiet-received/usatoday.zip") != archive)
        throw Failure("a received archive differs from the one sent");
    }
    QuitAndReap(door);

    std::vector<double> timeRatios, cpuRatios, quietTimeRatios, quietCpuRatios, loads;
    const auto cpuRatio = [](const Transfer& door, const Transfer& reference) {
      return static_cast<double>(door.senderNs + door.doorNs) /
             static_cast<double>(std::max<std::int64_t>(1, reference.senderNs));
    };
    for (std::size_t i = 0; i < viaDoor.size(); ++i) {
      timeRatios.push_back(viaDoor[i].seconds / straight[i].seconds);
      cpuRatios.push_back(cpuRatio(viaDoor[i], straight[i]));
      quietTimeRatios.push_back(viaDoor[i].seconds / quiet[i].seconds);
      quietCpuRatios.push_back(cpuRatio(viaDoor[i], quiet[i]));
      loads.push_back(viaDoor[i].load);
      loads.push_back(straight[i].load);
      loads.push_back(quiet[i].load);
    }
    auto seconds = [](const std::vector<Transfer>& runs) {
      std::vector<double> v;
      for (const Transfer& t : runs) v.push_back(t.seconds);
      return v;
    };
    auto msPerMb = [&](const std::vector<Transfer>& runs, bool withDoor) {
      std::vector<double> v;
      for (const Transfer& t : runs)
        v.push_back(static_cast<double>(t.senderNs + (withDoor ? t.doorNs : 0)) / 1e6 / megabytes);
      return v;
    };
    std::vector<double> doorOwn;
    for (const Transfer& t : viaDoor) doorOwn.push_back(static_cast<double>(t.doorNs) / 1e6 / megabytes);
    const double timeRatio = Median(timeRatios), medianCpuRatio = Median(cpuRatios);
    report.Add({Format("zmodem: %.1f MB archive through the door, rz on a pseudo-terminal", megabytes),
                Format("%.3f s (%.2fx; ratios %.2f-%.2f), median of %d; load %.1f-%.1f",
                       Median(seconds(viaDoor)), timeRatio, Quantile(timeRatios, 0),
                       Quantile(timeRatios, 1), repetitions, Quantile(loads, 0), Quantile(loads, 1)),
                Format("sz -e straight on a pseudo-terminal %.3f s; with -q %.3f s (%.2fx; %.2f-%.2f)",
                       Median(seconds(straight)), Median(seconds(quiet)), Median(quietTimeRatios),
                       Quantile(quietTimeRatios, 0), Quantile(quietTimeRatios, 1)),
                "<= 1.1x", timeRatio <= 1.1 ? Verdict::kMet : Verdict::kMissed, ""});
    report.Add({"zmodem: sender-side processor time per MB",
                Format("%.2f ms (%.2fx; ratios %.2f-%.2f): sz %.2f ms, the door %.2f ms",
                       Median(msPerMb(viaDoor, true)), medianCpuRatio, Quantile(cpuRatios, 0),
                       Quantile(cpuRatios, 1), Median(msPerMb(viaDoor, false)), Median(doorOwn)),
                Format("sz -e alone %.2f ms; with -q %.2f ms (%.2fx; %.2f-%.2f)",
                       Median(msPerMb(straight, false)), Median(msPerMb(quiet, false)),
                       Median(quietCpuRatios), Quantile(quietCpuRatios, 0), Quantile(quietCpuRatios, 1)),
                "<= 1.15x", medianCpuRatio <= 1.15 ? Verdict::kMet : Verdict::kMissed, ""});

    // The same download once more with the door under strace (the door
    // alone: the sender runs untraced), for what the relay calls.
    if (!FileExists(kStrace)) throw Failure("strace is not installed (scripts/install-deps.sh)");
    const std::string trace = dir + "/relay-trace.txt";
    const std::string nodeDir = dir + "/traced";
    const std::string config = PrepareNode(nodeDir, 2, "TRANSFER CALLER");
    DoorOptions options{config, newsDir, nodeDir + "/door.log", false,
                        {kStrace, "-qq", "-ttt", "-s", "0", "-o", trace, "-e", "signal=none"}};
    DoorRun traced = StartDoor(settings, options);
    AnswerProbe(*traced.caller);
    PassOpeningScreen(*traced.caller);
    AskForDownload(*traced.caller);
    const double from = WallSeconds();
    Receive(traced.caller->Fd(), nodeDir + "/received", size, -1, traced.pid);
    const double to = WallSeconds();
    BackToMenu(*traced.caller);
    QuitAndReap(traced);
    const RelayCalls calls = CountRelayCalls(trace, from, to);
    const double perMb = 1.0 / megabytes;
    report.Add({"zmodem: the door's system calls while relaying (strace, per MB)",
                Format("%.0f reads (%zu empty), %.0f writes, %.0f polls, %.0f waits, %.0f other; "
                       "%.0f bytes per read",
                       static_cast<double>(calls.reads) * perMb, calls.emptyReads,
                       static_cast<double>(calls.writes) * perMb, static_cast<double>(calls.polls) * perMb,
                       static_cast<double>(calls.waits) * perMb, static_cast<double>(calls.other) * perMb,
                       calls.reads ? static_cast<double>(calls.bytesRead) / static_cast<double>(calls.reads) : 0.0),
                Format("%.1f MB sent", megabytes),
                "no empty read; the end learnt once (<= 2 waits)",
                calls.emptyReads == 0 && calls.waits <= 2 && calls.reads > 0 ? Verdict::kMet : Verdict::kMissed,
                ""});
  } catch (const Failure& f) {
    report.Fail("zmodem transfer", f.what());
  }
}

}  // namespace bench
