#include "pcscreen/screen_model.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace gazette {
namespace {

std::string Trimmed(const ScreenModel& s, int row) {
  std::string text = s.RowText(row);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

TEST(ScreenModel, CursorPositioningAndColour) {
  ScreenModel s;
  s.Write("\x1b[5;10f\x1b[1;33;44mHi\x1b[0m");
  EXPECT_EQ(s.At(5, 10).ch, 'H');
  EXPECT_EQ(s.At(5, 11).ch, 'i');
  // ANSI and PC number the colours differently: yellow 33 is PC colour 6, plus 8 for bold, and
  // blue 44 is PC background 1, so 0x10 + 0x0E.
  EXPECT_EQ(s.At(5, 10).attr, 0x1E);  // yellow on blue
  EXPECT_EQ(s.CursorRow(), 5);
  EXPECT_EQ(s.CursorColumn(), 12);
  EXPECT_EQ(s.Attribute(), 0x07);
}

// Blink sets 0x80 and bold sets 0x08. Attributes add up until a 0 or an empty parameter resets
// them, so the last case keeps bold from its first sequence: 0x80 + 0x08 + 0x06 = 0x8E.
TEST(ScreenModel, SgrTable) {
  struct Case {
    const char* sgr;
    std::uint8_t attr;
  } cases[] = {
      {"\x1b[0;31;40m", 0x04}, {"\x1b[1;31;40m", 0x0C}, {"\x1b[5;33;40m", 0x86},
      {"\x1b[0;30;47m", 0x70}, {"\x1b[1;37;40m", 0x0F}, {"\x1b[1;36;41m", 0x4B},
      {"\x1b[m", 0x07},        {"\x1b[1;33;40m\x1b[5;33;40m", 0x8E},
  };
  for (const Case& c : cases) {
    ScreenModel s;
    s.Write(c.sgr);
    s.Write("x");
    // Skipping the first character keeps the raw ESC out of the failure message.
    EXPECT_EQ(s.At(1, 1).attr, c.attr) << c.sgr + 1;
  }
}

TEST(ScreenModel, LineFeedScrollsOnlyTheWindow) {
  ScreenModel s;
  s.PutText(24, 1, "status", 0x70);
  s.Write("\x1b[1;1ftop");
  // Row 23 is the window's last, so the line feed moves "bottom" up to row 22 and pushes "top" off
  // the screen.
  s.Write("\x1b[23;1fbottom\r\n");
  EXPECT_EQ(Trimmed(s, 22), "bottom");
  EXPECT_EQ(Trimmed(s, 23), "");
  EXPECT_EQ(Trimmed(s, 24), "status");
  EXPECT_EQ(s.CursorRow(), 23);
  EXPECT_EQ(s.CursorColumn(), 1);
}

TEST(ScreenModel, EraseDisplayClearsAllRowsAndHomes) {
  ScreenModel s;
  s.PutText(25, 1, "status", 0x70);
  s.Write("\x1b[10;10fx\x1b[1;37;44m\x1b[2J");
  EXPECT_EQ(Trimmed(s, 25), "");
  // Erased cells take the colour in force, here bright white on blue, not the default 0x07.
  EXPECT_EQ(s.At(25, 1).attr, 0x1F);
  EXPECT_EQ(s.CursorRow(), 1);
  EXPECT_EQ(s.CursorColumn(), 1);
}

TEST(ScreenModel, EraseToEndOfLine) {
  ScreenModel s;
  s.Write("\x1b[3;1fabcdef\x1b[3;3f\x1b[0K");
  EXPECT_EQ(Trimmed(s, 3), "ab");
}

TEST(ScreenModel, ControlCharactersAndBrokenSequences) {
  ScreenModel s;
  s.Write("a\bb\tc\x07");
  // The backspace returns to column 1, where 'b' replaces 'a', and the tab then moves to column 9.
  EXPECT_EQ(s.RowText(1).substr(0, 10), "b       c ");
  EXPECT_EQ(s.TakeBells(), 1);
  EXPECT_EQ(s.TakeBells(), 0);
  // An unknown sequence is consumed; a sequence split over two writes holds.
  s.Write("\x1b[2;1f\x1b[?25lX\x1b[1;3");
  s.Write("1mY");
  EXPECT_EQ(Trimmed(s, 2), "XY");
  EXPECT_EQ(s.At(2, 2).attr, 0x0C);
  // A runaway parameter string is dropped without growing without bound.
  s.Write("\x1b[" + std::string(10000, '1') + "mZ");
  // A '1' in a cell shows that digits after the drop are written as ordinary text.
  EXPECT_EQ(s.At(2, 3).ch, '1');
}

TEST(ScreenModel, ADoubledEscapeStartsOneSequence) {
  ScreenModel s;
  s.Write("\x1b\x1b[1;31mR\x1b\x1b\x1b[3;4fS");
  EXPECT_EQ(s.At(1, 1), (Cell{'R', 0x0C}));
  EXPECT_EQ(s.At(3, 4).ch, 'S');
  EXPECT_EQ(Trimmed(s, 1), "R");
}

TEST(ScreenModel, WrapsAtTheRightEdge) {
  ScreenModel s;
  s.Write("\x1b[1;79fABC");
  EXPECT_EQ(s.At(1, 79).ch, 'A');
  EXPECT_EQ(s.At(1, 80).ch, 'B');
  EXPECT_EQ(s.At(2, 1).ch, 'C');
}

TEST(ScreenModel, ARunOfTextLandsAsItsCharactersOneByOneWould) {
  // Where the run starts, how long it is: inside a row, to the last column,
  // across one and several row ends, and across the window's bottom.
  const struct {
    // Length 200 from column 41 fills 40 + 80 + 80 cells and ends exactly on a row end; 400 from
    // row 23 has to scroll several times.
    int row, column;
    std::size_t length;
  } cases[] = {{1, 1, 10}, {1, 70, 11}, {1, 79, 2}, {1, 80, 1}, {5, 41, 200},
               {22, 60, 70}, {23, 1, 400}, {23, 80, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.row << ";" << c.column << " " << c.length);
    std::string text;
    for (std::size_t i = 0; i < c.length; ++i) text.push_back(static_cast<char>('A' + i % 26));
    ScreenModel run, single;
    for (ScreenModel* s : {&run, &single}) {
      s->Write("\x1b[1;44mbackground\r\n");
      s->SetCursor(c.row, c.column);
    }
    run.Write(text);
    for (char ch : text) single.Teletype(static_cast<std::uint8_t>(ch));
    EXPECT_TRUE(run.Cells() == single.Cells());
    EXPECT_EQ(run.CursorRow(), single.CursorRow());
    EXPECT_EQ(run.CursorColumn(), single.CursorColumn());
    // The revision must match too, so writing a run at once may not count changes differently from
    // writing single characters.
    EXPECT_EQ(run.Revision(), single.Revision());
  }
}

// However the bytes are cut into writes, the screen comes out the same:
// sequences and their parameters split anywhere, glyphs below 32 inside a
// run of text, a parameter list at and past its length limit, a huge number.
TEST(ScreenModel, TheScreenDoesNotDependOnHowTheBytesAreCut) {
  const std::string limit = std::string(63, '1');
  const std::string bytes =
      "\x1b[2;5f\x1b[1;33;44mHeadline\x01\x02\x1f over sixteen characters long\r\n"
      "\x1b[0;32;40m\x1b[99999;3H\x1b[" + limit + "mkept\x1b[" + limit + "11mdropped?"
      "\x1b[4;70f\x1b[7mwrapping past the edge of the row\x1b[0m\x1b[K\x1b[12;1f.";
  ScreenModel whole;
  whole.Write(bytes);
  for (const std::size_t piece : {1, 2, 3, 7, 16, 17}) {
    SCOPED_TRACE(piece);
    ScreenModel cut;
    for (std::size_t at = 0; at < bytes.size(); at += piece) cut.Write(std::string_view(bytes).substr(at, piece));
    EXPECT_TRUE(cut.Cells() == whole.Cells());
    EXPECT_EQ(cut.CursorRow(), whole.CursorRow());
    EXPECT_EQ(cut.CursorColumn(), whole.CursorColumn());
    EXPECT_EQ(cut.Attribute(), whole.Attribute());
  }
  // The glyphs are shown; the row clamps to the last; 64 parameter
  // characters are a sequence, at the 65th the sequence is dropped and
  // what follows is text.
  EXPECT_EQ(whole.At(2, 13).ch, 0x01);
  EXPECT_EQ(whole.At(2, 15), (Cell{0x1f, 0x1E}));
  EXPECT_EQ(Trimmed(whole, 25).substr(2, 4), "kept");
  EXPECT_EQ(whole.At(25, 7).ch, 'm');
}

TEST(ScreenModel, FormFeedClearsTheWindowOnly) {
  ScreenModel s;
  s.PutText(24, 1, "status", 0x70);
  s.Write("\x1b[5;5fx\x0c");
  EXPECT_EQ(Trimmed(s, 5), "");
  EXPECT_EQ(Trimmed(s, 24), "status");
  EXPECT_EQ(s.CursorRow(), 1);
}

TEST(ScreenModel, DirectWritesDoNotMoveTheCursorAndClip) {
  ScreenModel s;
  s.SetCursor(4, 4);
  s.PutText(25, 78, "HOME", 0x70);
  // `substr` counts from 0, so 77 is column 78; only three of the four letters fit.
  EXPECT_EQ(s.RowText(25).substr(77), "HOM");
  EXPECT_EQ(s.CursorRow(), 4);
  s.PutText(26, 1, "x", 0x70);  // ignored
  s.PutText(0, 1, "x", 0x70);
}

}  // namespace
// Direct writes of a text put each character where PutCell would, the
// cells left of the screen passed over and the text cut at its right edge.
TEST(ScreenModel, DirectTextLandsAsItsCellsOneByOneWould) {
  const struct {
    int row, column;
    std::size_t length;
  } cases[] = {{24, 1, 80}, {24, 1, 81}, {25, 75, 10}, {1, 80, 3}, {3, 81, 2},
               {3, 0, 5},   {3, -3, 10}, {3, -3, 4},   {3, -2147483647, 5},
               {0, 1, 5},   {26, 1, 5},  {12, 40, 0}, {12, -70, 200}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.row << ";" << c.column << " " << c.length);
    std::string text;
    for (std::size_t i = 0; i < c.length; ++i) text.push_back(static_cast<char>('a' + i % 26));
    ScreenModel whole, single;
    whole.PutText(c.row, c.column, text, 0x4E);
    long long column = c.column;
    for (const char ch : text) {
      if (column >= 1) single.PutCell(c.row, static_cast<int>(column), Cell{static_cast<std::uint8_t>(ch), 0x4E});
      if (++column > ScreenModel::kColumns) break;
    }
    EXPECT_TRUE(whole.Cells() == single.Cells());
    EXPECT_EQ(whole.CursorRow(), 1);
    EXPECT_EQ(whole.CursorColumn(), 1);
  }
}

