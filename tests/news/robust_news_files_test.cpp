// The sysop's news files as they may really be: control characters, ANSI
// sequences, bytes above 127, lines far wider than the screen or longer than
// any line may be, more files than the list holds, names that are no 8.3
// names, and files that cannot be read. The caller gets only text, the
// screens stay in their rows, and the door goes on to the menu every time.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "news/news_caller.h"
#include "news/menu.h"
#include "news/news_files.h"
#include "news/reader.h"
#include "screen/status_line.h"
#include "base/text.h"
#include "support/fakes.h"

namespace gazette {
namespace {

using testing::DoorHarness;
using testing::HeapInUse;
using testing::HeapSamplingWaiter;
namespace fs = std::filesystem;

// A remote plain caller: what it receives is the bare text, so it can be
// compared byte for byte.
void PreparePlain(DoorHarness& h) {
  testing::MakeNewsCaller(h, false);
  h.door.rec.GraphicsOn = 0;
  h.door.rec.BoardName = "News Board";
  h.door.rec.DropFileType = kDropChainTxt;  // nothing to write back
}

// Shows `name` as category 1 (its own file is absent, so slot 1 is shown),
// answering every prompt with Enter.
std::optional<int> ShowFile(DoorHarness& h, const std::string& name) {
  std::vector<std::string> files = {name};
  int selection = 1;
  for (int i = 0; i < 40; ++i) h.link.QueueInput("\r", 1000 + i * 3000);
  return h.RunToExit([&] { ReadCategory(h.door, files, selection); });
}

// The bytes a plain caller received, control codes other than the line
// ends, form feeds and bells of the door's own screens made visible.
std::set<unsigned char> ControlCodesSent(const std::string& sent) {
  std::set<unsigned char> codes;
  for (unsigned char c : sent) {
    if (c < 32 && c != '\r' && c != '\n' && c != '\f' && c != '\a') codes.insert(c);
  }
  return codes;
}

struct LineCase {
  const char* name;
  std::string stored;               // one line of the news file
  std::vector<std::string> shown;   // the rows the caller is sent, in order
};

void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }

class HostileNewsLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(HostileNewsLineTest, CallerGetsOnlyTextInRowsThatFitTheScreen) {
  const LineCase& c = GetParam();
  DoorHarness h;
  PreparePlain(h);
  h.dir.Write("HOSTILE.USA", c.stored + "\r\nafter\r\n");
  StatusLine(h.door);
  const std::string row24 = h.door.screen.RowText(24);
  ASSERT_EQ(ShowFile(h, "HOSTILE.USA"), std::nullopt);
  std::string expected;
  for (const std::string& row : c.shown) expected += row + "\r\n";
  expected += "after\r\n";
  EXPECT_EQ(h.link.sent.substr(0, expected.size()), expected);
  EXPECT_TRUE(ControlCodesSent(h.link.sent).empty());
  EXPECT_GE(h.door.rec.CursorRow, 1);
  EXPECT_LE(h.door.rec.CursorRow, 23);
  EXPECT_LE(h.door.rec.CursorColumn, 80);
  // The sysop's status rows are the status line's alone.
  EXPECT_EQ(h.door.screen.RowText(24), row24);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, HostileNewsLineTest,
    ::testing::Values(
        LineCase{"AnsiSequences", "A\x1b[2J\x1b[25;1HB\x1b[0;5;31mC",
                 {"A [2J [25;1HB [0;5;31mC"}},
        LineCase{"ControlCodes", std::string("a\x01\x07\x08\x0c\x00z", 7), {"a     z"}},
        LineCase{"Tab", "a\tb", {"a       b"}},
        LineCase{"HighBytes", "\xb0\xb1\xb2\xdb\xff\x80 caf\x82", {"\xb0\xb1\xb2\xdb\xff\x80 caf\x82"}},
        LineCase{"ColourCodesAsTheyAre", "^red^ @cyan@ %}blink}", {"^red^ @cyan@ %}blink}"}},
        LineCase{"Exactly79", std::string(79, 'x'), {std::string(79, 'x')}},
        LineCase{"Wide", std::string(200, 'y'),
                 {std::string(79, 'y'), std::string(79, 'y'), std::string(42, 'y')}},
        LineCase{"LoneCarriageReturnEndsALine", "left\rright", {"left", "right"}}),
    [](const auto& info) { return std::string(info.param.name); });

// `size` bytes of digits in a cycle, so that every row of the line is
// different from its neighbours and nothing else the door sends looks like it.
std::string DigitLine(std::size_t size) {
  std::string line(size, '0');
  for (std::size_t i = 0; i < size; ++i) line[i] = char('0' + (i * 7 + i / 10) % 10);
  return line;
}

bool AllDigits(const std::string& text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A line longer than the line reader takes in one piece is still one news
// line: shown whole, in rows of the screen's width, page by page, and the
// lines after it follow, up to the end-of-chapter mark.
TEST(LongNewsLines, ALineOfAnyLengthIsShownInFullAndTheFileGoesOn) {
  for (std::size_t size : {std::size_t{32767}, std::size_t{32768}, std::size_t{40000},
                           std::size_t{79} * 700}) {
    SCOPED_TRACE(size);
    DoorHarness h;
    PreparePlain(h);
    const std::string line = DigitLine(size);
    h.dir.Write("LONG.USA", "first\r\nsecond\r\n" + line + "\r\nafter\r\n");
    std::vector<std::string> files = {"LONG.USA"};
    int selection = 1;
    h.link.QueueInput(std::string(size / 79 / 22 + 2, '\r'), 1000);
    ASSERT_EQ(h.RunToExit([&] { ReadCategory(h.door, files, selection); }), std::nullopt);
    std::vector<std::string> rows;
    for (const std::string& s : h.link.sends) {
      if (AllDigits(s)) rows.push_back(s);
    }
    EXPECT_EQ(rows, NewsRows(line));
    const std::string& sent = h.link.sent;
    EXPECT_EQ(sent.rfind("first\r\nsecond\r\n", 0), 0u);
    const std::size_t after = sent.find("after\r\n");
    ASSERT_NE(after, std::string::npos);
    EXPECT_GT(after, sent.rfind(rows.back()));
    EXPECT_NE(sent.find("<end of chapter>", after), std::string::npos);
    EXPECT_EQ(sent.find("not available"), std::string::npos);
    EXPECT_FALSE(h.dir.Exists("WICKET.ERR"));
  }
}

// A file with no line end at all is one endless line: its first screens are
// shown as they come, without the door holding the line, and the caller can
// leave at a page prompt as in any file.
TEST(LongNewsLines, AFileWithoutLineEndsIsShownWithoutHoldingIt) {
  DoorHarness h;
  const std::string line = DigitLine(std::size_t{4} << 20);
  h.dir.Write("LONG.USA", line);
  PreparePlain(h);
  HeapSamplingWaiter waiter(h.waiter);
  Door door(Platform{h.clock, waiter, h.link, h.console, h.processes, h.environment, h.files});
  door.rec = h.door.rec;
  std::int16_t irq = 0;
  ASSERT_TRUE(door.serial.SerialOpen(1, irq, 0, 0, 0, 3, 0));
  const std::size_t before = HeapInUse();
  if (before == 0) GTEST_SKIP() << "heap statistics are not available in this build";
  h.link.QueueInput("\r\re", 1000);
  std::vector<std::string> files = {"LONG.USA"};
  int selection = 1;
  ASSERT_EQ(h.RunToExit([&] { ReadCategory(door, files, selection); }), std::nullopt);
  std::vector<std::string> rows;
  for (const std::string& s : h.link.sends) {
    if (AllDigits(s)) rows.push_back(s);
  }
  ASSERT_EQ(rows.size(), 3u * 22);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i], line.substr(i * 79, 79)) << i;
  }
  EXPECT_EQ(h.link.sent.find("not available"), std::string::npos);
  ASSERT_GT(waiter.peak, 0u);
  // The line is 4 MiB; a reader that took it whole would show it here.
  EXPECT_LT(waiter.peak, before + 1024 * 1024);
}

