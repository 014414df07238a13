/*
 * Drives the end of a door session against a simulated caller, clock, console and file store, and
 * checks the exact bytes sent, the local screen cells and the error log. A session test builds a
 * DoorHarness, fills in the record and hands the call under test to RunToExit, which gives back
 * the exit code, or nullopt when the call returns normally. Output to the caller gathers in
 * h.link.sent, while the sysop's view is read from h.door.screen. Pauses move the harness clock,
 * so elapsed times and log stamps are exact numbers.
 */
#include "door/exit.h"

#include <gtest/gtest.h>

#include <string>

#include "door/door_fixtures.h"
#include "door/orderly_exit.h"
#include "screen/local_write.h"
#include "support/fakes.h"

namespace gazette {
namespace {

using testing::DoorHarness;
using testing::FilesIn;
using testing::LocalCells;
using testing::MakeRemotePlainCaller;

const std::string kEsc = "\x1b";

// n must not be negative: the cast would turn it into a huge size and the string constructor would
// throw.
std::string Blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// A session whose drop file has no write-back (CHAIN.TXT), so the exit's own
// output is all there is to see.
void PrepareExit(DoorHarness& h, bool ansi) {
  if (ansi) {
    h.MakeRemoteAnsiCaller();
  } else {
    MakeRemotePlainCaller(h);
  }
  h.door.rec.ProgramName = "Gazette";
  // The outer blanks are there to be trimmed. The ANSI test expects the bare name, and its wait
  // line starts at column 20 only when they are gone.
  h.door.rec.BoardName = "  The Big Board  ";
  h.door.rec.DropFileType = kDropChainTxt;
  h.door.serialOpenedAtStart = true;
}

TEST(ExitDoorTest, AnsiFarewellIsCentredByTheDisplayRoutine) {
  DoorHarness h{FilesIn::kMemory};
  PrepareExit(h, true);
  EXPECT_EQ(h.RunToExit([&] { ExitDoor(h.door, "Y"); }), 0);
  // The first CR LF leads from row 1 to row 2, and the two after the thanks line lead to row 4.
  // The wait line is 18 + 13 + 9 = 40 characters, so it starts at column (80 - 40) / 2 = 20 and
  // its closing blank falls at column 60. The colour codes with nothing between them are the empty
  // text after the program name.
  const std::string expected =
      "\r\n" +
      kEsc + "[2;26f" + kEsc + "[1;33;40mThank you for using " + kEsc + "[0m" + kEsc +
      "[1;31;40mGazette" + kEsc + "[0m" + kEsc + "[1;33;40m" + kEsc + "[0m\r\n" +
      "\r\n" +
      kEsc + "[4;20f" + kEsc + "[1;36;40mPlease wait while " + kEsc + "[0m" + kEsc +
      "[1;35;40mThe Big Board" + kEsc + "[0m" + kEsc + "[1;36;40m reloads." + kEsc + "[0m" +
      kEsc + "[4;60f" + kEsc + "[1;37;40m " + kEsc + "[0m\r\n";
  EXPECT_EQ(h.link.sent, expected);
  EXPECT_FALSE(h.link.IsOpen());
  EXPECT_EQ(h.link.closes, 1);
}

// A plain caller gets no cursor positioning, so the indent goes out as real blanks. The blank
// before the last line end is the one the ANSI caller gets at column 60.
TEST(ExitDoorTest, PlainFarewellIsCentredByHand) {
  DoorHarness h{FilesIn::kMemory};
  PrepareExit(h, false);
  h.door.rec.BoardName = "The Gazette BBS Node";  // 20 characters
  EXPECT_EQ(h.RunToExit([&] { ExitDoor(h.door, "Y"); }), 0);
  // "Thank YOU FOR USING Gazette" is 27 long: 26.5 rounds to 26; the board
  // line measures 47: 16.5 rounds to 16.
  const std::string expected = "\r\n" + Blanks(26) + "Thank you for using Gazette\r\n" + "\r\n" +
                               Blanks(16) + "Please wait while The Gazette BBS Node reloads." +
                               " \r\n";
  EXPECT_EQ(h.link.sent, expected);
}

// Two names and the number of blanks expected before each farewell line, given as literal numbers
// so that the test does not share a formula with the code it checks.
struct IndentCase {
  std::string programName;
  std::string boardName;
  int thanksIndent;
  int waitIndent;
};

// The case by its name in test output, not as a dump of its bytes.
void PrintTo(const IndentCase& c, std::ostream* out) { *out << c.programName << " on " << c.boardName; }

class PlainFarewellIndentTest : public ::testing::TestWithParam<IndentCase> {};

// The cut applies to the length used for the indent, not to the text. A line of 20 + 70 = 90
// characters counts as 78, which gives (80 - 78) / 2 = 1 blank, yet all 90 characters are
// expected.
TEST_P(PlainFarewellIndentTest, HalvesGoToTheEvenNeighbourAndLongTextsAreCut) {
  const IndentCase& c = GetParam();
  DoorHarness h{FilesIn::kMemory};
  PrepareExit(h, false);
  h.door.rec.ProgramName = c.programName;
  h.door.rec.BoardName = c.boardName;
  ASSERT_EQ(h.RunToExit([&] { ExitDoor(h.door, "Y"); }), 0);
  const std::string& sent = h.link.sent;
  const std::string thanks = "Thank you for using " + c.programName;
  const std::string wait = "Please wait while " + std::string(c.boardName) + " reloads.";
  EXPECT_EQ(sent, "\r\n" + Blanks(c.thanksIndent) + thanks + "\r\n\r\n" + Blanks(c.waitIndent) +
                      wait + " \r\n");
}

// Rounding half up would fail on 26.5 -> 26, and truncation on 19.5 -> 20. The 79-character line
// shows the cap at work: uncapped it would give 0.5, rounded to 0, not 1.
INSTANTIATE_TEST_SUITE_P(
    Indents, PlainFarewellIndentTest,
    ::testing::Values(
        IndentCase{"Gazette", "", 26, 26},                        // 27: 26.5 -> 26
        IndentCase{std::string(21, 'N'), "B", 20, 26},             // 41: 19.5 -> 20; 28: 26
        IndentCase{std::string(70, 'N'), std::string(60, 'B'), 1, 1},  // both cut to 78
        IndentCase{"G", std::string(52, 'B'), 30, 1}));            // 21: 29.5 -> 30; 79 cut to 78

// The whole mode is compared, so "YES" shows no farewell although it begins with the right letter.
// The link is closed whatever the mode.
TEST(ExitDoorTest, ModeIsComparedInCapitalsAndOnlyYShowsTheFarewell) {
  struct Case {
    const char* mode;
    bool farewell;
  };
  for (const Case c : {Case{"Y", true}, Case{"y", true}, Case{"N", false}, Case{"", false},
                       Case{"YES", false}}) {
    DoorHarness h{FilesIn::kMemory};
    PrepareExit(h, false);
    ASSERT_EQ(h.RunToExit([&] { ExitDoor(h.door, c.mode); }), 0) << c.mode;
    EXPECT_EQ(h.link.sent.find("Thank you for using") != std::string::npos, c.farewell) << c.mode;
    EXPECT_FALSE(h.link.IsOpen()) << c.mode;
  }
}

// With the word local in the command tail, even mode "Y" brings no farewell. The cursor starts on
// row 5, so the message lands at the start of row 6.
TEST(ExitDoorTest, LocalCommandLineOnlySaysReturningToDos) {
  DoorHarness h{FilesIn::kMemory};
  h.door.commandTail = "news.cfg local";
  h.door.rec.LocalMode = 1;
  h.door.rec.LocalDisplay = -1;
  h.door.rec.DropFileType = kDropNone;
  h.door.screen.SetCursor(5, 1);
  ASSERT_EQ(h.RunToExit([&] { ExitDoor(h.door, "Y"); }), 0);
  EXPECT_EQ(h.link.sent, "");
  EXPECT_EQ(h.link.opens, 0);
  EXPECT_EQ(h.link.closes, 0);
  EXPECT_EQ(LocalCells(h, 6, 1, 21), "Returning you to DOS ");
  // No write-back error screen in local mode.
  EXPECT_EQ(h.door.screen.RowText(20).find("Error writing"), std::string::npos);
}

// LocalMode is set here as well, but the test puts no local word in the command tail, and the
// absent drop file then counts as a failed write-back. The screen holds for 4000 ms of harness
// time before the exit, still with code 0.
TEST(ExitDoorTest, NoDropFileShowsTheWriteBackErrorScreenAndStillEnds) {
  DoorHarness h{FilesIn::kMemory};
  h.door.rec.DropFileType = kDropNone;
  h.door.rec.LocalMode = 1;
  const auto before = h.clock.NowMs();
  ASSERT_EQ(h.RunToExit([&] { ExitDoor(h.door, "N"); }), 0);
  EXPECT_EQ(LocalCells(h, 20, 20, 27), "Error writing System File!!");
  EXPECT_EQ(h.door.screen.At(8, 20).ch, '#');  // the "E" of the banner starts there
  EXPECT_EQ(h.door.screen.At(8, 20).attr, 0xCF);
  EXPECT_GE(h.console.bells, 1);
  EXPECT_EQ(h.clock.NowMs() - before, 4000);
  EXPECT_EQ(h.link.opens, 0);  // the port was never touched
}

TEST(ExitDoorTest, OpenConfigurationFileIsClosed) {
  DoorHarness h{FilesIn::kMemory};
  PrepareExit(h, false);
  h.memory_files.Add("NEWS.CFG", "a\r\nb\r\n");
  h.door.config = std::make_unique<TextFileReader>(h.door.os.files.OpenText("NEWS.CFG"));
  ASSERT_EQ(h.RunToExit([&] { ExitDoor(h.door, "N"); }), 0);
  EXPECT_EQ(h.door.config, nullptr);
}

TEST(ExitDoorTest, CarrierLostDuringTheFarewellEndsThroughCarrierLoss) {
  DoorHarness h{FilesIn::kMemory};
  PrepareExit(h, false);
  // The handler leaves through a second ExitDoor, so the outer farewell is abandoned midway.
  // InputLine is just a marker that the handler ran.
  h.door.serial.SetCarrierLossHandler([&h] {
    h.door.rec.InputLine = "carrier handler ran";
    ExitDoor(h.door, "N");
  });
  h.door.serial.SetCarrierLossNotification(true);
  // Ten bytes are the line end and 8 of the 26 blanks of the indent, so the carrier drops inside
  // the first line.
  h.link.DropCarrierAfterBytes(10);
  ASSERT_EQ(h.RunToExit([&] { ExitDoor(h.door, "Y"); }), 0);
  EXPECT_EQ(h.door.rec.InputLine, "carrier handler ran");
  EXPECT_EQ(h.link.sent, "\r\n" + Blanks(8));
  EXPECT_FALSE(h.link.IsOpen());
}

// The last four cases must all fall to the default text: 8 lies between known codes, 77 is one
// past the highest listed, and -53 shows that the sign is not ignored.
TEST(ErrorTextTest, KnownAndUnknownCodes) {
  struct Case {
    int code;
    const char* text;
  };
  for (const Case c : {Case{1, "NEXT without FOR"}, Case{6, "Overflow"}, Case{53, "File not found"},
                       Case{61, "Disk Full"}, Case{62, "Input Past End"},
                       Case{68, "Device unavailable"}, Case{70, "Permission denied"},
                       Case{75, "Path/File access error"}, Case{76, "Path not found"},
                       Case{0, "Undefined error"}, Case{8, "Undefined error"},
                       Case{77, "Undefined error"}, Case{-53, "Undefined error"}}) {
    EXPECT_STREQ(ErrorText(c.code), c.text) << c.code;
  }
}

// Numbers print as in BASIC, with a leading place for the sign and a trailing blank. " 53 "
// between "# " and " in Line" therefore gives two blanks on each side, while -1 fills the leading
// place with its sign.
TEST(ErrorLogLineTest, NumbersArePrintedWithTheirBlanks) {
  struct Case {
    int code;
    int place;
    const char* line;
  };
  for (const Case c : {
           Case{53, 10, "Wicket: ERROR #  53  in Line 10  ON 12-21-1993 AT 11:58:33"},
           Case{6, 9907, "Wicket: ERROR #  6  in Line 9907  ON 12-21-1993 AT 11:58:33"},
           Case{-1, 0, "Wicket: ERROR # -1  in Line 0  ON 12-21-1993 AT 11:58:33"},
       }) {
    EXPECT_EQ(ErrorLogLine(c.code, c.place, "12-21-1993", "11:58:33"), c.line);
  }
}

TEST(ReportErrorTest, ShowsTheErrorScreenLogsOneLineAndReleasesTheLink) {
  DoorHarness h{FilesIn::kMemory};
  h.MakeRemoteAnsiCaller();
  // The log line says :33, not :31, because the error screen's two-second pause comes before the
  // time is taken.
  h.clock.Set(1993, 12, 21, 11, 58, 31);
  ASSERT_EQ(h.RunToExit([&] { ReportError(h.door, 53, 120); }), 0);
  EXPECT_EQ(h.memory_files.Contents("WICKET.ERR"),
            "Wicket: ERROR #  53  in Line 120  ON 12-21-1993 AT 11:58:33\r\n");
  EXPECT_EQ(LocalCells(h, 20, 20, 31), "File not found  Aborting.......");
  EXPECT_EQ(h.door.screen.At(20, 20).attr, 0x8C);  // blinking bright red
  EXPECT_EQ(h.door.screen.At(20, 36).attr, 0x0F);  // "  Aborting" in bright white
  EXPECT_EQ(h.door.screen.At(8, 20).attr, 0xCF);
  EXPECT_GE(h.console.bells, 1);
  EXPECT_EQ(h.link.sent, "");  // the error screen is the sysop's only
  EXPECT_FALSE(h.link.IsOpen());
  EXPECT_FALSE(h.door.serial.CarrierLossNotification());
  // Place 120 lies after the link was opened: the mode stays as it was.
  EXPECT_EQ(h.door.rec.LocalMode, 0);
}

TEST(ReportErrorTest, LinesAreAppendedToAnExistingLog) {
  DoorHarness h{FilesIn::kMemory};
  h.memory_files.Add("WICKET.ERR", "earlier line\r\n");
  h.clock.Set(1994, 1, 2, 3, 4, 5);
  ASSERT_EQ(h.RunToExit([&] { ReportError(h.door, 62, 30); }), 0);
  // The clock runs on from the first report, so this one is stamped two seconds later, and its
  // text replaces the first on the screen.
  ASSERT_EQ(h.RunToExit([&] { ReportError(h.door, 99, 9906); }), 0);
  EXPECT_EQ(h.memory_files.Contents("WICKET.ERR"),
            "earlier line\r\n"
            "Wicket: ERROR #  62  in Line 30  ON 01-02-1994 AT 03:04:07\r\n"
            "Wicket: ERROR #  99  in Line 9906  ON 01-02-1994 AT 03:04:09\r\n");
  EXPECT_EQ(LocalCells(h, 20, 20, 15), "Undefined error");
}

// The key comes after 500 ms, so the stamp is still :31 where the full pause would make it :33.
TEST(ReportErrorTest, AKeyEndsTheWaitEarly) {
  DoorHarness h{FilesIn::kMemory};
  h.clock.Set(1993, 12, 21, 11, 58, 31);
  h.console.QueueKey(" ", 500);
  ASSERT_EQ(h.RunToExit([&] { ReportError(h.door, 53, 10); }), 0);
  EXPECT_EQ(h.memory_files.Contents("WICKET.ERR"),
            "Wicket: ERROR #  53  in Line 10  ON 12-21-1993 AT 11:58:31\r\n");
}

TEST(ReportErrorTest, PlacesBeforeTheLinkOpensSwitchToLocalMode) {
  for (int place : {10, 20, 30, 40, 50, 60, 70, 11, 45, 73, 75, 80, 100, 110, 120, 130, 9907}) {
    DoorHarness h{FilesIn::kMemory};
    h.MakeRemoteAnsiCaller();
    // Starting from 0 makes the change to -1 visible for the early places.
    h.door.rec.LocalDisplay = 0;
    ASSERT_EQ(h.RunToExit([&] { ReportError(h.door, 53, place); }), 0);
    // Just the multiples of ten up to 70 count as early: 11 and 45 are low enough but do not
    // switch, and neither does 80.
    const bool early = place % 10 == 0 && place <= 70;
    EXPECT_EQ(h.door.rec.LocalMode, early ? 1 : 0) << place;
    EXPECT_EQ(h.door.rec.LocalDisplay, early ? -1 : 0) << place;
  }
}

TEST(ReportErrorTest, AnUnwritableLogDoesNotStopTheEnd) {
  DoorHarness h{FilesIn::kMemory};
  h.memory_files.Add("WICKET.ERR/placeholder", "");  // WICKET.ERR is a directory
  EXPECT_EQ(h.RunToExit([&] { ReportError(h.door, 53, 10); }), 0);
  EXPECT_EQ(LocalCells(h, 20, 20, 14), "File not found");
}

// AtPlace turns the thrown FileError into a ReportError with the error's code and the given place,
// and that ends the program. The statement after it must never run, which the flag proves.
TEST(AtPlaceTest, FileErrorsAreReportedAtThePlaceGiven) {
  DoorHarness h{FilesIn::kMemory};
  h.clock.Set(1994, 3, 14, 12, 0, 0);
  bool after = false;
  EXPECT_EQ(h.RunToExit([&] {
              AtPlace(h.door, 123, [] { throw FileError{76, "no such directory"}; });
              after = true;
            }),
            0);
  EXPECT_FALSE(after);
  EXPECT_EQ(h.memory_files.Contents("WICKET.ERR"),
            "Wicket: ERROR #  76  in Line 123  ON 03-14-1994 AT 12:00:02\r\n");
}

// nullopt means that no exit was raised, and the absent log that nothing was reported.
TEST(AtPlaceTest, AStepThatSucceedsReturnsNormally) {
  DoorHarness h{FilesIn::kMemory};
  int runs = 0;
  EXPECT_EQ(h.RunToExit([&] { AtPlace(h.door, 1, [&] { ++runs; }); }), std::nullopt);
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(h.memory_files.Has("WICKET.ERR"));
}

}  // namespace
}  // namespace gazette
