/*
 * Covers the door's small console helpers: timed waits, DOS-style file search, attribute packing,
 * the local backspace, screen saving and big letters. The waits run on the harness's clock, so
 * elapsed time can be compared exactly. The search keeps its state in the door: FindFirst starts
 * it, FoundName copies out the current match and FindNext moves on, so they have to be called in
 * that order. The drawing tests compare cells of a ScreenModel and need no door.
 */
#include "screen/console_helpers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "screen/screen_model.h"
#include "support/fakes.h"

namespace gazette {
namespace {

using testing::DoorHarness;
using namespace std::string_literals;

TEST(WaitSeconds, WaitsOnTheDoorsClockAfterPresenting) {
  struct Case {
    unsigned count;
    std::int64_t waitedMs;
    // A wait of zero seconds shows nothing; a longer one presents the screen once, however many
    // seconds it lasts.
    int presents;
  } cases[] = {{0, 0, 0}, {1, 1000, 1}, {2, 2000, 1}, {5, 5000, 1}};
  for (const Case& c : cases) {
    DoorHarness h;
    const std::int64_t start = h.clock.NowMs();
    WaitSeconds(h.door, c.count);
    EXPECT_EQ(h.clock.NowMs() - start, c.waitedMs) << c.count;
    EXPECT_EQ(h.console.presents, c.presents) << c.count;
  }
}

TEST(WaitSeconds, RingsTheBellsTheScreenSaw) {
  DoorHarness h;
  // The bells are written before the wait and rung by it, one Bell call for each of the two
  // characters.
  h.door.screen.Write("\a\a");
  WaitSeconds(h.door, 1);
  EXPECT_EQ(h.console.bells, 2);
}

TEST(WaitSecondsOrKey, EndsEarlyOnAKeyAndConsumesIt) {
  DoorHarness h;
  // The first key falls in the middle of a wait of 3000 ms and the second 100 ms later, so the
  // wait must stop at 1500 and leave y in the queue.
  h.console.QueueKey("x", 1500);
  h.console.QueueKey("y", 1600);
  const std::int64_t start = h.clock.NowMs();
  WaitSecondsOrKey(h.door, 3);
  EXPECT_EQ(h.clock.NowMs() - start, 1500);
  EXPECT_EQ(h.console.presents, 1);
  // "x" was taken, "y" is still to come.
  h.clock.Advance(100);
  EXPECT_EQ(h.console.ReadKey(), "y");
}

TEST(WaitSecondsOrKey, AKeyAlreadyWaitingEndsItAtOnce) {
  DoorHarness h;
  // A cursor key is two characters, zero and scan code. The wait must take both, which the empty
  // ReadKey at the end confirms.
  h.console.QueueKey("\0\x48"s);
  const std::int64_t start = h.clock.NowMs();
  WaitSecondsOrKey(h.door, 4);
  EXPECT_EQ(h.clock.NowMs() - start, 0);
  EXPECT_EQ(h.console.ReadKey(), "");
}

TEST(WaitSecondsOrKey, WithoutAKeyTheFullWait) {
  DoorHarness h;
  const std::int64_t start = h.clock.NowMs();
  WaitSecondsOrKey(h.door, 3);
  EXPECT_EQ(h.clock.NowMs() - start, 3000);
}

TEST(WaitSecondsOrKey, CallerInputDoesNotEndOrSpinTheWait) {
  // The waiter wakes at once for the caller's bytes, which this wait does
  // not read; it must still wait its time and then return.
  DoorHarness h;
  h.MakeRemoteAnsiCaller();
  h.link.QueueInput("abc");
  const std::int64_t start = h.clock.NowMs();
  WaitSecondsOrKey(h.door, 2);
  EXPECT_EQ(h.clock.NowMs() - start, 2000);
  // The exact number of wake-ups is left open. The limit only rules out a loop that goes straight
  // back to the waiter while the unread input keeps waking it.
  EXPECT_LT(h.waiter.waits, 100);
}

TEST(WaitSecondsOrKey, ZeroReturnsAtOnceAndLeavesTheKey) {
  DoorHarness h;
  h.console.QueueKey("k");
  // A wait of zero does not look at the keyboard at all, so the key stays for the next reader.
  WaitSecondsOrKey(h.door, 0);
  EXPECT_EQ(h.console.ReadKey(), "k");
}

// The names found by one search, in the order found.
std::vector<std::string> SearchAll(DoorHarness& h, const std::string& pattern) {
  std::vector<std::string> names;
  // Any code other than 0 ends the loop, whether the pattern was refused or no match is left.
  for (int rc = FindFirst(h.door, pattern, 0); rc == 0; rc = FindNext(h.door)) {
    // FoundName writes into a string of at least 12 characters and does not lengthen it, so the
    // blanks set here become the padding of shorter names.
    std::string name(12, ' ');
    FoundName(h.door, name);
    names.push_back(name);
    // Makes a search that does not end fail its test with a wrong list instead of hanging.
    if (names.size() > 100) break;
  }
  return names;
}

TEST(FindFirst, PatternMustEndInAZero) {
  DoorHarness h;
  h.dir.Write("LEGAL.USA", "x");
  // A plain literal's closing zero does not become part of the std::string, so these two patterns
  // lack it and are refused with 65535. The s literal below counts the zero as its sixth
  // character.
  EXPECT_EQ(FindFirst(h.door, "*.USA", 0), 65535);
  EXPECT_EQ(FindFirst(h.door, "", 0), 65535);
  EXPECT_EQ(FindFirst(h.door, "*.USA\0"s, 0), 0);
}

TEST(FindFirst, NoMatchingFiles) {
  DoorHarness h;
  h.dir.Write("NOTES.TXT", "x");
  // Having no match is reported as 18, a different answer from the 65535 for a malformed pattern.
  // FindNext repeats it, and FoundName then leaves the name as it was.
  EXPECT_EQ(FindFirst(h.door, "*.USA\0"s, 0), 18);
  EXPECT_EQ(FindNext(h.door), 18);
  std::string name(12, '-');
  FoundName(h.door, name);
  EXPECT_EQ(name, std::string(12, '-'));
  // A pattern of just the zero is well formed, so it gets 18 and not 65535.
  EXPECT_EQ(FindFirst(h.door, "\0"s, 0), 18);
}

TEST(FindFirst, ListsMatchingFilesInCapitals) {
  DoorHarness h;
  h.dir.Write("legal.usa", "x");
  h.dir.Write("NEWS.USA", "x");
  h.dir.Write("Sports.Usa", "x");
  h.dir.Write("notes.txt", "x");
  h.dir.Write("toolongname.usa", "x");  // not an 8.3 name
  ::mkdir((h.dir.path() + "/DIR.USA").c_str(), 0755);
  std::vector<std::string> names = SearchAll(h, "*.USA\0"s);
  // The system returns directory entries in no fixed order, so the names are sorted before
  // comparing. The directory DIR.USA matches the pattern but must not be listed.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"LEGAL.USA   ", "NEWS.USA    ", "SPORTS.USA  "}));
  // After the last match the search stays ended.
  EXPECT_EQ(FindNext(h.door), 18);
  EXPECT_EQ(FindNext(h.door), 18);
}

TEST(FindFirst, NamesDifferingOnlyInCaseAreOneName) {
  DoorHarness h;
  // Where file names are case sensitive these are two files, but both fold to the same capital
  // name, which is reported once.
  h.dir.Write("news.usa", "x");
  h.dir.Write("NEWS.USA", "x");
  EXPECT_EQ(SearchAll(h, "*.USA\0"s), std::vector<std::string>{"NEWS.USA    "});
}

TEST(FindFirst, APatternMaySearchAnotherDirectory) {
  DoorHarness h;
  ::mkdir((h.dir.path() + "/news").c_str(), 0755);
  h.dir.Write("news/money.usa", "x");
  h.dir.Write("LEGAL.USA", "x");
  // The directory part is matched without regard to case and may use a backslash. It does not
  // appear in the name found.
  EXPECT_EQ(SearchAll(h, "NEWS\\*.USA\0"s), std::vector<std::string>{"MONEY.USA   "});
  // A missing directory gives the same answer as a directory without matches.
  EXPECT_EQ(FindFirst(h.door, "MISSING\\*.USA\0"s, 0), 18);
}

TEST(FindFirst, ANewSearchStartsAfresh) {
  DoorHarness h;
  h.dir.Write("A.USA", "x");
  h.dir.Write("B.TXT", "x");
  // The first search still holds A.USA when the second one begins. Only the second one's match may
  // come out after that.
  ASSERT_EQ(FindFirst(h.door, "*.USA\0"s, 0), 0);
  ASSERT_EQ(FindFirst(h.door, "*.TXT\0"s, 0), 0);
  std::string name(12, ' ');
  FoundName(h.door, name);
  EXPECT_EQ(name, "B.TXT       ");
  EXPECT_EQ(FindNext(h.door), 18);
}

TEST(FoundName, CopiesOverTheStartOfTheName) {
  // The name overwrites the start of the string and the length stays the same. LEGAL.USA has 9
  // characters, so a to i are replaced and jklmno remains. Strings shorter than 12 are left alone
  // even when the name would fit, as the case with 11 shows.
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
  DoorHarness h;
  h.dir.Write("LEGAL.USA", "x");
  ASSERT_EQ(FindFirst(h.door, "LEGAL.USA\0"s, 0), 0);
  for (const Case& c : cases) {
    std::string name = c.before;
    FoundName(h.door, name);
    EXPECT_EQ(name, c.after) << '"' << c.before << '"';
  }
}

TEST(FoundName, ATwelveCharacterNameFillsTheField) {
  DoorHarness h;
  // Eight characters, a dot and three more make exactly 12, so in a field of 14 the last two dots
  // must survive.
  h.dir.Write("HEADLINE.USA", "x");
  ASSERT_EQ(FindFirst(h.door, "*.USA\0"s, 0), 0);
  std::string name(14, '.');
  FoundName(h.door, name);
  EXPECT_EQ(name, "HEADLINE.USA..");
}

TEST(FileExists, AnswersMinusOneOnlyForAReadableFile) {
  // FileExists is given no door, yet it finds bare names written here, so the harness has to stay
  // alive for the whole test.
  DoorHarness h;
  h.dir.Write("THERE.TXT", "x");
  const std::string long79(79, 'L');
  h.dir.Write(long79, "x");
  // The name ends at its first zero: text after it is ignored, and a name that begins with one
  // counts as empty. Case does not matter, and a name need not fit the 8.3 form that the search
  // demands.
  struct Case {
    std::string name;
    int result;
  } cases[] = {
      {"", 0},
      {"THERE.TXT", -1},
      {"there.txt", -1},
      {"MISSING.TXT", 0},
      {"NODIR\\THERE.TXT", 0},
      {"THERE.TXT\0junk"s, -1},  // read up to the zero
      {"\0THERE.TXT"s, 0},
      {long79, -1},
      {long79 + "XYZ", 0},  // the whole name is looked at, not its first 79 characters
  };
  for (const Case& c : cases) EXPECT_EQ(FileExists(c.name), c.result) << c.name;
}

// Paths on this system are as long as it allows: a drop file far below the
// root of a board is found however many characters lead to it.
TEST(FileExists, AnAbsolutePathOfAnyLengthTheSystemAllows) {
  DoorHarness h;
  std::string path = h.dir.path();
  // The levels are made one by one, since mkdir creates only the last part of a path. They add 170
  // characters, ten of 14 and two of 15, and the file name with its slash 9 more; the assertion
  // below confirms that the total passes 200.
  for (int level = 0; level < 12; ++level) {
    path += "/node-folder-" + std::to_string(level);
    ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
  }
  const std::string file = path + "/DOOR.SYS";
  ASSERT_GT(file.size(), 200u);
  std::ofstream(file) << "COM1:\r\n";
  EXPECT_EQ(FileExists(file), -1) << file.size() << " characters";
  EXPECT_EQ(FileExists(path + "/MISSING.SYS"), 0);
  // Cut anywhere, the path would name another file: one that exists at the
  // cut must not make a missing file look present.
  const std::string cut = file.substr(0, 79);
  EXPECT_EQ(FileExists(cut + "/NOT-THERE/DOOR.SYS"), 0);
}

TEST(FileExists, ADirectoryIsNotAFile) {
  DoorHarness h;
  // The name looks like a file's, so only the kind of entry can make the answer 0.
  ASSERT_EQ(::mkdir((h.dir.path() + "/FOLDER.TXT").c_str(), 0755), 0);
  EXPECT_EQ(FileExists("FOLDER.TXT"), 0);
}

TEST(FileExists, AFileThatCannotBeReadIsNotThere) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  DoorHarness h;
  const std::string path = h.dir.Write("LOCKED.TXT", "x");
  // Mode 0 takes the read permission even from the owner: the file is there, but it cannot be
  // opened for reading.
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  EXPECT_EQ(FileExists("LOCKED.TXT"), 0);
}

TEST(DosVersion, ReportsSixTwentyTwo) {
  int major = 0;
  int minor = 0;
  DosVersion(major, minor);
  EXPECT_EQ(major, 6);
  EXPECT_EQ(minor, 22);
}

TEST(Attributes, PackAndUnpack) {
  // The low four bits of the foreground go to bits 0 to 3, the background to bits 4 to 6, and a
  // foreground of 16 or more sets the blink bit. So 31 on 4 is 15 + 64 + 128 = 207, and 30 on 1 is
  // 14 + 16 + 128 = 158.
  struct Case {
    int foreground, background, attribute;
  } cases[] = {
      {31, 4, 207}, {14, 1, 30}, {30, 1, 158}, {0, 7, 112}, {16, 7, 0xF0},
      {15, 0, 15},  {0, 0, 0},   {31, 7, 255}, {7, 0, 7},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PackAttribute(c.foreground, c.background), c.attribute);
    // Neither result can be -1, so an output that was left unset would show.
    int foreground = -1;
    int background = -1;
    UnpackAttribute(foreground, background, c.attribute);
    EXPECT_EQ(foreground, c.foreground) << c.attribute;
    EXPECT_EQ(background, c.background) << c.attribute;
  }
}

