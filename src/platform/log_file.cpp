#include "platform/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/text.h"

namespace gazette {

std::string AppendLogLine(const std::string& path, std::string_view line) {
  if (path.empty()) return "no file name";
  // O_NONBLOCK: a FIFO without a reader fails at once instead of hanging the
  // call; one with a reader is refused below.
  const int fd = ::open(path.c_str(),
                        O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                        0644);
  if (fd < 0) {
    return errno == ELOOP ? std::string("a symbolic link, not followed") : std::strerror(errno);
  }
  std::string cause;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    cause = std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    cause = "not a regular file";
  } else {
    // Whoever built the record, nothing in it may end the line or reach a
    // terminal that shows the file as an escape sequence.
    std::string whole = MaskControls(line, '?');
    whole += '\n';
    ssize_t n;
    do {
      n = ::write(fd, whole.data(), whole.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
      cause = std::strerror(errno);
    } else if (static_cast<std::size_t>(n) != whole.size()) {
      // The disk filled inside the line: the part is taken back while it is
      // still the end of the file, so the next node's line is not glued to
      // it.
      const off_t end = ::lseek(fd, 0, SEEK_CUR);
      if (end >= n && ::fstat(fd, &st) == 0 && st.st_size == end) {
        [[maybe_unused]] const int ignored = ::ftruncate(fd, end - n);
      }
      cause = std::strerror(ENOSPC);
    }
  }
  if (::close(fd) != 0 && cause.empty()) cause = std::strerror(errno);
  return cause;
}

void LogFile::Write(const std::string& record) {
  const std::string cause = AppendLogLine(path_, record);
  if (!cause.empty() && !file_failed_) {
    file_failed_ = true;
    ToStandardError("gazette: the sysop's log \"" + path_ + "\" cannot be written: " + cause);
  }
  ToStandardError(record);
}

void LogFile::ToStandardError(const std::string& line) {
  if (silent_ && silent_()) return;
  switch (echo_) {
    case Echo::kNever:
      return;
    case Echo::kLater:
      held_.push_back(line);
      return;
    case Echo::kNow: {
      const std::string whole = MaskControls(line, '?') + "\n";
      ssize_t n;
      do {
        n = ::write(STDERR_FILENO, whole.data(), whole.size());
      } while (n < 0 && errno == EINTR);
      return;
    }
  }
}

void LogFile::ReleaseHeld() {
  const Echo was = echo_;
  echo_ = Echo::kNow;
  for (const std::string& line : held_) ToStandardError(line);
  held_.clear();
  echo_ = was == Echo::kLater ? Echo::kNow : was;
}

}  // namespace gazette
