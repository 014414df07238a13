/*
 * Implements the driver's small helpers on POSIX calls and the standard library, with no state
 * kept between calls. Whole-file reads and writes throw Failure when they cannot be done, except
 * through ReadFileIfAny, which turns a file it cannot open into an empty string. The other helpers
 * build on these: CopyFile holds the whole file in memory between its read and its write, and
 * Median is Quantile at one half.
 */
#include "common.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

namespace bench {

std::int64_t NowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

double WallSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

void SleepMs(std::int64_t ms) {
  // 1500 ms becomes 1 s and 500000000 ns. nanosleep writes the time left back into ts, so a signal
  // makes the loop finish the sleep instead of starting it again.
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

double Quantile(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  // Ranks count from 1. Four values with q 0.5 give rank 2, so the median of an even count is the
  // lower middle value, not an average; q 0 gives rank 0, which is raised to 1.
  auto rank = static_cast<std::size_t>(std::ceil(q * static_cast<double>(values.size())));
  if (rank < 1) rank = 1;
  if (rank > values.size()) rank = values.size();
  return values[rank - 1];
}

double Median(std::vector<double> values) { return Quantile(std::move(values), 0.5); }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Failure("cannot read " + path);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string ReadFileIfAny(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// strtod stops at the first space, so only the first figure is taken; an unreadable file gives 0.
double LoadAverage() { return std::strtod(ReadFileIfAny("/proc/loadavg").c_str(), nullptr); }

void WriteFile(const std::string& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) throw Failure("cannot write " + path);
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // "a\n\nb\n" gives "a", "" and "b": empty lines inside are kept, but a final LF adds none.
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

bool FileExists(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0;
}

void MakeDirs(const std::string& path) {
  std::string partial;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    // At each slash and at the end, partial holds the path so far: "/a/b" makes "/a", then "/a/b".
    // The empty part before a leading slash is skipped, and EEXIST lets existing parents pass.
    if (i == path.size() || path[i] == '/') {
      if (!partial.empty() && mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST)
        throw Failure("cannot create " + partial);
    }
    if (i < path.size()) partial += path[i];
  }
}

void CopyFile(const std::string& from, const std::string& to) { WriteFile(to, ReadFile(from)); }

std::vector<std::string> ListFiles(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    struct stat st{};
    // stat follows symbolic links, so a link to a regular file is listed too.
    if (stat((dir + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

std::string Printable(std::string_view bytes, std::size_t limit) {
  std::string out;
  for (unsigned char c : bytes) {
    // Checked before each byte, so the last escape may run past the limit by up to three
    // characters, and the dots come on top.
    if (out.size() >= limit) {
      out += "...";
      break;
    }
    if (c == 27) out += "\\e";
    else if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else if (c < 32 || c >= 127) out += Format("\\x%02x", c);
    else out += static_cast<char>(c);
  }
  return out;
}

std::string Format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  char buffer[1024];
  // Longer results are cut to 1023 characters and the terminator.
  std::vsnprintf(buffer, sizeof buffer, fmt, args);
  va_end(args);
  return buffer;
}

int Shell(const std::string& command, const std::string& logPath) {
  std::string full = command;
  // The braces make the redirection cover every part of a command such as "a; b". The log is
  // appended to, so several commands can share one.
  if (!logPath.empty()) full = "{ " + command + " ; } >>'" + logPath + "' 2>&1";
  int status = std::system(full.c_str());
  if (status == -1) return -1;
  // A shell ended by signal 9 gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace bench
