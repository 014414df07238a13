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

}  // namespace bench