TEST(ScreenModel, WholeRowsPutDirectly) {
  std::array<Cell, 2 * ScreenModel::kColumns> rows;
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = Cell{static_cast<std::uint8_t>('0' + i % 10), static_cast<std::uint8_t>(i)};
  for (const int row : {1, 24, 25, 0}) {
    SCOPED_TRACE(row);
    ScreenModel whole, single;
    whole.PutRows(row, rows.data(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      single.PutCell(row + static_cast<int>(i / 80), static_cast<int>(i % 80) + 1, rows[i]);
    }
    EXPECT_TRUE(whole.Cells() == single.Cells());
  }
}

// A rendition given as numbers does what the same numbers written as a
// sequence do, from any attribute before it.
TEST(ScreenModel, ARenditionAsNumbersIsTheSequenceAsBytes) {
  const std::vector<std::vector<int>> renditions = {
      {0}, {1}, {5}, {7}, {0, 33, 44}, {1, 37, 40}, {5, 31, 42}, {1, 35, 47, 5}, {7, 1},
      {30}, {47}, {38}, {48}, {22}, {0, 0, 0}, {-1}, {99, 1}};
  for (const std::uint8_t before : {0x07, 0x0F, 0x1E, 0x8C, 0xF0, 0x4E}) {
    for (const auto& values : renditions) {
      std::string bytes = "\x1b[";
      for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) bytes += ";";
        if (values[i] >= 0) bytes += std::to_string(values[i]);
      }
      bytes += "m";
      SCOPED_TRACE(::testing::Message() << int(before) << " " << bytes.substr(1));
      ScreenModel numbers, written;
      numbers.SetAttribute(before);
      written.SetAttribute(before);
      ASSERT_TRUE(numbers.BetweenSequences());
      switch (values.size()) {
        case 1: numbers.Rendition({values[0]}); break;
        case 2: numbers.Rendition({values[0], values[1]}); break;
        case 3: numbers.Rendition({values[0], values[1], values[2]}); break;
        default: numbers.Rendition({values[0], values[1], values[2], values[3]}); break;
      }
      written.Write(bytes);
      EXPECT_EQ(numbers.Attribute(), written.Attribute());
      EXPECT_TRUE(written.BetweenSequences());
    }
  }
  ScreenModel open;
  open.Write("\x1b[1");
  EXPECT_FALSE(open.BetweenSequences());
  open.Write("m");
  EXPECT_TRUE(open.BetweenSequences());
}

}  // namespace gazette
