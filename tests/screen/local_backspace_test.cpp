/*
 * Checks that a local backspace moves the cursor back one cell, blanks that cell and reports its
 * row and column through the two reference arguments.
 */
#include "screen/local_backspace.h"

#include <gtest/gtest.h>

#include <string>

#include "pcscreen/screen_model.h"
#include "support/fakes.h"

namespace gazette {
namespace {

using testing::DoorHarness;

TEST(LocalBackspace, ErasesTheCellBeforeTheCursor) {
  // Column 1 steps back to column 80 of the row above, so 5,1 erases 4,80. At 1,1 there is no
  // earlier cell, so the cursor stays and that cell is blanked.
  struct Case {
    int row, column;
    int erasedRow, erasedColumn;
  } cases[] = {{5, 1, 4, 80}, {1, 1, 1, 1}, {3, 10, 3, 9}, {23, 80, 23, 79}, {24, 1, 23, 80}};
  for (const Case& c : cases) {
    DoorHarness h;
    ScreenModel& s = h.door.screen;
    // Filled without a single blank, so the count below finds only what the backspace erased.
    for (int row = 1; row <= 25; ++row) s.PutText(row, 1, std::string(80, 'z'), 0x1E);
    s.SetCursor(c.row, c.column);
    int row = 0;
    int column = 0;
    LocalBackspace(h.door.screen, row, column);
    SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.column));
    EXPECT_EQ(row, c.erasedRow);
    EXPECT_EQ(column, c.erasedColumn);
    EXPECT_EQ(s.At(c.erasedRow, c.erasedColumn), (Cell{' ', 0x1E}));
    EXPECT_EQ(s.CursorRow(), c.erasedRow);
    EXPECT_EQ(s.CursorColumn(), c.erasedColumn);
    // Exactly one cell changed: nothing wrapped or scrolled.
    int blanks = 0;
    for (const Cell& cell : s.Cells()) blanks += cell.ch == ' ' ? 1 : 0;
    EXPECT_EQ(blanks, 1);
  }
}

}  // namespace
}  // namespace gazette
