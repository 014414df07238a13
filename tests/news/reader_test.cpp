#include "news/reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "news/caller_stream.h"
#include "news/news_caller.h"
#include "support/fakes.h"

namespace gazette {
namespace {

using testing::DoorHarness;
using testing::FilesIn;
using testing::HeapInUse;
using testing::HeapSamplingWaiter;
using testing::ParseAnsiStream;
using Tokens = std::vector<std::string>;

// A news file of `count` lines "LINE 1" ... in DOS form.
std::string NumberedLines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "LINE " + std::to_string(i) + "\r\n";
  return text;
}

// What a plain caller saw, reduced to the events the reader is made of:
// "L<n>" for news line n, "FF" for a cleared screen, "MORE" for the
// Enter-or-Exit prompt, "END" for the end-of-chapter mark and "ENTER" for
// the closing prompt. Other sends (line ends, erasing) are left out.
Tokens Transcript(const std::vector<std::string>& sends) {
  Tokens tokens;
  for (const std::string& s : sends) {
    if (s.rfind("LINE ", 0) == 0) {
      tokens.push_back("L" + s.substr(5));
    } else if (s == "\f") {
      tokens.push_back("FF");
    } else if (s.find("(E) to Exit") != std::string::npos) {
      tokens.push_back("MORE");
    } else if (s.find("<end of chapter>") != std::string::npos) {
      tokens.push_back("END");
    } else if (s.find("Press (ENTER) to Continue") != std::string::npos) {
      tokens.push_back("ENTER");
    } else if (s.find("not available") != std::string::npos) {
      tokens.push_back("GONE");
    }
  }
  return tokens;
}

Tokens Lines(int from, int to) {
  Tokens t;
  for (int i = from; i <= to; ++i) t.push_back("L" + std::to_string(i));
  return t;
}

Tokens Join(std::initializer_list<Tokens> parts) {
  Tokens all;
  for (const Tokens& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// A remote caller without ANSI, so that every piece arrives bare.
void MakePlainCaller(DoorHarness& h) { testing::MakeNewsCaller(h, false); }

struct PagingCase {
  const char* name;
  int lines;
  std::string answers;  // what the caller types, one key per prompt
  Tokens expected;
};

// The case by its name in test output, not as a dump of its bytes.
void PrintTo(const PagingCase& c, std::ostream* out) { *out << c.name; }

class ReaderPagingTest : public ::testing::TestWithParam<PagingCase> {};

TEST_P(ReaderPagingTest, ShowsTwentyTwoLinesAScreen) {
  const PagingCase& c = GetParam();
  DoorHarness h{FilesIn::kMemory};
  MakePlainCaller(h);
  h.memory_files.Add("LEGAL.USA", NumberedLines(c.lines));
  h.link.QueueInput(c.answers, 10);
  int selection = 1;
  ReadCategory(h.door, {"LEGAL.USA"}, selection);
  EXPECT_EQ(Transcript(h.link.sends), c.expected);
  EXPECT_EQ(selection, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReaderPagingTest,
    ::testing::Values(
        PagingCase{"Empty", 0, "\r", {"END", "ENTER"}},
        PagingCase{"OneLine", 1, "\r", Join({Lines(1, 1), {"END", "ENTER"}})},
        PagingCase{"TwentyOne", 21, "\r", Join({Lines(1, 21), {"END", "ENTER"}})},
        PagingCase{"TwentyTwo", 22, "\r\r", Join({Lines(1, 22), {"MORE", "FF", "END", "ENTER"}})},
        PagingCase{"TwentyThree", 23, "\r\r",
                   Join({Lines(1, 22), {"MORE", "FF"}, Lines(23, 23), {"END", "ENTER"}})},
        PagingCase{"FortyFive", 45, "\rx\r",
                   Join({Lines(1, 22), {"MORE", "FF"}, Lines(23, 44), {"MORE", "FF"},
                         Lines(45, 45), {"END", "ENTER"}})},
        PagingCase{"ExitAtFirstPrompt", 30, "E", Join({Lines(1, 22), {"MORE"}})},
        PagingCase{"LowerCaseExit", 30, "e", Join({Lines(1, 22), {"MORE"}})},
        PagingCase{"ExitAtSecondPrompt", 50, "\re",
                   Join({Lines(1, 22), {"MORE", "FF"}, Lines(23, 44), {"MORE"}})},
        PagingCase{"ExitAtTheLastLine", 22, "E", Join({Lines(1, 22), {"MORE"}})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Reader, StartsAgainAtTheFirstLineOnTheNextVisit) {
  DoorHarness h{FilesIn::kMemory};
  MakePlainCaller(h);
  h.memory_files.Add("LEGAL.USA", NumberedLines(30));
  h.link.QueueInput("e", 10);
  int selection = 1;
  ReadCategory(h.door, {"LEGAL.USA"}, selection);
  h.link.sends.clear();
  h.link.QueueInput("e", 10);
  selection = 1;
  ReadCategory(h.door, {"LEGAL.USA"}, selection);
  EXPECT_EQ(Transcript(h.link.sends), Join({Lines(1, 22), {"MORE"}}));
}

TEST(Reader, EndOfChapterBlinksBrightRedCentred) {
  DoorHarness h{FilesIn::kMemory};
  testing::MakeNewsCaller(h, true);
  h.memory_files.Add("LEGAL.USA", "Only line\r\n");
  h.link.QueueInput("\r", 10);
  int selection = 1;
  ReadCategory(h.door, {"LEGAL.USA"}, selection);
  // The stream up to the closing prompt: the news line, its line end, the mark.
  const std::size_t mark = h.link.sent.find("<end of chapter>");
  ASSERT_NE(mark, std::string::npos);
  const auto lines = ParseAnsiStream(h.link.sent.substr(0, h.link.sent.find("\x1b[0m", mark) + 4));
  ASSERT_EQ(lines.size(), 2u);
  ASSERT_EQ(lines[0].size(), 1u);
  EXPECT_EQ(lines[0][0].text, "Only line");
  EXPECT_EQ(lines[0][0].foreground, 14);
  EXPECT_FALSE(lines[0][0].blink);
  ASSERT_EQ(lines[1].size(), 1u);
  EXPECT_EQ(lines[1][0].text, "<end of chapter>");
  EXPECT_EQ(lines[1][0].foreground, 12);
  EXPECT_TRUE(lines[1][0].blink);
  EXPECT_EQ(lines[1][0].column, 32);
  EXPECT_EQ(lines[1][0].row, 2);
}

TEST(Reader, FindsTheCategoryFileByNameWhateverItsSlot) {
  DoorHarness h{FilesIn::kMemory};
  MakePlainCaller(h);
  h.memory_files.Add("A.USA", "LINE A\r\n");
  h.memory_files.Add("NEWS.USA", "LINE N\r\n");
  h.link.QueueInput("\r", 10);
  int selection = 13;
  ReadCategory(h.door, {"A.USA", "NEWS.USA"}, selection);
  EXPECT_EQ(selection, 2);
  EXPECT_EQ(Transcript(h.link.sends), (Tokens{"LN", "END", "ENTER"}));
}

TEST(Reader, OpensLowerCaseFilesOnDisk) {
  DoorHarness h{FilesIn::kMemory};
  MakePlainCaller(h);
  h.memory_files.Add("news.usa", "LINE lower\r\n");
  h.link.QueueInput("\r", 10);
  int selection = 13;
  ReadCategory(h.door, {"NEWS.USA"}, selection);
  EXPECT_EQ(Transcript(h.link.sends), (Tokens{"Llower", "END", "ENTER"}));
}

TEST(NewsFileSlot, FallsBackToTheListPosition) {
  struct Case {
    std::vector<std::string> files;
    int selection;
    int slot;
  };
  const std::vector<Case> cases = {
      {{"A.USA", "NEWS.USA"}, 13, 2},
      {{"NEWS.USA", "LEGAL.USA"}, 1, 2},
      {{"A.USA", "B.USA", "C.USA", "D.USA", "E.USA"}, 5, 5},  // no PERSONAL.USA
      {{"HEADLINE.USA"}, 19, 1},
      {{"X.USA", "Y.USA"}, 2, 2},
      {{"legal.usa"}, 1, 1},  // not as the list stores names: position
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NewsFileSlot(c.files, c.selection), c.slot) << c.selection;
  }
}

TEST(Reader, ShowsTheFileInTheChosenSlotWhenItsOwnIsMissing) {
  DoorHarness h{FilesIn::kMemory};
  MakePlainCaller(h);
  const std::vector<std::string> files = {"1.USA", "2.USA", "3.USA", "4.USA", "5.USA"};
  for (const std::string& f : files) h.memory_files.Add(f, "LINE " + f + "\r\n");
  h.link.QueueInput("\r", 10);
  int selection = 5;
  ReadCategory(h.door, files, selection);
  EXPECT_EQ(selection, 5);
  EXPECT_EQ(Transcript(h.link.sends), (Tokens{"L5.USA", "END", "ENTER"}));
}

TEST(Reader, TellsTheCallerWhenTheFileHasGone) {
  DoorHarness h{FilesIn::kMemory};
  MakePlainCaller(h);
  h.link.QueueInput("\r", 10);
  int selection = 1;
  const auto exit = h.RunToExit([&] { ReadCategory(h.door, {"LEGAL.USA"}, selection); });
  EXPECT_FALSE(exit.has_value());
  EXPECT_EQ(Transcript(h.link.sends), (Tokens{"GONE", "ENTER"}));
  EXPECT_NE(h.link.sent.find("Sorry, this news category is not available right now."),
            std::string::npos);
  EXPECT_FALSE(h.memory_files.Has("WICKET.ERR"));
}

TEST(Reader, ShowsColourCodeCharactersAsTheyAre) {
  DoorHarness h{FilesIn::kMemory};
  MakePlainCaller(h);
  const std::string line = "LINE @cyan@ ^red^ %}blink} `green` ~blue~ |x| {y{ *@dim@";
  h.memory_files.Add("LEGAL.USA", line + "\r\n");
  h.link.QueueInput("\r", 10);
  int selection = 1;
  ReadCategory(h.door, {"LEGAL.USA"}, selection);
  EXPECT_NE(std::find(h.link.sends.begin(), h.link.sends.end(), line), h.link.sends.end());
}

TEST(NewsRows, KeepsControlCodesAwayFromTheTerminal) {
  struct Case {
    std::string line;
    std::vector<std::string> rows;
  };
  const std::vector<Case> cases = {
      {"", {""}},
      {"plain text", {"plain text"}},
      {"A\x1b[2JB", {"A [2JB"}},
      {"bell\a and \x0c feed", {"bell  and   feed"}},
      {std::string("nul\0byte", 8), {"nul byte"}},
      {"\xb0\xb1\xb2 box \xc9\xcd\xbb", {"\xb0\xb1\xb2 box \xc9\xcd\xbb"}},
      {"\x7f", {"\x7f"}},
      {"a\tb", {"a       b"}},
      {"\tx", {"        x"}},
      {"12345678\tx", {"12345678        x"}},
  };
  for (const Case& c : cases) EXPECT_EQ(NewsRows(c.line), c.rows) << c.line;
}

TEST(NewsRows, CutsLongLinesIntoScreenRows) {
  const std::string a(79, 'a'), b(79, 'b');
  EXPECT_EQ(NewsRows(a), (std::vector<std::string>{a}));
  EXPECT_EQ(NewsRows(a + "b"), (std::vector<std::string>{a, "b"}));
  EXPECT_EQ(NewsRows(a + b), (std::vector<std::string>{a, b}));
  EXPECT_EQ(NewsRows(a + b + "cc"), (std::vector<std::string>{a, b, "cc"}));
  // A tab that crosses the row's end continues on the next row.
  EXPECT_EQ(NewsRows(std::string(77, 'x') + "\ty"),
            (std::vector<std::string>{std::string(77, 'x') + "  ", "y"}));
}

TEST(NewsRows, ALineGivenInPartsOfAnySizeGivesTheSameRows) {
  // Runs of text around the row's end, tabs and control characters among
  // them: the rows must not depend on where the reader's parts end.
  const std::string lines[] = {
      std::string(78, 'a') + "bc" + std::string(160, 'd'),
      "x\ty\x01z" + std::string(90, 'q') + "\t\tend",
      std::string(79, 'e') + "\x07" + std::string(79, 'f'),
      "",
  };
  for (const std::string& line : lines) {
    const std::vector<std::string> whole = NewsRows(line);
    for (std::size_t size : {1u, 2u, 7u, 78u, 79u, 80u, 1000u}) {
      SCOPED_TRACE(::testing::PrintToString(line.substr(0, 12)) + " in parts of " +
                   std::to_string(size));
      NewsRowCutter cutter;
      std::vector<std::string> rows;
      for (std::size_t at = 0; at < line.size(); at += size) {
        cutter.Add(std::string_view(line).substr(at, size), rows);
      }
      cutter.End(rows);
      EXPECT_EQ(rows, whole);
    }
  }
}

// The rows handed out one at a time from the cutter's own storage, a sink
// that says stop ending the cutting at once: the rows it was given are the
// first ones of the whole line, and nothing more is handed out.
TEST(NewsRows, ASinkThatStopsGetsNoMoreRows) {
  class Taker final : public NewsRowCutter::Sink {
   public:
    explicit Taker(std::size_t wanted) : wanted_(wanted) {}
    bool Row(std::string_view row) override {
      rows.emplace_back(row);
      return rows.size() < wanted_;
    }
    std::vector<std::string> rows;

   private:
    std::size_t wanted_;
  };
  const std::string line = std::string(200, 'a') + "\t" + std::string(100, 'b') + "\x01" + "c";
  const std::vector<std::string> whole = NewsRows(line);
  ASSERT_EQ(whole.size(), 4u);
  for (std::size_t wanted = 1; wanted <= whole.size(); ++wanted) {
    SCOPED_TRACE(wanted);
    NewsRowCutter cutter;
    Taker taker(wanted);
    bool more = true;
    for (std::size_t at = 0; at < line.size() && more; at += 13) {
      more = cutter.Add(std::string_view(line).substr(at, 13), taker);
    }
    if (more) more = cutter.End(taker);
    EXPECT_FALSE(more);
    EXPECT_EQ(taker.rows, std::vector<std::string>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(wanted)));
  }
}

TEST(Reader, CountsTheRowsOfLongLinesTowardsTheScreen) {
  DoorHarness h{FilesIn::kMemory};
  MakePlainCaller(h);
  // One line of two rows and twenty short lines fill the first screen.
  std::string text = "LINE " + std::string(150, 'x') + "\r\n";
  for (int i = 2; i <= 21; ++i) text += "LINE " + std::to_string(i) + "\r\n";
  h.memory_files.Add("LEGAL.USA", text);
  h.link.QueueInput("\r\r", 10);
  int selection = 1;
  ReadCategory(h.door, {"LEGAL.USA"}, selection);
  const Tokens t = Transcript(h.link.sends);
  // The second row of the long line carries no "LINE " and makes no token.
  ASSERT_EQ(t.size(), 25u);
  EXPECT_EQ(t[0], "L" + std::string(150, 'x').substr(0, 74));
  EXPECT_EQ(t[20], "L21");
  EXPECT_EQ(Tokens(t.begin() + 21, t.end()), (Tokens{"MORE", "FF", "END", "ENTER"}));
  for (const std::string& s : h.link.sends) EXPECT_LE(s.size(), 79u + 2) << s;
}

TEST(Reader, EndsEachScreenWithALineEndBeforeThePrompt) {
  DoorHarness h{FilesIn::kMemory};
  testing::MakeNewsCaller(h, true);
  h.memory_files.Add("LEGAL.USA", NumberedLines(30));
  h.link.QueueInput("e", 10);
  int selection = 1;
  ReadCategory(h.door, {"LEGAL.USA"}, selection);
  // Line 22 on row 22 with its line end; the prompt then has row 23.
  EXPECT_NE(h.link.sent.find("\x1b[22;1f\x1b[1;33;40mLINE 22\x1b[0m\r\n"), std::string::npos);
  const std::size_t prompt = h.link.sent.find("to Exit");
  ASSERT_NE(prompt, std::string::npos);
  EXPECT_NE(h.link.sent.rfind("\x1b[23;", prompt), std::string::npos);
  EXPECT_EQ(h.link.sent.find("LINE 23"), std::string::npos);
}

// The sysop's 23-row window holds a whole page: the line end that takes the
// prompt to row 23 must not scroll the first line away, on either kind of
// caller, and the caller is sent the same bytes as before.
TEST(Reader, TheSysopsWindowKeepsEveryLineOfAPageAboveThePrompt) {
  for (const bool ansi : {true, false}) {
    SCOPED_TRACE(ansi ? "ANSI caller" : "plain caller");
    DoorHarness h{FilesIn::kMemory};
    testing::MakeNewsCaller(h, ansi);
    h.memory_files.Add("LEGAL.USA", NumberedLines(30));
    h.link.QueueInput("e", 10);
    int selection = 1;
    ReadCategory(h.door, {"LEGAL.USA"}, selection);
    for (int row = 1; row <= 22; ++row) {
      EXPECT_EQ(h.door.screen.RowText(row).substr(0, 8), ("LINE " + std::to_string(row) + "   ").substr(0, 8))
          << "row " << row;
    }
    // The caller's stream: line 22, its line end, the prompt's line end and
    // the spare one the bottom row always gets.
    const std::size_t line22 = h.link.sent.find("LINE 22");
    ASSERT_NE(line22, std::string::npos);
    const std::size_t prompt = h.link.sent.find(ansi ? "Press (" : "Press (ENTER) to Continue or (E)");
    ASSERT_NE(prompt, std::string::npos);
    const std::string between = h.link.sent.substr(line22, prompt - line22);
    const std::string expected = ansi ? "LINE 22\x1b[0m\r\n\r\n\r\n" : "LINE 22\r\n\r\n\r\n";
    EXPECT_EQ(between.substr(0, expected.size()), expected) << ::testing::PrintToString(between);
    if (!ansi) {
      EXPECT_EQ(h.link.sent.substr(prompt + 40, 4), "\r\n\r\n") << "the plain prompt's line end and spare";
    }
  }
}

// On disk: the file in memory is held whole by its nature.
TEST(Reader, ReadsAHugeFileWithoutHoldingIt) {
  DoorHarness h;
  {
    std::string text;
    for (int i = 1; i <= 100000; ++i) text += "LINE " + std::to_string(i) + std::string(60, '.') + "\r\n";
    h.dir.Write("NEWS.USA", text);
  }
  testing::MakeNewsCaller(h, true);
  HeapSamplingWaiter waiter(h.waiter);
  Door door(Platform{h.clock, waiter, h.link, h.console, h.processes, h.environment, h.files});
  door.rec = h.door.rec;
  door.rec.LocalMode = 1;
  const std::size_t before = HeapInUse();
  if (before == 0) GTEST_SKIP() << "heap statistics are not available in this build";
  // Three screens, then leave; every prompt waits, so the heap is sampled.
  for (int i = 0; i < 3; ++i) h.console.QueueKey(i < 2 ? "\r" : "e", 1000);
  int selection = 13;
  ReadCategory(door, {"NEWS.USA"}, selection);
  ASSERT_GT(waiter.peak, 0u);
  // The file is over 6 MB; a reader that held it would show it here.
  EXPECT_LT(waiter.peak, before + 1024 * 1024);
}

}  // namespace
}  // namespace gazette