TEST(Attributes, PackKeepsOnlyTheFormulasBits) {
  // Foreground bits above 16 and background bits above 15 fall away; a
  // background of 8-15 lands on the blink bit, as the formula has it.
  EXPECT_EQ(PackAttribute(32 + 14, 1), 30);
  EXPECT_EQ(PackAttribute(14, 16 + 1), 30);
  // 9 times 16 is 90h, background 1 with the blink bit; adding 14 gives 9Eh, the same byte as
  // foreground 30 on background 1.
  EXPECT_EQ(PackAttribute(14, 9), 0x9E);
  int foreground = 0;
  int background = 0;
  UnpackAttribute(foreground, background, 0x1FF);  // only the low byte counts
  EXPECT_EQ(foreground, 31);
  EXPECT_EQ(background, 7);
}

TEST(LocalBackspace, ErasesTheCellBeforeTheCursor) {
  struct Case {
    int row, column;
    // From column 1 the cursor goes back to column 80 of the row above. At 1,1 there is nowhere to
    // go, so that cell itself is erased.
    int erasedRow, erasedColumn;
  } cases[] = {{5, 1, 4, 80}, {1, 1, 1, 1}, {3, 10, 3, 9}, {23, 80, 23, 79}, {24, 1, 23, 80}};
  for (const Case& c : cases) {
    DoorHarness h;
    ScreenModel& s = h.door.screen;
    for (int row = 1; row <= 25; ++row) s.PutText(row, 1, std::string(80, 'z'), 0x1E);
    s.SetCursor(c.row, c.column);
    int row = 0;
    int column = 0;
    LocalBackspace(h.door, row, column);
    SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.column));
    EXPECT_EQ(row, c.erasedRow);
    EXPECT_EQ(column, c.erasedColumn);
    // The blank keeps the attribute the cell had, 1Eh, so the background shows no hole.
    EXPECT_EQ(s.At(c.erasedRow, c.erasedColumn), (Cell{' ', 0x1E}));
    EXPECT_EQ(s.CursorRow(), c.erasedRow);
    EXPECT_EQ(s.CursorColumn(), c.erasedColumn);
    // Exactly one cell changed: nothing wrapped or scrolled.
    int blanks = 0;
    // The screen was filled with z, so a second blank would mean that something else was erased or
    // scrolled in.
    for (const Cell& cell : s.Cells()) blanks += cell.ch == ' ' ? 1 : 0;
    EXPECT_EQ(blanks, 1);
  }
}

