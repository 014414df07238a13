/*
 * Checks the two pause prompts, which show a line of text, wait for one key from either side and
 * leave that key in rec.InputLine. Plain callers get the prompt as ordinary text in the flow of
 * lines, so those cases compare all bytes sent. ANSI callers get it on row 23, so those tests look
 * for the prompt, the erasing around it and the cursor returning to where it was. Keys are queued
 * with a delay, so the prompt is already out when they arrive.
 */
#include "door/prompts.h"

#include <gtest/gtest.h>

#include <string>

#include "door/door_fixtures.h"
#include "screen/display.h"
#include "support/fakes.h"

namespace gazette {
namespace {

using testing::DoorHarness;
using testing::LocalCells;
using testing::MakeRemotePlainCaller;
using testing::StartClockAt;

const std::string kEsc = "\x1b";

std::string Blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

struct PlainPromptCase {
  bool orExit;
  int row;
  std::string sent;  // before the key
};

// The case by its name in test output, not as a dump of its bytes.
void PrintTo(const PlainPromptCase& c, std::ostream* out) { *out << (c.orExit ? "enter or exit" : "enter") << " at row " << c.row; }

class PlainPromptTest : public ::testing::TestWithParam<PlainPromptCase> {};

TEST_P(PlainPromptTest, PromptIsAnOrdinaryLineAndTheKeyIsNotShown) {
  const PlainPromptCase& c = GetParam();
  DoorHarness h;
  MakeRemotePlainCaller(h);
  StartClockAt(h, 12, 0, 0);
  h.door.rec.CursorRow = static_cast<std::int16_t>(c.row);
  // A column other than 1 means the prompt would start in the middle of a line, which is why the
  // expected bytes begin with a line end.
  h.door.rec.CursorColumn = 7;
  h.link.QueueInput("x", 1'000);
  h.link.QueueInput("more");
  if (c.orExit) {
    PressEnterOrExit(h.door);
  } else {
    PressEnter(h.door);
  }
  // The comparison covers everything sent, so an echo of x would fail it.
  EXPECT_EQ(h.link.sent, c.sent);
  EXPECT_EQ(h.door.rec.InputLine, "x");
  EXPECT_EQ(h.door.rec.PromptPending, 0);
  // Only the one key was taken.
  EXPECT_EQ(h.door.serial.SerialReadChar(), 'm');
}

const std::string kPlainEnter = Blanks(27) + " Press (ENTER) to Continue ";
// Forty characters after twenty blanks are centred on 80 columns. Unlike the prompt for Enter
// alone, this one is followed by a line end.
const std::string kPlainEnterOrExit = Blanks(20) + "Press (ENTER) to Continue or (E) to Exit";

// On row 23 every line end also brings the spare line end of the bottom row.
INSTANTIATE_TEST_SUITE_P(
    Prompts, PlainPromptTest,
    ::testing::Values(PlainPromptCase{false, 5, "\r\n" + kPlainEnter},
                      PlainPromptCase{false, 23, "\r\n\r\n" + kPlainEnter},
                      PlainPromptCase{true, 5, "\r\n" + kPlainEnterOrExit + "\r\n"},
                      PlainPromptCase{true, 23, "\r\n\r\n" + kPlainEnterOrExit + "\r\n\r\n"}));

TEST(PressEnterTest, AnsiPromptOnRowTwentyThreeIsErasedAndTheCursorComesBack) {
  DoorHarness h;
  h.MakeRemoteAnsiCaller();
  StartClockAt(h, 12, 0, 0);
  h.door.rec.CursorRow = 10;
  h.door.rec.CursorColumn = 5;
  h.link.QueueInput("\r", 1'000);
  PressEnter(h.door);
  // The prompt is 27 characters wide with its outer blanks, and half of the remaining 53, rounded
  // down, gives column 26. The key's name is sent in its own colour, blinking, so the text is
  // split into three pieces.
  const std::string prompt = kEsc + "[23;26f" + kEsc + "[1;31;40m Press (" + kEsc + "[0m" + kEsc +
                             "[1;37;40m" + kEsc + "[5;37;40mENTER" + kEsc + "[0m" + kEsc +
                             "[1;31;40m) to Continue " + kEsc + "[0m";
  const std::size_t at = h.link.sent.find(prompt);
  ASSERT_NE(at, std::string::npos) << h.link.sent;
  // Row 23 is erased before and after the prompt.
  const std::string erase = kEsc + "[0K";
  EXPECT_LT(h.link.sent.find(erase), at);
  EXPECT_NE(h.link.sent.find(erase, at), std::string::npos);
  EXPECT_EQ(h.door.rec.InputLine, "");
  EXPECT_EQ(h.door.rec.CursorRow, 10);
  EXPECT_EQ(h.door.rec.CursorColumn, 5);
  EXPECT_EQ(h.door.screen.RowText(23), Blanks(80));
  // Cleared so that the next output starts at the first byte. Its opening position proves that the
  // caller's cursor returns to row 10, column 5, and not just the record of it.
  h.link.sent.clear();
  DisplayText(h.door, "next", 15);
  EXPECT_EQ(h.link.sent.substr(0, 7), kEsc + "[10;5f");
}

TEST(PressEnterOrExitTest, AnsiPromptNamesBothKeysAndLeavesTheKeyForTheCaller) {
  DoorHarness h;
  h.MakeRemoteAnsiCaller();
  StartClockAt(h, 12, 0, 0);
  h.door.rec.CursorRow = 22;
  h.door.rec.CursorColumn = 1;
  h.link.QueueInput("E", 1'000);
  PressEnterOrExit(h.door);
  // " Press (ENTER) to Continue or (E) to Exit " is 42 long: column 19.
  const std::string prompt = kEsc + "[23;19f" + kEsc + "[1;31;40m Press (" + kEsc + "[0m" + kEsc +
                             "[1;37;40m" + kEsc + "[5;37;40mENTER" + kEsc + "[0m" + kEsc +
                             "[1;31;40m) to Continue or (" + kEsc + "[0m" + kEsc + "[1;37;40m" +
                             kEsc + "[5;37;40mE" + kEsc + "[0m" + kEsc + "[1;31;40m) to Exit " +
                             kEsc + "[0m";
  EXPECT_NE(h.link.sent.find(prompt), std::string::npos) << h.link.sent;
  // The prompt does not act on E itself; whoever called it reads the answer here and decides.
  EXPECT_EQ(h.door.rec.InputLine, "E");
  EXPECT_EQ(h.door.rec.CursorRow, 22);
  EXPECT_EQ(h.door.rec.CursorColumn, 1);
  // The row is blank again after the key, so the prompt does not remain below the text.
  EXPECT_EQ(h.door.screen.RowText(23), Blanks(80));
}

TEST(PressEnterTest, ALocalKeyEndsTheWaitToo) {
  DoorHarness h;
  MakeRemotePlainCaller(h);
  StartClockAt(h, 12, 0, 0);
  h.console.QueueKey("\r", 2'000);
  PressEnter(h.door);
  EXPECT_EQ(h.door.rec.InputLine, "");
  // The clock stands at the moment of the key, so the wait ended with it. Enter itself leaves an
  // empty answer.
  EXPECT_EQ(h.clock.Now().TimeText(), "12:00:02");
}

}  // namespace
}  // namespace gazette
