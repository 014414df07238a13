// What the OS's accounting says about a process: processor time, context
// switches (each voluntary one is a wake-up after a sleep), memory peaks.
// Read from /proc, summed over every thread of the process.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct ProcSample {
  bool valid = false;
  std::int64_t cpuNs = 0;          // run time from schedstat (ns)
  std::int64_t cpuTicksNs = 0;     // utime + stime from stat, in ns
  std::int64_t voluntary = 0;      // voluntary context switches
  std::int64_t involuntary = 0;    // nonvoluntary context switches
  std::int64_t hwmKb = 0;          // VmHWM: peak resident set
  std::int64_t rssKb = 0;          // VmRSS now
  std::int64_t pssKb = 0;          // proportional set (smaps_rollup): shared pages divided
                                   // among the processes that map them
  std::int64_t readCalls = 0;      // read-like system calls so far (/proc/<pid>/io syscr)
  std::int64_t writeCalls = 0;     // write-like system calls so far (syscw)
};

// A sample of a live process (valid false when it is gone).
ProcSample SampleProcess(pid_t pid);

// What is left of a process that has ended but is not yet reaped.
struct ExitRecord {
  bool exited = false;        // false: still running at the deadline (killed)
  int exitCode = -1;          // exit status, or 128 + signal
  double selfCpuSeconds = 0;  // utime + stime of the process itself (clock ticks)
  double childCpuSeconds = 0; // of the children it waited for (clock ticks)
  std::int64_t selfCpuNs = 0; // its own run time, from schedstat while a zombie
  std::int64_t waitCpuUs = 0; // wait4's ru_utime + ru_stime, in microseconds: the
                              // process with the children it waited for
  std::int64_t voluntary = 0;
  std::int64_t involuntary = 0;
  std::int64_t maxRssKb = 0;  // from wait4: the larger of its own and its children's
};

// Waits up to `timeoutMs` for `pid` to end, reads its accounting while it is
// a zombie, then reaps it. At the deadline the process is killed (SIGKILL)
// and reaped, and `exited` is false.
ExitRecord WaitForExit(pid_t pid, std::int64_t timeoutMs);

// Whether `pid` has ended (without reaping it).
bool HasEnded(pid_t pid);

std::string ProcStatusField(pid_t pid, const std::string& field);

// The private dirty pages of a live process by mapping, from
// /proc/<pid>/smaps: what the process keeps for itself. A file's mappings
// are told apart by their permissions (r-- after the code is the part the
// loader relocated and then made read-only); an anonymous mapping right
// after a file's is that file's zeroed data. Mappings with no private dirty
// page are left out.
struct PrivateMapping {
  std::string name;  // e.g. "gazette rw-p", "libc.so.6 zeroed", "[heap]"
  std::int64_t kb = 0;
};
std::vector<PrivateMapping> PrivateDirtyByMapping(pid_t pid);

}  // namespace bench
