#include "news/news_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/fakes.h"

namespace gazette {
namespace {

using testing::DoorHarness;
using testing::FilesIn;
using Names = std::vector<std::string>;

TEST(SortNewsFiles, OrdersByLeadingNumberAndKeepsEqualValuesInPlace) {
  struct Case {
    Names found;
    Names sorted;
  };
  const std::vector<Case> cases = {
      {{"10.USA", "2.USA", "1.USA"}, {"1.USA", "2.USA", "10.USA"}},
      {{"NEWS.USA", "LEGAL.USA", "SPORTS.USA"}, {"NEWS.USA", "LEGAL.USA", "SPORTS.USA"}},
      // Letters count as 0 and stay ahead of numbered names, in their order.
      {{"B.USA", "3.USA", "A.USA", "1.USA"}, {"B.USA", "A.USA", "1.USA", "3.USA"}},
      {{"20.USA", "3.USA", "100.USA", "3A.USA"}, {"3.USA", "3A.USA", "20.USA", "100.USA"}},
      {{"2.5.USA", "2.USA", "2.4.USA"}, {"2.USA", "2.4.USA", "2.5.USA"}},
      {{"ONE.USA"}, {"ONE.USA"}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    Names names = c.found;
    SortNewsFiles(names);
    EXPECT_EQ(names, c.sorted);
  }
}

TEST(NewsNameValue, IsTheNumberTheNameBeginsWith) {
  const std::vector<std::pair<std::string, double>> cases = {
      {"10.USA", 10}, {"2.USA", 2}, {"NEWS.USA", 0}, {"007.USA", 7}, {"3A.USA", 3}, {"", 0}};
  for (const auto& [name, value] : cases) EXPECT_EQ(NewsNameValue(name), value) << name;
}

TEST(CollectNewsFiles, StoresMatchesInUpperCase) {
  DoorHarness h{FilesIn::kMemory};
  h.memory_files.Add("legal.usa", "x\r\n");
  h.memory_files.Add("News.Usa", "x\r\n");
  h.memory_files.Add("SPORTS.USA", "x\r\n");
  h.memory_files.Add("notes.txt", "x\r\n");
  h.memory_files.Add("usatoday.zip", "PK");
  Names names = CollectNewsFiles(h.door);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (Names{"LEGAL.USA", "NEWS.USA", "SPORTS.USA"}));
}

TEST(CollectNewsFiles, IsEmptyWithoutNewsFiles) {
  DoorHarness h{FilesIn::kMemory};
  h.memory_files.Add("readme.txt", "x\r\n");
  EXPECT_TRUE(CollectNewsFiles(h.door).empty());
}

TEST(CollectNewsFiles, NeverHoldsMoreThanTwentyFourNames) {
  DoorHarness h{FilesIn::kMemory};
  for (int i = 1; i <= 30; ++i) h.memory_files.Add(std::to_string(i) + ".USA", "x\r\n");
  const Names names = CollectNewsFiles(h.door);
  ASSERT_EQ(names.size(), kMaxNewsFiles);
  for (const std::string& name : names) {
    const int number = std::stoi(name);
    EXPECT_GE(number, 1);
    EXPECT_LE(number, 30);
    EXPECT_EQ(name, std::to_string(number) + ".USA");
  }
}

// Up to 24 names are all kept, in the order found: what the menu numbers
// mean on a board with no more files than that stays as it always was.
TEST(KeepNewsFiles, KeepsUpToTwentyFourNamesAsFound) {
  Names found;
  for (int i = 24; i >= 1; --i) found.push_back("N" + std::to_string(i) + ".USA");
  EXPECT_EQ(KeepNewsFiles(found), found);
  EXPECT_EQ(KeepNewsFiles({"NEWS.USA", "B.USA", "LEGAL.USA"}),
            (Names{"NEWS.USA", "B.USA", "LEGAL.USA"}));
  EXPECT_EQ(KeepNewsFiles({}), Names{});
}

// With more, every order of the same names gives the same list: category
// files first in category order, then the rest by number and name.
TEST(KeepNewsFiles, MoreThanTwentyFourGiveTheSameListInAnyOrder) {
  Names found = {"ZZ.USA", "HEADLINE.USA", "3.USA", "LEGAL.USA", "AA.USA", "NEWS.USA"};
  for (int i = 40; i >= 10; --i) found.push_back(std::to_string(i) + ".USA");
  Names expected = {"LEGAL.USA", "NEWS.USA", "HEADLINE.USA", "AA.USA", "ZZ.USA", "3.USA"};
  for (int i = 10; i <= 27; ++i) expected.push_back(std::to_string(i) + ".USA");
  ASSERT_EQ(expected.size(), kMaxNewsFiles);
  for (std::size_t turn = 0; turn < found.size(); ++turn) {
    Names order = found;
    std::rotate(order.begin(), order.begin() + long(turn), order.end());
    if (turn % 2 == 1) std::reverse(order.begin(), order.end());
    EXPECT_EQ(KeepNewsFiles(order), expected) << "starting with " << order.front();
  }
}

// A name found twice (legal.usa beside LEGAL.USA) fills its category once;
// the second copy is one of the others.
TEST(KeepNewsFiles, ACategoryNameFoundTwiceIsKeptOnceAsTheCategory) {
  Names found = {"LEGAL.USA", "LEGAL.USA"};
  for (int i = 1; i <= 30; ++i) found.push_back("X" + std::to_string(i + 10) + ".USA");
  const Names kept = KeepNewsFiles(found);
  ASSERT_EQ(kept.size(), kMaxNewsFiles);
  EXPECT_EQ(kept[0], "LEGAL.USA");
  EXPECT_EQ(kept[1], "LEGAL.USA");  // "LEGAL" sorts before every "X.."
  EXPECT_EQ(kept[2], "X11.USA");
  EXPECT_EQ(kept.back(), "X32.USA");
}

}  // namespace
}  // namespace gazette
