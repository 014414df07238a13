/*
 * Writes, reads and lists files, for the most part relative to an open folder descriptor. Writing
 * goes through ReplaceFileAt, which fills a temporary file and renames it over the target.
 * ReplaceFile and ReplaceCategoryFile open the folder once and pass that descriptor on, so
 * listing, checks, rename and removal all act on the same directory even if its path changes
 * meanwhile. Both small-file readers open in their own way and leave checking and reading to
 * ReadOpenFile. No state is kept between calls.
 */
#include "feeds/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "base/text.h"

namespace gazette::feeds {

namespace {

// Used for messages only; the file calls take the descriptor and the bare name. "a" and "a/" both
// give "a/b" for "b".
std::string Joined(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder + (folder.back() == '/' ? "" : "/") + name;
}

// write may take fewer bytes than offered, so the view shrinks by what was taken: 10 bytes with 4
// written leaves 6 for the next round.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // Zero counts as failure too, since repeating a write that makes no progress could loop
    // forever.
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// A new file ".<name>.XXXXXX" in the folder, created by this call (never a
// name that was there), mode 0644 less the umask.
int CreateTemporary(int folder_fd, const std::string& name, std::string& temporary) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = "." + name + "." + RandomLetters(6);
    const int fd = openat(folder_fd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    // Only a name already taken is worth new letters; any other error goes straight back with
    // errno intact for the caller's message.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

UniqueFd OpenFolder(const std::string& folder) {
  return UniqueFd(open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

std::vector<std::string> NamesIn(int folder_fd) {
  std::vector<std::string> names;
  // fdopendir takes over its descriptor and closedir closes it, so the listing gets one of its own
  // and `folder_fd` stays open for the caller.
  const int copy = openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (copy < 0) return names;
  DIR* dir = fdopendir(copy);
  if (dir == nullptr) {
    close(copy);
    return names;
  }
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  // readdir promises no order; sorting makes the spelling that ReplaceCategoryFile picks depend on
  // the names alone.
  std::sort(names.begin(), names.end());
  return names;
}

// The other spellings of `name` in the folder that are plain files or links
// (a folder of that name is nobody's category file and is left alone).
std::vector<std::string> OtherSpellings(int folder_fd, const std::string& name) {
  std::vector<std::string> others;
  const std::string wanted = ToUpperAscii(name);
  for (const std::string& candidate : NamesIn(folder_fd)) {
    if (candidate == name || ToUpperAscii(candidate) != wanted) continue;
    struct stat st {};
    // An entry that vanished since the listing is passed over.
    if (fstatat(folder_fd, candidate.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) others.push_back(candidate);
  }
  return others;
}

}  // namespace

// Setting -1 makes a second call harmless; otherwise it could close a number since given to
// another file.
void UniqueFd::Reset() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

bool ReplaceFileAt(int folder_fd, const std::string& folder, const std::string& name, std::string_view bytes,
                   std::string& error) {
  std::string temporary;
  const int fd = CreateTemporary(folder_fd, name, temporary);
  if (fd < 0) {
    error = "cannot create a file in " + folder + ": " + std::strerror(errno);
    return false;
  }
  // Only the running account's own plain file passes its permissions on:
  // what another account planted (a link to a device or to a set-user-ID
  // program, a second name of someone's file) says nothing about the mode
  // the new file should have.
  bool ok = true;
  struct stat old {};
  if (fstatat(folder_fd, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode) &&
      old.st_uid == geteuid() && old.st_nlink == 1) {
    // The mask drops execute and set-ID bits: 0755 becomes 0644. fchmod ignores the umask, so 0664
    // stays 0664.
    ok = fchmod(fd, old.st_mode & 0666) == 0;
  }
  // The chain stops at the first failing step, so errno belongs to that step. fsync comes before
  // the rename so that the new name does not reach the disk ahead of its contents.
  const bool written = ok && WriteAll(fd, bytes) && fsync(fd) == 0;
  // Saved at once, because building the string and closing may change errno.
  const int saved = errno;
  const std::string shown = Joined(folder, temporary);
  // close stands first so that it runs even after a failed write; its own failure counts, as some
  // file systems report write errors only there.
  if (close(fd) != 0 || !written) {
    error = "cannot write " + shown + ": " + std::strerror(written ? errno : saved);
    unlinkat(folder_fd, temporary.c_str(), 0);
    return false;
  }
  if (renameat(folder_fd, temporary.c_str(), folder_fd, name.c_str()) != 0) {
    error = "cannot rename " + shown + " to " + Joined(folder, name) + ": " + std::strerror(errno);
    unlinkat(folder_fd, temporary.c_str(), 0);
    return false;
  }
  return true;
}

bool ReplaceFile(const std::string& folder, const std::string& name, std::string_view bytes,
                 std::string& error) {
  const UniqueFd dir = OpenFolder(folder);
  if (!dir.valid()) {
    error = "cannot create a file in " + folder + ": " + std::strerror(errno);
    return false;
  }
  return ReplaceFileAt(dir.get(), folder, name, bytes, error);
}

bool ReplaceCategoryFile(const std::string& folder, const std::string& name, std::string_view bytes,
                         std::string& error) {
  const UniqueFd dir = OpenFolder(folder);
  if (!dir.valid()) {
    error = "cannot create a file in " + folder + ": " + std::strerror(errno);
    return false;
  }
  std::vector<std::string> others = OtherSpellings(dir.get(), name);
  struct stat st {};
  const bool exact = fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  std::string target = name;
  // With "News.usa" and "news.usa" present for "NEWS.USA", the first in byte order, "News.usa", is
  // written. It must leave the list, or the loop below would delete the new file.
  if (!exact && !others.empty()) {
    target = others.front();
    others.erase(others.begin());
  }
  if (!ReplaceFileAt(dir.get(), folder, target, bytes, error)) return false;
  // Reached only after a successful replacement; a spelling that cannot be removed does not turn
  // that into a failure.
  for (const std::string& other : others) unlinkat(dir.get(), other.c_str(), 0);
  return true;
}

bool CategoryFileExists(const std::string& folder, const std::string& name) {
  const UniqueFd dir = OpenFolder(folder);
  if (!dir.valid()) return false;
  struct stat st {};
  // Links are not followed, so a dangling one counts as existing.
  if (fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode)) return true;
  return !OtherSpellings(dir.get(), name).empty();
}

std::vector<std::string> FolderNames(const std::string& folder) {
  const UniqueFd dir = OpenFolder(folder);
  if (!dir.valid()) return {};
  return NamesIn(dir.get());
}

// Makes each prefix in turn: "/a/b" gives "", which is skipped, then "/a" and "/a/b".
bool MakeFolders(const std::string& folder, std::string& error) {
  std::string path;
  std::size_t at = 0;
  while (at <= folder.size()) {
    std::size_t slash = folder.find('/', at);
    if (slash == std::string::npos) slash = folder.size();
    path = folder.substr(0, slash);
    at = slash + 1;
    if (path.empty()) continue;
    // EEXIST may also mean a plain file; then the next mkdir or the final IsFolder check fails.
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
      error = "cannot make the folder " + path + ": " + std::strerror(errno);
      return false;
    }
  }
  if (!IsFolder(folder)) {
    error = folder + " is not a folder";
    return false;
  }
  return true;
}

bool ReadOpenFile(int fd, std::size_t max_bytes, std::string& bytes, std::string& error) {
  struct stat st {};
  // Checked on the open descriptor, so the file tested is the file read; pipes and devices, which
  // might never end, are turned down.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = "not a regular file";
    return false;
  }
  std::string body;
  char buffer[65536];
  while (true) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = std::strerror(errno);
      return false;
    }
    if (n == 0) break;
    // Tested before appending: with a limit of 100, a file of 100 bytes passes and one of 101
    // fails.
    if (body.size() + static_cast<std::size_t>(n) > max_bytes) {
      error = "larger than the limit of " + std::to_string(max_bytes) + " bytes";
      return false;
    }
    body.append(buffer, static_cast<std::size_t>(n));
  }
  // The caller's string changes only on success.
  bytes = std::move(body);
  return true;
}

bool ReadSmallFile(const std::string& path, std::size_t max_bytes, std::string& bytes) {
  // O_NONBLOCK keeps open from waiting for a writer on a pipe, which ReadOpenFile then refuses.
  const UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  std::string error;
  return fd.valid() && ReadOpenFile(fd.get(), max_bytes, bytes, error);
}

bool ReadSmallFileAt(int folder_fd, const std::string& name, std::size_t max_bytes, std::string& bytes) {
  const UniqueFd fd(openat(folder_fd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
  std::string error;
  return fd.valid() && ReadOpenFile(fd.get(), max_bytes, bytes, error);
}

// Follows links, so a dangling one counts as absent.
bool FileExists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace gazette::feeds
