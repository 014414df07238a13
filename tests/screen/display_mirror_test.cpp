// The local copy of what DisplayText shows is taken into the screen model
// in pieces (text runs as blocks, colour switches as numbers). Whatever the
// text holds, the model must come out exactly as it does when it reads the
// caller's bytes one at a time, the way the parser takes them at worst.
#include "screen/display.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/fakes.h"

namespace gazette {
namespace {

using testing::DoorHarness;

std::string Esc(const std::string& tail) { return "\x1b" + tail; }

// Repeats A to Z, so a letter that lands in the wrong cell shows up: Letters(30) is the alphabet
// followed by ABCD.
std::string Letters(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text.push_back(static_cast<char>('A' + i % 26));
  return text;
}

// One call of DisplayText. The defaults describe yellow on blue at row 5, column 10, for an ANSI
// caller with graphics and the local screen shown, so a case names only what differs. In the three
// flags -1 means on and 0 means off.
struct MirrorCase {
  const char* name;
  std::string text;
  int foreground = 14;
  int background = 1;
  int blink = 0;
  int beep = 0;
  int row = 5;
  int column = 10;
  int codes = 0;
  std::int16_t ansi = -1;
  std::int16_t graphics = -1;
  std::int16_t display = -1;  // the local screen shown (else the hidden copy)
  // What the screen holds before the call.
  std::function<void(ScreenModel&)> before = nullptr;
  // The caller's bytes when they can be written down here (no codes).
  std::string sent = "";
};

// Each row of the window different, so a scroll shows.
void NumberedRows(ScreenModel& s) {
  // Rows 1 to 23 are the part that scrolls; the two rows below it are left out. The colour number
  // is row % 8, so row 9 has the colour of row 1 and only the number in the text tells them apart.
  for (int row = 1; row <= 23; ++row) {
    s.Write(Esc("[" + std::to_string(row) + ";1f") + Esc("[0;3" + std::to_string(row % 8) + ";40m") +
            "row " + std::to_string(row));
  }
}

std::vector<MirrorCase> Cases() {
  // The reset that closes the output for an ANSI caller. It stands at the end of the expected
  // bytes even when the text is empty or leaves a sequence open.
  const std::string R = Esc("[0m");
  std::vector<MirrorCase> cases;
  const std::string thirty = Letters(30);
  // Columns 70 to 80 take 11 of the 30 letters, and the other 19 go on in the next row.
  cases.push_back({.name = "a run crossing the right margin", .text = thirty, .row = 5, .column = 70,
                   .sent = Esc("[5;70f") + Esc("[1;33;44m") + thirty + R});
  const std::string fifty = Letters(50);
  cases.push_back({.name = "a run wrapping on the last row scrolls the window", .text = fifty,
                   .row = 23, .column = 60, .before = NumberedRows,
                   .sent = Esc("[23;60f") + Esc("[1;33;44m") + fifty + R});
  // From row 22 the first 160 letters fill rows 22 and 23. The 140 left need two more rows, so the
  // window scrolls inside a single run.
  const std::string long_text = Letters(300);
  cases.push_back({.name = "a text longer than the caller's copy holds in place",
                   .text = long_text, .row = 22, .column = 1, .before = NumberedRows,
                   .sent = Esc("[22;1f") + Esc("[1;33;44m") + long_text + R});
  cases.push_back({.name = "a colour change inside a run", .text = "abc%}def} ghi *{dim{ end",
                   .foreground = 12, .background = 0, .codes = 1});
  // The bracket takes column 40 and 40 letters fill the row, so the other 30 wrap and scroll while
  // the coded colour is still in force.
  cases.push_back({.name = "colour codes on the last row", .text = "(%}" + Letters(70) + "}) go",
                   .foreground = 12, .background = 0, .row = 23, .column = 40, .codes = 1,
                   .before = NumberedRows});
  // A bell inside the text does reach the local model, unlike the one asked for with beep in the
  // next case, so the bell counts must agree here.
  cases.push_back({.name = "a bell inside a run", .text = "ab\acd",
                   .sent = Esc("[5;10f") + Esc("[1;33;44m") + "ab\acd" + R});
  cases.push_back({.name = "a bell after the text goes to the caller only", .text = "ring",
                   .beep = 1, .sent = Esc("[5;10f") + Esc("[1;33;44m") + "ring" + R + "\a"});
  // The literal is split after \x01 because the e that follows is a hex digit and would join the
  // escape. The length is given because of the zero byte inside: 12 counts the eleven characters
  // written and the literal's own terminator, so the text ends in a second zero.
  const std::string controls("a\tb\bc\rd\x01" "e\0f", 12);
  cases.push_back({.name = "controls and glyphs inside a run", .text = controls,
                   .sent = Esc("[5;10f") + Esc("[1;33;44m") + controls + R});
  cases.push_back({.name = "a form feed inside a run", .text = "top\fafter", .before = NumberedRows,
                   .sent = Esc("[5;10f") + Esc("[1;33;44m") + "top\fafter" + R});
  cases.push_back({.name = "a line feed inside a run", .text = "one\ntwo", .row = 23,
                   .before = NumberedRows,
                   .sent = Esc("[23;10f") + Esc("[1;33;44m") + "one\ntwo" + R});
  // The text itself moves the cursor and changes the colour halfway: X belongs at row 2, column 3,
  // and Y follows it in bright green.
  const std::string sequences = "a" + Esc("[2;3fX") + Esc("[1;32mY");
  cases.push_back({.name = "sequences inside the text", .text = sequences,
                   .sent = Esc("[5;10f") + Esc("[1;33;44m") + sequences + R});
  // The escape of the closing reset arrives while the text's own sequence is unfinished, so the
  // model has to treat the two as the byte stream does.
  cases.push_back({.name = "a text that leaves a sequence open", .text = "abc" + Esc("[3"),
                   .sent = Esc("[5;10f") + Esc("[1;33;44m") + "abc" + Esc("[3") + R});
  cases.push_back({.name = "a text that ends in a lone escape", .text = "abc\x1b",
                   .sent = Esc("[5;10f") + Esc("[1;33;44m") + "abc\x1b" + R});
  // Here the unfinished sequence is in the model before the call, and the first byte it meets is
  // the escape of the position.
  cases.push_back({.name = "a sequence open before the call", .text = "plain",
                   .before = [](ScreenModel& s) { s.Write(Esc("[3")); },
                   .sent = Esc("[5;10f") + Esc("[1;33;44m") + "plain" + R});
  cases.push_back({.name = "an escape open before the call", .text = "plain",
                   .before = [](ScreenModel& s) { s.Write("\x1b"); },
                   .sent = Esc("[5;10f") + Esc("[1;33;44m") + "plain" + R});
  cases.push_back({.name = "codes after a sequence open before the call", .text = "x{a{y",
                   .codes = 1, .before = [](ScreenModel& s) { s.Write(Esc("[1;")); }});
  // The blink sequence starts with 5 and carries no bold of its own. Bold comes from the sequence
  // before it and stays, as nothing resets it in between.
  cases.push_back({.name = "a blinking bold colour", .text = "blink", .foreground = 12,
                   .background = 2, .blink = 1,
                   .sent = Esc("[5;10f") + Esc("[1;31;42m") + Esc("[5;31;42m") + "blink" + R});
  cases.push_back({.name = "a blinking normal colour keeps the bold of before", .text = "blink",
                   .foreground = 4, .background = 0, .blink = 1,
                   .before = [](ScreenModel& s) { s.Write(Esc("[1;36;45m")); },
                   .sent = Esc("[5;10f") + Esc("[5;31;40m") + "blink" + R});
  cases.push_back({.name = "colours out of range", .text = "range", .foreground = 99,
                   .background = 9, .sent = Esc("[5;10f") + Esc("[1;37;40m") + "range" + R});
  // Without graphics the codes are still taken out of the text, and the position and the reset are
  // still sent; only the colours are missing.
  cases.push_back({.name = "without graphics", .text = "plain {x{", .codes = 1, .graphics = 0,
                   .sent = Esc("[5;10f") + "plain x" + R});
  cases.push_back({.name = "not an ANSI terminal", .text = "plain\ttext", .ansi = 0,
                   .sent = "plain\ttext"});
  cases.push_back({.name = "the hidden screen while the display is off", .text = Letters(90),
                   .row = 23, .column = 1, .display = 0, .before = NumberedRows,
                   .sent = Esc("[23;1f") + Esc("[1;33;44m") + Letters(90) + R});
  cases.push_back({.name = "codes on the hidden screen", .text = "a%}b}c", .foreground = 7,
                   .background = 0, .codes = 1, .display = 0});
  // Thirty coded numbers, each switching to the code's colour and back. What is shown is 10 pieces
  // of two characters and 20 of three, 80 in all, which fills row 3 exactly.
  std::string many;
  for (int i = 0; i < 30; ++i) many += "@" + std::to_string(i) + "@-";
  cases.push_back({.name = "more colour switches than are kept", .text = many, .foreground = 7,
                   .background = 0, .row = 3, .column = 1, .codes = 1});
  // The coded stretch holds a cursor move, so a is shown in place and b at row 9, column 9, both
  // in the code's colour.
  cases.push_back({.name = "codes with a sequence inside", .text = "x{a" + Esc("[9;9fb{c"),
                   .codes = 1});
  cases.push_back({.name = "an empty text", .text = "", .foreground = 0, .background = 0,
                   .sent = Esc("[5;10f") + Esc("[0;30;40m") + R});
  return cases;
}

// Every cell, the cursor, the attribute and the bells alike.
void ExpectSameScreen(ScreenModel& got, ScreenModel& wanted) {
  // EXPECT_TRUE on the comparison keeps a failure from printing both grids in full.
  EXPECT_TRUE(got.Cells() == wanted.Cells());
  EXPECT_EQ(got.CursorRow(), wanted.CursorRow());
  EXPECT_EQ(got.CursorColumn(), wanted.CursorColumn());
  EXPECT_EQ(got.Attribute(), wanted.Attribute());
  EXPECT_EQ(got.BetweenSequences(), wanted.BetweenSequences());
  EXPECT_EQ(got.TakeBells(), wanted.TakeBells());
}

// The expected screen is built from the bytes that really went to the caller, fed singly into a
// copy of the model. This way the cases with codes need no written byte string and still check
// that the two sides agree.
TEST(DisplayTextMirror, TheLocalScreenIsWhatTheCallersBytesMakeOfItOneByOne) {
  for (const MirrorCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    DoorHarness h;
    h.MakeRemoteAnsiCaller();
    h.door.rec.AnsiTerminal = c.ansi;
    h.door.rec.GraphicsOn = c.graphics;
    h.door.rec.LocalDisplay = c.display;
    ScreenModel& mirror = h.door.CallerScreen();
    ScreenModel& other = c.display == -1 ? h.door.hiddenScreen : h.door.screen;
    if (c.before) c.before(mirror);
    // Copied after the case's preparation and before the call, so both models start with the same
    // cells, attribute and unfinished sequence.
    ScreenModel wanted = mirror;
    const ScreenModel otherBefore = other;

    DisplayText(h.door, c.text, c.foreground, c.background, c.blink, c.beep, c.row, c.column, 0,
                0, 0, c.codes);

    std::string bytes = h.link.sent;
    // A case without codes must give its bytes, since an empty sent is compared too. Only cases
    // with codes may leave them out.
    if (!c.sent.empty() || c.codes == 0) {
      EXPECT_EQ(bytes, c.sent);
    }
    if (c.beep != 0) {
      // back() and pop_back() need a string that is not empty, hence ASSERT here and not EXPECT.
      ASSERT_FALSE(bytes.empty());
      ASSERT_EQ(bytes.back(), '\a');
      bytes.pop_back();  // not on the local screen
    }
    // A caller without ANSI gets no position in the bytes, yet the local copy lands at the row and
    // column asked for, so the cursor is placed by hand first.
    wanted.SetCursor(c.row, c.column);
    for (const char ch : bytes) wanted.Write(std::string_view(&ch, 1));
    // The bytes of an ANSI caller end in a reset, but the call leaves the model at bright white on
    // black, which no byte tells.
    wanted.SetAttribute(0x0F);
    ExpectSameScreen(mirror, wanted);
    // The parser is left in the same state: what comes next lands alike.
    const std::string next = "1;2HZ" + Esc("[7mQ");
    // Inside an open sequence "1;2H" would finish it and move the cursor; outside one it is
    // printed as text. Parsers in different states therefore leave different cells.
    mirror.Write(next);
    wanted.Write(next);
    ExpectSameScreen(mirror, wanted);
    // The other screen is left alone; the local one, while hidden, takes
    // the plain attribute.
    EXPECT_TRUE(other.Cells() == otherBefore.Cells());
    EXPECT_EQ(other.CursorRow(), otherBefore.CursorRow());
    EXPECT_EQ(other.CursorColumn(), otherBefore.CursorColumn());
    EXPECT_EQ(other.Attribute(), c.display == -1 ? otherBefore.Attribute() : 0x0F);
  }
}

// The reader's rows take the same path with a line end after each: the
// window scrolls by the row's line end once the bottom is reached.
TEST(DisplayTextMirror, RowsWithLineEndsScrollAsTheBytesWould) {
  DoorHarness h;
  h.MakeRemoteAnsiCaller();
  NumberedRows(h.door.screen);
  ScreenModel wanted = h.door.screen;
  h.door.rec.CursorRow = 21;
  h.door.rec.CursorColumn = 1;
  std::size_t from = 0;
  for (int i = 0; i < 5; ++i) {
    const std::string row = "row of news " + std::to_string(i) + " " + Letters(60 + i);
    // Read before the call, which moves the tracked row on.
    const int atRow = h.door.rec.CursorRow;
    ShowText(h.door, row, 14, 0, 0, 0, 0, 0, 1, 0, 0, 0);
    // The link gathers the bytes of all calls; from marks where this row's begin.
    const std::string bytes = h.link.sent.substr(from);
    from = h.link.sent.size();
    const std::string shown = Esc("[" + std::to_string(atRow) + ";1f") + Esc("[1;33;40m") + row +
                              Esc("[0m");
    // Only the front is compared. The line ends that follow are left out and stand in the expected
    // model as a single LineEnd.
    ASSERT_EQ(bytes.substr(0, shown.size()), shown);
    wanted.SetCursor(atRow, 1);
    for (const char ch : shown) wanted.Write(std::string_view(&ch, 1));
    wanted.LineEnd();  // in the attribute the reset left
    wanted.SetAttribute(0x0F);
    SCOPED_TRACE(i);
    ExpectSameScreen(h.door.screen, wanted);
  }
}

// ShowText is DisplayText without the copy it returns.
TEST(DisplayTextMirror, ShowTextSendsAndShowsWhatDisplayTextDoes) {
  for (const MirrorCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    DoorHarness one;
    DoorHarness two;
    for (DoorHarness* h : {&one, &two}) {
      h->MakeRemoteAnsiCaller();
      h->door.rec.AnsiTerminal = c.ansi;
      h->door.rec.GraphicsOn = c.graphics;
      h->door.rec.LocalDisplay = c.display;
      if (c.before) c.before(h->door.CallerScreen());
    }
    DisplayText(one.door, c.text, c.foreground, c.background, c.blink, c.beep, c.row, c.column, 1,
                0, 1, c.codes);
    ShowText(two.door, c.text, c.foreground, c.background, c.blink, c.beep, c.row, c.column, 1, 0,
             1, c.codes);
    EXPECT_EQ(one.link.sent, two.link.sent);
    // The same bytes cut into different sends would pass the check above but fail here.
    EXPECT_EQ(one.link.sends, two.link.sends);
    ExpectSameScreen(one.door.CallerScreen(), two.door.CallerScreen());
    EXPECT_EQ(one.door.rec.CursorRow, two.door.rec.CursorRow);
    EXPECT_EQ(one.door.rec.CursorColumn, two.door.rec.CursorColumn);
  }
}

}  // namespace
}  // namespace gazette
