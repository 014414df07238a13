/*
 * Drives StartDoor through whole runs against in-memory files and a fake clock, console and link,
 * from the command tail through the configuration file to the choice of drop-file reader. Each
 * case prepares a fresh DoorHarness first (environment, files, then the command tail) and starts
 * it inside RunToExit, which gives nullopt when StartDoor returns and the exit code when it ends
 * the program. Results are then read from the session record, the screen cells, the error log and
 * the time elapsed on the fake clock. Many cases leave the drop file missing on purpose: the run
 * stops there with code 0, and the record still holds what had been set up to that point.
 */
#include "door/startup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/door_fixtures.h"
#include "support/fakes.h"

namespace gazette {
namespace {

using testing::DoorHarness;
using testing::FilesIn;
using testing::LocalCells;

// The last line gets its CR LF too, so the text never ends in a partial line. An empty string
// gives a blank line, while an empty vector gives an empty file.
std::string DosLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// A configuration naming `dropFile`, with the application's two lines after.
void WriteConfig(DoorHarness& h, const std::string& dropFile) {
  // The blanks around the values are deliberate: they give the trimming something to remove. The
  // order is drop file, board name, sysop's first name, sysop's last name, then the application's
  // own lines.
  h.memory_files.Add("NEWS.CFG",
                     DosLines({"  " + dropFile + "  ", "  The Big Board ", " Joe", "Sysop ", "", "Y"}));
  // In small letters although the file is stored in capitals; a test below expects CommandLine to
  // hold NEWS.CFG.
  h.door.commandTail = "news.cfg";
}

// Callers compare this with the whole log, so it also proves that just one error was written. The
// date is fixed and the default time belongs to the harness's starting clock, so a test that sets
// the clock cannot use it unchanged.
std::string LogLine(int code, int place, const char* time = "12:00:02") {
  return "Wicket: ERROR #  " + std::to_string(code) + "  in Line " + std::to_string(place) +
         "  ON 03-14-1994 AT " + time + "\r\n";
}

// The last two fields are the values expected in the record after start-up.
struct CommandCase {
  std::string tail;
  const char* irqVariable;  // nullptr: IRQ not set
  std::int16_t comIrq;
  std::int16_t useFossil;
};

// The case by its name in test output, not as a dump of its bytes.
void PrintTo(const CommandCase& c, std::ostream* out) { *out << ::testing::PrintToString(c.tail); }

class CommandLineTest : public ::testing::TestWithParam<CommandCase> {};

// LOCAL at the end keeps every case away from files; the switches are read
// before it is looked for.
TEST_P(CommandLineTest, IrqAndFossilSwitches) {
  const CommandCase& c = GetParam();
  DoorHarness h{FilesIn::kMemory};
  // A null pointer leaves IRQ out of the environment altogether, which is a different state from
  // IRQ set to nothing.
  if (c.irqVariable != nullptr) h.environment.values["IRQ"] = c.irqVariable;
  h.door.commandTail = c.tail;
  ASSERT_EQ(h.RunToExit([&] { StartDoor(h.door); }), std::nullopt);
  EXPECT_EQ(h.door.rec.ComIrq, c.comIrq) << c.tail;
  EXPECT_EQ(h.door.rec.UseFossil, c.useFossil) << c.tail;
}

// The number is taken after the first marker: in "/FD /5" that is the text "FD", which gives 0,
// and the later 5 is never reached. A fraction is rounded to a whole number, so " 3.5" gives 4. A
// marker with nothing usable after it gives 0 and no error.
INSTANTIATE_TEST_SUITE_P(
    Switches, CommandLineTest,
    ::testing::Values(CommandCase{"NEWS.CFG /5 LOCAL", nullptr, 5, 0},
                      CommandCase{"NEWS.CFG /12 LOCAL", nullptr, 12, 0},
                      CommandCase{"NEWS.CFG /FD /5 LOCAL", nullptr, 0, 1},  // "/" of "/FD"
                      CommandCase{"news.cfg /fd local", nullptr, 0, 1},
                      CommandCase{"NEWS.CFG /%IRQ% LOCAL", "7", 7, 0},
                      CommandCase{"NEWS.CFG *%IRQ% LOCAL", " 3.5", 4, 0},
                      CommandCase{"NEWS.CFG /%irq% LOCAL", nullptr, 0, 0},
                      CommandCase{"NEWS.CFG %IRQ% LOCAL", "7", 0, 0},  // no "/" or "*"
                      CommandCase{"NEWS.CFG * LOCAL", nullptr, 0, 0},
                      CommandCase{"NEWS.CFG LOCAL", "7", 0, 0}));

TEST(StartDoorTest, AnIrqThatDoesNotFitIsAnOverflow) {
  DoorHarness h{FilesIn::kMemory};
  // 123456 is above 32767, the most a 16-bit field holds. The tail also ends in LOCAL, yet the run
  // still fails, because the switch is converted before the local set-up begins.
  h.environment.values["IRQ"] = "123456";
  h.door.commandTail = "NEWS.CFG /%IRQ% LOCAL";
  EXPECT_EQ(h.RunToExit([&] { StartDoor(h.door); }), 0);
  EXPECT_EQ(h.memory_files.Contents("WICKET.ERR"), LogLine(6, 9907));
}

TEST(StartDoorTest, LocalSetUpReadsNothing) {
  DoorHarness h{FilesIn::kMemory};
  // Set before the run because several expected values derive from it: 9 * 60 + 5 gives minute
  // 545, and 9 * 3600 + 5 * 60 + 7 gives second 32707.
  h.clock.Set(1994, 3, 14, 9, 5, 7);
  // Leading blanks and small letters must not keep the word from being recognised.
  h.door.commandTail = "  local";
  ASSERT_EQ(h.RunToExit([&] { StartDoor(h.door); }), std::nullopt);
  const SessionRecord& r = h.door.rec;
  EXPECT_EQ(r.UserName, "SysOp");
  EXPECT_EQ(r.FirstName, "SysOp");
  EXPECT_EQ(r.BoardName, "Local");
  EXPECT_EQ(r.MinutesLeft, 999);
  EXPECT_EQ(r.TimesOn, 1);
  EXPECT_EQ(r.ComPort, 1);
  EXPECT_EQ(r.IsSysop, 1);
  EXPECT_EQ(r.LocalMode, 1);
  EXPECT_EQ(r.NodeNumber, 1);
  // Flags in this record do not share one form of true: this one, AnsiTerminal and GraphicsOn hold
  // -1, while IsSysop and LocalMode hold 1. Code that compares them with a fixed value has to use
  // the right one.
  EXPECT_EQ(r.LocalDisplay, -1);
  EXPECT_EQ(r.TimeOn, "09:05");
  EXPECT_EQ(r.LogonMinute, 545);
  EXPECT_EQ(r.LastDateOn, "031494");
  EXPECT_EQ(r.ConnectSpeed, "LOCAL");
  EXPECT_EQ(r.PortSpeed, "LOCAL");
  EXPECT_EQ(r.AnsiTerminal, -1);
  EXPECT_EQ(r.GraphicsOn, -1);
  EXPECT_EQ(r.DropFileType, 0);
  EXPECT_EQ(r.DropFilePath, "");
  EXPECT_EQ(r.SysopName, "");
  // What start-up sets for every session.
  EXPECT_EQ(r.TimeAdjust, 0);
  EXPECT_EQ(r.LineEnd, "\r\n");
  EXPECT_EQ(r.EscText, "\x1b");
  EXPECT_EQ(r.SpaceText, " ");
  EXPECT_EQ(r.BackspaceText, "\b");
  EXPECT_EQ(r.DoorStartMinute, 545);
  EXPECT_EQ(r.LastKeyTime, 9 * 3600 + 5 * 60 + 7);
  EXPECT_EQ(r.MinutesRemaining, 999);  // the status line has been drawn
  EXPECT_NE(h.door.screen.RowText(24), std::string(80, ' '));
  // Drawing the status line moves the cursor, so the record's copy has to agree with the screen's
  // once start-up is done.
  EXPECT_EQ(r.CursorRow, h.door.screen.CursorRow());
  EXPECT_EQ(r.CursorColumn, h.door.screen.CursorColumn());
  EXPECT_EQ(h.door.config, nullptr);
  EXPECT_EQ(h.link.opens, 0);
  EXPECT_FALSE(h.door.serialOpenedAtStart);
  EXPECT_FALSE(h.door.serial.CarrierLossNotification());
}

// Only a whole word LOCAL asks for a local session: a configuration path
// through a folder whose name holds those letters is read like any other.
TEST(StartDoorTest, LocalInsideTheConfigurationPathIsJustAPath) {
  // In the second and third paths the word stands alone between slashes, which shows that a slash
  // does not end a word here. The third also has a switch after the path.
  for (const char* tail : {"C:\\LOCALBBS\\NEWS.CFG", "/usr/local/gazette/news.cfg",
                           "/home/bbs/local/news.cfg /FD"}) {
    DoorHarness h{FilesIn::kMemory};
    h.door.commandTail = tail;
    EXPECT_EQ(h.RunToExit([&] { StartDoor(h.door); }), 0) << tail;
    // The 1 comes from the error report, not from the tail; the log entry checked next shows that
    // the file was really tried.
    EXPECT_EQ(h.door.rec.LocalMode, 1) << "switched to local to report";
    // value_or turns a missing log into an empty text, so the search fails as an ordinary
    // expectation instead of reading an absent value.
    EXPECT_NE(h.memory_files.Contents("WICKET.ERR").value_or("").find("ERROR #  53  in Line 10 "), std::string::npos)
        << tail << ": the configuration file was looked for";
    EXPECT_EQ(LocalCells(h, 20, 20, 14), "File not found");
  }
}

TEST(StartDoorTest, NoConfigurationFileNamed) {
  for (const char* tail : {"", "    "}) {
    DoorHarness h{FilesIn::kMemory};
    h.door.commandTail = tail;
    const auto before = h.clock.NowMs();
    EXPECT_EQ(h.RunToExit([&] { StartDoor(h.door); }), 0);
    EXPECT_EQ(LocalCells(h, 20, 20, 41), "No Configuration file has been specified!");
    EXPECT_EQ(h.door.screen.At(8, 20).attr, 0xCF);
    EXPECT_GE(h.console.bells, 1);
    // Fake time moves exactly three seconds while the message is held, so an extra wait anywhere
    // on this path would fail the test.
    EXPECT_EQ(h.clock.NowMs() - before, 3000);
    // This failure is shown on the screen but is not logged, unlike a named file that cannot be
    // read.
    EXPECT_FALSE(h.memory_files.Has("WICKET.ERR"));
  }
}

TEST(StartDoorTest, ConfigurationFileFailuresAreReportedAtPlaceTen) {
  struct Case {
    const char* content;  // nullptr: no file
    int code;
  };
  // A missing file gives 53. A file that ends before its fourth line gives 62, whether it holds
  // three lines or none, even when its first line names a usable drop file.
  for (const Case c : {Case{nullptr, 53}, Case{"C:\\PCB\\DOOR.SYS\r\nBoard\r\nJoe\r\n", 62},
                       Case{"", 62}}) {
    DoorHarness h{FilesIn::kMemory};
    // The test is for null, not for empty: "" must still create a file, or the third case would
    // repeat the first.
    if (c.content != nullptr) h.memory_files.Add("NEWS.CFG", c.content);
    h.door.commandTail = "NEWS.CFG /5";
    EXPECT_EQ(h.RunToExit([&] { StartDoor(h.door); }), 0);
    EXPECT_EQ(h.memory_files.Contents("WICKET.ERR"), LogLine(c.code, 10));
    EXPECT_EQ(h.door.rec.LocalMode, 1);  // nothing went to a caller
    EXPECT_EQ(h.link.opens, 0);
  }
}

TEST(StartDoorTest, ConfigurationLinesAreTrimmedAndTheDropPathInCapitals) {
  DoorHarness h{FilesIn::kMemory};
  WriteConfig(h, "c:\\pcb\\door.sys");
  EXPECT_EQ(h.RunToExit([&] { StartDoor(h.door); }), 0);  // the drop file is missing
  const SessionRecord& r = h.door.rec;
  // Capitals apply to the drop path alone; the board and sysop names keep their letters as written
  // and lose just the outer blanks.
  EXPECT_EQ(r.DropFilePath, "C:\\PCB\\DOOR.SYS");
  EXPECT_EQ(r.BoardName, "The Big Board");
  EXPECT_EQ(r.SysopFirstName, "Joe");
  EXPECT_EQ(r.SysopLastName, "Sysop");
  // Joined from the two trimmed parts with a single blank between them.
  EXPECT_EQ(r.SysopName, "Joe Sysop");
  EXPECT_EQ(r.CommandLine, "NEWS.CFG");
}

// `path` is the expected DropFilePath after both steps, capitals and replacement, have been
// applied to `line`.
struct TokenCase {
  std::string line;
  std::vector<std::pair<std::string, std::string>> environment;
  std::string path;
};

// The case by its name in test output, not as a dump of its bytes.
void PrintTo(const TokenCase& c, std::ostream* out) { *out << ::testing::PrintToString(c.line); }

class TokenTest : public ::testing::TestWithParam<TokenCase> {};

TEST_P(TokenTest, FirstOccurrenceOfEachTokenIsReplaced) {
  const TokenCase& c = GetParam();
  DoorHarness h{FilesIn::kMemory};
  for (const auto& [name, value] : c.environment) h.environment.values[name] = value;
  WriteConfig(h, c.line);
  EXPECT_EQ(h.RunToExit([&] { StartDoor(h.door); }), 0);  // no such drop file
  EXPECT_EQ(h.door.rec.DropFilePath, c.path);
}

// Capitals come before replacement: "%pcbdrive%" is found although written small, while the
// inserted "d:" stays small. The order of the tokens matters as well: in the last case PCBDRIVE
// leaves "%PCBDIR%DOOR.SYS", which PCBDIR then turns into "E:\DOOR.SYS". Taken the other way
// round, "%PCBDIR%" would remain in the path.
INSTANTIATE_TEST_SUITE_P(
    Tokens, TokenTest,
    ::testing::Values(
        TokenCase{"%PCBDRIVE%\\PCB\\PCBOARD.SYS", {{"PCBDRIVE", "C:"}}, "C:\\PCB\\PCBOARD.SYS"},
        TokenCase{"%pcbdrive%\\%PCBDRIVE%\\door.sys",
                  {{"PCBDRIVE", "d:"}},
                  "d:\\%PCBDRIVE%\\DOOR.SYS"},  // value as set; the second stays
        TokenCase{"%PCBDRIVE%%PCBDIR%\\N%PCBNODE%\\%WCNODEID%DOOR.SYS",
                  {{"PCBDRIVE", "C:"}, {"PCBDIR", "\\bbs"}, {"PCBNODE", "3"}, {"WCNODEID", "x"}},
                  "C:\\bbs\\N3\\xDOOR.SYS"},
        TokenCase{"%PCBDIR%\\DOOR.SYS", {}, "\\DOOR.SYS"},  // unset: nothing inserted
        // Each replacement works on what the one before left.
        TokenCase{"%PCBDRIVE%DOOR.SYS", {{"PCBDRIVE", "%PCBDIR%"}, {"PCBDIR", "E:\\"}},
                  "E:\\DOOR.SYS"}));

// `path` and `readPath` differ where choosing a reader also changes which file is opened first.
struct SelectionCase {
  std::string path;
  std::int16_t type;      // DropFileType when the missing file is noticed
  std::string readPath;   // DropFilePath at that moment
};

// The case by its name in test output, not as a dump of its bytes.
void PrintTo(const SelectionCase& c, std::ostream* out) { *out << c.path; }

class DropFileSelectionTest : public ::testing::TestWithParam<SelectionCase> {};

// Every reader sets its type before it looks for its file, so a missing
// file tells which reader the name chose.
TEST_P(DropFileSelectionTest, TheEndOfThePathChoosesTheReader) {
  const SelectionCase& c = GetParam();
  DoorHarness h{FilesIn::kMemory};
  WriteConfig(h, c.path);
  EXPECT_EQ(h.RunToExit([&] { StartDoor(h.door); }), 0);
  EXPECT_EQ(h.door.rec.DropFileType, c.type) << c.path;
  EXPECT_EQ(h.door.rec.DropFilePath, c.readPath) << c.path;
  // The place number is left out of the search, so the check does not depend on which reader
  // reported the error. The blank after 53 keeps a longer code from matching.
  EXPECT_NE(h.memory_files.Contents("WICKET.ERR").value_or("").find("ERROR #  53 "), std::string::npos) << c.path;
  EXPECT_EQ(LocalCells(h, 20, 20, 14), "File not found");
}

// The match is on the ending, not on the whole file name, so XDOOR.SYS selects the same reader as
// DOOR.SYS. In DORINFOx.DEF the character before the dot may be a digit or a letter.
INSTANTIATE_TEST_SUITE_P(
    Names, DropFileSelectionTest,
    ::testing::Values(SelectionCase{"C:\\PCB\\PCBOARD.SYS", 1, "C:\\PCB\\PCBOARD.SYS"},
                      SelectionCase{"C:\\PCB\\USERS.SYS", 2, "C:\\PCB\\USERS.SYS"},
                      SelectionCase{"C:\\BBS\\DOOR.SYS", 3, "C:\\BBS\\DOOR.SYS"},
                      SelectionCase{"C:\\BBS\\XDOOR.SYS", 3, "C:\\BBS\\XDOOR.SYS"},
                      SelectionCase{"C:\\RA\\CALLINFO.BBS", 4, "C:\\RA\\CALLINFO.BBS"},
                      SelectionCase{"C:\\WWIV\\CHAIN.TXT", 5, "C:\\WWIV\\CHAIN.TXT"},
                      SelectionCase{"C:\\RBBS\\DORINFO1.DEF", 6, "C:\\RBBS\\DORINFO1.DEF"},
                      SelectionCase{"DORINFOA.DEF", 6, "DORINFOA.DEF"},
                      SelectionCase{"C:\\SF\\SFDOORS.DAT", 7, "C:\\SF\\SFDOORS.DAT"},
                      // The DOOR.SYS beside USERINFO.DAT is read first.
                      SelectionCase{"C:\\WC\\USERINFO.DAT", 3, "C:\\WC\\DOOR.SYS"},
                      SelectionCase{"C:\\GT\\GTUSER.BBS", 9, "C:\\GT\\GTUSER.BBS"},
                      SelectionCase{"C:\\TRI\\TRIBBS.SYS", 10, "C:\\TRI\\TRIBBS.SYS"}));

TEST(StartDoorTest, AnUnknownDropFileIsAConfigurationError) {
  // The second path has DORINFO in its folder, which must not count as a match. The empty one
  // reaches the file as blanks and is trimmed to nothing.
  for (const char* path : {"C:\\PCB\\NEWS.TXT", "C:\\DORINFO\\X.DEF", ""}) {
    DoorHarness h{FilesIn::kMemory};
    WriteConfig(h, path);
    const auto before = h.clock.NowMs();
    EXPECT_EQ(h.RunToExit([&] { StartDoor(h.door); }), 0);
    const std::vector<std::string> expected = {
        "Configuration error!  You must specify the path to one of the following:",
        "USERS.SYS, PCBOARD.SYS, DOOR.SYS, CALLINFO.BBS, USERINFO.DAT,",
        "DORINFOx.DEF, SFDOORS.DAT, CHAIN.TXT, GTUSER.BBS or TRIBBS.SYS"};
    // An empty line, then the three lines.
    EXPECT_EQ(h.door.screen.RowText(1), std::string(80, ' ')) << path;
    // Row 1 holds the empty line, so message i stands on row 2 + i, starting in column 1.
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(LocalCells(h, 2 + i, 1, int(expected[i].size())), expected[i]) << path;
    }
    EXPECT_GE(h.console.bells, 1);
    EXPECT_EQ(h.clock.NowMs() - before, 3000);
    EXPECT_FALSE(h.memory_files.Has("WICKET.ERR"));
    // A refused configuration must not stay open or leave a pointer behind for later code.
    EXPECT_EQ(h.door.config, nullptr);
    EXPECT_EQ(h.link.opens, 0);
  }
}

TEST(StartDoorTest, GtUserTakesPortAndNodeFromTheConfiguration) {
  struct Case {
    std::vector<std::string> extra;  // lines 5 and on
    std::int16_t port;
    std::int16_t node;
  };
  // Blanks around a number are accepted. A value below 1 becomes 1, as "0" does for the node and
  // "-4" for the port, and so does a line that is not there. Unlike the first four lines, these
  // two may be missing without an error.
  for (const Case& c : {Case{{"3", "7"}, 3, 7}, Case{{" 2 ", "0"}, 2, 1}, Case{{"-4"}, 1, 1},
                        Case{{}, 1, 1}}) {
    DoorHarness h{FilesIn::kMemory};
    std::vector<std::string> lines = {"GTUSER.BBS", "Board", "Joe", "Sysop"};
    lines.insert(lines.end(), c.extra.begin(), c.extra.end());
    h.memory_files.Add("NEWS.CFG", DosLines(lines));
    h.door.commandTail = "NEWS.CFG";
    EXPECT_EQ(h.RunToExit([&] { StartDoor(h.door); }), 0);  // GTUSER.BBS itself is missing
    EXPECT_EQ(h.door.rec.ComPort, c.port);
    EXPECT_EQ(h.door.rec.NodeNumber, c.node);
    // Type 9 proves that the run got past the port and node lines and into the reader, so the
    // values above are not leftovers of an earlier failure.
    EXPECT_EQ(h.door.rec.DropFileType, 9);
  }
}

TEST(StartDoorTest, AGtUserPortThatDoesNotFitIsAnOverflow) {
  DoorHarness h{FilesIn::kMemory};
  // 40000 is above the 16-bit limit of 32767. Such a port is an error and is not replaced by 1, as
  // a negative one that fits would be.
  h.memory_files.Add("NEWS.CFG", DosLines({"GTUSER.BBS", "Board", "Joe", "Sysop", "40000", "1"}));
  h.door.commandTail = "NEWS.CFG";
  EXPECT_EQ(h.RunToExit([&] { StartDoor(h.door); }), 0);
  EXPECT_EQ(h.memory_files.Contents("WICKET.ERR"), LogLine(6, 19));
  EXPECT_EQ(h.door.rec.DropFileType, 0);  // the reader never ran
}

}  // namespace
}  // namespace gazette
