/*
 * Takes a process's accounting from the text files under /proc, picking numbers out by field name
 * or by position. SampleProcess reads a process as it runs, while WaitForExit waits for the end
 * without reaping, reads the files the zombie still has, and only then reaps it with wait4. That
 * order matters, because the /proc entry vanishes with the reaping, and it needs pid to be a child
 * nobody else has waited for. A file that cannot be opened reads as empty text, and the numbers
 * sought in it come out as 0.
 */
#include "proc_stats.h"

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "common.h"

namespace bench {
namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  if (!in) return {};
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::int64_t StatusNumber(const std::string& status, const std::string& field) {
  // Finds the first match anywhere in the text, not just at a line start.
  // "voluntary_ctxt_switches" is also the tail of "nonvoluntary_ctxt_switches" and gets the right
  // number because the kernel lists the voluntary line first.
  auto at = status.find(field + ":");
  if (at == std::string::npos) return 0;
  return std::strtoll(status.c_str() + at + field.size() + 1, nullptr, 10);
}

// Fields of /proc/<pid>/stat after the command name (field 3 is index 0).
std::vector<std::string> StatFields(const std::string& stat) {
  // The command name may itself hold spaces and brackets, so the split starts after the last ')':
  // "12 (a) b) S 1" gives "S" and "1".
  std::vector<std::string> fields;
  auto close = stat.rfind(')');
  if (close == std::string::npos) return fields;
  std::istringstream in(stat.substr(close + 2));
  std::string field;
  while (in >> field) fields.push_back(field);
  return fields;
}

std::vector<std::string> Tasks(pid_t pid) {
  std::vector<std::string> tasks;
  std::string dir = "/proc/" + std::to_string(pid) + "/task";
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') tasks.push_back(dir + "/" + e->d_name);
    closedir(d);
  }
  return tasks;
}

double TicksToSeconds(const std::string& ticks) {
  // Asked of the system once and kept; at 100 ticks a second, "250" gives 2.5 s.
  static const long hz = sysconf(_SC_CLK_TCK);
  return std::strtod(ticks.c_str(), nullptr) / static_cast<double>(hz);
}

// Gives -1 where the kernel refuses the call; WaitForExit then falls back to short sleeps.
int PidfdOpen(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

}  // namespace

ProcSample SampleProcess(pid_t pid) {
  ProcSample sample;
  std::string base = "/proc/" + std::to_string(pid);
  std::string status = Slurp(base + "/status");
  if (status.empty()) return sample;
  sample.hwmKb = StatusNumber(status, "VmHWM");
  sample.rssKb = StatusNumber(status, "VmRSS");
  sample.pssKb = StatusNumber(Slurp(base + "/smaps_rollup"), "Pss");
  const std::string io = Slurp(base + "/io");
  sample.readCalls = StatusNumber(io, "syscr");
  sample.writeCalls = StatusNumber(io, "syscw");
  auto fields = StatFields(Slurp(base + "/stat"));
  // Index 0 is field 3, so 11 and 12 are fields 14 and 15, utime and stime.
  if (fields.size() > 12)
    sample.cpuTicksNs = static_cast<std::int64_t>(
        (TicksToSeconds(fields[11]) + TicksToSeconds(fields[12])) * 1e9);
  // Switches and run time are kept per thread, so they are added up over the threads present now.
  // One that ends between the listing and the reading adds 0.
  for (const auto& task : Tasks(pid)) {
    std::string taskStatus = Slurp(task + "/status");
    sample.voluntary += StatusNumber(taskStatus, "voluntary_ctxt_switches");
    sample.involuntary += StatusNumber(taskStatus, "nonvoluntary_ctxt_switches");
    sample.cpuNs += std::strtoll(Slurp(task + "/schedstat").c_str(), nullptr, 10);
  }
  sample.valid = true;
  return sample;
}

bool HasEnded(pid_t pid) {
  siginfo_t info{};
  info.si_pid = 0;
  // WNOWAIT leaves the child as a zombie, so its status and /proc files remain for WaitForExit.
  // With WNOHANG the call also succeeds when nothing has ended, and si_pid staying 0 tells that
  // case apart. An error, such as no such child, counts as ended.
  if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return true;
  return info.si_pid == pid;
}

