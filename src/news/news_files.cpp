#include "news/news_files.h"

#include <utility>

#include "base/text.h"
#include "session/directory_search.h"
#include "session/door.h"

namespace gazette {

namespace {

// The directory search wants its pattern ended by a zero character.
constexpr std::string_view kNewsPattern{"*.USA\0", 6};

// The found name as stored: copied into a 12-blank field, cut at a zero
// character, trimmed and upper-cased.
std::string StoredName(Door& door) {
  std::string field(12, ' ');
  FoundName(door, field);
  if (const auto zero = field.find('\0'); zero != std::string::npos) field.resize(zero);
  return ToUpperAscii(TrimBlanks(field));
}

}  // namespace

std::vector<std::string> CollectNewsFiles(Door& door) {
  std::vector<std::string> names;
  if (FindFirst(door, kNewsPattern, 0) != 0) return names;
  names.push_back(StoredName(door));
  while (names.size() < kMaxNewsFiles && FindNext(door) == 0) names.push_back(StoredName(door));
  return names;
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
