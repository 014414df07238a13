#include "news/menu.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "news/caller_stream.h"
#include "news/news_caller.h"
#include "support/fakes.h"

namespace gazette {
namespace {

using testing::DoorHarness;
using testing::LineText;
using testing::ParseAnsiStream;
using testing::ShownLine;

// The menu as the caller reads it, with '=' for the horizontal and '#' for
// the vertical frame character.
const std::vector<std::string> kBoxPicture = {
    "  # # #                                                                # # #",
    "==#===#================================================================#===#==",
    "====#====================    THE GAZETTE DAILY DOOR    ==================#====",
    "==#===#================================================================#===#==",
    "  # # #                                                                # # #",
    "  # # #  [1] Legal Issues of the Day      [10] Issues of the Day       # # #",
    "  # # #  [2] News on Advertising          [11] Bonus News Section      # # #",
    "  # # #  [3] Energy News of the Day       [12] News on Health          # # #",
    "  # # #  [4] Insurance News of the Day    [13] Daily News              # # #",
    "  # # #  [5] Personals of the Day         [14] Sports News             # # #",
    "  # # #  [6] Travel News of the Day       [15] News on Trends          # # #",
    "  # # #  [7] Tele-Communications News     [16] Banking News of the Day # # #",
    "  # # #  [8] Weather News of the day      [17] News on Technology      # # #",
    "  # # #  [9] International News           [18] News on Real Estate     # # #",
    "  # # #                   [19] HeadLines of the Day                    # # #",
    "  # # #                                                                # # #",
    "==#===#================================================================#===#==",
    "====#====================================================================#====",
    "==#===#================================================================#===#==",
    "  # # #  [G]raphics Toggle    [D]ownload the USAToday  [Q]uit to BBS   # # #",
};

// What the plain layout changes: the box title and the titles of 8 and 9.
std::vector<std::string> PlainPicture() {
  std::vector<std::string> lines = kBoxPicture;
  lines[2] = "====#====================  THE GAZETTE DAILY DOOR  ======================#====";
  lines[12] = "  # # #  [8] Weather News of the Day      [17] News on Technology      # # #";
  lines[13] = "  # # #  [9] International News ToDay     [18] News on Real Estate     # # #";
  return lines;
}

// Takes the line by value and changes that copy in place, one byte for one byte, so columns do not
// move. The two tests run in sequence on the same character, so h must not be '#', or it would be
// turned into v straight away. Menu text itself must not contain '=' or '#'.
std::string WithFrame(std::string line, char h, char v) {
  for (char& c : line) {
    if (c == '=') c = h;
    if (c == '#') c = v;
  }
  return line;
}

// Colour of every column of a line, as letters: C bright cyan (11), R bright
// red (12), M bright magenta (13), Y yellow (14), W bright white (15).
std::string ColourMask(const ShownLine& line) {
  std::string mask;
  for (const auto& piece : line) {
    // A colour outside the five keeps '?', which no expected mask contains, so an unexpected
    // colour fails the comparison and shows its column.
    char letter = '?';
    switch (piece.foreground) {
      case 11: letter = 'C'; break;
      case 12: letter = 'R'; break;
      case 13: letter = 'M'; break;
      case 14: letter = 'Y'; break;
      case 15: letter = 'W'; break;
    }
    // One letter per byte of text: the piece "19" in colour 13 becomes "MM", which lets masks be
    // compared column by column.
    mask.append(piece.text.size(), letter);
  }
  return mask;
}

// n must not be negative, since the cast would turn it into a huge length.
std::string Repeat(char c, int n) { return std::string(std::size_t(n), c); }

// One layout under test: the function that draws it and whether the box picture and frame bytes
// are expected. The name also ends the test's name, so it may hold only letters, digits and
// underscores.
struct MenuCase {
  const char* name;
  void (*show)(Door&);
  bool box;
};

// The case by its name in test output, not as a dump of its bytes.
void PrintTo(const MenuCase& c, std::ostream* out) { *out << c.name; }

class MenuLayoutTest : public ::testing::TestWithParam<MenuCase> {
 protected:
  void SetUp() override {
    // The caller is made first and the captures emptied afterwards, so that the parsed stream
    // begins with the menu's first line.
    h.MakeRemoteAnsiCaller();
    h.link.sent.clear();
    h.link.sends.clear();
  }
  DoorHarness h;
};

TEST_P(MenuLayoutTest, DrawsTheTwentyLinesOfThePicture) {
  const MenuCase& c = GetParam();
  c.show(h.door);
  const auto lines = ParseAnsiStream(h.link.sent);
  const std::vector<std::string> picture = c.box ? kBoxPicture : PlainPicture();
  // Must stop the test on a mismatch, because the loop indexes the picture by the number of lines
  // received.
  ASSERT_EQ(lines.size(), 20u);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string expected =
        c.box ? WithFrame(picture[i], '\xCD', '\xBA') : WithFrame(picture[i], '-', '|');
    EXPECT_EQ(LineText(lines[i]), expected) << "line " << i + 1;
    // The six rule lines stick out two columns beyond the rails on the right: 2+5+64+5 is 76 for a
    // rail line, 2+1+3+1+64+1+3+1+2 is 78 for a crossed rule.
    const std::size_t width = (i + 1 == 2 || i + 1 == 3 || i + 1 == 4 || i + 1 == 17 ||
                               i + 1 == 18 || i + 1 == 19)
                                  ? 78
                                  : 76;
    EXPECT_EQ(LineText(lines[i]).size(), width) << "line " << i + 1;
    // Every line starts in column 1, one row below the last.
    ASSERT_FALSE(lines[i].empty());
    EXPECT_EQ(lines[i].front().column, 1) << "line " << i + 1;
    EXPECT_EQ(lines[i].front().row, int(i) + 1) << "line " << i + 1;
  }
  // Row 21 shows that the twentieth line is ended too, leaving the cursor at the start of the row
  // below the menu.
  EXPECT_EQ(h.door.rec.CursorRow, 21);
  EXPECT_EQ(h.door.rec.CursorColumn, 1);
}

TEST_P(MenuLayoutTest, ColoursEveryColumnAsDescribed) {
  const MenuCase& c = GetParam();
  c.show(h.door);
  const auto lines = ParseAnsiStream(h.link.sent);
  ASSERT_EQ(lines.size(), 20u);
  const std::string open = Repeat('C', 76);
  const std::string crossed = "RRCRRRC" + Repeat('R', 64) + "CRRRCRR";
  // The title and the rule after it add up to 48 columns in both layouts, 30+18 or 26+22, so the
  // closing rail stays in place.
  const std::string titled = "RRRRC" + Repeat('R', 20) + Repeat('W', c.box ? 30 : 26) +
                             Repeat('R', c.box ? 18 : 22) + "CRRRR";
  const std::string longRule = "RRRRC" + Repeat('R', 68) + "CRRRR";
  // Fits all nine rows of two categories: the left number, 1 to 9, has one magenta digit and the
  // right one, 10 to 18, has two.
  const std::string category = Repeat('C', 9) + "WMW" + Repeat('Y', 30) + "WMMW" +
                               Repeat('Y', 25) + Repeat('C', 5);
  // The 27 cyan columns are 7 of rail, 19 blanks and the opening bracket, which is why "MMW" has
  // no white in front.
  const std::string last = Repeat('C', 27) + "MMW" + Repeat('Y', 21) + Repeat('C', 25);
  // The G marker has a magenta letter in both layouts; D and Q are white throughout in the plain
  // one.
  const std::string commands = Repeat('C', 9) + "WMW" + Repeat('Y', 18) +
                               (c.box ? "WMW" : "WWW") + Repeat('Y', 22) +
                               (c.box ? "WMW" : "WWW") + Repeat('Y', 13) + Repeat('C', 5);
  const std::vector<std::string> masks = {open,     crossed,  titled,   crossed,  open,
                                          category, category, category, category, category,
                                          category, category, category, category, last,
                                          open,     crossed,  longRule, crossed,  commands};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(ColourMask(lines[i]), masks[i]) << "line " << i + 1;
    for (const auto& piece : lines[i]) EXPECT_FALSE(piece.blink) << "line " << i + 1;
  }
}

