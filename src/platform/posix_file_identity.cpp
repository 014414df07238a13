// PosixFileSystem: the files read during the call, so that a write-back
// goes to the very file that was read.
#include <sys/stat.h>

#include "platform/posix_file_support.h"
#include "platform/posix_file_system.h"

namespace gazette {

void PosixFileSystem::Remember(std::string_view dosPath, const std::string& resolved, std::uint64_t device,
                               std::uint64_t inode) {
  ReadFile entry;
  entry.path = posixfiles::Absolute(resolved);
  struct stat dir;
  if (::stat(dosnames::DirectoryOf(entry.path).c_str(), &dir) != 0) return;
  entry.dirDevice = dir.st_dev;
  entry.dirInode = dir.st_ino;
  entry.device = device;
  entry.inode = inode;
  const std::string key = dosnames::IdentityKey(dosPath, posixfiles::CurrentFolder());
  read_[key] = std::move(entry);
}

std::optional<PosixFileSystem::ReadFile> PosixFileSystem::Recalled(std::string_view dosPath) {
  const std::string key = dosnames::IdentityKey(dosPath, posixfiles::CurrentFolder());
  const auto found = read_.find(key);
  if (found == read_.end()) return std::nullopt;
  return found->second;
}

}  // namespace gazette
