// PosixFileSystem: a text file replaced as a whole, by a rename where that
// keeps the file as the host had it, else rewritten in place.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <initializer_list>

#include "base/error_codes.h"
#include "base/text.h"
#include "platform/posix_file_support.h"
#include "platform/posix_file_system.h"
#include "platform/signals.h"

namespace gazette {

using namespace posixfiles;
using dosnames::DirectoryOf;
using dosnames::Join;
using dosnames::NameOf;

namespace {

constexpr int kPathFileAccess = error::kPathFileAccessError;

std::string TempNameFor(const std::string& name) { return "." + name + "." + RandomLetters(kTempSuffixLength); }

bool IsOneOf(int error, std::initializer_list<int> errors) {
  return std::find(errors.begin(), errors.end(), error) != errors.end();
}

// The folder a file to be written lies in, opened, and checked to be the
// folder the file was read from.
int OpenFolderOf(const std::string& target, const std::optional<PosixFileSystem::ReadFile>& known,
                 std::string_view dosPath) {
  const std::string directory = DirectoryOf(target);
  const int raw = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (raw < 0) FailErrno(errno, "open the folder of", dosPath);
  struct stat st;
  if (::fstat(raw, &st) != 0) {
    const int error = errno;
    ::close(raw);
    FailErrno(error, "stat the folder of", dosPath);
  }
  if (known && !SameFile(st, known->dirDevice, known->dirInode)) {
    ::close(raw);
    Fail(kPathFileAccess, "no longer the folder that was read from: " + std::string(dosPath));
  }
  return raw;
}

// Writes `content` through a new file beside `name` that is renamed over
// it. False, with nothing changed, where that cannot keep the file as the
// host had it (no new file may be made in the folder, the owner or group
// cannot be given to it, the folder refuses the rename); a failure that
// would hit a rewrite in place as well is thrown. `existing` is the file
// replaced (null when there is none yet); `made` receives the new file.
bool ReplaceByRename(int dir, const std::string& directory, const std::string& name,
                     const struct stat* existing, const std::string& content,
                     std::string_view dosPath, struct stat* made) {
  std::string temp;
  int raw = -1;
  for (int attempt = 0; attempt < 100 && raw < 0; ++attempt) {
    temp = TempNameFor(name);
    raw = ::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (raw < 0 && errno != EEXIST) break;
  }
  if (raw < 0) {
    if (existing != nullptr && IsOneOf(errno, {EACCES, EPERM, EROFS, ENOSPC, EDQUOT, EEXIST})) return false;
    FailErrno(errno, "create a temporary file beside", dosPath);
  }
  // Should the hang-up watchdog end the process in the middle, it takes
  // this file away rather than leave it for nobody to remove.
  std::optional<WatchdogRemovesFile> removal;
  removal.emplace(Join(Absolute(directory), temp));
  Descriptor fd(raw);
  auto discard = [&] { ::unlinkat(dir, temp.c_str(), 0); };
  try {
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) FailErrno(errno, "stat", dosPath);
    if (existing != nullptr) {
      if ((st.st_uid != existing->st_uid || st.st_gid != existing->st_gid) &&
          ::fchown(fd.get(), existing->st_uid, existing->st_gid) != 0) {
        // The new file would belong to the door, not to the host.
        discard();
        return false;
      }
      if (::fchmod(fd.get(), existing->st_mode & 07777) != 0) FailErrno(errno, "chmod", dosPath);
    } else {
      const mode_t mask = ::umask(0);
      ::umask(mask);
      if (::fchmod(fd.get(), 0666 & ~mask) != 0) FailErrno(errno, "chmod", dosPath);
    }
    WriteAll(fd.get(), content, dosPath);
    if (::fsync(fd.get()) != 0) FailErrno(errno, "sync", dosPath);
    if (::fstat(fd.get(), made) != 0) FailErrno(errno, "stat", dosPath);
    if (fd.Close() != 0) FailErrno(errno, "close", dosPath);
    if (::renameat(dir, temp.c_str(), dir, name.c_str()) != 0) {
      const int error = errno;
      if (existing != nullptr && IsOneOf(error, {EACCES, EPERM, EBUSY})) {
        discard();
        return false;
      }
      FailErrno(error, "rename over", dosPath);
    }
    // The name is the drop file's now, not a temporary file's.
    removal.reset();
  } catch (const FileError&) {
    discard();
    throw;
  }
  // Make the rename itself durable; a failure here no longer risks the file.
  ::fsync(dir);
  return true;
}

// Rewrites the file `name` in `dir`, which must still be `expected`, in
// place: its owner, mode and every name it has are kept.
void RewriteInPlace(int dir, const std::string& name, const struct stat& expected,
                    const std::string& content, std::string_view dosPath) {
  const int raw = ::openat(dir, name.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (raw < 0) FailErrno(errno, "open", dosPath);
  Descriptor fd(raw);
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) FailErrno(errno, "stat", dosPath);
  if (!S_ISREG(st.st_mode) || !SameFile(st, expected.st_dev, expected.st_ino)) {
    Fail(kPathFileAccess, "no longer the file that was read: " + std::string(dosPath));
  }
  // Room first: a disk that fills, or a file-size limit reached, halfway
  // through must not leave the host a file cut short.
  rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      content.size() > limit.rlim_cur) {
    FailErrno(EFBIG, "write", dosPath);
  }
#ifdef FALLOC_FL_KEEP_SIZE
  if (off_t(content.size()) > st.st_size &&
      ::fallocate(fd.get(), FALLOC_FL_KEEP_SIZE, 0, off_t(content.size())) != 0 &&
      !IsOneOf(errno, {EOPNOTSUPP, ENOSYS, EINVAL})) {
    FailErrno(errno, "make room in", dosPath);
  }
#endif
  WriteAll(fd.get(), content, dosPath);
  if (::ftruncate(fd.get(), off_t(content.size())) != 0) FailErrno(errno, "truncate", dosPath);
  if (::fsync(fd.get()) != 0) FailErrno(errno, "sync", dosPath);
  if (fd.Close() != 0) FailErrno(errno, "close", dosPath);
}

}  // namespace

