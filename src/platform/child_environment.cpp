#include "platform/child_environment.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/dos_names.h"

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

// The paths here are taken apart by hand rather than through
// std::filesystem, whose path class brings the C++ library's locale and
// stream machinery into the door: some 25 KiB of tables that the loader
// relocates, a private copy in every node.

// `path` without its last element and the separators before it: "/a/b" ->
// "/a", "/a" -> "/", "a" -> "", "/a/b/" -> "/a/b" (the empty last element
// goes).
std::string ParentOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  const std::size_t kept = path.find_last_not_of('/', slash);
  if (kept == std::string_view::npos) return "/";
  return std::string(path.substr(0, kept + 1));
}

// The path with "." elements, "name/.." pairs and repeated separators taken
// out, as written (no link is followed); ".." right after the root goes.
// For a path that ends in a name, as the program's folders do.
std::string LexicallyNormal(std::string_view path) {
  const bool absolute = !path.empty() && path.front() == '/';
  std::vector<std::string_view> kept;
  while (!path.empty()) {
    const std::size_t start = path.find_first_not_of('/');
    if (start == std::string_view::npos) break;
    path.remove_prefix(start);
    const std::string_view element = path.substr(0, path.find('/'));
    path.remove_prefix(element.size());
    if (element == "..") {
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!absolute) {
        kept.push_back(element);
      }
    } else if (element != ".") {
      kept.push_back(element);
    }
  }
  std::string normal = absolute ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) normal += '/';
    normal.append(kept[i]);
  }
  return normal;
}

// The target of the link at `path`, empty when it cannot be read.
std::string LinkTarget(const char* path) {
  std::string target(256, '\0');
  for (;;) {
    const ssize_t n = readlink(path, target.data(), target.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

}  // namespace

std::string FolderOpenToOthers(const std::string& folder, uid_t self) {
  char* resolved = realpath(folder.c_str(), nullptr);
  if (resolved == nullptr) return "\"" + folder + "\" cannot be resolved: " + std::strerror(errno);
  std::string current = resolved;
  std::free(resolved);
  // From the folder itself up to the root: each one could otherwise be
  // filled, or renamed and replaced, by another account.
  for (bool itself = true;; itself = false) {
    struct stat st {};
    const std::string& name = current;
    if (lstat(name.c_str(), &st) != 0) return "\"" + name + "\" cannot be examined: " + std::strerror(errno);
    if (itself && !S_ISDIR(st.st_mode)) return "\"" + name + "\" is not a folder";
    if (st.st_uid != 0 && st.st_uid != self) {
      return "\"" + name + "\" belongs to another account (uid " + std::to_string(st.st_uid) + ")";
    }
    const bool othersWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    if (othersWrite && (itself || (st.st_mode & S_ISVTX) == 0)) {
      return "\"" + name + "\" may be written by other accounts";
    }
    if (current == "/") return {};
    current = ParentOf(current);
  }
}

ProgramFolder FindProgramFolder(const std::string& executable, const std::string& installed, uid_t self) {
  ProgramFolder found;
  auto take = [&](const std::string& candidate) {
    char* real = realpath(candidate.c_str(), nullptr);
    if (real == nullptr) return false;
    found.path = real;
    std::free(real);
    return true;
  };
  if (!executable.empty()) {
    const std::string folder = ParentOf(executable);
    for (const std::string& candidate :
         {dosnames::Join(ParentOf(folder), "libexec/gazette"), dosnames::Join(folder, "libexec/gazette")}) {
      if (!IsDirectory(candidate)) continue;
      const std::string problem = FolderOpenToOthers(candidate, self);
      if (problem.empty() && take(candidate)) return found;
      found.refused = LexicallyNormal(candidate);
      found.why = problem;
      break;
    }
  }
  if (!installed.empty() && IsDirectory(installed) && FolderOpenToOthers(installed, self).empty()) take(installed);
  return found;
}

const ProgramFolder& DoorProgramFolder() {
  static const ProgramFolder folder = [] {
    return FindProgramFolder(LinkTarget("/proc/self/exe"), GAZETTE_PROGRAM_DIR, geteuid());
  }();
  return folder;
}

const std::string& AdapterFolder() { return DoorProgramFolder().path; }

std::string ChildSearchPath(const std::string& adapters, const char* inherited) {
  std::string kept;
  std::string_view rest = inherited != nullptr ? inherited : "";
  while (true) {
    const std::size_t colon = rest.find(':');
    const std::string_view entry = rest.substr(0, colon);
    if (!entry.empty() && entry.front() == '/') {
      if (!kept.empty()) kept += ':';
      kept.append(entry);
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  if (kept.empty()) kept = kSystemFolders;
  if (adapters.empty() || (":" + kept + ":").find(":" + adapters + ":") != std::string::npos) return kept;
  return kept + ":" + adapters;
}

std::string WithAdapterPath(const std::string& command, const std::string& adapters) {
  if (adapters.empty()) return command;
  const std::size_t end = command.find_first_of(" \t");
  const std::string word = command.substr(0, end);
  // Only a plain name: one with quotes, a path or shell syntax in it is the
  // host's own command.
  if (word.empty() || word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-.") !=
                          std::string::npos || word == "." || word == "..") {
    return command;
  }
  const std::string program = adapters + "/" + word;
  struct stat st {};
  if (stat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(program.c_str(), X_OK) != 0) return command;
  std::string quoted = "'";
  for (char c : program) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  quoted += "'";
  return end == std::string::npos ? quoted : quoted + command.substr(end);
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
