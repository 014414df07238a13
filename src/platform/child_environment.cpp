#include "platform/child_environment.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

// The folder `cmake --install` puts the adapters and the console library in,
// fixed when the door is built.
#ifndef GAZETTE_PROGRAM_DIR
#define GAZETTE_PROGRAM_DIR ""
#endif

namespace gazette {

namespace {

// What a POSIX shell searches when PATH is unset; named here because a PATH
// holding only the adapters would hide zip and lrzsz from them.
constexpr const char* kSystemFolders = "/usr/local/bin:/usr/bin:/bin";

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string FolderOpenToOthers(const std::string& folder, uid_t self) {
  char* resolved = realpath(folder.c_str(), nullptr);
  if (resolved == nullptr) return "\"" + folder + "\" cannot be resolved: " + std::strerror(errno);
  std::filesystem::path current = resolved;
  std::free(resolved);
  // From the folder itself up to the root: each one could otherwise be
  // filled, or renamed and replaced, by another account.
  for (bool itself = true;; itself = false) {
    struct stat st {};
    const std::string name = current.string();
    if (lstat(name.c_str(), &st) != 0) return "\"" + name + "\" cannot be examined: " + std::strerror(errno);
    if (itself && !S_ISDIR(st.st_mode)) return "\"" + name + "\" is not a folder";
    if (st.st_uid != 0 && st.st_uid != self) {
      return "\"" + name + "\" belongs to another account (uid " + std::to_string(st.st_uid) + ")";
    }
    const bool othersWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    if (othersWrite && (itself || (st.st_mode & S_ISVTX) == 0)) {
      return "\"" + name + "\" may be written by other accounts";
    }
    if (current == current.root_path()) return {};
    current = current.parent_path();
  }
}

ProgramFolder FindProgramFolder(const std::string& executable, const std::string& installed, uid_t self) {
  ProgramFolder found;
  auto take = [&](const std::filesystem::path& candidate) {
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(candidate, error);
    if (!error) found.path = real.string();
    return !error;
  };
  if (!executable.empty()) {
    const std::filesystem::path folder = std::filesystem::path(executable).parent_path();
    for (const std::filesystem::path& candidate :
         {folder.parent_path() / "libexec" / "gazette", folder / "libexec" / "gazette"}) {
      if (!IsDirectory(candidate.string())) continue;
      const std::string problem = FolderOpenToOthers(candidate.string(), self);
      if (problem.empty() && take(candidate)) return found;
      found.refused = candidate.lexically_normal().string();
      found.why = problem;
      break;
    }
  }
  if (!installed.empty() && IsDirectory(installed) && FolderOpenToOthers(installed, self).empty()) take(installed);
  return found;
}

const ProgramFolder& DoorProgramFolder() {
  static const ProgramFolder folder = [] {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return FindProgramFolder(error ? std::string() : self.string(), GAZETTE_PROGRAM_DIR, geteuid());
  }();
  return folder;
}

const std::string& AdapterFolder() { return DoorProgramFolder().path; }

std::string ChildSearchPath(const std::string& adapters, const char* inherited) {
  const std::string current = inherited != nullptr ? inherited : "";
  if (adapters.empty()) return current;
  if (((":" + current + ":").find(":" + adapters + ":")) != std::string::npos) return current;
  return (current.empty() ? std::string(kSystemFolders) : current) + ":" + adapters;
}

std::vector<std::string> ChildEnvironment(char* const* environment, const std::string& adapters) {
  std::vector<std::string> result;
  const char* inherited = nullptr;
  for (char* const* entry = environment; entry != nullptr && *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, "PATH=", 5) == 0) {
      if (inherited == nullptr) inherited = *entry + 5;
      continue;
    }
    result.emplace_back(*entry);
  }
  const std::string path = ChildSearchPath(adapters, inherited);
  if (inherited != nullptr || !path.empty()) result.push_back("PATH=" + path);
  return result;
}

}  // namespace gazette
