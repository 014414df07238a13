// The sysop's log on disk: one file that every node appends to, and the same
// lines on standard error for whoever watches the host's output.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/log_sink.h"

namespace gazette {

// Appends `line` and a line feed to the file at `path` (created 0644 less
// the umask when missing) in one write(2), so that lines of nodes writing at
// once never interleave. Only a regular file is written: a symbolic link at
// `path` is not followed, and a FIFO, device or folder there is refused
// without blocking. Empty on success, else the cause.
std::string AppendLogLine(const std::string& path, std::string_view line);

class LogFile : public LogSink {
 public:
  // Where the records also go on standard error.
  enum class Echo {
    kNow,    // as they are written
    kLater,  // held until ReleaseHeld(): standard error is the sysop's
             // console, which the lines would scribble over
    kNever,  // standard error is the caller's link
  };
  LogFile(std::string path, Echo echo) : path_(std::move(path)), echo_(echo) {}

  void Write(const std::string& record) override;
  // Writes the held lines to standard error (once the console is put back).
  void ReleaseHeld();
  void SetEcho(Echo echo) { echo_ = echo; }
  // Asked before each line goes to standard error: true when standard error
  // has become the caller's link (a drop file may hand one over), and the
  // line is then left out.
  void SetSilencer(std::function<bool()> silent) { silent_ = std::move(silent); }
  const std::string& path() const { return path_; }

 private:
  void ToStandardError(const std::string& line);

  std::string path_;
  Echo echo_;
  std::function<bool()> silent_;
  std::vector<std::string> held_;
  bool file_failed_ = false;  // said once, not on every record
};

}  // namespace gazette
