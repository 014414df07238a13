// Small helpers shared by the benchmark driver: clocks, statistics, files
// and the error type every scenario throws when a step goes wrong.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

// A step that did not happen as the script expected. The message says what
// was awaited and what had arrived instead.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Monotonic nanoseconds, for intervals.
std::int64_t NowNs();
// Wall-clock seconds with microseconds, as strace stamps its lines.
double WallSeconds();
void SleepMs(std::int64_t ms);

// The q-quantile (0..1) of `values` by nearest rank; 0 for no values.
double Quantile(std::vector<double> values, double q);
double Median(std::vector<double> values);

std::string ReadFile(const std::string& path);
// The file's bytes, or nothing when it cannot be read (a process gone).
std::string ReadFileIfAny(const std::string& path);
// The one-minute load average of /proc/loadavg, said beside every wall time.
double LoadAverage();
void WriteFile(const std::string& path, std::string_view content);
std::vector<std::string> SplitLines(std::string_view text);  // on LF, CR kept
bool FileExists(const std::string& path);
void MakeDirs(const std::string& path);
void CopyFile(const std::string& from, const std::string& to);
// Names of the regular files in `dir`, sorted.
std::vector<std::string> ListFiles(const std::string& dir);

// Bytes shown with C escapes, cut to `limit` characters, for messages.
std::string Printable(std::string_view bytes, std::size_t limit = 160);
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Runs `command` through /bin/sh and returns its exit status (-1 if it
// could not be run); its output goes to `logPath` when given.
int Shell(const std::string& command, const std::string& logPath = "");

}  // namespace bench
