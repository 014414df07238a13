/*
 * Exercises a DOS-style wildcard search over an in-memory file store. FindFirst takes a pattern
 * and returns 0 for a match, 18 for none and 65535 for a pattern without its closing zero.
 * FindNext moves the same search state on, and FoundName copies the current name out of it, so
 * both work on whatever the latest FindFirst left there.
 */
#include "session/directory_search.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "support/fakes.h"

namespace gazette {
namespace {

using testing::DoorHarness;
using testing::FilesIn;
using namespace std::string_literals;

// The names found by one search, in the order found.
std::vector<std::string> SearchAll(DoorHarness& h, const std::string& pattern) {
  std::vector<std::string> names;
  for (int rc = FindFirst(h.door.os.files, h.door.search, pattern, 0); rc == 0; rc = FindNext(h.door.search)) {
    // Blanked afresh for each match, because FoundName leaves the characters after a short name
    // alone: NEWS.USA copied over SPORTS.USA would read NEWS.USASA.
    std::string name(12, ' ');
    FoundName(h.door.search, name);
    names.push_back(name);
    // Ends the loop at 101 names, so a search that never reports its end fails the test instead of
    // hanging it.
    if (names.size() > 100) break;
  }
  return names;
}

TEST(FindFirst, PatternMustEndInAZero) {
  DoorHarness h{FilesIn::kMemory};
  h.memory_files.Add("LEGAL.USA", "x");
  EXPECT_EQ(FindFirst(h.door.os.files, h.door.search, "*.USA", 0), 65535);
  EXPECT_EQ(FindFirst(h.door.os.files, h.door.search, "", 0), 65535);
  // The s suffix keeps the zero inside the string; a plain literal converted to std::string would
  // stop before it.
  EXPECT_EQ(FindFirst(h.door.os.files, h.door.search, "*.USA\0"s, 0), 0);
}

TEST(FindFirst, NoMatchingFiles) {
  DoorHarness h{FilesIn::kMemory};
  h.memory_files.Add("NOTES.TXT", "x");
  EXPECT_EQ(FindFirst(h.door.os.files, h.door.search, "*.USA\0"s, 0), 18);
  EXPECT_EQ(FindNext(h.door.search), 18);
  std::string name(12, '-');
  // With nothing found the caller's field keeps its dashes.
  FoundName(h.door.search, name);
  EXPECT_EQ(name, std::string(12, '-'));
  // The zero alone is a well-formed pattern that matches no name, hence 18 and not 65535.
  EXPECT_EQ(FindFirst(h.door.os.files, h.door.search, "\0"s, 0), 18);
}

TEST(FindFirst, ListsMatchingFilesInCapitals) {
  DoorHarness h{FilesIn::kMemory};
  h.memory_files.Add("legal.usa", "x");
  h.memory_files.Add("NEWS.USA", "x");
  h.memory_files.Add("Sports.Usa", "x");
  h.memory_files.Add("notes.txt", "x");
  h.memory_files.Add("toolongname.usa", "x");  // not an 8.3 name
  // A folder is not listed even though its name fits the pattern.
  h.memory_files.AddFolder("DIR.USA");
  std::vector<std::string> names = SearchAll(h, "*.USA\0"s);
  // Sorted first, so the test does not depend on the order in which matches come.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"LEGAL.USA   ", "NEWS.USA    ", "SPORTS.USA  "}));
  // After the last match the search stays ended.
  EXPECT_EQ(FindNext(h.door.search), 18);
  EXPECT_EQ(FindNext(h.door.search), 18);
}

TEST(FindFirst, NamesDifferingOnlyInCaseAreOneName) {
  DoorHarness h{FilesIn::kMemory};
  h.memory_files.Add("news.usa", "x");
  h.memory_files.Add("NEWS.USA", "x");
  EXPECT_EQ(SearchAll(h, "*.USA\0"s), std::vector<std::string>{"NEWS.USA    "});
}

TEST(FindFirst, APatternMaySearchAnotherDirectory) {
  DoorHarness h{FilesIn::kMemory};
  h.memory_files.AddFolder("news");
  h.memory_files.Add("news/money.usa", "x");
  h.memory_files.Add("LEGAL.USA", "x");
  // The folder is matched without regard to case, and the name comes back without its path.
  // LEGAL.USA, outside the folder, is not found.
  EXPECT_EQ(SearchAll(h, "NEWS\\*.USA\0"s), std::vector<std::string>{"MONEY.USA   "});
  EXPECT_EQ(FindFirst(h.door.os.files, h.door.search, "MISSING\\*.USA\0"s, 0), 18);
}

TEST(FindFirst, ANewSearchStartsAfresh) {
  DoorHarness h{FilesIn::kMemory};
  h.memory_files.Add("A.USA", "x");
  h.memory_files.Add("B.TXT", "x");
  ASSERT_EQ(FindFirst(h.door.os.files, h.door.search, "*.USA\0"s, 0), 0);
  // Starts while the first search is still open on the same state; only B.TXT may come out of it.
  ASSERT_EQ(FindFirst(h.door.os.files, h.door.search, "*.TXT\0"s, 0), 0);
  std::string name(12, ' ');
  FoundName(h.door.search, name);
  EXPECT_EQ(name, "B.TXT       ");
  EXPECT_EQ(FindNext(h.door.search), 18);
}

TEST(FoundName, CopiesOverTheStartOfTheName) {
  // A field under 12 characters is left alone even where the name would fit, as with 11 characters
  // for the 9 of LEGAL.USA. In a longer one just those 9 are replaced.
  struct Case {
    std::string before;
    std::string after;
  } cases[] = {
      {std::string(12, ' '), "LEGAL.USA   "},
      {"abcdefghijklmno", "LEGAL.USAjklmno"},
      {"12345", "12345"},  // too short: untouched
      {"12345678901", "12345678901"},
      {"", ""},
  };
  DoorHarness h{FilesIn::kMemory};
  h.memory_files.Add("LEGAL.USA", "x");
  ASSERT_EQ(FindFirst(h.door.os.files, h.door.search, "LEGAL.USA\0"s, 0), 0);
  for (const Case& c : cases) {
    std::string name = c.before;
    FoundName(h.door.search, name);
    EXPECT_EQ(name, c.after) << '"' << c.before << '"';
  }
}

TEST(FoundName, ATwelveCharacterNameFillsTheField) {
  DoorHarness h{FilesIn::kMemory};
  // 8 + 1 + 3 = 12 characters, the longest 8.3 name, so two of the 14 dots remain.
  h.memory_files.Add("HEADLINE.USA", "x");
  ASSERT_EQ(FindFirst(h.door.os.files, h.door.search, "*.USA\0"s, 0), 0);
  std::string name(14, '.');
  FoundName(h.door.search, name);
  EXPECT_EQ(name, "HEADLINE.USA..");
}

}  // namespace
}  // namespace gazette
