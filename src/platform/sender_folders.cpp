/*
 * Removes the transfer sender's leftover folders, either one by path or all old enough in a given
 * folder. Both ways check the name, then the type and owner without following a link, and hand the
 * stat result to a shared removal step. That step compares it with the folder it actually opened
 * before deleting anything.
 */
#include "platform/sender_folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <ctime>
#include <string_view>
#include <vector>

namespace gazette {

namespace {

// The length check comes first, so exactly 11 characters pass: ".dsz.aB3x9Z" does, ".dsz.aB3" does
// not.
bool IsSenderFolderName(std::string_view name) {
  constexpr std::string_view kPrefix = ".dsz.";
  if (name.size() != kPrefix.size() + 6 || name.substr(0, kPrefix.size()) != kPrefix) return false;
  for (const char c : name.substr(kPrefix.size())) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// The names in the folder open as `fd` (closed with the listing).
std::vector<std::string> Names(int fd) {
  // Reading all names before returning lets the callers delete entries without disturbing a
  // running listing.
  std::vector<std::string> names;
  DIR* listing = ::fdopendir(fd);
  if (listing == nullptr) {
    ::close(fd);
    return names;
  }
  while (const dirent* entry = ::readdir(listing)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      names.emplace_back(entry->d_name);
    }
  }
  ::closedir(listing);
  return names;
}

// Everything inside is reached through `fd`, so renaming the folder midway cannot redirect the
// deletions; `seen` must come from a stat of the same name in `parent`.
bool RemoveOne(int parent, const std::string& name, const struct stat& seen) {
  const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat opened {};
  // The very folder that was judged, not one put in its place since.
  if (::fstat(fd, &opened) != 0 || opened.st_dev != seen.st_dev || opened.st_ino != seen.st_ino) {
    ::close(fd);
    return false;
  }
  const int listing = ::dup(fd);
  if (listing < 0) {
    ::close(fd);
    return false;
  }
  for (const std::string& inner : Names(listing)) {
    struct stat st {};
    // Subfolders are skipped, while a link is unlinked itself and its target left alone.
    if (::fstatat(fd, inner.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) continue;
    ::unlinkat(fd, inner.c_str(), 0);
  }
  ::close(fd);
  // The folder goes only if it is empty by now; a skipped subfolder or a failed unlink makes this
  // fail and the answer false.
  return ::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0;
}

}  // namespace

bool RemoveSenderFolder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // "a/b" gives parent "a", "/b" gives "/" and a bare "b" gives "."; a trailing slash leaves an
  // empty name, which is refused below.
  const std::string parent = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (!IsSenderFolderName(name)) return false;
  const int dir = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  struct stat st {};
  const bool removed = ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
                       st.st_uid == ::geteuid() && RemoveOne(dir, name, st);
  ::close(dir);
  return removed;
}

int RemoveStaleSenderFolders(const std::string& folder, long long minimumAgeSeconds) {
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return 0;
  // Names closes the descriptor it is given, so it gets a duplicate and `dir` remains for the
  // calls in the loop.
  const int listing = ::dup(dir);
  if (listing < 0) {
    ::close(dir);
    return 0;
  }
  const long long now = ::time(nullptr);
  int removed = 0;
  for (const std::string& name : Names(listing)) {
    if (!IsSenderFolderName(name)) continue;
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
    // Its last change is the link made in it when the transfer began.
    if (now - static_cast<long long>(st.st_mtime) < minimumAgeSeconds) continue;
    if (RemoveOne(dir, name, st)) ++removed;
  }
  ::close(dir);
  return removed;
}

}  // namespace gazette
