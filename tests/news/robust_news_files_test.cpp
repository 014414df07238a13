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
#include "news/news_files.h"
#include "news/reader.h"
#include "screen/status_line.h"
#include "base/text.h"
#include "support/fakes.h"

namespace gazette {
namespace {

using testing::DoorHarness;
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

// A line longer than any line may be (or a file with no line ends at all)
// cannot be read; what came before it is shown, then the caller hears that
// the category is not available, and the reader returns to the menu.
TEST(UnreadableNews, OverlongLineStopsTheCategoryNotTheDoor) {
  for (std::size_t size : {std::size_t{40000}, std::size_t{1} << 21}) {
    SCOPED_TRACE(size);
    DoorHarness h;
    PreparePlain(h);
    h.dir.Write("LONG.USA", "first\r\nsecond\r\n" + std::string(size, 'L'));
    ASSERT_EQ(ShowFile(h, "LONG.USA"), std::nullopt);
    EXPECT_EQ(h.link.sent.rfind("first\r\nsecond\r\n", 0), 0u);
    EXPECT_NE(h.link.sent.find("Sorry, this news category is not available right now."),
              std::string::npos);
    EXPECT_EQ(h.link.sent.find("LLLL"), std::string::npos);
    EXPECT_FALSE(h.dir.Exists("WICKET.ERR"));
  }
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
