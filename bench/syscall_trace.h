// Reads an strace log (-f -ttt) and finds the writes a program made to one
// terminal device, following the descriptors it opened that device under.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace bench {

struct TracedWrite {
  double time = 0;      // wall seconds at the call
  int fd = -1;
  long long bytes = 0;  // bytes the call wrote (its result)
  std::string call;     // write, writev, ...
};

// Every write-like call on a descriptor that was opened on `devicePath`
// (or duplicated from one), in order. `otherWrites` counts the write-like
// calls on any other descriptor.
std::vector<TracedWrite> WritesToDevice(const std::string& tracePath, const std::string& devicePath,
                                        std::size_t* otherWrites = nullptr);

// The moments the program began to wait: poll(2) and ppoll(2) calls with a
// timeout other than zero (a zero timeout only looks), in order.
std::vector<double> WaitsIn(const std::string& tracePath);

// Every system call that began between `from` and `to` (wall seconds), by
// name, of any process in the trace.
struct CallCount {
  std::size_t total = 0;
  std::vector<std::pair<std::string, std::size_t>> byName;  // most frequent first
};
CallCount CallsBetween(const std::string& tracePath, double from, double to);

}  // namespace bench
