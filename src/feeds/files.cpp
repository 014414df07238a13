/*
 * Replaces files in one step, makes folders and reads small files. ReplaceFile writes a temporary
 * file beside the target and renames it into place, so the old content stays until the new is
 * complete. ReadSmallFile relies on ReadFeedFile for its size limit and file type check.
 */
#include "feeds/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "feeds/fetch.h"

namespace gazette::feeds {

namespace {

// Adds a slash only where needed: "a" and "a/" with "b" both give "a/b", and an empty folder gives
// "b".
std::string Joined(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder + (folder.back() == '/' ? "" : "/") + name;
}

// A single write may take only part of the bytes, so this goes on with the rest. On failure errno
// is left for the caller.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

bool ReplaceFile(const std::string& folder, const std::string& name, std::string_view bytes,
                 std::string& error) {
  const std::string target = Joined(folder, name);
  std::string temporary = Joined(folder, "." + name + ".XXXXXX");
  // Replaces the X's in `temporary` itself, so from here on it holds the real name.
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    error = "cannot create a file in " + folder + ": " + std::strerror(errno);
    return false;
  }
  mode_t mode = 0644;
  struct stat old {};
  if (stat(target.c_str(), &old) == 0) mode = old.st_mode & 07777;
  // The temporary file starts out readable by its owner only, hence fchmod. The fsync must precede
  // the rename, or a crash could leave the new name on incomplete data.
  const bool written = WriteAll(fd, bytes) && fchmod(fd, mode) == 0 && fsync(fd) == 0;
  // The close below may overwrite errno, so the write's own error is kept.
  const int saved = errno;
  if (close(fd) != 0 || !written) {
    error = "cannot write " + temporary + ": " + std::strerror(written ? errno : saved);
    unlink(temporary.c_str());
    return false;
  }
  if (rename(temporary.c_str(), target.c_str()) != 0) {
    error = "cannot rename " + temporary + " to " + target + ": " + std::strerror(errno);
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

// Makes each leading part in turn: "/a/b" gives an empty part, which is skipped, then "/a" and
// "/a/b".
bool MakeFolders(const std::string& folder, std::string& error) {
  std::string path;
  std::size_t at = 0;
  while (at <= folder.size()) {
    std::size_t slash = folder.find('/', at);
    if (slash == std::string::npos) slash = folder.size();
    path = folder.substr(0, slash);
    at = slash + 1;
    if (path.empty()) continue;
    // An existing part is fine here, even if it is not a folder; the stat after the loop settles
    // what the full path is.
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
      error = "cannot make the folder " + path + ": " + std::strerror(errno);
      return false;
    }
  }
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    error = folder + " is not a folder";
    return false;
  }
  return true;
}

// On failure `bytes` keeps its old content and the reason is dropped.
bool ReadSmallFile(const std::string& path, std::size_t max_bytes, std::string& bytes) {
  FetchResult read = ReadFeedFile(path, max_bytes);
  if (read.status != FetchResult::Status::kFetched) return false;
  bytes = std::move(read.body);
  return true;
}

// True for folders too, and false whenever stat fails, for instance when a parent folder may not
// be searched.
bool FileExists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

}  // namespace gazette::feeds
