#include "news/news_files.h"

#include <algorithm>
#include <utility>

#include "base/text.h"
#include "door/sysop_log.h"
#include "platform/file_system.h"
#include "news/menu.h"
#include "session/directory_search.h"
#include "session/door.h"

namespace gazette {

namespace {

// The directory search wants its pattern ended by a zero character.
constexpr std::string_view kNewsPattern{"*.USA\0", 6};

// The found name as stored: copied into a 12-blank field, cut at a zero
// character, trimmed and upper-cased.
std::string StoredName(const DirectorySearch& search) {
  std::string field(12, ' ');
  FoundName(search, field);
  if (const auto zero = field.find('\0'); zero != std::string::npos) field.resize(zero);
  return ToUpperAscii(TrimBlanks(field));
}

}  // namespace

std::vector<std::string> CollectNewsFiles(Door& door) {
  std::vector<std::string> found;
  if (FindFirst(door.os.files, door.search, kNewsPattern, 0) != 0) return found;
  found.push_back(StoredName(door.search));
  while (FindNext(door.search) == 0) found.push_back(StoredName(door.search));
  // A news file that is not the host's own is as good as absent.
  std::erase_if(found, [&door](const std::string& name) {
    const std::string refusal = door.os.files.HostsOwnFileRefusal(name);
    if (!refusal.empty()) LogFailure(door, Named("news file", name), refusal);
    return !refusal.empty();
  });
  return KeepNewsFiles(std::move(found));
}

std::vector<std::string> KeepNewsFiles(std::vector<std::string> found) {
  if (found.size() <= kMaxNewsFiles) return found;
  std::vector<std::string> kept;
  std::vector<bool> taken(found.size(), false);
  for (int number = 1; number <= int(kCategoryTable.size()); ++number) {
    const std::string wanted = ToUpperAscii(CategoryFileName(number));
    const auto it = std::find(found.begin(), found.end(), wanted);
    if (it == found.end()) continue;
    taken[std::size_t(it - found.begin())] = true;
    kept.push_back(wanted);
  }
  std::vector<std::string> others;
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (!taken[i]) others.push_back(std::move(found[i]));
  }
  // The order the list is sorted in later, with the name deciding between
  // equal values, so that which of them are left out never depends on the
  // order the directory gave them in.
  std::sort(others.begin(), others.end(), [](const std::string& a, const std::string& b) {
    const double va = NewsNameValue(a);
    const double vb = NewsNameValue(b);
    return va != vb ? va < vb : a < b;
  });
  for (std::string& name : others) {
    if (kept.size() == kMaxNewsFiles) break;
    kept.push_back(std::move(name));
  }
  return kept;
}

double NewsNameValue(std::string_view name) { return NumericValue(name); }

void SortNewsFiles(std::vector<std::string>& names) {
  if (names.size() < 2) return;
  bool exchanged = true;
  while (exchanged) {
    exchanged = false;
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
      if (NewsNameValue(names[i]) > NewsNameValue(names[i + 1])) {
        std::swap(names[i], names[i + 1]);
        exchanged = true;
      }
    }
  }
}

}  // namespace gazette
