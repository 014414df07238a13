#include "screen/status_line.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "screen/clear.h"

#include "support/fakes.h"

namespace gazette {
namespace {

using testing::DoorHarness;

constexpr std::uint8_t kBar = 0x70;   // black on white
constexpr std::uint8_t kNode = 0x4E;  // yellow on red
constexpr std::uint8_t kFlag = 0xF0;  // blinking black on white

// Text of `row` from `column` (1-based) for `count` characters.
std::string Slice(const ScreenModel& s, int row, int column, int count) {
  // Column 1 is index 0 of the row text.
  return s.RowText(row).substr(static_cast<std::size_t>(column - 1),
                               static_cast<std::size_t>(count));
}

// Rows 24-25 of `got` cell for cell as those of `wanted`.
void ExpectSameStatusRows(const ScreenModel& got, const ScreenModel& wanted) {
  for (int row = 24; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(got.At(row, column), wanted.At(row, column)) << row << ";" << column;
    }
  }
}

// The screen given back to the door's output after drawing: rows 1-23,
// bright white, the cursor shown where the door's next output goes.
void ExpectHandedBack(const ScreenModel& s, int row, int column) {
  EXPECT_EQ(s.WindowTop(), 1);
  EXPECT_EQ(s.WindowBottom(), 23);
  EXPECT_EQ(s.Attribute(), 0x0F);
  EXPECT_EQ(s.CursorRow(), row);
  EXPECT_EQ(s.CursorColumn(), column);
  EXPECT_TRUE(s.CursorVisible());
}

// A PCBoard caller at 12:00 who logged on at 11:45 and entered the door at
// 11:50 with 60 minutes left.
class StatusLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    h.MakeRemoteAnsiCaller();
    SessionRecord& r = h.door.rec;
    r.NodeNumber = 3;
    r.ConnectSpeed = "2400";
    r.ErrorCorrecting = -1;
    r.UserName = "JOHN SMITH";
    r.ProgramName = "Gazette";
    r.ProgramVersion = " Version 2.2";
    // Times of day are minutes since midnight, here 705; the door start is 710 and 12:00 is 720.
    r.LogonMinute = 11 * 60 + 45;
    r.DoorStartMinute = 11 * 60 + 50;
    r.MinutesLeft = 60;
    r.DropFileType = kDropPcboardSys;
    r.SysopFlagChar = "X";
    // This text is what the line prints; the minutes online are worked out from LogonMinute, so
    // the two are set separately.
    r.TimeOn = "11:45";
    r.LastDateOn = "03-13-94";
    r.SecurityLevel = 110;
    r.TimesOn = 42;
    r.Uploads = 3;
    r.Downloads = 17;
    // A position away from the corner, so that a cursor not put back after drawing would be
    // noticed.
    r.CursorRow = 8;
    r.CursorColumn = 14;
  }
  SessionRecord& rec() { return h.door.rec; }
  const ScreenModel& screen() { return h.door.screen; }
  DoorHarness h;
};

TEST_F(StatusLineTest, InformationPageLayout) {
  StatusLine(h.door);
  // 720 - 705 = 15 minutes online; 60 - 0 - 10 = 50 left.
  const std::string row24 = "3 (2400E) JOHN SMITH" + std::string(9, ' ') +
                            "Gazette Version 2.2" + std::string(22, ' ') + " 15X11:45 ";
  const std::string row25 = "G (03-13-94)  Sec(0)=110  Times On=42  Up:Dn=3:17" +
                            std::string(10, ' ') + "HOME=Help" + std::string(2, ' ') +
                            " 50 12:00 ";
  // Checks the expected text itself, so that a miscounted gap is reported before the rows are
  // compared.
  ASSERT_EQ(row24.size(), 80u);
  ASSERT_EQ(row25.size(), 80u);
  EXPECT_EQ(screen().RowText(24), row24);
  EXPECT_EQ(screen().RowText(25), row25);
  for (int column = 1; column <= 80; ++column) {
    // The node number has columns 1 and 2, the sysop flag has 74, and everything else is bar.
    const std::uint8_t expected = column <= 2 ? kNode : column == 74 ? kFlag : kBar;
    EXPECT_EQ(screen().At(24, column).attr, expected) << "row 24 column " << column;
    EXPECT_EQ(screen().At(25, column).attr, kBar) << "row 25 column " << column;
  }
}

