// PosixFileSystem: a DOS path to the file it names, and what can be asked
// of a name without reading the file.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/error_codes.h"
#include "platform/posix_file_support.h"
#include "platform/posix_file_system.h"

namespace gazette {

using namespace posixfiles;
using dosnames::Join;
using dosnames::SameIgnoringCase;

namespace {

// The entry of `directory` whose name equals `name` without regard to case;
// of several, the first in byte order, so the choice never depends on the
// order the file system happens to list them in.
std::optional<std::string> FindIgnoringCase(const std::string& directory, std::string_view name) {
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return std::nullopt;
  std::optional<std::string> best;
  while (const dirent* entry = ::readdir(dir)) {
    std::string_view candidate(entry->d_name);
    if (SameIgnoringCase(candidate, name) && (!best || candidate < *best)) {
      best = std::string(candidate);
    }
  }
  ::closedir(dir);
  return best;
}

struct Spelling {
  std::string name;
  uid_t owner = 0;
};

// Every entry of `directory` equal to `name` but for case, in byte order,
// with the account that owns the entry itself (a link's own owner).
std::vector<Spelling> SpellingsIgnoringCase(const std::string& directory, std::string_view name) {
  std::vector<Spelling> found;
  const std::string where = directory.empty() ? "." : directory;
  DIR* dir = ::opendir(where.c_str());
  if (dir == nullptr) return found;
  while (const dirent* entry = ::readdir(dir)) {
    if (!SameIgnoringCase(entry->d_name, name)) continue;
    struct stat st;
    if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    found.push_back(Spelling{entry->d_name, st.st_uid});
  }
  ::closedir(dir);
  std::sort(found.begin(), found.end(), [](const Spelling& a, const Spelling& b) { return a.name < b.name; });
  return found;
}

// The spelling of `part` to take in `directory`, which accounts besides its
// owner may write to (`folder`); empty when there is none. See
// ResolveDosPath for the rule.
std::string TrustedSpelling(const std::string& directory, const struct stat& folder, const std::string& part,
                            const std::string& hostSpelling, std::string_view dosPath) {
  std::vector<Spelling> spellings = SpellingsIgnoringCase(directory, part);
  if (spellings.size() > 1) {
    std::vector<Spelling> trusted;
    for (const Spelling& s : spellings) {
      if (s.owner == ::geteuid() || s.owner == folder.st_uid || s.owner == 0) trusted.push_back(s);
    }
    if (trusted.empty()) {
      std::string names;
      for (const Spelling& s : spellings) {
        names += names.empty() ? "" : " and ";
        names += "\"" + Join(directory, s.name) + "\" (account " + std::to_string(s.owner) + ")";
      }
      FileError refusal{error::kPathFileAccessError,
                        names + " are one name but for case, and none belongs to the door's account or the "
                                "folder's owner: \"" + std::string(dosPath) + "\" is not used",
                        true};
      throw refusal;
    }
    spellings = std::move(trusted);
  }
  for (const std::string& wanted : {hostSpelling, part}) {
    for (const Spelling& s : spellings) {
      if (s.name == wanted) return s.name;
    }
  }
  return spellings.empty() ? std::string() : spellings.front().name;
}

bool OthersMayWrite(const std::string& directory, struct stat& folder) {
  return ::stat(directory.empty() ? "." : directory.c_str(), &folder) == 0 && (folder.st_mode & 022) != 0;
}

}  // namespace

std::string PosixFileSystem::ResolveDosPath(std::string_view dosPath) {
  dosnames::ResolveSteps steps;
  steps.exists = Exists;
  steps.findIgnoringCase = FindIgnoringCase;
  steps.sharedFolderSpelling = [dosPath](const std::string& folder, const std::string& part,
                                         const std::string& host) -> std::optional<std::string> {
    struct stat st;
    if (!OthersMayWrite(folder, st)) return std::nullopt;
    return TrustedSpelling(folder, st, part, host, dosPath);
  };
  return dosnames::ResolveDosPath(dosPath, spellings_, steps);
}

void PosixFileSystem::NoteHostSpelling(std::string_view asWritten) {
  spellings_.Note(asWritten);
}

bool PosixFileSystem::FileReadable(std::string_view dosPath) {
  try {
    const std::string path = ResolveDosPath(dosPath);
    if (path.empty()) return false;
    Descriptor fd(OpenRegularForRead(path, dosPath));
    return true;
  } catch (const FileError&) {
    return false;
  }
}

std::optional<std::string> PosixFileSystem::FoundPath(std::string_view dosPath) {
  try {
    const std::string path = ResolveDosPath(dosPath);
    if (path.empty() || !Exists(path)) return std::nullopt;
    return path;
  } catch (const FileError&) {
    return std::nullopt;  // a path the door refuses to resolve names nothing
  }
}

std::uint64_t PosixFileSystem::FileLength(std::string_view dosPath) {
  const std::string path = ResolveDosPath(dosPath);
  if (path.empty()) Fail(error::kFileNotFound, "empty file name");
  Descriptor fd(OpenRegularForRead(path, dosPath));
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) FailErrno(errno, "stat", dosPath);
  return std::uint64_t(st.st_size);
}

unsigned PosixFileSystem::DoorAccount() const { return ::geteuid(); }

std::string PosixFileSystem::InCurrentFolder(const std::string& name) { return Absolute(name); }

}  // namespace gazette
