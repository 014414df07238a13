/*
 * Exercises ClearScreen and ClearToEol on both places they act: the bytes sent to the remote
 * caller and the local screen model. Fields of the door's record choose the path: AnsiTerminal and
 * GraphicsOn shape what is sent, LocalMode stops the sending, and LocalDisplay governs the local
 * screen. The record also tracks the cursor, which has to agree with what the functions did. The
 * link's sends keeps the transmissions apart, for tests where their number and order matter.
 */
#include "screen/clear.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/display.h"
#include "support/fakes.h"

namespace gazette {
namespace {

using testing::DoorHarness;

std::string Esc(const std::string& tail) { return "\x1b" + tail; }

// Fills rows 1-25 with a letter per row, so a test sees which rows changed.
void FillScreen(ScreenModel& s) {
  // Row 1 gets A, row 22 V, row 23 W and row 24 X, letters the later checks rely on. Attribute 07h
  // differs from the 0Fh or 4Fh an erase leaves, so even an erased blank can be told from an
  // untouched cell.
  for (int row = 1; row <= 25; ++row) {
    s.PutText(row, 1, std::string(80, static_cast<char>('A' + row - 1)), 0x07);
  }
}

TEST(ClearScreen, AnsiCallerGetsTheEraseSequence) {
  DoorHarness h;
  h.MakeRemoteAnsiCaller();
  h.door.rec.CursorRow = 12;
  h.door.rec.CursorColumn = 40;
  EXPECT_EQ(ClearScreen(h.door, 0), 0);
  // Colour and erase go out as one send. The tracked cursor was put at 12,40 beforehand, so its
  // return to 1,1 is a real change.
  EXPECT_EQ(h.link.sends, std::vector<std::string>{Esc("[1;37;40m") + Esc("[2J")});
  EXPECT_EQ(h.door.rec.CursorRow, 1);
  EXPECT_EQ(h.door.rec.CursorColumn, 1);
}

TEST(ClearScreen, PlainCallerGetsAFormFeed) {
  DoorHarness h;
  h.MakeRemoteAnsiCaller();
  h.door.rec.AnsiTerminal = 0;
  ClearScreen(h.door, 0);
  EXPECT_EQ(h.link.sends, std::vector<std::string>{"\f"});
}

TEST(ClearScreen, BackgroundIsNormalised) {
  struct Case {
    int given;
    int normalised;
    // The background part of the colour sequence. PC and ANSI number the colours differently: red
    // is 4 here and 41 there, cyan 3 and 46.
    const char* half;
  } cases[] = {
      {0, 0, "40m"},  {4, 4, "41m"},  {7, 7, "47m"},  {8, 0, "40m"},  {12, 4, "41m"},
      {15, 7, "47m"}, {16, 0, "40m"}, {20, 4, "41m"}, {23, 7, "47m"}, {24, 0, "40m"},
      {27, 3, "46m"}, {31, 7, "47m"}, {32, 0, "40m"}, {40, 0, "40m"}, {-3, -3, "40m"},
  };
  // Values from 0 up keep their low three bits, so 12 and 20 give 4 and 27 gives 3. A negative
  // value is returned as it came, while black is sent.
  for (const Case& c : cases) {
    DoorHarness h;
    h.MakeRemoteAnsiCaller();
    EXPECT_EQ(ClearScreen(h.door, c.given), c.normalised) << c.given;
    EXPECT_EQ(h.link.sent, Esc("[1;37;") + c.half + Esc("[2J")) << c.given;
  }
}

TEST(ClearScreen, WithoutGraphicsTheEraseIsBrightWhiteOnBlack) {
  DoorHarness h;
  h.MakeRemoteAnsiCaller();
  h.door.rec.GraphicsOn = 0;
  // Graphics off changes only what is sent: the result is still the normalised 4, though the
  // sequence says black, 40.
  EXPECT_EQ(ClearScreen(h.door, 4), 4);
  EXPECT_EQ(h.link.sent, Esc("[1;37;40m") + Esc("[2J"));
}

TEST(ClearScreen, LocalScreenIsErasedAndTheStatusLineRedrawn) {
  // The local screen must come out the same whether or not the caller's terminal understands ANSI.
  for (std::int16_t ansi : {std::int16_t{-1}, std::int16_t{0}}) {
    DoorHarness h;
    h.MakeRemoteAnsiCaller();
    h.door.rec.AnsiTerminal = ansi;
    h.door.rec.CursorRow = 9;
    FillScreen(h.door.screen);
    ClearScreen(h.door, 0);
    SCOPED_TRACE(ansi);
    for (int row = 1; row <= 23; ++row) {
      ASSERT_EQ(h.door.screen.RowText(row), std::string(80, ' ')) << row;
      ASSERT_EQ(h.door.screen.At(row, 1).attr, 0x0F) << row;
    }
    // The status line is back on rows 24-25, black on white.
    EXPECT_EQ(h.door.screen.At(24, 1), (Cell{'1', 0x4E}));
    EXPECT_EQ(h.door.screen.At(24, 3), (Cell{'(', 0x70}));
    // Column 60 is index 59 in the row's text.
    EXPECT_EQ(h.door.screen.RowText(25).substr(59, 9), "HOME=Help");
    EXPECT_EQ(h.door.screen.CursorRow(), 1);
    EXPECT_EQ(h.door.screen.CursorColumn(), 1);
    // The window ends above the status line, so scrolling text cannot push rows 24 and 25 away.
    EXPECT_EQ(h.door.screen.WindowBottom(), 23);
  }
}

TEST(ClearScreen, LocalEraseTakesTheBackground) {
  DoorHarness h;
  h.MakeRemoteAnsiCaller();
  ClearScreen(h.door, 12);
  // Background 12 normalises to 4, and 4Fh is bright white on that red. The checks take the first
  // and last cells of the cleared area.
  EXPECT_EQ(h.door.screen.At(1, 1).attr, 0x4F);
  EXPECT_EQ(h.door.screen.At(23, 80).attr, 0x4F);
}

TEST(ClearScreen, NothingElseWithoutLocalDisplayInLocalMode) {
  DoorHarness h;
  h.MakeRemoteAnsiCaller();
  h.door.rec.LocalDisplay = 0;
  h.door.rec.LocalMode = 1;
  h.door.rec.CursorRow = 7;
  h.door.rec.CursorColumn = 7;
  FillScreen(h.door.screen);
  const auto before = h.door.screen.Cells();
  // With neither a caller nor a local display to clear, the value is still normalised, 20 to 4,
  // and the tracked cursor still goes home.
  EXPECT_EQ(ClearScreen(h.door, 20), 4);
  EXPECT_TRUE(h.link.sent.empty());
  EXPECT_EQ(h.door.screen.Cells(), before);
  EXPECT_EQ(h.door.rec.CursorRow, 1);
  EXPECT_EQ(h.door.rec.CursorColumn, 1);
}

TEST(ClearToEol, OutOfRangePositionsDoNothing) {
  // Valid rows are 1 to 23 and valid columns 1 to 80. Row 24 already belongs to the status line,
  // and 81 is one past the last column.
  const int positions[][2] = {{24, 1}, {10, 0}, {0, 5}, {-1, 5}, {5, 81}, {23, -7}};
  for (const auto& p : positions) {
    DoorHarness h;
    h.MakeRemoteAnsiCaller();
    h.door.rec.CursorRow = 4;
    h.door.rec.CursorColumn = 6;
    FillScreen(h.door.screen);
    // Placed after the filling and away from the home position, so that an unwanted move would
    // show.
    h.door.screen.SetCursor(4, 6);
    const auto before = h.door.screen.Cells();
    ClearToEol(h.door, p[0], p[1], 0);
    SCOPED_TRACE(std::to_string(p[0]) + "," + std::to_string(p[1]));
    EXPECT_TRUE(h.link.sends.empty());
    EXPECT_EQ(h.door.screen.Cells(), before);
    EXPECT_EQ(h.door.rec.CursorRow, 4);
    EXPECT_EQ(h.door.rec.CursorColumn, 6);
    EXPECT_EQ(h.door.screen.CursorRow(), 4);
    EXPECT_EQ(h.door.screen.CursorColumn(), 6);
  }
}

TEST(ClearToEol, AnsiCallerGetsPositionThenErase) {
  DoorHarness h;
  h.MakeRemoteAnsiCaller();
  ClearToEol(h.door, 23, 1, 0);
  // The same send goes out before and after the erase, which makes three sends in a fixed order.
  const std::string position = Esc("[23;1f") + Esc("[0;30;40m") + Esc("[0m");
  EXPECT_EQ(h.link.sends,
            (std::vector<std::string>{position, Esc("[1;37;40m") + Esc("[0K"), position}));
  EXPECT_EQ(h.door.rec.CursorRow, 23);
  EXPECT_EQ(h.door.rec.CursorColumn, 1);
}

TEST(ClearToEol, EraseTakesTheBackground) {
  DoorHarness h;
  h.MakeRemoteAnsiCaller();
  ClearToEol(h.door, 10, 40, 1);
  // Index 1 is the erase, between the two position sends. Background 1, blue, is 44 in ANSI.
  EXPECT_EQ(h.link.sends[1], Esc("[1;37;44m") + Esc("[0K"));
}

TEST(ClearToEol, PlainCallerGetsNothingVisible) {
  DoorHarness h;
  h.MakeRemoteAnsiCaller();
  h.door.rec.AnsiTerminal = 0;
  ClearToEol(h.door, 23, 1, 0);
  // The caller sees nothing, yet the tracked position moves to 23,1 just as for an ANSI caller.
  EXPECT_TRUE(h.link.sent.empty());
  EXPECT_EQ(h.door.rec.CursorRow, 23);
  EXPECT_EQ(h.door.rec.CursorColumn, 1);
}

TEST(ClearToEol, LocalRowIsClearedFromTheColumnWithoutScrolling) {
  DoorHarness h;
  h.MakeRemoteAnsiCaller();
  FillScreen(h.door.screen);
  // Row 23 is the last row of the window, so blanks printed up to column 80 could wrap and scroll
  // everything up. Columns 41 to 80 must change and column 40 must keep its W.
  ClearToEol(h.door, 23, 41, 4);
  const ScreenModel& s = h.door.screen;
  EXPECT_EQ(s.RowText(23), std::string(40, 'W') + std::string(40, ' '));
  EXPECT_EQ(s.At(23, 41).attr, 0x4F);
  EXPECT_EQ(s.At(23, 80).attr, 0x4F);
  EXPECT_EQ(s.At(23, 40), (Cell{'W', 0x07}));
  // Nothing above moved, and the status rows are untouched.
  EXPECT_EQ(s.RowText(22), std::string(80, 'V'));
  EXPECT_EQ(s.RowText(1), std::string(80, 'A'));
  EXPECT_EQ(s.RowText(24), std::string(80, 'X'));
  EXPECT_EQ(s.CursorRow(), 23);
  EXPECT_EQ(s.CursorColumn(), 41);
}

TEST(ClearToEol, LocalModeKeepsTheTrackedPosition) {
  DoorHarness h;
  h.MakeRemoteAnsiCaller();
  h.door.rec.LocalMode = 1;
  // This position differs from the row to be cleared. The model's cursor is not set to it here, so
  // finding it at 5,7 afterwards shows that ClearToEol put it there from the record.
  h.door.rec.CursorRow = 5;
  h.door.rec.CursorColumn = 7;
  FillScreen(h.door.screen);
  ClearToEol(h.door, 12, 1, 0);
  EXPECT_TRUE(h.link.sent.empty());
  EXPECT_EQ(h.door.screen.RowText(12), std::string(80, ' '));
  EXPECT_EQ(h.door.rec.CursorRow, 5);
  EXPECT_EQ(h.door.rec.CursorColumn, 7);
  EXPECT_EQ(h.door.screen.CursorRow(), 5);
  EXPECT_EQ(h.door.screen.CursorColumn(), 7);
}

}  // namespace
}  // namespace gazette