ExitRecord WaitForExit(pid_t pid, std::int64_t timeoutMs) {
  ExitRecord record;
  int pidfd = PidfdOpen(pid);
  std::int64_t deadline = NowNs() + timeoutMs * 1000000;
  while (!HasEnded(pid)) {
    std::int64_t left = (deadline - NowNs()) / 1000000;
    if (left <= 0) break;
    // A pidfd turns readable when the process ends, so poll wakes at once, and at least once a
    // second to look again. Without one, the end is noticed by looking every 5 ms.
    if (pidfd >= 0) {
      pollfd p{pidfd, POLLIN, 0};
      poll(&p, 1, static_cast<int>(left > 1000 ? 1000 : left));
    } else {
      SleepMs(left > 5 ? 5 : left);
    }
  }
  if (pidfd >= 0) close(pidfd);
  // Asked once more, since the process may have ended just as the deadline passed; it is then
  // recorded as a normal exit and not killed.
  record.exited = HasEnded(pid);
  if (record.exited) {
    std::string base = "/proc/" + std::to_string(pid);
    auto fields = StatFields(Slurp(base + "/stat"));
    // Indexes 13 and 14 are cutime and cstime, the time of children already waited for, so at
    // least 15 fields are needed.
    if (fields.size() > 14) {
      record.selfCpuSeconds = TicksToSeconds(fields[11]) + TicksToSeconds(fields[12]);
      record.childCpuSeconds = TicksToSeconds(fields[13]) + TicksToSeconds(fields[14]);
    }
    record.selfCpuNs = std::strtoll(Slurp(base + "/schedstat").c_str(), nullptr, 10);
    std::string status = Slurp(base + "/status");
    record.voluntary = StatusNumber(status, "voluntary_ctxt_switches");
    record.involuntary = StatusNumber(status, "nonvoluntary_ctxt_switches");
  } else {
    kill(pid, SIGKILL);
  }
  int status = 0;
  rusage usage{};
  // Reaps in both cases. After the SIGKILL above this blocks until the process is gone, and
  // exitCode normally becomes 128 + 9 = 137 with exited still false.
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  record.maxRssKb = usage.ru_maxrss;
  record.waitCpuUs = static_cast<std::int64_t>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000 +
                     usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
  if (WIFEXITED(status)) record.exitCode = WEXITSTATUS(status);
  else if (WIFSIGNALED(status)) record.exitCode = 128 + WTERMSIG(status);
  return record;
}

std::string ProcStatusField(pid_t pid, const std::string& field) {
  std::string status = Slurp("/proc/" + std::to_string(pid) + "/status");
  auto at = status.find(field + ":");
  if (at == std::string::npos) return {};
  auto end = status.find('\n', at);
  // The text after the colon is returned as it stands, including the tab the kernel puts before
  // the value.
  return status.substr(at + field.size() + 1, end - at - field.size() - 1);
}

std::vector<PrivateMapping> PrivateDirtyByMapping(pid_t pid) {
  std::vector<PrivateMapping> mappings;
  std::istringstream in(Slurp("/proc/" + std::to_string(pid) + "/smaps"));
  std::string line, previousFile, previousEnd;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    // A mapping's first line: "start-end perms offset dev inode [path]".
    const auto dash = line.find('-');
    // The first character that is not a lower-case hex digit must be the dash, which "7f10-7f20
    // r--p" meets and a detail line such as "Private_Dirty:" does not.
    if (dash != std::string::npos && dash > 0 &&
        line.find_first_not_of("0123456789abcdef") == dash) {
      std::istringstream fields(line);
      std::string range, perms, offset, dev, inode, path;
      fields >> range >> perms >> offset >> dev >> inode;
      // Takes the rest of the line, so a path with spaces stays whole.
      std::getline(fields >> std::ws, path);
      const std::string start = range.substr(0, range.find('-'));
      const std::string end = range.substr(range.find('-') + 1);
      std::string name;
      if (path.empty()) {
        // If libc.so.6 ends at 7f20 and a mapping without a path starts at 7f20, that one is
        // "libc.so.6 zeroed"; after a gap it is "anonymous".
        name = !previousFile.empty() && start == previousEnd ? previousFile + " zeroed" : "anonymous";
      } else if (path[0] == '[') {
        name = path;
        // Keeps an unnamed mapping right after, say, [heap] from being credited to an earlier
        // file.
        previousFile.clear();
      } else {
        previousFile = path.substr(path.rfind('/') + 1);
        name = previousFile + " " + perms;
      }
      previousEnd = end;
      mappings.push_back({name, 0});
    } else if (line.rfind("Private_Dirty:", 0) == 0 && !mappings.empty()) {
      // 14 is the length of "Private_Dirty:". The figure belongs to the mapping whose first line
      // came last.
      mappings.back().kb += std::strtoll(line.c_str() + 14, nullptr, 10);
    }
  }
  std::vector<PrivateMapping> kept;
  for (const PrivateMapping& m : mappings) {
    if (m.kb == 0) continue;
    // Mappings of the same name are added together, 8 kB and 4 kB giving one entry of 12, in order
    // of first appearance.
    auto same = std::find_if(kept.begin(), kept.end(), [&](const PrivateMapping& k) { return k.name == m.name; });
    if (same != kept.end()) same->kb += m.kb;
    else kept.push_back(m);
  }
  return kept;
}

}  // namespace bench
