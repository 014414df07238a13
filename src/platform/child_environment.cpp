/*
 * Builds the environment for child programs so that they can find the adapters. AdapterFolder
 * locates the folder from the running binary, and ChildEnvironment copies the host's entries while
 * ChildSearchPath works out the one PATH that is appended last.
 */
#include "platform/child_environment.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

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

std::string AdapterFolderFor(const std::string& executable) {
  if (executable.empty()) return {};
  const std::filesystem::path folder = std::filesystem::path(executable).parent_path();
  // The installed layout is tried first: /opt/g/bin/gazette looks for /opt/g/libexec/gazette, then
  // for /opt/g/bin/libexec/gazette.
  for (const std::filesystem::path& candidate :
       {folder.parent_path() / "libexec" / "gazette", folder / "libexec" / "gazette"}) {
    if (IsDirectory(candidate.string())) return candidate.lexically_normal().string();
  }
  return {};
}

const std::string& AdapterFolder() {
  static const std::string folder = [] {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : AdapterFolderFor(self.string());
  }();
  return folder;
}

std::string ChildSearchPath(const std::string& adapters, const char* inherited) {
  const std::string current = inherited != nullptr ? inherited : "";
  if (adapters.empty()) return current;
  // Colons around both strings make only a whole entry match, so /opt/ab in PATH does not count as
  // /opt/a.
  if (((":" + current + ":").find(":" + adapters + ":")) != std::string::npos) return current;
  return (current.empty() ? std::string(kSystemFolders) : current) + ":" + adapters;
}

std::vector<std::string> ChildEnvironment(char* const* environment, const std::string& adapters) {
  std::vector<std::string> result;
  const char* inherited = nullptr;
  for (char* const* entry = environment; entry != nullptr && *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, "PATH=", 5) == 0) {
      // The first PATH entry supplies the value; duplicates are dropped.
      if (inherited == nullptr) inherited = *entry + 5;
      continue;
    }
    result.emplace_back(*entry);
  }
  const std::string path = ChildSearchPath(adapters, inherited);
  // An inherited but empty PATH stays present, while one that was absent is added only when there
  // is something to put in it.
  if (inherited != nullptr || !path.empty()) result.push_back("PATH=" + path);
  return result;
}

}  // namespace gazette