TEST(SaveScreen, CellsInReadingOrder) {
  ScreenModel s;
  s.PutCell(1, 1, Cell{'A', 0x1E});
  s.PutCell(1, 80, Cell{'B', 0x70});
  s.PutCell(2, 1, Cell{'C', 0x8F});
  s.PutCell(25, 80, Cell{0xDB, 0x4E});
  const SavedScreen saved = SaveScreen(s);
  // The attribute is the high byte and the character the low one: 41h with 1Eh makes 1E41h. The
  // index is (row - 1) * 80 + column - 1, so row 2, column 1 is 80 and the last cell is 24 * 80 +
  // 79 = 1999.
  EXPECT_EQ(saved[0], 0x1E41);
  EXPECT_EQ(saved[79], 0x7042);
  EXPECT_EQ(saved[80], 0x8F43);
  EXPECT_EQ(saved[1999], 0x4EDB);
  EXPECT_EQ(saved[1], 0x0720);  // an untouched cell: blank, white on black
}

// The banner as the model should show it: each set bit of the glyph's line
// is one fill cell.
TEST(BigBanner, DrawsTheGlyphBitsAndLeavesTheRest) {
  ScreenModel s;
  // Dots as background show that clear bits leave the cells beneath untouched and do not blank
  // them.
  for (int row = 1; row <= 25; ++row) s.PutText(row, 1, std::string(80, '.'), 0x07);
  BigBanner(s, "ERROR!", "#", 8, 20, 207);
  int setCells = 0;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      bool set = false;
      // Six letters of eight columns reach from column 20 to 67, and eight lines from row 8 to 15.
      if (row >= 8 && row <= 15 && column >= 20 && column <= 67) {
        const int index = (column - 20) / 8;
        // Bit 7 is the leftmost column of a letter. Column 28, for example, is index 1 and bit 7,
        // the left edge of the second letter.
        const int bit = 7 - (column - 20) % 8;
        set = (FontGlyph(static_cast<unsigned char>("ERROR!"[index]))[row - 8] >> bit) & 1;
      }
      setCells += set ? 1 : 0;
      ASSERT_EQ(s.At(row, column), set ? (Cell{'#', 207}) : (Cell{'.', 0x07}))
          << row << "," << column;
    }
  }
  // The expected cells come from FontGlyph itself, so an empty font would match as well. Asking
  // for more than 48 set cells rules that out.
  EXPECT_GT(setCells, 6 * 8);  // every letter has a shape
}

