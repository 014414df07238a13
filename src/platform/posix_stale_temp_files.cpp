// PosixFileSystem: the temporary files of write-backs that were killed.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include "platform/posix_file_support.h"
#include "platform/posix_file_system.h"

namespace gazette {

using namespace posixfiles;

// Gathers the matching names first and unlinks them only after the listing is closed, so no entry
// is removed while readdir is still walking the folder. A path that cannot be resolved or a folder
// that cannot be opened counts as 0 removed.
int PosixFileSystem::RemoveStaleTempFiles(std::string_view dosPath, long long minimumAgeSeconds) {
  const std::optional<ReadFile> known = Recalled(dosPath);
  std::string target;
  try {
    target = known ? known->path : ResolveDosPath(dosPath);
  } catch (const FileError&) {
    return 0;
  }
  if (target.empty()) return 0;
  const std::string name = dosnames::NameOf(target);
  const int raw = ::open(dosnames::DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (raw < 0) return 0;
  Descriptor dir(raw);
  // closedir also closes the descriptor the listing was made from, so the listing gets a duplicate
  // and `dir` stays open for fstatat and unlinkat.
  const int listing = ::dup(dir.get());
  if (listing < 0) return 0;
  DIR* entries = ::fdopendir(listing);
  if (entries == nullptr) {
    ::close(listing);
    return 0;
  }
  std::vector<std::string> stale;
  const long long now = ::time(nullptr);
  while (const dirent* entry = ::readdir(entries)) {
    if (!dosnames::IsTempNameOf(entry->d_name, name, kTempSuffixLength)) continue;
    struct stat st;
    if (::fstatat(dir.get(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    // A symbolic link was not followed by fstatat, so it fails S_ISREG and is passed over.
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    // Every write of a write-back moves the time of last change on.
    if (now - (long long)st.st_mtime >= minimumAgeSeconds) stale.emplace_back(entry->d_name);
  }
  ::closedir(entries);
  int removed = 0;
  for (const std::string& temp : stale) {
    // A file that has gone in the meantime is simply not counted.
    if (::unlinkat(dir.get(), temp.c_str(), 0) == 0) ++removed;
  }
  return removed;
}

}  // namespace gazette
