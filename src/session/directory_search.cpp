#include "session/directory_search.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/error_codes.h"
#include "base/text.h"
#include "platform/file_system.h"

namespace gazette {

namespace {

// Eight characters, a dot and three more: the longest DOS name.
constexpr std::size_t kMaxFoundName = 12;

}  // namespace

int FindFirst(FileSystem& files, DirectorySearch& search, std::string_view pattern, int /*attributes*/) {
  if (pattern.empty() || pattern.back() != '\0') return error::kBadSearchPattern;
  // DOS reads the pattern up to its first zero.
  std::string_view name = pattern.substr(0, pattern.find('\0'));
  std::string_view directory = ".";
  const std::size_t slash = name.find_last_of("\\/:");
  std::string resolved;
  if (slash != std::string_view::npos) {
    const std::string_view dir = name.substr(0, slash + 1);
    name = name.substr(slash + 1);
    try {
      resolved = files.ResolveDosPath(dir);
    } catch (const FileError&) {
      // A folder the door will not take: nothing in it is found.
      return error::kNoMoreFiles;
    }
    directory = resolved.empty() ? std::string_view(".") : std::string_view(resolved);
  }

  search = DirectorySearch{};
  if (name.empty()) return error::kNoMoreFiles;
  // DOS reports names in capitals; names that differ only in case on this
  // file system are the same name to the door, and are listed once.
  for (const std::string& found : files.ListDosNames(directory, name)) {
    const std::string upper = ToUpperAscii(found);
    if (std::find(search.matches.begin(), search.matches.end(), upper) ==
        search.matches.end()) {
      search.matches.push_back(upper);
    }
  }
  if (search.matches.empty()) return error::kNoMoreFiles;
  search.active = true;
  search.current = 0;
  return 0;
}

int FindNext(DirectorySearch& search) {
  if (!search.active) return error::kNoMoreFiles;
  if (search.current + 1 >= search.matches.size()) {
    search.current = search.matches.size();
    search.active = false;
    return error::kNoMoreFiles;
  }
  ++search.current;
  return 0;
}

void FoundName(const DirectorySearch& search, std::string& name) {
  if (name.size() < kMaxFoundName) return;
  if (!search.active || search.current >= search.matches.size()) return;
  const std::string& found = search.matches[search.current];
  const std::size_t length = std::min(found.size(), kMaxFoundName);
  name.replace(0, length, found, 0, length);
}

}  // namespace gazette
