// PosixFileSystem: a line appended to a log shared by several nodes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/error_codes.h"
#include "platform/posix_file_support.h"
#include "platform/posix_file_system.h"

namespace gazette {

using namespace posixfiles;

void PosixFileSystem::AppendLine(std::string_view dosPath, std::string_view line) {
  const std::string path = ResolveDosPath(dosPath);
  if (path.empty()) Fail(error::kFileNotFound, "empty file name");
  // Non-blocking, so a FIFO without a reader fails instead of hanging; never
  // through a link, so a log planted as one cannot carry the line elsewhere.
  const int raw = ::open(path.c_str(),
                         O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
  if (raw < 0) FailErrno(errno, "open", dosPath);
  Descriptor fd(raw);
  struct stat info;
  if (::fstat(fd.get(), &info) != 0) FailErrno(errno, "stat", dosPath);
  if (!S_ISREG(info.st_mode)) Fail(error::kPathFileAccessError, "not a regular file: " + std::string(dosPath));
  std::string whole = LogRecordText(line);
  whole += "\r\n";
  // One write(2): with O_APPEND the kernel places it at the end as a unit.
  for (;;) {
    const ssize_t n = ::write(fd.get(), whole.data(), whole.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) FailErrno(errno, "append to", dosPath);
    if (std::size_t(n) != whole.size()) {
      // The disk filled inside the line. Left there, the part would have
      // the next node's line glued to it; it is taken back while it is
      // still the end of the file (never cutting a line appended since).
      const off_t end = ::lseek(fd.get(), 0, SEEK_CUR);
      struct stat st;
      if (end >= n && ::fstat(fd.get(), &st) == 0 && st.st_size == end) {
        [[maybe_unused]] const int ignored = ::ftruncate(fd.get(), end - n);
      }
      FailErrno(ENOSPC, "append to", dosPath);
    }
    break;
  }
  if (fd.Close() != 0) FailErrno(errno, "close", dosPath);
}

}  // namespace gazette