// The information page comes back after every clear of the screen; drawn
// from the same values it is put back as it came out before. Whatever one
// value it shows changes, the rows are those a first drawing gives.
TEST_F(StatusLineTest, RedrawnWhenAnythingItShowsChanged) {
  const struct {
    const char* name;
    std::function<void(DoorHarness&)> change;
  } cases[] = {
      {"nothing", [](DoorHarness&) {}},
      {"node", [](DoorHarness& d) { d.door.rec.NodeNumber = 12; }},
      {"local mode", [](DoorHarness& d) { d.door.rec.LocalMode = 1; }},
      {"speed", [](DoorHarness& d) { d.door.rec.ConnectSpeed = "14400"; }},
      {"the host's speed word",
       [](DoorHarness& d) {
         d.door.rec.ConnectSpeed = "LOCAL";
         d.door.host.speedWord = "TELNET";
       }},
      {"error correction", [](DoorHarness& d) { d.door.rec.ErrorCorrecting = 0; }},
      {"caller's name", [](DoorHarness& d) { d.door.rec.UserName = "JANE SMITH"; }},
      {"a longer name", [](DoorHarness& d) { d.door.rec.UserName = std::string(60, 'N'); }},
      {"program", [](DoorHarness& d) { d.door.rec.ProgramName = "Herald"; }},
      {"version", [](DoorHarness& d) { d.door.rec.ProgramVersion = " Version 2.3"; }},
      {"a minute online", [](DoorHarness& d) { d.door.rec.LogonMinute -= 1; }},
      {"drop file", [](DoorHarness& d) { d.door.rec.DropFileType = kDropDoorSys; }},
      {"sysop's flag", [](DoorHarness& d) { d.door.rec.SysopFlagChar = "Y"; }},
      {"time on", [](DoorHarness& d) { d.door.rec.TimeOn = "11:44"; }},
      {"terminal", [](DoorHarness& d) { d.door.rec.AnsiTerminal = 0; }},
      {"last date on", [](DoorHarness& d) { d.door.rec.LastDateOn = "03-14-94"; }},
      {"security level", [](DoorHarness& d) { d.door.rec.SecurityLevel = 20; }},
      {"times on", [](DoorHarness& d) { d.door.rec.TimesOn = 1234; }},
      {"uploads", [](DoorHarness& d) { d.door.rec.Uploads = 4; }},
      {"downloads", [](DoorHarness& d) { d.door.rec.Downloads = 18; }},
      {"minutes left", [](DoorHarness& d) { d.door.rec.MinutesLeft = 59; }},
      {"half a minute on", [](DoorHarness& d) { d.clock.Advance(30000); }},
      {"a minute on", [](DoorHarness& d) { d.clock.Advance(60000); }},
      {"an hour on", [](DoorHarness& d) { d.clock.Advance(3600000); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One door draws, changes the value and clears; another, set up the
    // same way, draws once with the value already changed.
    DoorHarness again;
    DoorHarness first;
    for (DoorHarness* d : {&again, &first}) {
      d->MakeRemoteAnsiCaller();
      d->door.rec = rec();
      d->door.host = h.door.host;
    }
    StatusLine(again.door);
    c.change(again);
    c.change(first);
    ClearScreen(again.door, 0);
    ClearScreen(first.door, 0);
    ExpectSameStatusRows(again.door.screen, first.door.screen);
    ExpectHandedBack(again.door.screen, 1, 1);
    ExpectHandedBack(first.door.screen, 1, 1);
  }
}

// Put back, the rows are the page's own whatever was written over them.
TEST_F(StatusLineTest, PutBackOverWhateverCoveredTheRows) {
  StatusLine(h.door);
  const ScreenModel drawn = screen();
  h.door.screen.PutText(24, 1, std::string(80, '#'), 0x1F);
  h.door.screen.PutText(25, 30, "sysop's keys", 0x2E);
  h.door.screen.SetWindow(1, 25);
  h.door.screen.SetCursorVisible(false);
  rec().CursorRow = 3;
  rec().CursorColumn = 7;
  ClearScreen(h.door, 0);
  ExpectSameStatusRows(screen(), drawn);
  ExpectHandedBack(screen(), 1, 1);
  // The help page in between is no information page.
  StatusHelpToggle(h.door);
  ClearScreen(h.door, 0);
  EXPECT_EQ(Slice(screen(), 25, 60, 9), "HOME=Help");
}

TEST_F(StatusLineTest, HandsTheScreenBackToTheDoor) {
  h.door.screen.SetAttribute(0x1E);
  rec().StatusLineState = 1;
  StatusLine(h.door);
  EXPECT_EQ(rec().StatusLineState, 0);
  ExpectHandedBack(screen(), 8, 14);
  // Only rows 24-25 were drawn.
  for (int row = 1; row <= 23; ++row) EXPECT_EQ(screen().RowText(row), std::string(80, ' '));
  EXPECT_TRUE(h.link.sent.empty());
}

TEST_F(StatusLineTest, TimeAccounting) {
  struct Case {
    int hour, minute;
    // All four inputs are set for each case, so one door can serve the whole table.
    int doorStart, logon, left, adjust;
    // A clock earlier than the door start gets 1440 added: 00:10 becomes 1450, and 1450 - 1430 =
    // 20 in the door. When only the logon was before midnight the clock stays 10, and the online
    // count wraps by itself: 10 - 1430 + 1440 = 20. Remaining is left - inDoor - adjust, not below
    // 0, so an adjustment of -5 adds time: 30 - 12 + 5 = 23.
    int clock, inDoor, online, remaining;
  } cases[] = {
      {0, 10, 1430, 1420, 60, 0, 1450, 20, 30, 40},    // past midnight
      {12, 12, 720, 700, 30, -5, 732, 12, 32, 23},     // five minutes given
      {12, 12, 720, 700, 10, 0, 732, 12, 32, 0},       // never below 0
      {12, 12, 720, 700, 13, 0, 732, 12, 32, 1},       // 1 is still 1
      {12, 12, 720, 700, 12, 0, 732, 12, 32, 0},
      {12, 12, 720, 700, 40, 8, 732, 12, 32, 20},      // eight minutes taken
      {0, 10, 5, 1430, 60, 0, 10, 5, 20, 55},          // logged on before midnight
      {23, 59, 0, 0, 999, 0, 1439, 1439, 1439, 0},
  };
  for (const Case& c : cases) {
    h.clock.Set(1994, 3, 15, c.hour, c.minute, 30);
    rec().DoorStartMinute = static_cast<std::int16_t>(c.doorStart);
    rec().LogonMinute = static_cast<std::int16_t>(c.logon);
    rec().MinutesLeft = static_cast<std::int16_t>(c.left);
    rec().TimeAdjust = static_cast<std::int16_t>(c.adjust);
    StatusLine(h.door);
    SCOPED_TRACE(std::to_string(c.hour) + ":" + std::to_string(c.minute));
    EXPECT_EQ(rec().ClockMinute, c.clock);
    EXPECT_EQ(rec().MinutesInDoor, c.inDoor);
    EXPECT_EQ(rec().MinutesOnline, c.online);
    EXPECT_EQ(rec().MinutesRemaining, c.remaining);
  }
}

TEST_F(StatusLineTest, LocalDisplayOffStillCountsButDrawsNothing) {
  rec().LocalDisplay = 0;
  rec().StatusLineState = 1;
  const auto before = screen().Cells();
  StatusLine(h.door);
  EXPECT_EQ(screen().Cells(), before);
  // Nothing was redrawn, so the state still names the help page, while the four counts below are
  // brought up to date.
  EXPECT_EQ(rec().StatusLineState, 1);
  EXPECT_EQ(rec().ClockMinute, 720);
  EXPECT_EQ(rec().MinutesInDoor, 10);
  EXPECT_EQ(rec().MinutesOnline, 15);
  EXPECT_EQ(rec().MinutesRemaining, 50);
}

TEST_F(StatusLineTest, MinuteFieldsEndInColumn73) {
  struct Case {
    int minutes;
    std::string shown;  // columns 70-73
  } cases[] = {
      {0, "   0"}, {5, "   5"}, {42, "  42"}, {999, " 999"}, {1000, "1000"}, {1439, "1439"},
  };
  for (const Case& c : cases) {
    // Minutes left = c.minutes: nothing spent in the door yet.
    rec().DoorStartMinute = 720;
    rec().MinutesLeft = static_cast<std::int16_t>(c.minutes);
    // Minutes online = c.minutes, counted back from 12:00 (and past midnight).
    rec().LogonMinute = static_cast<std::int16_t>((720 - c.minutes + 1440) % 1440);
    // Adding 1440 before the remainder keeps the value from going negative: 1439 minutes back from
    // 720 gives 721, which is 12:01 the day before.
    StatusLine(h.door);
    SCOPED_TRACE(c.minutes);
    EXPECT_EQ(Slice(screen(), 25, 70, 4), c.shown);
    EXPECT_EQ(Slice(screen(), 24, 70, 4), c.shown);
  }
}

TEST_F(StatusLineTest, WideMinuteCountsKeepTheirStartingColumn) {
  rec().MinutesLeft = 12345;
  rec().DoorStartMinute = 720;
  StatusLine(h.door);
  // Five digits from column 70; the clock in 75-79 is drawn after them.
  EXPECT_EQ(Slice(screen(), 25, 70, 10), "1234512:00");
}

TEST_F(StatusLineTest, TimesOnForms) {
  // A count below 10 is followed by three blanks and has a place for the sign in front; from 10 up
  // there are two blanks and no sign place, and from 1,000 up the digits are grouped with commas.
  struct Case {
    int timesOn;
    std::string shown;
  } cases[] = {
      {7, "Times On= 7   Up:Dn="},     {0, "Times On= 0   Up:Dn="},
      {-3, "Times On=-3   Up:Dn="},    {10, "Times On=10  Up:Dn="},
      {42, "Times On=42  Up:Dn="},     {100, "Times On=100  Up:Dn="},
      {999, "Times On=999  Up:Dn="},   {1000, "Times On=1,000  Up:Dn="},
      {1234, "Times On=1,234  Up:Dn="}, {9999, "Times On=9,999  Up:Dn="},
      {12345, "Times On=12,345  Up:Dn="}, {32767, "Times On=32,767  Up:Dn="},
  };
  for (const Case& c : cases) {
    rec().TimesOn = static_cast<std::int16_t>(c.timesOn);
    StatusLine(h.door);
    // The text before this field fills 26 columns with the fixture's three-digit security level,
    // so it starts in 27.
    EXPECT_EQ(Slice(screen(), 25, 27, static_cast<int>(c.shown.size())), c.shown) << c.timesOn;
  }
}

TEST_F(StatusLineTest, NodeNumberField) {
  struct Case {
    int node;
    std::string shown;  // columns 1-3
    // One digit is padded to two yellow cells. A third digit takes the column where the bracket
    // would stand and is yellow as well.
    int yellowCells;
  } cases[] = {{3, "3 (", 2}, {12, "12(", 2}, {0, "0 (", 2}, {123, "123", 3}};
  for (const Case& c : cases) {
    rec().NodeNumber = static_cast<std::int16_t>(c.node);
    StatusLine(h.door);
    SCOPED_TRACE(c.node);
    EXPECT_EQ(Slice(screen(), 24, 1, 3), c.shown);
    for (int column = 1; column <= 4; ++column) {
      EXPECT_EQ(screen().At(24, column).attr, column <= c.yellowCells ? kNode : kBar) << column;
    }
  }
}

TEST_F(StatusLineTest, ErrorCorrectionMark) {
  struct Case {
    std::int16_t localMode;
    std::int16_t errorCorrecting;
    std::string speed;
    std::string shown;
    std::string speedWord = {};  // what the drop file had where its reader put LOCAL
  } cases[] = {
      {0, -1, "2400", "(2400E) "},  // the -1 of most drop files
      {0, 1, "2400", "(2400E) "},   // DOOR.SYS "Y"
      {0, 0, "2400", "(2400) "},
      {1, -1, "LOCAL", "(LOCAL) "},
      {1, -1, "LOCAL", "(LOCAL) ", "0"},
      // A link the host named makes a call with a speed of 0 remote: the
      // speed as the host wrote it, never LOCAL with the mark.
      {0, -1, "LOCAL", "(0E) ", "0"},
      {0, 0, "LOCAL", "(0) ", "0"},
      {0, -1, "LOCAL", "(38400E) ", "38400"},
      {0, -1, "LOCAL", "(LOCAL) "},
  };
  for (const Case& c : cases) {
    rec().LocalMode = c.localMode;
    rec().ErrorCorrecting = c.errorCorrecting;
    rec().ConnectSpeed = c.speed;
    h.door.host.speedWord = c.speedWord;
    StatusLine(h.door);
    EXPECT_EQ(Slice(screen(), 24, 3, static_cast<int>(c.shown.size()) + 4), c.shown + "JOHN");
  }
}

TEST_F(StatusLineTest, SysopFlagOnlyForPcboardFiles) {
  // The flag needs one of the two PCBoard file types and a character to show; otherwise column 74
  // is a plain blank of the bar, without the blinking attribute.
  struct Case {
    std::int16_t dropFile;
    std::string flag;
    Cell shown;
  } cases[] = {
      {kDropPcboardSys, "X", Cell{'X', kFlag}}, {kDropUsersSys, "S", Cell{'S', kFlag}},
      {kDropDoorSys, "X", Cell{' ', kBar}},     {kDropNone, "X", Cell{' ', kBar}},
      {kDropPcboardSys, "", Cell{' ', kBar}},
  };
  for (const Case& c : cases) {
    rec().DropFileType = c.dropFile;
    rec().SysopFlagChar = c.flag;
    StatusLine(h.door);
    EXPECT_EQ(screen().At(24, 74), c.shown) << c.dropFile;
    EXPECT_EQ(Slice(screen(), 24, 75, 5), "11:45");
  }
}

TEST_F(StatusLineTest, ProgramNameColumn) {
  // The centred column is (79 - length) / 2 with halves going to the even number, so 16 characters
  // give 32 and 22 give 28. It is used unless the cursor after the user name is already past it;
  // then the program starts two columns after the cursor, so a cursor at 31 gives 33.
  struct Case {
    std::string user;
    std::string version;  // "Gazette" comes before it
    int column;
  } cases[] = {
      // Centred in 79 columns, a half to the even neighbour.
      {"JOHN SMITH", " Version 2.2", 30},     // 19 characters: 60 / 2
      {"JOHN SMITH", " V2.20", 33},           // 13: 66 / 2
      {"JOHN SMITH", " Ver 2.22", 32},        // 16: 31.5
      {"JOHN SMITH", " Vers 2.22", 31},       // 17: 62 / 2
      {"JOHN SMITH", " Version 2.22", 30},    // 20: 29.5
      {"JOHN SMITH", " Version 2.2ab", 29},   // 21: 58 / 2
      {"JOHN SMITH", " Version 2.2abc", 28},  // 22: 28.5
      // A long name: two columns on from where the name ends.
      {std::string(18, 'N'), " Version 2.2", 30},  // the cursor at 29
      {std::string(19, 'N'), " Version 2.2", 30},  // the cursor at 30
      {std::string(20, 'N'), " Version 2.2", 33},  // the cursor at 31
      {std::string(30, 'N'), " Version 2.2", 43},  // the cursor at 41
  };
  for (const Case& c : cases) {
    rec().UserName = c.user;
    rec().ProgramVersion = c.version;
    StatusLine(h.door);
    const std::string program = "Gazette" + c.version;
    SCOPED_TRACE(c.user + program);
    EXPECT_EQ(Slice(screen(), 24, c.column, static_cast<int>(program.size())), program);
    // The user name starts in column 11, after the ten characters of "3 (2400E) ".
    const int nameEnd = 10 + static_cast<int>(c.user.size());
    // With 19 letters the name ends in column 29 and the program starts in 30, which leaves no gap
    // to look at.
    if (c.column > nameEnd + 1) {
      EXPECT_EQ(Slice(screen(), 24, nameEnd + 1, c.column - nameEnd - 1),
                std::string(static_cast<std::size_t>(c.column - nameEnd - 1), ' '));
    }
  }
}

// Row 24 of the fixture's caller with `name` shown and the program's name
// from `programColumn`.
std::string TopRowWith(const std::string& name, int programColumn) {
  std::string row = "3 (2400E) " + name;
  row.resize(static_cast<std::size_t>(programColumn - 1), ' ');
  row += "Gazette Version 2.2";
  row.resize(70, ' ');
  return row + " 15X11:45 ";
}

// A long name never runs into the program's name, nor pushes it into the
// minutes: it is cut so that two blanks stand before the program's name and
// one after it.
TEST_F(StatusLineTest, ALongNameIsCutBeforeItReachesTheOtherFields) {
  struct Case {
    std::size_t length;  // of the caller's name, from column 11
    std::size_t shown;   // characters of it on the screen
    int programColumn;
  } cases[] = {
      {17, 17, 30},   // ends in column 27: two blanks before the program's name
      {18, 17, 30},   // would leave one blank
      {19, 17, 30},   // would touch it
      {20, 20, 33},   // ends in column 30: the program's name two columns on
      {37, 37, 50},   // the program's name ends in column 68
      {38, 37, 50},   // would put the program's name against the minutes
      {60, 37, 50},   // would write the minutes over the program's name
      {200, 37, 50},
  };
  for (const Case& c : cases) {
    rec().UserName = std::string(c.length - 1, 'N') + "Z";
    rec().MinutesLeft = 60;
    StatusLine(h.door);
    const std::string shown = rec().UserName.substr(0, c.shown);
    EXPECT_EQ(screen().RowText(24), TopRowWith(shown, c.programColumn)) << c.length;
    EXPECT_EQ(rec().UserName.size(), c.length) << "only the screen's copy is cut";
  }
}

TEST_F(StatusLineTest, AVeryLongProgramNameStartsAfterTheUser) {
  rec().ProgramName = std::string(90, 'G');
  rec().ProgramVersion = "";
  StatusLine(h.door);
  // (79 - 90) / 2 lies left of the screen; the cursor stands beyond it.
  EXPECT_EQ(Slice(screen(), 24, 1, 25), "3 (2400E) JOHN SMITH  GGG");
}

TEST_F(StatusLineTest, PlainTerminalMark) {
  rec().AnsiTerminal = 0;
  StatusLine(h.door);
  // The same cell shows G for the fixture's ANSI caller.
  EXPECT_EQ(screen().At(25, 1).ch, 'A');
}

TEST_F(StatusLineTest, LongFieldsAreClippedAtTheRightEdge) {
  rec().UserName = std::string(200, 'N');
  rec().TimeOn = "11:45:59:99";
  StatusLine(h.door);
  // The time keeps its place at column 75 over the long name, and only six of its eleven
  // characters fit before the edge.
  EXPECT_EQ(Slice(screen(), 24, 75, 6), "11:45:");
  EXPECT_EQ(screen().CursorRow(), 8);
  EXPECT_EQ(screen().WindowBottom(), 23);
}

class StatusHelpToggleTest : public StatusLineTest {};

TEST_F(StatusHelpToggleTest, PcboardHelpPage) {
  rec().PrinterOn = -1;
  rec().PageBell = 0;
  rec().CallerAlarm = -1;
  // Drawing the information page first means the help page has to cover all of it, including the
  // blinking cell in column 74.
  StatusLine(h.door);
  StatusHelpToggle(h.door);
  EXPECT_EQ(rec().StatusLineState, 1);
  // The bytes 0x18 to 0x1b are the up, down, right and left arrows in code page 437. The blank
  // after each one also ends the hex escape.
  const std::string legend =
      "ALT-N = NEXT   ALT-X = DOS    \x18 = Time+   \x19 = Time-   \x1a = Level+   \x1b = Level-";
  ASSERT_EQ(legend.size(), 77u);
  EXPECT_EQ(screen().RowText(24), "3 " + legend + " ");
  EXPECT_EQ(screen().RowText(25),
            "  F3=Print[Y]  F4=Page[N]  F5=Shell  F7=Alarm[Y]  F8=Dump  F9=Display  F10=Chat ");
  EXPECT_EQ(screen().At(24, 1).attr, kNode);
  EXPECT_EQ(screen().At(24, 2).attr, kNode);
  for (int column = 3; column <= 80; ++column) {
    EXPECT_EQ(screen().At(24, column).attr, kBar) << column;
    EXPECT_EQ(screen().At(25, column).attr, kBar) << column;
  }
  EXPECT_EQ(screen().WindowBottom(), 23);
  EXPECT_EQ(screen().CursorRow(), 8);
  EXPECT_EQ(screen().CursorColumn(), 14);
  EXPECT_TRUE(screen().CursorVisible());
  EXPECT_EQ(screen().Attribute(), 0x0F);
}

TEST_F(StatusHelpToggleTest, OtherDropFilesHelpPage) {
  for (std::int16_t kind : {kDropNone, kDropDoorSys, kDropTriBbs}) {
    rec().DropFileType = kind;
    // Without this the second turn of the loop would toggle back to the information page.
    rec().StatusLineState = 0;
    rec().PrinterOn = 0;
    rec().PageBell = -1;
    rec().CallerAlarm = 1;  // only -1 counts as on
    StatusHelpToggle(h.door);
    const std::string legend =
        " \x18 = Add Time     \x19 = Subtract Time     \x1a = Add Level     \x1b = Subtract Level ";
    ASSERT_EQ(legend.size(), 77u);
    EXPECT_EQ(screen().RowText(24), "3 " + legend + " ") << kind;
    // These columns hold the printer, page bell and alarm switches, in that order.
    EXPECT_EQ(Slice(screen(), 25, 11, 3), "[N]");
    EXPECT_EQ(Slice(screen(), 25, 23, 3), "[Y]");
    EXPECT_EQ(Slice(screen(), 25, 46, 3), "[N]");
  }
}

TEST_F(StatusHelpToggleTest, TogglingBackShowsTheInformationPage) {
  StatusLine(h.door);
  const std::string information24 = screen().RowText(24);
  const std::string information25 = screen().RowText(25);
  StatusHelpToggle(h.door);
  // Makes sure that another page really was shown in between; otherwise the final comparison would
  // prove nothing.
  EXPECT_NE(screen().RowText(25), information25);
  StatusHelpToggle(h.door);
  EXPECT_EQ(rec().StatusLineState, 0);
  EXPECT_EQ(screen().RowText(24), information24);
  EXPECT_EQ(screen().RowText(25), information25);
}

TEST_F(StatusHelpToggleTest, TheNextRedrawReplacesTheHelpPage) {
  StatusHelpToggle(h.door);
  h.clock.Advance(30000);
  // StatusLine draws the information page whatever the state was, so the help page lasts only
  // until the next redraw.
  StatusLine(h.door);
  EXPECT_EQ(rec().StatusLineState, 0);
  EXPECT_EQ(Slice(screen(), 25, 60, 9), "HOME=Help");
}

TEST_F(StatusHelpToggleTest, LocalDisplayOffOnlyFlipsTheState) {
  rec().LocalDisplay = 0;
  const auto before = screen().Cells();
  StatusHelpToggle(h.door);
  EXPECT_EQ(rec().StatusLineState, 1);
  StatusHelpToggle(h.door);
  // With the display off StatusLine leaves the state alone, so the change back to 0 is the
  // toggle's own work.
  EXPECT_EQ(rec().StatusLineState, 0);
  EXPECT_EQ(screen().Cells(), before);
}

}  // namespace
}  // namespace gazette
