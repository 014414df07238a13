#include "pcscreen/attributes.h"

#include <gtest/gtest.h>

#include "pcscreen/screen_model.h"

namespace gazette {
namespace {

TEST(Attributes, PackAndUnpack) {
  struct Case {
    int foreground, background, attribute;
  } cases[] = {
      {31, 4, 207}, {14, 1, 30}, {30, 1, 158}, {0, 7, 112}, {16, 7, 0xF0},
      {15, 0, 15},  {0, 0, 0},   {31, 7, 255}, {7, 0, 7},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PackAttribute(c.foreground, c.background), c.attribute);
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
  EXPECT_EQ(PackAttribute(14, 9), 0x9E);
  int foreground = 0;
  int background = 0;
  UnpackAttribute(foreground, background, 0x1FF);  // only the low byte counts
  EXPECT_EQ(foreground, 31);
  EXPECT_EQ(background, 7);
}

TEST(SaveScreen, CellsInReadingOrder) {
  ScreenModel s;
  s.PutCell(1, 1, Cell{'A', 0x1E});
  s.PutCell(1, 80, Cell{'B', 0x70});
  s.PutCell(2, 1, Cell{'C', 0x8F});
  s.PutCell(25, 80, Cell{0xDB, 0x4E});
  const SavedScreen saved = SaveScreen(s);
  EXPECT_EQ(saved[0], 0x1E41);
  EXPECT_EQ(saved[79], 0x7042);
  EXPECT_EQ(saved[80], 0x8F43);
  EXPECT_EQ(saved[1999], 0x4EDB);
  EXPECT_EQ(saved[1], 0x0720);  // an untouched cell: blank, white on black
}

}  // namespace
}  // namespace gazette
