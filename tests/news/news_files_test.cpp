#include "news/news_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/fakes.h"

namespace gazette {
namespace {

using testing::DoorHarness;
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
  DoorHarness h;
  h.dir.Write("legal.usa", "x\r\n");
  h.dir.Write("News.Usa", "x\r\n");
  h.dir.Write("SPORTS.USA", "x\r\n");
  h.dir.Write("notes.txt", "x\r\n");
  h.dir.Write("usatoday.zip", "PK");
  Names names = CollectNewsFiles(h.door);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (Names{"LEGAL.USA", "NEWS.USA", "SPORTS.USA"}));
}

TEST(CollectNewsFiles, IsEmptyWithoutNewsFiles) {
  DoorHarness h;
  h.dir.Write("readme.txt", "x\r\n");
  EXPECT_TRUE(CollectNewsFiles(h.door).empty());
}

TEST(CollectNewsFiles, NeverHoldsMoreThanTwentyFourNames) {
  DoorHarness h;
  for (int i = 1; i <= 30; ++i) h.dir.Write(std::to_string(i) + ".USA", "x\r\n");
  const Names names = CollectNewsFiles(h.door);
  ASSERT_EQ(names.size(), kMaxNewsFiles);
  for (const std::string& name : names) {
    const int number = std::stoi(name);
    EXPECT_GE(number, 1);
    EXPECT_LE(number, 30);
    EXPECT_EQ(name, std::to_string(number) + ".USA");
  }
}

}  // namespace
}  // namespace gazette