TEST_P(MenuLayoutTest, SendsEachPieceOnItsOwn) {
  const MenuCase& c = GetParam();
  c.show(h.door);
  const auto lines = ParseAnsiStream(h.link.sent);
  ASSERT_EQ(lines.size(), 20u);
  auto texts = [](const ShownLine& line) {
    std::vector<std::string> out;
    for (const auto& p : line) out.push_back(p.text);
    return out;
  };
  const std::string v = c.box ? "\xBA" : "|";
  const char hc = c.box ? '\xCD' : '-';
  const std::string rail = "  " + v + " " + v + " " + v;
  const std::string closing = v + " " + v + " " + v;
  // Line 1: one piece of 76 columns.
  EXPECT_EQ(texts(lines[0]), std::vector<std::string>{rail + Repeat(' ', 64) + closing});
  // Line 2: nine pieces of rule and rail.
  const std::string hv(1, hc);
  // The widths 2+1+3+1+64+1+3+1+2 make the 78 columns of the rule.
  EXPECT_EQ(texts(lines[1]),
            (std::vector<std::string>{Repeat(hc, 2), v, Repeat(hc, 3), v, Repeat(hc, 64), v,
                                      Repeat(hc, 3), v, Repeat(hc, 2)}));
  // Line 6: the rail with two blanks, each marker in three pieces.
  EXPECT_EQ(texts(lines[5]),
            (std::vector<std::string>{rail + "  ", "[", "1", "]",
                                      " Legal Issues of the Day      ", "[", "10", "]",
                                      " Issues of the Day       ", closing}));
  // Line 15: the opening bracket of [19] belongs to the rail piece.
  EXPECT_EQ(texts(lines[14]),
            (std::vector<std::string>{rail + Repeat(' ', 19) + "[", "19", "]",
                                      " HeadLines of the Day", Repeat(' ', 20) + closing}));
  // Line 20: the D and Q markers are three pieces in the box layout, one in
  // the plain layout.
  std::vector<std::string> commands = {rail + "  ", "[", "G", "]", "raphics Toggle    "};
  if (c.box) {
    commands.insert(commands.end(), {"[", "D", "]", "ownload the USAToday  ", "[", "Q", "]"});
  } else {
    commands.insert(commands.end(), {"[D]", "ownload the USAToday  ", "[Q]"});
  }
  commands.insert(commands.end(), {"uit to BBS   ", closing});
  EXPECT_EQ(texts(lines[19]), commands);
}

