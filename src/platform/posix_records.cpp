// PosixFileSystem: fixed-size records of binary files, read and written in
// place.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "base/error_codes.h"
#include "platform/posix_file_support.h"
#include "platform/posix_file_system.h"

namespace gazette {

using namespace posixfiles;

std::vector<std::uint8_t> PosixFileSystem::ReadRecordFrom(std::string_view dosPath, std::size_t recordSize,
                                                          std::size_t recordNumber,
                                                          const std::vector<unsigned>* owners) {
  const off_t offset = off_t(dosnames::RecordOffset(recordSize, recordNumber, dosPath));
  const std::string path = ResolveDosPath(dosPath);
  if (path.empty()) Fail(error::kFileNotFound, "empty file name");
  Descriptor fd(owners != nullptr ? OpenOwnedForRead(path, dosPath, *owners) : OpenRegularForRead(path, dosPath));
  struct stat st;
  if (::fstat(fd.get(), &st) == 0) Remember(dosPath, path, st.st_dev, st.st_ino);
  std::vector<std::uint8_t> bytes(recordSize);
  std::size_t done = 0;
  while (done < recordSize) {
    const ssize_t n = ::pread(fd.get(), bytes.data() + done, recordSize - done, offset + off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) FailErrno(errno, "read", dosPath);
    if (n == 0) Fail(error::kInputPastEnd, "record past end of " + std::string(dosPath));
    done += std::size_t(n);
  }
  return bytes;
}

void PosixFileSystem::WriteRecord(std::string_view dosPath, std::size_t recordSize, std::size_t recordNumber,
                                  const std::vector<std::uint8_t>& bytes) {
  const off_t offset = off_t(dosnames::RecordOffset(recordSize, recordNumber, dosPath));
  if (bytes.size() != recordSize) {
    Fail(error::kFieldOverflow, "record of the wrong size for " + std::string(dosPath));
  }
  const std::optional<ReadFile> known = Recalled(dosPath);
  const std::string path = known ? known->path : ResolveDosPath(dosPath);
  if (path.empty()) Fail(error::kFileNotFound, "empty file name");
  // The record goes back into the file it came from; a file that has gone
  // away is not recreated as a sparse file of zeros around one record. The
  // kernel's own rules for following links apply to the open, and what it
  // opened must be the file that was read.
  const int raw = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (raw < 0) FailErrno(errno, "open", dosPath);
  Descriptor fd(raw);
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) FailErrno(errno, "stat", dosPath);
  if (!S_ISREG(st.st_mode)) Fail(error::kPathFileAccessError, "not a regular file: " + std::string(dosPath));
  if (known && !SameFile(st, known->device, known->inode)) {
    Fail(error::kPathFileAccessError, "no longer the file that was read: " + std::string(dosPath));
  }
  // Nor is a record put past the end of a file that shrank since it was
  // read: the gap would read as records of zeros that nobody wrote.
  if (offset > st.st_size) Fail(error::kBadRecordNumber, "record past end of " + std::string(dosPath));
  std::size_t done = 0;
  while (done < recordSize) {
    const ssize_t n = ::pwrite(fd.get(), bytes.data() + done, recordSize - done, offset + off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) FailErrno(errno, "write", dosPath);
    if (n == 0) FailErrno(ENOSPC, "write", dosPath);
    done += std::size_t(n);
  }
  if (::fsync(fd.get()) != 0 && errno != EINVAL) FailErrno(errno, "sync", dosPath);
  if (fd.Close() != 0) FailErrno(errno, "close", dosPath);
}

}  // namespace gazette
