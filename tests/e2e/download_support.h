// A small harness for the download end-to-end test: a pseudo-terminal as
// the caller's line, child processes with a deadline, and reading the
// caller's side until a text arrives.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace gazette::download_e2e {

// A pseudo-terminal pair; the test keeps the slave open so that the master
// never reports a hang-up while the door is between opens of the line.
class PseudoTerminal {
 public:
  PseudoTerminal();
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  int master() const { return master_; }
  const std::string& slave_path() const { return slave_path_; }

  // Reads the caller's side until `text` has arrived (true) or `timeout`
  // passed (false). Everything read is kept in received().
  bool ReadUntil(const std::string& text, std::chrono::milliseconds timeout);
  void Write(const std::string& bytes);
  const std::string& received() const { return received_; }
  // Forgets what was read so far, so the next ReadUntil looks at new bytes.
  void ClearReceived() { received_.clear(); }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slave_path_;
  std::string received_;
};

struct ChildSetup {
  std::vector<std::string> argv;  // argv[0] is searched on PATH
  std::string directory;          // the child's working directory
  std::map<std::string, std::string> environment;  // the whole environment
  int stdin_fd = -1;              // -1: /dev/null
  int stdout_fd = -1;             // -1: the log file
  std::string log_path;           // standard error (and output when -1)
};

// A child process killed (with its process group) when the object dies.
class Child {
 public:
  explicit Child(const ChildSetup& setup);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return pid_ > 0; }
  // The exit status, or empty when the child is still running at `timeout`
  // (or was killed by a signal, given as 128 + its number).
  std::optional<int> Wait(std::chrono::milliseconds timeout);

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
};

// Runs `setup` as the caller's terminal program on `line`: its standard input
// and output are a socket whose other end the test relays to and from the
// line until it ends. A program of the caller's side thus never shares the
// terminal with the door (lrzsz's receivers reset and flush a terminal they
// are given, which on a shared pseudo-terminal can throw away their own last
// acknowledgement). The exit status, or empty at `timeout`.
//
// With `host_rewrites_line_ends` the relay behaves like a host that touches
// the door's bytes: every LF becomes CR LF, in both directions.
std::optional<int> RunOnLine(ChildSetup setup, PseudoTerminal& line,
                             std::chrono::milliseconds timeout,
                             bool host_rewrites_line_ends = false);

// The first of `names` found on `path` (a PATH-style list), or empty.
std::string FindProgram(const std::vector<std::string>& names, const std::string& path);

// The whole content of a file (empty when it cannot be read).
std::string ReadWholeFile(const std::string& path);

// Waits for `text` within `timeout`; what a test says when it does not come.
using Expect = std::function<bool(const std::string& text, std::chrono::milliseconds timeout)>;

// Takes a plain caller (no answer to the terminal probe) from the opening
// screen through the menu's D to the start of the download by protocol
// `letter`, each menu step given `step` and the start a minute; false at the
// first step whose answer does not come.
bool ToTheDownloadStart(PseudoTerminal& line, const std::string& letter, std::chrono::milliseconds step,
                        const Expect& expect);

}  // namespace gazette::download_e2e
