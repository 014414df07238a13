// PosixFileSystem: the files of a folder that match a DOS wildcard.
#include <dirent.h>
#include <sys/stat.h>

#include <utility>

#include "platform/posix_file_system.h"

namespace gazette {

std::vector<std::string> PosixFileSystem::ListDosNames(std::string_view directory, std::string_view pattern) {
  const dosnames::Listing listing = dosnames::SplitListing(directory, pattern);
  std::vector<std::string> names;
  if (listing.pattern.empty()) return names;
  std::string found;
  try {
    if (!listing.directory.empty()) found = ResolveDosPath(listing.directory);
  } catch (const FileError&) {
    return names;
  }
  const std::string resolved = found.empty() ? std::string(".") : std::move(found);
  const std::array<char, 11> form = dosnames::PaddedForm(listing.pattern);
  DIR* dir = ::opendir(resolved.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (!dosnames::ValidDosName(name) || !dosnames::WildcardMatch(form, name)) continue;
    // Only files: a directory that happens to be called NEWS.USA is no news.
    struct stat st;
    if (::stat(dosnames::Join(resolved, name).c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

}  // namespace gazette
