/*
 * Fixes the exact bytes DisplayText, NewLines and ColorSequence produce, and how the tracked
 * cursor and the local screen follow them. A test sets flags and cursor in the session record,
 * makes the call, and then reads the link for what the caller got, the record for the cursor and
 * the screen model for the local copy. The record carries the cursor from one call to the next, so
 * most tables build a fresh harness for each case. Where a row or column is 0 or left out, the
 * text goes on at the tracked position.
 */
#include "screen/display.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fakes.h"

namespace gazette {
namespace {

using testing::DoorHarness;

constexpr char E[] = "\x1b";

std::string Esc(const std::string& tail) { return std::string(E) + tail; }

// GoogleTest builds a new fixture object for each test, so bytes, cursor and screen never carry
// over from one test to another.
class DisplayTextTest : public ::testing::Test {
 protected:
  void SetUp() override { h.MakeRemoteAnsiCaller(); }
  SessionRecord& rec() { return h.door.rec; }
  DoorHarness h;
};

TEST_F(DisplayTextTest, PositionedColouredTextForAnAnsiCaller) {
  // After the text come foreground, background, blink, beep, row, column, line end, centring,
  // letter case and colour codes. The later ones may be left out.
  DisplayText(h.door, "Hi", 14, 1, 0, 0, 5, 10, 0, 0, 0, 0);
  EXPECT_EQ(h.link.sent, Esc("[5;10f") + Esc("[1;33;44mHi") + Esc("[0m"));
  // Position, colour, text and reset go out together in one send.
  ASSERT_EQ(h.link.sends.size(), 1u);
  EXPECT_EQ(rec().CursorRow, 5);
  EXPECT_EQ(rec().CursorColumn, 12);
  // The local copy went through the model's ANSI path: yellow on blue.
  EXPECT_EQ(h.door.screen.At(5, 10), (Cell{'H', 0x1E}));
  EXPECT_EQ(h.door.screen.At(5, 11), (Cell{'i', 0x1E}));
  EXPECT_EQ(h.door.screen.CursorRow(), 5);
  EXPECT_EQ(h.door.screen.CursorColumn(), 12);
  // Whatever is written directly next is bright white on black.
  EXPECT_EQ(h.door.screen.Attribute(), 0x0F);
}

// AnsiTerminal decides whether sequences are sent at all, and GraphicsOn only whether colours are
// among them. Without ANSI the graphics flag makes no difference.
TEST_F(DisplayTextTest, TerminalKindsDecideWhatIsSent) {
  struct Case {
    std::int16_t ansi;
    std::int16_t graphics;
    std::string sent;
    std::uint8_t localAttr;
  } cases[] = {
      {-1, -1, Esc("[5;10f") + Esc("[1;33;44mHi") + Esc("[0m"), 0x1E},
      {-1, 0, Esc("[5;10fHi") + Esc("[0m"), 0x0F},
      {0, -1, "Hi", 0x0F},
      {0, 0, "Hi", 0x0F},
  };
  for (const Case& c : cases) {
    DoorHarness fresh;
    fresh.MakeRemoteAnsiCaller();
    fresh.door.rec.AnsiTerminal = c.ansi;
    fresh.door.rec.GraphicsOn = c.graphics;
    // A call that sends no colour writes in the attribute the model already has, so it is set to a
    // known value here.
    fresh.door.screen.SetAttribute(0x0F);
    DisplayText(fresh.door, "Hi", 14, 1, 0, 0, 5, 10, 0, 0, 0, 0);
    SCOPED_TRACE(std::to_string(c.ansi) + "/" + std::to_string(c.graphics));
    EXPECT_EQ(fresh.link.sent, c.sent);
    // The local copy always lands at the tracked position.
    EXPECT_EQ(fresh.door.screen.At(5, 10), (Cell{'H', c.localAttr}));
    EXPECT_EQ(fresh.door.screen.At(5, 11), (Cell{'i', c.localAttr}));
    EXPECT_EQ(fresh.door.rec.CursorColumn, 12);
  }
}

// Colour-code interpretation: the coloured copy (what a colour caller gets
// between the positioning and the final reset) and the plain copy.
struct CodeCase {
  const char* name;
  std::string text;
  int foreground;
  int background;
  int blink;
  // Holds every sequence between the position and the closing reset, including the opening colour
  // of the call.
  std::string coloured;
  // Also gives the width on screen: the tracked column moves on by its length, not by that of the
  // text with its codes.
  std::string plain;
};

// A code character pairs with its next like, and both vanish; one without a partner is shown, so
// "@a@b@" gives "ab@". Codes don't nest. In "{a@b@c{" the @ ends the yellow, and its partner
// returns to the call's colour, not to yellow, so c is bright white. The closing { still sends a
// reset and the call's colour once more.
std::vector<CodeCase> CodeCases() {
  // Sent before each switch, because bold and blink would otherwise stay on: "5;33;40" is dim
  // yellow only after a reset. A % before a code makes it blink and a * makes it dim, in either
  // order. Blinking without * takes two sequences, bold first and then blink. One of each sign at
  // most is taken, so "**{x{" shows a star, and signs with no code after them are plain text.
  const std::string R = Esc("[0m");
  return {
      {"prompt", " Press (%}ENTER}) to Continue ", 12, 0, 0,
       Esc("[1;31;40m Press (") + R + Esc("[1;37;40m") + Esc("[5;37;40mENTER") + R +
           Esc("[1;31;40m) to Continue "),
       " Press (ENTER) to Continue "},
      {"dim and blink", "%*{dim blink{!", 12, 0, 0,
       Esc("[1;31;40m") + R + Esc("[5;33;40mdim blink") + R + Esc("[1;31;40m!"), "dim blink!"},
      {"blink and dim", "*%{x{", 12, 0, 0,
       Esc("[1;31;40m") + R + Esc("[5;33;40mx") + R + Esc("[1;31;40m"), "x"},
      {"dim", "*@x@", 15, 0, 0,
       Esc("[1;37;40m") + R + Esc("[0;36;40mx") + R + Esc("[1;37;40m"), "x"},
      {"dim blue blinking", "*%~x~", 15, 0, 0,
       Esc("[1;37;40m") + R + Esc("[5;34;40mx") + R + Esc("[1;37;40m"), "x"},
      {"every code character",
       "@a@^b^|c|{d{}e}~f~`g`", 7, 0, 0,
       Esc("[0;37;40m") + R + Esc("[1;36;40ma") + R + Esc("[0;37;40m") + R +
           Esc("[1;31;40mb") + R + Esc("[0;37;40m") + R + Esc("[1;35;40mc") + R +
           Esc("[0;37;40m") + R + Esc("[1;33;40md") + R + Esc("[0;37;40m") + R +
           Esc("[1;37;40me") + R + Esc("[0;37;40m") + R + Esc("[1;34;40mf") + R +
           Esc("[0;37;40m") + R + Esc("[1;32;40mg") + R + Esc("[0;37;40m"),
       "abcdefg"},
      {"code on the call's background", "^x^", 7, 1, 0,
       Esc("[0;37;44m") + R + Esc("[1;31;44mx") + R + Esc("[0;37;44m"), "x"},
      {"blinking call, bold colour", "|x|", 12, 0, 1,
       Esc("[1;31;40m") + Esc("[5;31;40m") + R + Esc("[1;35;40mx") + R + Esc("[1;31;40m") +
           Esc("[5;31;40m"),
       "x"},
      {"blinking call, normal colour", "`g`", 4, 0, 1,
       Esc("[5;31;40m") + R + Esc("[1;32;40mg") + R + Esc("[5;31;40m"), "g"},
      {"nested code", "{a@b@c{", 15, 0, 0,
       Esc("[1;37;40m") + R + Esc("[1;33;40ma") + R + Esc("[1;36;40mb") + R +
           Esc("[1;37;40mc") + R + Esc("[1;37;40m"),
       "abc"},
      {"codes that cross", "{a@b{c@", 15, 0, 0,
       Esc("[1;37;40m") + R + Esc("[1;33;40ma") + R + Esc("[1;36;40mb") + R +
           Esc("[1;37;40mc") + R + Esc("[1;37;40m"),
       "abc"},
      {"empty coded text", "@@x", 15, 0, 0,
       Esc("[1;37;40m") + R + Esc("[1;36;40m") + R + Esc("[1;37;40mx"), "x"},
      {"unpaired code character", "a@b", 12, 0, 0, Esc("[1;31;40ma@b"), "a@b"},
      {"third of three", "@a@b@", 15, 0, 0,
       Esc("[1;37;40m") + R + Esc("[1;36;40ma") + R + Esc("[1;37;40mb@"), "ab@"},
      {"only one prefix character is taken", "**{x{", 15, 0, 0,
       Esc("[1;37;40m*") + R + Esc("[0;33;40mx") + R + Esc("[1;37;40m"), "*x"},
      {"prefix signs without a code stay", "50% *off*", 15, 0, 0,
       Esc("[1;37;40m50% *off*"), "50% *off*"},
  };
}

TEST(DisplayTextCodes, ColouredAndPlainCopies) {
  for (const CodeCase& c : CodeCases()) {
    SCOPED_TRACE(c.name);
    for (std::int16_t graphics : {std::int16_t{-1}, std::int16_t{0}}) {
      DoorHarness h;
      h.MakeRemoteAnsiCaller();
      h.door.rec.GraphicsOn = graphics;
      h.door.rec.CursorRow = 4;
      h.door.rec.CursorColumn = 3;
      // Row and column are 0, so the position must come from the record, row 4 and column 3.
      DisplayText(h.door, c.text, c.foreground, c.background, c.blink, 0, 0, 0, 0, 0, 0, 1);
      const std::string body = graphics == -1 ? c.coloured : c.plain;
      EXPECT_EQ(h.link.sent, Esc("[4;3f") + body + Esc("[0m")) << "graphics " << graphics;
      EXPECT_EQ(h.door.rec.CursorColumn, 3 + static_cast<int>(c.plain.size()));
    }
    // A caller without ANSI gets the plain copy alone.
    DoorHarness h;
    h.MakeRemoteAnsiCaller();
    h.door.rec.AnsiTerminal = 0;
    DisplayText(h.door, c.text, c.foreground, c.background, c.blink, 0, 0, 0, 0, 0, 0, 1);
    EXPECT_EQ(h.link.sent, c.plain);
  }
}

TEST_F(DisplayTextTest, CodesAreShownAsTypedWhenNotAskedFor) {
  DisplayText(h.door, "@word@", 15, 0, 0, 0, 1, 1, 0, 0, 0, 0);
  EXPECT_EQ(h.link.sent, Esc("[1;1f") + Esc("[1;37;40m@word@") + Esc("[0m"));
  EXPECT_EQ(rec().CursorColumn, 7);
}

// The flag makes one call show its codes as typed and is cleared by it. The first "@w@" takes
// three columns (1 to 4), the second only one (1 to 2).
TEST_F(DisplayTextTest, SkipColorCodesHoldsForOneCallOnly) {
  rec().SkipColorCodes = 1;
  DisplayText(h.door, "@w@", 15, 0, 0, 0, 1, 1, 0, 0, 0, 1);
  EXPECT_EQ(rec().SkipColorCodes, 0);
  EXPECT_EQ(rec().CursorColumn, 4);
  DisplayText(h.door, "@w@", 15, 0, 0, 0, 2, 1, 0, 0, 0, 1);
  ASSERT_EQ(h.link.sends.size(), 2u);
  EXPECT_EQ(h.link.sends[0], Esc("[1;1f") + Esc("[1;37;40m@w@") + Esc("[0m"));
  EXPECT_EQ(h.link.sends[1], Esc("[2;1f") + Esc("[1;37;40m") + Esc("[0m") +
                                 Esc("[1;36;40mw") + Esc("[0m") + Esc("[1;37;40m") +
                                 Esc("[0m"));
  EXPECT_EQ(rec().CursorColumn, 2);
}

TEST_F(DisplayTextTest, LocalScreenShowsTheCodedColours) {
  DisplayText(h.door, " Press (%}ENTER}) to Continue ", 12, 0, 0, 0, 23, 1, 0, 0, 0, 1);
  const ScreenModel& s = h.door.screen;
  // The text without its codes is 27 characters: eight up to the bracket, ENTER in columns 9 to
  // 13, and the closing bracket in column 14.
  EXPECT_EQ(s.RowText(23).substr(0, 27), " Press (ENTER) to Continue ");
  EXPECT_EQ(s.At(23, 1).attr, 0x0C);   // bright red
  // The top bit, 0x80, is blink and the rest, 0x0F, is bright white.
  EXPECT_EQ(s.At(23, 9).attr, 0x8F);   // blinking bright white
  EXPECT_EQ(s.At(23, 13).attr, 0x8F);
  EXPECT_EQ(s.At(23, 14).attr, 0x0C);
}

// Zero keeps the tracked row or column; other values are forced into 1 to 23 and 1 to 80. A
// tracked position outside the screen is forced in the same way. The column after the text stops
// at 80 too: from 79, "Hi" would end at 81.
TEST_F(DisplayTextTest, RowsAndColumnsAreClamped) {
  struct Case {
    int row, column;
    int startRow, startColumn;
    std::string position;
    int endRow, endColumn;
  } cases[] = {
      {0, 0, 7, 9, "[7;9f", 7, 11},      {30, 0, 7, 9, "[23;9f", 23, 11},
      {-4, 0, 7, 9, "[1;9f", 1, 11},     {0, 95, 7, 9, "[7;80f", 7, 80},
      {0, -2, 7, 9, "[7;1f", 7, 3},      {0, 0, 40, 200, "[23;80f", 23, 80},
      {0, 0, 0, 0, "[1;1f", 1, 3},       {12, 79, 1, 1, "[12;79f", 12, 80},
  };
  for (const Case& c : cases) {
    DoorHarness fresh;
    fresh.MakeRemoteAnsiCaller();
    fresh.door.rec.CursorRow = static_cast<std::int16_t>(c.startRow);
    fresh.door.rec.CursorColumn = static_cast<std::int16_t>(c.startColumn);
    DisplayText(fresh.door, "Hi", 15, 0, 0, 0, c.row, c.column);
    SCOPED_TRACE(c.position);
    EXPECT_EQ(fresh.link.sent, Esc(c.position) + Esc("[1;37;40mHi") + Esc("[0m"));
    EXPECT_EQ(fresh.door.rec.CursorRow, c.endRow);
    EXPECT_EQ(fresh.door.rec.CursorColumn, c.endColumn);
  }
}

TEST_F(DisplayTextTest, SuccessiveCallsContinueTheLine) {
  DisplayText(h.door, "One ", 15, 0, 0, 0, 3, 5);
  // No position is given, so the text starts where the last one ended: 5 + 4 = 9, and then 9 + 3 =
  // 12.
  DisplayText(h.door, "two", 14);
  ASSERT_EQ(h.link.sends.size(), 2u);
  EXPECT_EQ(h.link.sends[1], Esc("[3;9f") + Esc("[1;33;40mtwo") + Esc("[0m"));
  EXPECT_EQ(h.door.screen.RowText(3).substr(4, 7), "One two");
  EXPECT_EQ(rec().CursorColumn, 12);
}

// The start is (80 - length) / 2, rounded down and at least 1: 20 characters start at 30, one at
// 39, and 80 at 1. A text of 81 does not fit and is not centred, so the column argument holds.
TEST_F(DisplayTextTest, Centring) {
  struct Case {
    std::size_t length;
    int column;          // the column argument
    int expectedColumn;  // where the text starts
  } cases[] = {
      {20, 0, 30}, {1, 0, 39}, {2, 0, 39}, {78, 0, 1}, {79, 0, 1},
      {80, 0, 1},  {81, 5, 5}, {81, 0, 1}, {0, 0, 40},
  };
  for (const Case& c : cases) {
    DoorHarness fresh;
    fresh.MakeRemoteAnsiCaller();
    const std::string text(c.length, 'x');
    DisplayText(fresh.door, text, 15, 0, 0, 0, 9, c.column, 0, 1, 0, 0);
    SCOPED_TRACE(c.length);
    EXPECT_EQ(fresh.link.sent, Esc("[9;" + std::to_string(c.expectedColumn) + "f") +
                                   Esc("[1;37;40m") + text + Esc("[0m"));
  }
}

TEST_F(DisplayTextTest, CentringMeasuresWhatTheCallerSees) {
  // Centred on the 27 characters shown: (80 - 27) / 2 = 26, which replaces the column 1 passed in.
  // Counting the three code characters as well would give 25.
  DisplayText(h.door, " Press (%}ENTER}) to Continue ", 12, 0, 0, 0, 23, 1, 0, 1, 0, 1);
  EXPECT_EQ(h.link.sent.substr(0, 8), Esc("[23;26f"));
  EXPECT_EQ(rec().CursorColumn, 26 + 27);
}

TEST_F(DisplayTextTest, OnlyCentreOneCentres) {
  DisplayText(h.door, "x", 15, 0, 0, 0, 9, 4, 0, 2, 0, 0);
  EXPECT_EQ(h.link.sent.substr(0, 6), Esc("[9;4f"));
}

// 1 makes capitals and -1 small letters; other values leave the text as it is. The text returned
// has the change applied.
TEST_F(DisplayTextTest, LetterCase) {
  struct Case {
    int letterCase;
    std::string result;
  } cases[] = {
      {1, "MIXED CASE 1\x84Z"},
      {-1, "mixed case 1\x84z"},
      {0, "MiXed case 1\x84z"},
      {2, "MiXed case 1\x84z"},
  };
  for (const Case& c : cases) {
    DoorHarness fresh;
    fresh.MakeRemoteAnsiCaller();
    // Without ANSI the link holds the text alone, so it can be compared directly with what the
    // call returns.
    fresh.door.rec.AnsiTerminal = 0;
    // Code page 437 letters above 127 (0x84 is a-umlaut) are left alone.
    const std::string back =
        DisplayText(fresh.door, "MiXed case 1\x84z", 15, 0, 0, 0, 0, 0, 0, 0, c.letterCase, 0);
    const std::string expected = c.result;
    EXPECT_EQ(back, expected) << c.letterCase;
    EXPECT_EQ(fresh.link.sent, expected) << c.letterCase;
  }
}

TEST_F(DisplayTextTest, BellGoesToTheCallerOnly) {
  DisplayText(h.door, "Hi", 15, 0, 0, 1, 2, 2);
  ASSERT_EQ(h.link.sends.size(), 1u);
  // The bell comes after the reset but in the same send, and it does not move the tracked column:
  // 2 + 2 = 4.
  EXPECT_EQ(h.link.sends[0], Esc("[2;2f") + Esc("[1;37;40mHi") + Esc("[0m") + "\a");
  EXPECT_EQ(h.door.screen.TakeBells(), 0);
  EXPECT_EQ(rec().CursorColumn, 4);

  DoorHarness plain;
  plain.MakeRemoteAnsiCaller();
  plain.door.rec.AnsiTerminal = 0;
  DisplayText(plain.door, "Hi", 15, 0, 0, 1);
  EXPECT_EQ(plain.link.sent, "Hi\a");
  EXPECT_EQ(plain.door.screen.TakeBells(), 0);
}

// In local mode even the bell and the line end are kept from the link, while the tracked cursor
// still moves to the start of the next row.
TEST_F(DisplayTextTest, LocalModeSendsNothingButShowsLocally) {
  rec().LocalMode = 1;
  DisplayText(h.door, "Hi", 15, 0, 0, 1, 6, 6, 1);
  EXPECT_TRUE(h.link.sent.empty());
  EXPECT_EQ(h.door.screen.At(6, 6).ch, 'H');
  EXPECT_EQ(rec().CursorRow, 7);
  EXPECT_EQ(rec().CursorColumn, 1);
}

// The flag only affects the local side: the caller still gets the text and the line end.
TEST_F(DisplayTextTest, LocalDisplayOffLeavesTheModelAlone) {
  rec().LocalDisplay = 0;
  const auto before = h.door.screen.Cells();
  const int row = h.door.screen.CursorRow();
  const int column = h.door.screen.CursorColumn();
  DisplayText(h.door, "Hi", 15, 0, 0, 0, 6, 6, 1);
  EXPECT_EQ(h.door.screen.Cells(), before);
  EXPECT_EQ(h.door.screen.CursorRow(), row);
  EXPECT_EQ(h.door.screen.CursorColumn(), column);
  EXPECT_EQ(h.link.sent, Esc("[6;6f") + Esc("[1;37;40mHi") + Esc("[0m") + "\r\n");
}

TEST_F(DisplayTextTest, LineEndAfterTheText) {
  DisplayText(h.door, "x", 11, 0, 0, 0, 4, 1, 1);
  // The line end is a send of its own, after the reset.
  ASSERT_EQ(h.link.sends.size(), 2u);
  EXPECT_EQ(h.link.sends[0], Esc("[4;1f") + Esc("[1;36;40mx") + Esc("[0m"));
  EXPECT_EQ(h.link.sends[1], "\r\n");
  EXPECT_EQ(rec().CursorRow, 5);
  EXPECT_EQ(rec().CursorColumn, 1);
}

TEST_F(DisplayTextTest, LongTextIsSentWholeAndTheColumnStopsAt80) {
  const std::string text(200, 'y');
  DisplayText(h.door, text, 15, 0, 0, 0, 1, 70);
  EXPECT_EQ(h.link.sent, Esc("[1;70f") + Esc("[1;37;40m") + text + Esc("[0m"));
  EXPECT_EQ(rec().CursorColumn, 80);
  // The 200 characters run past the right margin, but the tracked row does not follow the wrapping
  // and stays at 1.
  EXPECT_EQ(rec().CursorRow, 1);
}

TEST_F(DisplayTextTest, ManyCodesInALongTextStayFast) {
  // A hostile text full of codes must not make the pass quadratic; this
  // finishes at once when it is linear and takes minutes when it is not.
  std::string text;
  for (int i = 0; i < 200000; ++i) text += "@a@";
  DisplayText(h.door, text, 15, 0, 0, 0, 1, 1, 0, 0, 0, 1);
  EXPECT_EQ(rec().CursorColumn, 80);
  // Six bytes of position, ten of opening colour and four of closing reset, and for each "@a@" a
  // reset, a colour, the letter, a reset and the call's colour: 29 bytes, 5,800,020 in total.
  EXPECT_EQ(h.link.sent.size(), 6 + 10 + 200000 * (4 + 10 + 1 + 4 + 10) + 4);
}

// The calls share one harness, so each starts from the cursor the last one left, and a position
// off the screen would carry on into the next.
TEST_F(DisplayTextTest, PositionStaysOnTheScreenWhateverTheArguments) {
  const int rows[] = {-100, -1, 0, 1, 12, 23, 24, 32767};
  const int columns[] = {-100, 0, 1, 40, 79, 80, 81, 1000};
  const std::string texts[] = {"", "x", std::string(79, 'x'), std::string(300, 'x')};
  for (int row : rows) {
    for (int column : columns) {
      for (const std::string& text : texts) {
        for (int center : {0, 1}) {
          DisplayText(h.door, text, 15, 0, 0, 0, row, column, 0, center);
          ASSERT_GE(rec().CursorRow, 1);
          ASSERT_LE(rec().CursorRow, 23);
          ASSERT_GE(rec().CursorColumn, 1);
          ASSERT_LE(rec().CursorColumn, 80);
        }
      }
    }
  }
  // Rows 24 and 25 are never written by the output routine.
  EXPECT_EQ(h.door.screen.RowText(24), std::string(80, ' '));
  EXPECT_EQ(h.door.screen.RowText(25), std::string(80, ' '));
}

// Takes over the fixture only to give these tests a suite name of their own.
class NewLinesTest : public DisplayTextTest {};

TEST_F(NewLinesTest, NothingForCountsBelowOne) {
  rec().CursorRow = 5;
  rec().CursorColumn = 17;
  for (int count : {0, -1, -32768}) {
    // A count below one does nothing at all; even the column stays at 17 and does not return to 1.
    NewLines(h.door, count);
    EXPECT_TRUE(h.link.sends.empty());
    EXPECT_EQ(rec().CursorRow, 5);
    EXPECT_EQ(rec().CursorColumn, 17);
  }
}

// Above row 23 each line asked for sends one line end. At row 23 it sends two, unless InputLine is
// exactly "\r"; "\r\r" does not count. From row 22, three lines give 1 + 2 + 2 = 5. From row 1,
// thirty give 22 to reach the bottom and 8 × 2 after it, which is 30 + 8.
TEST_F(NewLinesTest, TheBottomRowHoldsWithASpareLineEnd) {
  struct Case {
    int startRow;
    int count;
    std::string input;
    std::size_t lineEnds;
    int endRow;
  } cases[] = {
      {5, 1, "", 1, 6},       {5, 3, "", 3, 8},         {22, 1, "", 1, 23},
      {22, 3, "", 5, 23},     {22, 3, "\r", 3, 23},     {23, 1, "x", 2, 23},
      {23, 2, "\r\r", 4, 23}, {1, 30, "", 30 + 8, 23},
  };
  for (const Case& c : cases) {
    DoorHarness fresh;
    fresh.MakeRemoteAnsiCaller();
    fresh.door.rec.CursorRow = static_cast<std::int16_t>(c.startRow);
    fresh.door.rec.CursorColumn = 40;
    fresh.door.rec.InputLine = c.input;
    NewLines(fresh.door, c.count);
    SCOPED_TRACE(std::to_string(c.startRow) + "+" + std::to_string(c.count));
    EXPECT_EQ(fresh.link.sends, std::vector<std::string>(c.lineEnds, "\r\n"));
    EXPECT_EQ(fresh.door.rec.CursorRow, c.endRow);
    EXPECT_EQ(fresh.door.rec.CursorColumn, 1);
  }
}

TEST_F(NewLinesTest, LocalModeSendsNothing) {
  rec().LocalMode = 1;
  rec().CursorRow = 22;
  // The tracked row stops at 23 here too, although nothing is sent.
  NewLines(h.door, 3);
  EXPECT_TRUE(h.link.sent.empty());
  EXPECT_EQ(rec().CursorRow, 23);
}

TEST_F(NewLinesTest, TheLocalWindowScrollsAboveTheStatusRows) {
  // Put straight into the model, since DisplayText cannot reach row 24.
  h.door.screen.PutText(24, 1, "status", 0x70);
  DisplayText(h.door, "top", 15, 0, 0, 0, 1, 1);
  DisplayText(h.door, "bottom", 15, 0, 0, 0, 23, 1);
  NewLines(h.door, 1);
  EXPECT_EQ(h.door.screen.RowText(22).substr(0, 6), "bottom");
  EXPECT_EQ(h.door.screen.RowText(23), std::string(80, ' '));
  EXPECT_EQ(h.door.screen.RowText(24).substr(0, 6), "status");
  // The window scrolled by one: "top" left row 1.
  EXPECT_EQ(h.door.screen.RowText(1), std::string(80, ' '));
  EXPECT_EQ(h.door.screen.CursorRow(), 23);
  EXPECT_EQ(h.door.screen.CursorColumn(), 1);
}

// Foregrounds 0 to 7 are normal, 8 to 15 the same colours in bold, and others become bright white.
// Backgrounds outside 0 to 7 become black and don't wrap round: 9 is black, not blue. The numbers
// follow the PC order, where 1 is blue and 4 is red; ANSI has these two the other way round, so 1
// gives 34 and 4 gives 31.
TEST(ColorSequence, HalvesByColourNumber) {
  struct Case {
    int foreground, background;
    const char* fore;
    const char* back;
  } cases[] = {
      {0, 0, "[0;30;", "40m"},  {1, 1, "[0;34;", "44m"},  {2, 2, "[0;32;", "42m"},
      {3, 3, "[0;36;", "46m"},  {4, 4, "[0;31;", "41m"},  {5, 5, "[0;35;", "45m"},
      {6, 6, "[0;33;", "43m"},  {7, 7, "[0;37;", "47m"},  {8, 0, "[1;30;", "40m"},
      {9, 8, "[1;34;", "40m"},  {10, 9, "[1;32;", "40m"}, {11, 15, "[1;36;", "40m"},
      {12, -1, "[1;31;", "40m"}, {13, 100, "[1;35;", "40m"}, {14, 1, "[1;33;", "44m"},
      {15, 0, "[1;37;", "40m"}, {16, 0, "[1;37;", "40m"}, {-1, 0, "[1;37;", "40m"},
      {31, 4, "[1;37;", "41m"}, {255, 6, "[1;37;", "43m"},
  };
  DoorHarness h;
  // Needed for the table to mean anything: with graphics off every pair gives the same sequence.
  h.door.rec.GraphicsOn = -1;
  for (const Case& c : cases) {
    const ColorHalves halves = ColorSequence(h.door.rec, c.foreground, c.background);
    EXPECT_EQ(halves.foreground, Esc(c.fore)) << c.foreground;
    EXPECT_EQ(halves.background, c.back) << c.background;
    // Seven bytes of foreground, ending in the semicolon, and three of background join into one
    // sequence.
    EXPECT_EQ(halves.Joined().size(), 10u);
  }
}

// The numbers are ignored here, in range or not. DisplayText itself sends no colour in this state,
// so this answer matters to code that asks ColorSequence directly.
TEST(ColorSequence, WithoutGraphicsAlwaysBrightWhiteOnBlack) {
  DoorHarness h;
  h.door.rec.GraphicsOn = 0;
  for (int fg : {0, 4, 9, 15, 40}) {
    for (int bg : {0, 1, 7, 9}) {
      EXPECT_EQ(ColorSequence(h.door.rec, fg, bg).Joined(), Esc("[1;37;40m"));
    }
  }
}

}  // namespace
}  // namespace gazette