// Pairs each drawing function with the picture it must match; a wrong flag would compare it with
// the other layout's text, colours and pieces.
INSTANTIATE_TEST_SUITE_P(Layouts, MenuLayoutTest,
                         ::testing::Values(MenuCase{"Box", ShowMenuAnsi, true},
                                           MenuCase{"Plain", ShowMenuAscii, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A plain caller gets the bare pieces, one send each, and line ends.
TEST(MenuPlainCaller, ReceivesOnlySevenBitBytes) {
  DoorHarness h;
  h.MakeRemoteAnsiCaller();
  // Set after the harness has made its ANSI caller, so that this value is the one in force while
  // the menu is drawn.
  h.door.rec.AnsiTerminal = 0;
  h.link.sent.clear();
  h.link.sends.clear();
  ShowMenuAscii(h.door);
  // Read as unsigned char, because a signed one would make bytes above 127 negative and let them
  // pass.
  for (unsigned char c : h.link.sent) ASSERT_LT(c, 128u);
  std::string expected;
  // The last line has its line end as well, and the comparison is exact, so a single escape
  // sequence would fail it.
  for (const std::string& line : PlainPicture()) expected += WithFrame(line, '-', '|') + "\r\n";
  EXPECT_EQ(h.link.sent, expected);
  // Line 3's title is one send of its own.
  bool found = false;
  for (const auto& send : h.link.sends) found = found || send == "  THE GAZETTE DAILY DOOR  ";
  EXPECT_TRUE(found);
}

TEST(MenuBoxLayout, SendsTheFrameCharactersAsSingleBytes) {
  DoorHarness h;
  h.MakeRemoteAnsiCaller();
  // The frame bytes come from the function called, not from this flag: a caller without ANSI still
  // gets them from the box layout.
  h.door.rec.AnsiTerminal = 0;
  h.link.sent.clear();
  ShowMenuAnsi(h.door);
  std::size_t doubleH = 0, doubleV = 0, above127 = 0;
  for (unsigned char c : h.link.sent) {
    // Each comparison adds 1 or 0. 205 and 186 are the bytes written as '\xCD' and '\xBA'
    // elsewhere.
    doubleH += c == 205;
    doubleV += c == 186;
    above127 += c > 127;
  }
  // 6 rules of 74 H characters (2+3+64+3+2), line 3 with 4+20+18+4, line 18
  // with 4+68+4; 3 rails of V on 16 lines, 2 V on each of the six rules.
  EXPECT_EQ(doubleH, 4u * 74 + 46 + 76);
  EXPECT_EQ(doubleV, 14u * 6 + 4u * 4 + 2u * 2);
  // Leaves no room for any other byte above 127, as a multi-byte encoding of the frame would
  // bring.
  EXPECT_EQ(above127, doubleH + doubleV);
}

TEST(MenuLocalScreen, ShowsTheBoxPictureToTheSysop) {
  DoorHarness h;
  h.MakeRemoteAnsiCaller();
  ShowMenuAnsi(h.door);
  for (int row = 1; row <= 20; ++row) {
    std::string expected = WithFrame(kBoxPicture[std::size_t(row - 1)], '\xCD', '\xBA');
    // The screen row is compared at its full 80 columns, so the blanks padded on here also prove
    // that nothing stands to the right of the menu.
    expected.resize(80, ' ');
    EXPECT_EQ(h.door.screen.RowText(row), expected) << "row " << row;
  }
}

TEST(CategoryTable, NamesTheFileOfEveryNumber) {
  const std::vector<std::pair<int, std::string>> cases = {
      {0, ""},           {1, "legal.usa"},    {2, "advertis.usa"}, {9, "interntl.usa"},
      {13, "news.usa"},  {18, "realtors.usa"}, {19, "headline.usa"}, {20, ""},
      {-1, ""}};
  // Numbers just outside the table, 0 and 20, and a negative one must give an empty name.
  for (const auto& [number, file] : cases) {
    EXPECT_EQ(CategoryFileName(number), file) << number;
  }
  for (std::size_t i = 0; i < kCategoryTable.size(); ++i) {
    // Entry i holds number i + 1, so the table has no gaps, repeats or entries out of order.
    EXPECT_EQ(kCategoryTable[i].number, int(i) + 1);
  }
}

}  // namespace
}  // namespace gazette