void PosixFileSystem::ReplaceTextFile(std::string_view dosPath, const std::vector<std::string>& lines,
                     std::string_view lineEnd) {
  const std::string content = dosnames::JoinLines(lines, lineEnd);
  const std::optional<ReadFile> known = Recalled(dosPath);
  const std::string target = known ? known->path : ResolveDosPath(dosPath);
  if (target.empty()) Fail(error::kFileNotFound, "empty file name");
  const std::string directory = DirectoryOf(target);
  const std::string name = NameOf(target);
  Descriptor dir(OpenFolderOf(target, known, dosPath));

  struct stat entry;
  const bool present = ::fstatat(dir.get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0;
  if (!present && errno != ENOENT) FailErrno(errno, "stat", dosPath);
  if (!present && known) Fail(error::kFileNotFound, "the file that was read is gone: " + std::string(dosPath));
  struct stat st{};
  if (present) {
    // Opened as the kernel allows (its protection of links in shared
    // folders applies), then checked to be the file that was read.
    const int raw = ::openat(dir.get(), name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (raw < 0) FailErrno(errno, "open", dosPath);
    Descriptor file(raw);
    if (::fstat(file.get(), &st) != 0) FailErrno(errno, "stat", dosPath);
    if (!S_ISREG(st.st_mode)) Fail(kPathFileAccess, "not a regular file: " + std::string(dosPath));
    if (known && !SameFile(st, known->device, known->inode)) {
      Fail(kPathFileAccess, "no longer the file that was read: " + std::string(dosPath));
    }
  }

  // A rename would put a regular file in the place of a link, and would
  // take the text away from the file's other names.
  const bool renameKeepsLinks = !present || (!S_ISLNK(entry.st_mode) && st.st_nlink == 1);
  struct stat written{};
  if (renameKeepsLinks &&
      ReplaceByRename(dir.get(), directory, name, present ? &st : nullptr, content, dosPath, &written)) {
  } else {
    RewriteInPlace(dir.get(), name, st, content, dosPath);
    written = st;
  }
  // A second write-back in the same run goes to the file written now.
  Remember(dosPath, target, written.st_dev, written.st_ino);
}

}  // namespace gazette