// A file found at start that is gone, a directory, a FIFO nobody writes or
// a link to a device by the time the caller picks it: no hang, no crash, the
// caller is told and goes back to the menu.
TEST(UnreadableNews, NewsFileThatCannotBeReadIsReportedToTheCaller) {
  const std::vector<std::pair<std::string, std::function<void(const std::string&)>>> cases = {
      {"Deleted", [](const std::string&) {}},
      {"Directory", [](const std::string& path) { fs::create_directory(path); }},
      {"Fifo", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); }},
      {"Device", [](const std::string& path) { fs::create_symlink("/dev/zero", path); }},
      {"DanglingLink", [](const std::string& path) { fs::create_symlink("nowhere.usa", path); }},
  };
  for (const auto& [name, make] : cases) {
    SCOPED_TRACE(name);
    DoorHarness h;
    PreparePlain(h);
    make(h.dir.path() + "/GONE.USA");
    ASSERT_EQ(ShowFile(h, "GONE.USA"), std::nullopt);
    EXPECT_NE(h.link.sent.find("Sorry, this news category is not available right now."),
              std::string::npos);
    EXPECT_NE(h.link.sent.find("Press (ENTER) to Continue"), std::string::npos);
  }
}

// The list holds 24 names; further files are left out and none of them is
// ever shown in place of another.
TEST(NewsList, MoreThanTwentyFourFilesFillTheListAndNoMore) {
  DoorHarness h;
  PreparePlain(h);
  for (int i = 1; i <= 30; ++i) h.dir.Write(std::to_string(i) + ".usa", "n\r\n");
  std::vector<std::string> files = CollectNewsFiles(h.door);
  ASSERT_EQ(files.size(), kMaxNewsFiles);
  std::set<std::string> distinct(files.begin(), files.end());
  EXPECT_EQ(distinct.size(), kMaxNewsFiles);
  SortNewsFiles(files);
  for (std::size_t i = 0; i + 1 < files.size(); ++i) {
    EXPECT_LT(NewsNameValue(files[i]), NewsNameValue(files[i + 1]));
  }
  for (const std::string& f : files) EXPECT_TRUE(h.dir.Exists(ToLowerAscii(f))) << f;
}

