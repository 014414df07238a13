/*
 * Gives the file-system code its error reporting, descriptor ownership and basic reading and
 * writing. An errno passed to FailErrno becomes a DOS code in a thrown FileError, so control does
 * not come back to the failing step. Fail and Refuse differ only in the flag that marks a refusal.
 * OpenRegularForRead returns a bare descriptor, which the caller has to close.
 */
#include "platform/posix_file_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/error_codes.h"
#include "platform/dos_names.h"
#include "platform/posix_file_system.h"

namespace gazette::posixfiles {

void Fail(int code, std::string detail) { throw FileError{code, std::move(detail), false}; }

void Refuse(int code, std::string why) { throw FileError{code, std::move(why), true}; }

void FailErrno(int error, std::string_view what, std::string_view path) {
  std::string detail(what);
  detail += " ";
  detail += path;
  detail += ": ";
  detail += std::strerror(error);
  Fail(DosErrorFromErrno(error), std::move(detail));
}

Descriptor::~Descriptor() {
  if (fd_ >= 0) ::close(fd_);
}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

// Forgets the number even when close fails, so the destructor cannot close it again after another
// open has reused it.
int Descriptor::Close() {
  const int result = ::close(fd_);
  fd_ = -1;
  return result;
}

// False also when lstat fails for another reason, such as a folder that may not be searched.
bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

bool SameFile(const struct stat& st, std::uint64_t device, std::uint64_t inode) {
  return std::uint64_t(st.st_dev) == device && std::uint64_t(st.st_ino) == inode;
}

int OpenRegularForRead(const std::string& path, std::string_view shownPath) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) FailErrno(errno, "open", shownPath);
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    // Saved first, because close may overwrite errno.
    const int error = errno;
    ::close(fd);
    FailErrno(error, "stat", shownPath);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    Fail(error::kPathFileAccessError, "not a regular file: " + std::string(shownPath));
  }
  const int flags = ::fcntl(fd, F_GETFL);
  // Only the open had to be non-blocking; later reads get the ordinary mode back.
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

void WriteAll(int fd, std::string_view bytes, std::string_view shownPath) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      FailErrno(errno, "write", shownPath);
    }
    // Without this, a write that keeps returning 0 would loop forever.
    if (n == 0) FailErrno(ENOSPC, "write", shownPath);
    // After a short write the rest follows: 4 of 10 bytes taken leaves 6, from offset 4.
    done += std::size_t(n);
  }
}

std::string CurrentFolder() {
  std::string buffer(256, '\0');
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) return std::string(buffer.c_str());
    if (errno != ERANGE) return ".";
    // Grows 256, 512, 1024 and so on until the path and its terminating null fit.
    buffer.resize(buffer.size() * 2);
  }
}

std::string Absolute(const std::string& path) {
  if (!path.empty() && path.front() == '/') return path;
  return dosnames::Join(CurrentFolder(), path);
}

}  // namespace gazette::posixfiles

namespace gazette {

int DosErrorFromErrno(int error) {
  switch (error) {
    case ENOENT:
      return error::kFileNotFound;
    case ENOTDIR:
    // Opening with O_NOFOLLOW reports a symbolic link as ELOOP, so it ends here; a missing folder
    // gives ENOENT and counts as file not found.
    case ELOOP:
      return error::kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
    case EAGAIN:
    case EBUSY:
      return error::kPermissionDenied;  // DOS reports sharing and write-protect faults so
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return error::kDiskFull;
    case EEXIST:
      return error::kFileAlreadyExists;
    case EISDIR:
      return error::kPathFileAccessError;
    case ENAMETOOLONG:
    case EINVAL:
      return error::kBadFileName;
    case ENXIO:
    case ENODEV:
      return error::kDeviceUnavailable;
    case EMFILE:
    case ENFILE:
      return error::kTooManyFiles;
    case EBADF:
      return error::kBadFileNumber;
    case ENOMEM:
      return error::kOutOfMemory;
    default:
      return error::kDeviceIoError;
  }
}

}  // namespace gazette