TEST(BigBanner, LetterShapesTopLineFirstLeftmostBitFirst) {
  ScreenModel s;
  // An empty fill string draws with character 219, the solid block. Unlike the test above, this
  // one compares with shapes written out by hand, so a mirrored or upside-down font would fail.
  BigBanner(s, "EL", "", 1, 1, 0x0F);
  const char* expected[8] = {
      "#######.####....", ".##...#..##.....", ".##.#....##.....", ".####....##.....",
      ".##.#....##...#.", ".##...#..##..##.", "#######.#######.", "................",
  };
  for (int line = 0; line < 8; ++line) {
    std::string shown;
    for (int column = 1; column <= 16; ++column) {
      shown += s.At(line + 1, column).ch == 219 ? '#' : '.';
    }
    EXPECT_EQ(shown, expected[line]) << "line " << line;
  }
  EXPECT_EQ(s.At(1, 1).attr, 0x0F);
}

TEST(BigBanner, EdgesAndOddCharacters) {
  ScreenModel s;
  // A copy of the untouched screen, to show that the next two calls draw nothing.
  const auto blank = s.Cells();
  BigBanner(s, "", "#", 1, 1, 0x0F);
  EXPECT_EQ(s.Cells(), blank);
  BigBanner(s, "  ", "#", 1, 1, 0x0F);  // blanks have no bits
  EXPECT_EQ(s.Cells(), blank);
  // A character without a glyph still takes its eight columns.
  BigBanner(s, "\xC4I", "#", 1, 1, 0x0F);
  for (int column = 1; column <= 8; ++column) {
    for (int row = 1; row <= 8; ++row) ASSERT_EQ(s.At(row, column).ch, ' ');
  }
  EXPECT_EQ(s.At(1, 10).ch, '#');  // the top bar of the I
  // Off the screen's edges nothing is drawn and nothing breaks.
  ScreenModel edge;
  // Only rows 22 to 25 and columns 75 to 80 of the first W are on the screen; the second starts at
  // column 83, wholly outside.
  BigBanner(edge, "WW", "#", 22, 75, 0x0F);
  // Starting at -3, the letter covers rows and columns -3 to 4, so just its lower right four by
  // four cells can be seen.
  BigBanner(edge, "W", "#", -3, -3, 0x0F);
  EXPECT_EQ(edge.At(22, 75).ch, '#');
  EXPECT_EQ(edge.At(1, 1).ch, '#');  // row 4 of the W lands in row 1
}

TEST(FontGlyph, EveryPrintableCharacterHasItsOwnShape) {
  std::set<std::array<std::uint8_t, 8>> seen;
  for (int ch = 33; ch <= 127; ++ch) {
    const auto& glyph = FontGlyph(static_cast<unsigned char>(ch));
    EXPECT_TRUE(std::any_of(glyph.begin(), glyph.end(), [](std::uint8_t b) { return b != 0; }))
        << "character " << ch;
    // insert reports false in second when an equal shape is already in the set, which exposes two
    // characters sharing a glyph.
    EXPECT_TRUE(seen.insert(glyph).second) << "character " << ch << " repeats a shape";
  }
  // The blank, 0 and 200 give eight zero lines. With no bits set, BigBanner passes over their
  // columns without drawing.
  const std::array<std::uint8_t, 8> empty{};
  EXPECT_EQ(FontGlyph(' '), empty);
  EXPECT_EQ(FontGlyph(0), empty);
  EXPECT_EQ(FontGlyph(200), empty);
}

}  // namespace
}  // namespace gazette