struct CrowdedCase {
  const char* name;
  std::vector<std::string> onDisk;
  std::vector<std::string> list;  // the list as the menu uses it, sorted
};

void PrintTo(const CrowdedCase& c, std::ostream* out) { *out << c.name; }

std::vector<std::string> Numbered(const std::string& prefix, int from, int to) {
  std::vector<std::string> names;
  for (int i = from; i <= to; ++i) names.push_back(prefix + std::to_string(i) + ".USA");
  return names;
}

std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

std::vector<std::string> CategoryFiles() {
  std::vector<std::string> names;
  for (int n = 1; n <= 19; ++n) names.push_back(ToUpperAscii(std::string(CategoryFileName(n))));
  return names;
}

class CrowdedNewsListTest : public ::testing::TestWithParam<CrowdedCase> {};

// With more files than the list holds, the categories' own files are kept
// before any other, and the rest are taken in sorted order: the same list
// whatever order the directory hands the names out in.
TEST_P(CrowdedNewsListTest, CategoriesAreKeptFirstThenTheOthersInSortedOrder) {
  const CrowdedCase& c = GetParam();
  std::vector<std::vector<std::string>> orders = {c.onDisk, c.onDisk, c.onDisk};
  std::reverse(orders[1].begin(), orders[1].end());
  std::rotate(orders[2].begin(), orders[2].begin() + long(orders[2].size() / 3), orders[2].end());
  for (const auto& order : orders) {
    DoorHarness h;
    PreparePlain(h);
    for (const std::string& name : order) h.dir.Write(ToLowerAscii(name), "n\r\n");
    std::vector<std::string> files = CollectNewsFiles(h.door);
    SortNewsFiles(files);
    EXPECT_EQ(files, c.list) << "created starting with " << order.front();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lists, CrowdedNewsListTest,
    ::testing::Values(
        CrowdedCase{"OneCategoryAmongThirty", Concat({{"LEGAL.USA"}, Numbered("X", 1, 30)}),
                    Concat({{"LEGAL.USA", "X1.USA"}, Numbered("X", 10, 19), {"X2.USA"},
                            Numbered("X", 20, 29), {"X3.USA"}})},
        CrowdedCase{"AllCategoriesAndThirtyNumbered",
                    Concat({Numbered("", 1, 30), CategoryFiles()}),
                    Concat({CategoryFiles(), Numbered("", 1, 5)})},
        CrowdedCase{"NumberedNamesBySizeOfNumber",
                    Concat({Numbered("", 1, 26), {"SPORTS.USA", "NEWS.USA"}}),
                    Concat({{"NEWS.USA", "SPORTS.USA"}, Numbered("", 1, 22)})},
        CrowdedCase{"LettersAndNumbers",
                    Concat({{"ZED.USA", "HEADLINE.USA", "10.USA", "9.USA", "ALPHA.USA"},
                            Numbered("N", 1, 9), Numbered("", 11, 25)}),
                    Concat({{"HEADLINE.USA", "ALPHA.USA"}, Numbered("N", 1, 9),
                            {"ZED.USA", "9.USA", "10.USA"}, Numbered("", 11, 20)})}),
    [](const auto& info) { return std::string(info.param.name); });

// Choosing category 1 with LEGAL.USA among thirty other files shows it.
TEST(NewsList, ACategoryFileIsNeverCrowdedOut) {
  DoorHarness h;
  PreparePlain(h);
  for (const std::string& name : Numbered("X", 1, 30)) h.dir.Write(name, "LINE other\r\n");
  h.dir.Write("LEGAL.USA", "LINE legal\r\n");
  std::vector<std::string> files = CollectNewsFiles(h.door);
  SortNewsFiles(files);
  int selection = 1;
  h.link.QueueInput("\r", 1000);
  ASSERT_EQ(h.RunToExit([&] { ReadCategory(h.door, files, selection); }), std::nullopt);
  EXPECT_NE(h.link.sent.find("LINE legal"), std::string::npos);
  EXPECT_EQ(h.link.sent.find("LINE other"), std::string::npos);
}

// Only names a DOS directory could hold are news files: eight characters, a
// dot, three; anything longer, and any directory, is left out.
TEST(NewsList, NamesThatAreNotDosNamesAreLeftOut) {
  DoorHarness h;
  PreparePlain(h);
  for (const char* name : {"toolongname.usa", "news.usaa", "news.usa.bak", ".usa", "my news.usa",
                           "longname.usa", "Legal.Usa", "x.usa"}) {
    h.dir.Write(name, "n\r\n");
  }
  fs::create_directory(h.dir.path() + "/dir.usa");
  std::vector<std::string> files = CollectNewsFiles(h.door);
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"LEGAL.USA", "LONGNAME.USA", "X.USA"}));
}

}  // namespace
}  // namespace gazette
