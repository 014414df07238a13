/*
 * Turns a system call log into wait times, call counts and the writes that reached one device.
 * Each of the three public functions reads the whole log afresh and passes it line by line through
 * ParseLine, so they share no state. WaitsIn and CallsBetween need only the start of a call and
 * skip its resumed half; WritesToDevice needs the result as well and joins the two halves.
 */
#include "syscall_trace.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

#include "common.h"

namespace bench {
namespace {

struct Call {
  int pid = 0;
  double time = 0;
  std::string name;
  std::string args;   // text after "name(" up to the end of the line
  bool unfinished = false;
  bool resumed = false;
  long long result = -1;
  bool hasResult = false;
};

// Expects a pid, a time and then the call. Lines without a parenthesis, such as "+++ exited with 0
// +++", give false and are passed over by the callers. A resumed line yields its name and result
// but no arguments.
bool ParseLine(const std::string& line, Call* call) {
  std::istringstream in(line);
  std::string timeText;
  if (!(in >> call->pid >> timeText)) return false;
  call->time = std::strtod(timeText.c_str(), nullptr);
  std::string rest;
  std::getline(in, rest);
  auto first = rest.find_first_not_of(' ');
  if (first == std::string::npos) return false;
  rest = rest.substr(first);
  if (rest.compare(0, 4, "<...") == 0) {
    call->resumed = true;
    std::istringstream r(rest.substr(5));
    r >> call->name;
  } else {
    auto paren = rest.find('(');
    if (paren == std::string::npos) return false;
    call->name = rest.substr(0, paren);
    call->args = rest.substr(paren + 1);
  }
  call->unfinished = rest.find("<unfinished ...>") != std::string::npos;
  // The last match is taken because traced string data may itself contain ") = ". The parenthesis
  // must be followed directly by " = " for a result to be seen. Base 0 also reads results printed
  // in hexadecimal.
  auto eq = rest.rfind(") = ");
  if (!call->unfinished && eq != std::string::npos) {
    call->result = std::strtoll(rest.c_str() + eq + 4, nullptr, 0);
    call->hasResult = true;
  }
  return true;
}

int FirstIntArg(const std::string& args) { return std::atoi(args.c_str()); }

bool IsWrite(const std::string& name) {
  return name == "write" || name == "writev" || name == "pwrite64" || name == "pwritev" ||
         name == "sendto" || name == "sendmsg" || name == "send";
}

bool IsPoll(const std::string& name) { return name == "poll" || name == "ppoll"; }

// The timeout of a traced poll(2) (its last argument), or -1 when unknown.
// ppoll prints a timespec, which counts as waiting unless it is all zero.
long long PollTimeout(const Call& call) {
  auto end = call.args.find(") = ");
  if (end == std::string::npos) end = call.args.find(" <unfinished");
  if (end == std::string::npos) return -1;
  const std::string head = call.args.substr(0, end);
  if (call.name == "ppoll") {
    if (head.find("NULL") != std::string::npos) return 1;
    return head.find("tv_sec=0, tv_nsec=0}") != std::string::npos ? 0 : 1;
  }
  // For "[{fd=3, events=POLLIN}], 1, 500" the text after the last comma gives 500.
  const auto comma = head.rfind(", ");
  if (comma == std::string::npos) return -1;
  return std::strtoll(head.c_str() + comma + 2, nullptr, 10);
}

}  // namespace

std::vector<double> WaitsIn(const std::string& tracePath) {
  std::vector<double> waits;
  for (const auto& line : SplitLines(ReadFile(tracePath))) {
    Call call;
    if (!ParseLine(line, &call) || call.resumed || !IsPoll(call.name)) continue;
    // An unknown timeout is -1, as is an endless one, so both count as waiting.
    if (PollTimeout(call) != 0) waits.push_back(call.time);
  }
  return waits;
}

CallCount CallsBetween(const std::string& tracePath, double from, double to) {
  std::map<std::string, std::size_t> counts;
  CallCount result;
  for (const auto& line : SplitLines(ReadFile(tracePath))) {
    Call call;
    if (!ParseLine(line, &call) || call.resumed) continue;
    // Both ends are inclusive and the start time decides: a call begun before `from` is left out
    // even if it finishes inside the span.
    if (call.time < from || call.time > to) continue;
    ++counts[call.name];
    ++result.total;
  }
  result.byName.assign(counts.begin(), counts.end());
  // Names with equal counts may come out in any order, as std::sort is not stable.
  std::sort(result.byName.begin(), result.byName.end(),
            [](const auto& a, const auto& b) { return a.second > b.second; });
  return result;
}

std::vector<TracedWrite> WritesToDevice(const std::string& tracePath, const std::string& devicePath,
                                        std::size_t* otherWrites) {
  std::vector<TracedWrite> writes;
  // One table for the whole trace: the door is one process, and its threads
  // (if any) share their descriptors.
  std::set<int> fds;
  std::map<int, Call> pending;             // unfinished call per pid
  std::size_t others = 0;
  // The quotes keep /dev/pts/1 from matching /dev/pts/10.
  const std::string quoted = "\"" + devicePath + "\"";
  for (const auto& line : SplitLines(ReadFile(tracePath))) {
    Call call;
    if (!ParseLine(line, &call)) continue;
    // Held back until its result is known, because an open yields its descriptor only then. The
    // resumed half lacks the arguments, so the stored start supplies them along with the time.
    // Writes are therefore listed in order of completion.
    if (call.unfinished) {
      pending[call.pid] = call;
      continue;
    }
    if (call.resumed) {
      auto it = pending.find(call.pid);
      if (it == pending.end()) continue;
      Call start = it->second;
      pending.erase(it);
      start.result = call.result;
      start.hasResult = call.hasResult;
      call = start;
    }
    if (call.name == "openat" || call.name == "open") {
      if (call.args.find(quoted) != std::string::npos && call.result >= 0)
        fds.insert(static_cast<int>(call.result));
      else if (call.result >= 0)
        fds.erase(static_cast<int>(call.result));
    } else if (call.name == "close") {
      fds.erase(FirstIntArg(call.args));
    } else if (call.name == "dup" || call.name == "dup2" || call.name == "dup3" ||
               (call.name == "fcntl" && call.args.find("F_DUPFD") != std::string::npos)) {
      // A duplicate inherits the standing of its source. If 7 is another file, dup2(7, 5) takes 5
      // out of the set even when it was the device before.
      if (call.result >= 0) {
        if (fds.count(FirstIntArg(call.args))) fds.insert(static_cast<int>(call.result));
        else fds.erase(static_cast<int>(call.result));
      }
    } else if (IsWrite(call.name)) {
      int fd = FirstIntArg(call.args);
      if (fds.count(fd)) {
        // A failed write is kept with its negative result; one without a result counts 0 bytes.
        writes.push_back({call.time, fd, call.hasResult ? call.result : 0, call.name});
      } else {
        ++others;
      }
    }
  }
  if (otherWrites) *otherWrites = others;
  return writes;
}

}  // namespace bench
