// What the host sets beside the classic command tail: the drop file's path
// and the node from the command line, an explicit caller link, a local call
// with nobody at the console, and the caller's character set chosen by
// asking the terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "door/command_line.h"
#include "door/door_fixtures.h"
#include "door/startup.h"
#include "door/terminal.h"
#include "platform/program_exit.h"
#include "support/fakes.h"

namespace gazette {
namespace {

using testing::DoorHarness;
using testing::FilesIn;

// Every line gets its CR LF, the last one included, and an empty list gives an empty string.
std::string DosLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// A DOOR.SYS for a caller on `port` ("COM2:", or "COM0:" for a local call)
// on node 4.
std::string DoorSys(const std::string& port) {
  // The fourth line is the node and the tenth the caller's name; the tests below read both back
  // from the record.
  std::vector<std::string> lines = {port, "19200", "8", "4", "19200", "Y", "N", "N", "Y", "MARY JONES",
                                    "PORTLAND", "1", "2", "PW", "50", "12", "03/10/94", "2400", "40",
                                    "GR"};
  // The 20 lines above are padded with "0" to the 52 lines of a full DOOR.SYS.
  lines.resize(52, "0");
  return DosLines(lines);
}

// Only blanks or the ends of the tail bound the word. Slashes, backslashes and dots do not, so a
// path with a folder called local must not turn a caller's session into a local one.
TEST(TailAsksForLocalTest, OnlyAWholeWordCounts) {
  struct Case {
    const char* tail;
    bool local;
  };
  for (const Case& c : std::vector<Case>{{"LOCAL", true},
                                         {"local", true},
                                         {"  Local  ", true},
                                         {"NEWS.CFG LOCAL", true},
                                         {"NEWS.CFG /5 local /FD", true},
                                         {"/usr/local/gazette/news.cfg", false},
                                         {"/home/bbs/local/news.cfg /FD", false},
                                         {"C:\\LOCALBBS\\NEWS.CFG", false},
                                         {"LOCALS", false},
                                         {"NOTLOCAL", false},
                                         {"LOCAL.CFG", false},
                                         {"", false}}) {
    EXPECT_EQ(TailAsksForLocal(c.tail), c.local) << c.tail;
  }
}

// Line one of the configuration names another drop file, which must be ignored, while the board
// and sysop names still come from the lines after it. The option's value has outer blanks and a
// lower-case file name, and both must be coped with. Node 4 and port 2 can only have come from
// DOOR.SYS.
TEST(HostSettingsTest, TheDropFileOptionTakesThePlaceOfConfigurationLineOne) {
  DoorHarness h{FilesIn::kMemory};
  h.memory_files.Add("NEWS.CFG", DosLines({"C:\\ELSEWHERE\\PCBOARD.SYS", "The Big Board", "Joe", "Sysop", "", "Y"}));
  h.memory_files.Add("NODE7.SYS", "");  // not a drop-file name: must not be read
  h.memory_files.Add("DOOR.SYS", DoorSys("COM2:"));
  h.door.commandTail = "news.cfg";
  h.door.host.dropFile = " " + h.dir.path() + "/door.sys ";
  ASSERT_EQ(h.RunToExit([&] { StartDoor(h.door); }), std::nullopt);
  const SessionRecord& r = h.door.rec;
  EXPECT_EQ(r.DropFileType, 3);
  EXPECT_EQ(r.UserName, "MARY JONES");
  EXPECT_EQ(r.BoardName, "The Big Board");
  EXPECT_EQ(r.SysopName, "Joe Sysop");
  EXPECT_EQ(r.NodeNumber, 4);
  EXPECT_EQ(h.link.last_port, 2);
}

// The node option does two jobs: it replaces the token in the drop file's path, so NODE%PCBNODE%
// becomes NODE9, and it overrides the node 4 written in the file found there. The second part does
// the same with the other token on real files, and the third has no drop file at all.
TEST(HostSettingsTest, TheNodeOptionWinsOverTheDropFileAndFillsThePathTokens) {
  DoorHarness h{FilesIn::kMemory};
  h.memory_files.AddFolder("NODE9");
  h.memory_files.Add("NODE9/DOOR.SYS", DoorSys("COM2:"));
  h.memory_files.Add("NEWS.CFG", DosLines({h.dir.path() + "/NODE%PCBNODE%/DOOR.SYS", "Board", "Joe", "Sysop"}));
  h.environment.values["PCBNODE"] = "1";  // the option wins over the variable
  h.door.commandTail = "NEWS.CFG";
  h.door.host.node = 9;
  ASSERT_EQ(h.RunToExit([&] { StartDoor(h.door); }), std::nullopt);
  EXPECT_EQ(h.door.rec.NodeNumber, 9);  // the drop file says 4
  EXPECT_EQ(h.door.rec.UserName, "MARY JONES");

  DoorHarness w;
  std::filesystem::create_directories(w.dir.path() + "/N12");
  w.dir.Write("N12/DOOR.SYS", DoorSys("COM1:"));
  w.dir.Write("NEWS.CFG", DosLines({w.dir.path() + "/N%WCNODEID%/DOOR.SYS", "Board", "Joe", "Sysop"}));
  w.door.commandTail = "NEWS.CFG";
  w.door.host.node = 12;
  ASSERT_EQ(w.RunToExit([&] { StartDoor(w.door); }), std::nullopt);
  EXPECT_EQ(w.door.rec.NodeNumber, 12);

  // A sysop's LOCAL session on a chosen node.
  DoorHarness l;
  l.door.commandTail = "LOCAL";
  l.door.host.node = 5;
  ASSERT_EQ(l.RunToExit([&] { StartDoor(l.door); }), std::nullopt);
  EXPECT_EQ(l.door.rec.NodeNumber, 5);
  EXPECT_EQ(l.door.rec.LocalMode, 1);
}

// COM0 makes a DOOR.SYS call local; a link the host named carries it anyway.
TEST(HostSettingsTest, AnExplicitLinkMakesALocalDropFileRemote) {
  // Headless or not must make no difference, because the explicit link leaves no local call that
  // would need a console.
  for (const bool headless : {false, true}) {
    DoorHarness h{FilesIn::kMemory};
    h.memory_files.Add("NEWS.CFG", DosLines({"door.sys", "Board", "Joe", "Sysop", "", "Y"}));
    h.memory_files.Add("DOOR.SYS", DoorSys("COM0:"));
    h.door.commandTail = "NEWS.CFG";
    h.door.host.linkExplicit = true;
    h.console.headless = headless;
    ASSERT_EQ(h.RunToExit([&] { StartDoor(h.door); }), std::nullopt);
    EXPECT_EQ(h.door.rec.LocalMode, 0);
    EXPECT_EQ(h.link.opens, 1);
    EXPECT_EQ(h.link.last_port, 1) << "port 0 would open nothing";
    EXPECT_TRUE(h.door.serialOpenedAtStart);
    EXPECT_TRUE(h.door.serial.CarrierLossNotification());
    EXPECT_EQ(h.door.rec.ComPort, 0) << "the record keeps what the host wrote";
  }
}

// Both ways to a local call are tried, COM0 in the drop file and LOCAL in the tail. The door must
// end with code 0 before it touches anything: the clock has not moved, the link was not opened,
// the drop file is unchanged and no error log exists.
TEST(HostSettingsTest, ALocalCallWithNoConsoleEndsAtOnceSayingWhy) {
  struct Case {
    const char* name;
    bool localCommand;
  };
  for (const Case& c : {Case{"COM0 drop file", false}, Case{"LOCAL", true}}) {
    DoorHarness h{FilesIn::kMemory};
    h.memory_files.Add("NEWS.CFG", DosLines({"door.sys", "Board", "Joe", "Sysop", "", "Y"}));
    // Kept to show that the exit writes nothing back: the file must be byte for byte the same
    // afterwards.
    const std::string before = DoorSys("COM0:");
    h.memory_files.Add("DOOR.SYS", before);
    h.door.commandTail = c.localCommand ? "LOCAL" : "NEWS.CFG";
    h.console.headless = true;
    testing::MemoryLogSink log;
    h.door.sysopLog.sink = &log;
    const auto started = h.clock.NowMs();
    EXPECT_EQ(h.RunToExit([&] { StartDoor(h.door); }), 0) << c.name;
    EXPECT_EQ(h.clock.NowMs(), started) << c.name << ": no wait, no timeout";
    EXPECT_EQ(h.link.opens, 0) << c.name;
    EXPECT_EQ(h.link.sent, "") << c.name;
    EXPECT_EQ(h.memory_files.Contents("DOOR.SYS"), before) << c.name;
    EXPECT_FALSE(h.memory_files.Has("WICKET.ERR")) << c.name;
    EXPECT_EQ(h.door.config, nullptr) << c.name;
    // One line in the sysop's log says why.
    ASSERT_EQ(log.records.size(), 1u) << c.name;
    const std::string& note = log.records[0];
    EXPECT_NE(note.find("no console"), std::string::npos) << note;
    // The reason differs with the cause. A drop file without a port is quoted by name, and its
    // note also points to the ways of naming a link.
    if (c.localCommand) {
      EXPECT_NE(note.find(" failure: LOCAL: asks for a session at the sysop's console"), std::string::npos) << note;
    } else {
      EXPECT_NE(note.find(" failure: drop file \"DOOR.SYS\": names no serial port (COM0 or none): the call is local"),
                std::string::npos)
          << note;
      EXPECT_NE(note.find("GAZETTE_LINK or --link"), std::string::npos) << note;
    }
  }
}

// The same COM0 file as in the test above, but with a console present: start-up returns normally,
// the session is local and no note is left.
TEST(HostSettingsTest, ALocalCallAtAConsoleGoesOnAsBefore) {
  DoorHarness h{FilesIn::kMemory};
  h.memory_files.Add("NEWS.CFG", DosLines({"door.sys", "Board", "Joe", "Sysop", "", "Y"}));
  h.memory_files.Add("DOOR.SYS", DoorSys("COM0:"));
  h.door.commandTail = "NEWS.CFG";
  ASSERT_EQ(h.RunToExit([&] { StartDoor(h.door); }), std::nullopt);
  EXPECT_EQ(h.door.rec.LocalMode, 1);
  EXPECT_EQ(h.link.opens, 0);
  EXPECT_EQ(h.door.host.note, "");
}

// The automatic character set: after the ANSI probe the terminal is asked
// for the cursor before and after one three-byte character.
struct WidthCase {
  const char* name;
  std::string answer;  // to the width question, after the ANSI probe's
  std::string later;   // the rest of it, a little later
  // Expected result: true when the cursor moved by exactly one column between the two reports.
  bool utf8;
};

class AutoCharsetTest : public ::testing::TestWithParam<WidthCase> {};

// A UTF-8 terminal draws the three bytes as one character and moves one column; a single-byte
// terminal draws three and moves three. The difference between the two reported columns decides,
// not their values, so 7 -> 8 counts as UTF-8 just as 1 -> 2 does.
TEST_P(AutoCharsetTest, TheColumnsTheCharacterTookChooseTheCharset) {
  const WidthCase& c = GetParam();
  DoorHarness h{FilesIn::kMemory};
  h.MakeRemoteAnsiCaller();
  h.door.rec.AnsiTerminal = 0;
  h.door.host.charset = CallerCharset::kAuto;
  // This answers the ANSI probe. The width answers are timed for 2100 ms, so that they come after
  // the question they belong to, and a split one is completed 500 ms later.
  h.link.QueueInput("\x1b[5;1R", 100);
  h.link.QueueInput(c.answer, 2100);
  if (!c.later.empty()) h.link.QueueInput(c.later, 2600);
  DetectAnsi(h.door);
  EXPECT_EQ(h.door.rec.AnsiTerminal, kYes);
  const std::string question = "\x1b[6n\xe2\x95\x90\x1b[6n";
  // 4 is the length of the ANSI probe, ESC [ 6 n, which comes before the width question.
  ASSERT_EQ(h.link.sent.substr(0, 4 + question.size()), "\x1b[6n" + question);
  // What the question left on the screen is wiped.
  const std::string rest = h.link.sent.substr(4 + question.size());
  // The wipe goes back over the columns taken, overwrites them with blanks and goes back again:
  // one column for UTF-8, three for single bytes. For the other answers the test leaves the wipe
  // unchecked.
  if (c.utf8) {
    EXPECT_EQ(rest, "\x1b[1D \x1b[1D") << c.name;
  } else if (c.name == std::string("three columns")) {
    EXPECT_EQ(rest, "\x1b[3D   \x1b[3D") << c.name;
  }
  // Afterwards the door's box characters go out as UTF-8, or unchanged.
  h.link.sent.clear();
  // Code 0xCD is the double horizontal line of the PC character set, the same character that the
  // question sends as UTF-8, so this shows which charset was really put to use.
  h.door.serial.SerialSendText("\xcd");
  EXPECT_EQ(h.link.sent, c.utf8 ? "\xe2\x95\x90" : "\xcd") << c.name;
}

// Any answer but a one-column move falls back to single bytes: two columns, one report alone or
// silence. In the noise case the broken sequences are skipped and 40 -> 41 still gives one column.
INSTANTIATE_TEST_SUITE_P(
    Answers, AutoCharsetTest,
    ::testing::Values(WidthCase{"one column", "\x1b[5;1R\x1b[5;2R", "", true},
                      WidthCase{"three columns", "\x1b[5;1R\x1b[5;4R", "", false},
                      WidthCase{"two columns", "\x1b[5;1R\x1b[5;3R", "", false},
                      WidthCase{"split answers", "\x1b[5;7R\x1b[5;", "8R", true},
                      WidthCase{"only one answer", "\x1b[5;1R", "", false},
                      WidthCase{"no answer", "", "", false},
                      WidthCase{"noise around", "x\x1b[\x1b[;R\x1b[5;40R!\x1b[5;41R", "", true}),
    [](const auto& info) {
      // GoogleTest accepts no blanks in a parameter name, so "one column" becomes "onecolumn". The
      // names must stay distinct once the blanks are gone.
      std::string name;
      for (char ch : std::string(info.param.name)) {
        if (ch != ' ') name += ch;
      }
      return name;
    });

// The first caller never answers the ANSI probe, so the width question is not sent and bytes go
// out unchanged. The second does answer, but its charset is already fixed, so again the probe is
// all that is sent.
TEST(AutoCharsetTest, APlainTerminalIsNotAskedAndAFixedSettingIsNotAskedEither) {
  DoorHarness plain;
  plain.MakeRemoteAnsiCaller();
  plain.door.rec.AnsiTerminal = 0;
  plain.door.host.charset = CallerCharset::kAuto;
  DetectAnsi(plain.door);
  EXPECT_EQ(plain.link.sent, "\x1b[6n");
  plain.link.sent.clear();
  plain.door.serial.SerialSendText("\xcd");
  EXPECT_EQ(plain.link.sent, "\xcd");

  DoorHarness fixed;
  fixed.MakeRemoteAnsiCaller();
  fixed.door.host.charset = CallerCharset::kUtf8;
  fixed.link.QueueInput("\x1b[5;1R", 100);
  DetectAnsi(fixed.door);
  EXPECT_EQ(fixed.link.sent, "\x1b[6n");
}

// DOOR32.SYS at start-up: the name chooses the reader, and the connection it
// hands over becomes the caller's link unless the host set one itself.
std::string Door32Sys(const std::string& comm, const std::string& handle) {
  // Only the first two lines vary between tests: the kind of connection and its handle.
  return DosLines({comm, handle, "38400", "Host 1.0", "42", "Mary Jones", "Blue Fox", "50", "45", "1", "3"});
}

// The handle is passed as text, as it stands in the file, so a test can also give one that names
// no connection.
void PrepareDoor32(DoorHarness& h, const std::string& comm, const std::string& handle) {
  h.memory_files.Add("NEWS.CFG", DosLines({h.dir.path() + "/door32.sys", "Board", "Joe", "Sysop", "", "Y"}));
  h.memory_files.Add("door32.sys", Door32Sys(comm, handle));
  h.door.commandTail = "NEWS.CFG";
}

// Type 1 is handed over as a serial line and type 2 as telnet, and the text "7" arrives as the
// number 7. The link is still opened once after the hand-over.
TEST(Door32StartTest, TheHandedOverConnectionBecomesTheLink) {
  for (const auto& [comm, kind] : {std::pair{"1", HandedOverLine::Kind::kSerial},
                                   std::pair{"2", HandedOverLine::Kind::kTelnet}}) {
    DoorHarness h{FilesIn::kMemory};
    PrepareDoor32(h, comm, "7");
    ASSERT_EQ(h.RunToExit([&] { StartDoor(h.door); }), std::nullopt);
    EXPECT_EQ(h.door.rec.DropFileType, 11);
    EXPECT_EQ(h.door.rec.LocalMode, 0);
    ASSERT_EQ(h.link.handOvers.size(), 1u);
    EXPECT_EQ(h.link.handOvers[0].kind, kind);
    EXPECT_EQ(h.link.handOvers[0].handle, 7);
    EXPECT_EQ(h.link.opens, 1);
  }
}

// The handle -1 would end the door if it were used, as the last test shows. Here it is passed
// over, and with type 0 the call is still remote even though there is no console.
TEST(Door32StartTest, ALinkTheHostSetWinsOverTheHandle) {
  for (const char* comm : {"0", "2"}) {
    DoorHarness h{FilesIn::kMemory};
    PrepareDoor32(h, comm, "-1");
    h.door.host.linkExplicit = true;
    h.console.headless = true;
    ASSERT_EQ(h.RunToExit([&] { StartDoor(h.door); }), std::nullopt) << comm;
    EXPECT_EQ(h.door.rec.LocalMode, 0) << comm;
    EXPECT_TRUE(h.link.handOvers.empty()) << comm;
    EXPECT_EQ(h.link.opens, 1) << comm;
  }
}

// Type 0 decides alone: the handle in the file is not handed over and the link stays closed.
TEST(Door32StartTest, ALocalCommTypeIsALocalCall) {
  DoorHarness h{FilesIn::kMemory};
  PrepareDoor32(h, "0", "0");
  ASSERT_EQ(h.RunToExit([&] { StartDoor(h.door); }), std::nullopt);
  EXPECT_EQ(h.door.rec.LocalMode, 1);
  EXPECT_EQ(h.link.opens, 0);
  EXPECT_TRUE(h.link.handOvers.empty());
}

// The three cases fail at successive stages: -1 is turned down as a number, 8 is refused by the
// link at the hand-over, and 9 is taken over but cannot be opened. All end with the same exit code
// and error 68, so the sysop's log line is what tells them apart.
TEST(Door32StartTest, AHandleThatNamesNothingEndsTheDoorWithTheReason) {
  struct Case {
    const char* handle;
    bool refuse;  // the link cannot take it over
    bool fail_open;  // the handle is not open
    const char* note;
  };
  for (const Case& c : {Case{"-1", false, false, "hands over socket handle -1, which is no connection"},
                        Case{"8", true, false, "hands over socket handle 8, and this link cannot take it over"},
                        Case{"9", false, true, "hands over handle 9, which cannot be used"}}) {
    DoorHarness h{FilesIn::kMemory};
    PrepareDoor32(h, "2", c.handle);
    h.link.refuse_hand_over = c.refuse;
    h.link.fail_open = c.fail_open;
    testing::MemoryLogSink log;
    h.door.sysopLog.sink = &log;
    const std::string before = h.memory_files.Contents("door32.sys").value_or("");
    const std::int64_t started = h.clock.NowMs();
    EXPECT_EQ(h.RunToExit([&] { StartDoor(h.door); }), kCannotStartExitCode) << c.handle;
    // Nobody is on a line that never opened: the error screen's pause is left out.
    EXPECT_LT(h.clock.NowMs() - started, 1000) << c.handle;
    // An absent log reads as an empty text here, so the search fails the check instead of stopping
    // the test on a missing value.
    EXPECT_NE(h.memory_files.Contents("WICKET.ERR").value_or("").find("ERROR #  68  in Line 21 "), std::string::npos)
        << c.handle;
    // Exactly one line names the drop file and the reason.
    ASSERT_EQ(log.records.size(), 1u) << c.handle;
    // The file as the host named it on disk, not the door's capitals.
    EXPECT_NE(log.records[0].find("/door32.sys\": " + std::string(c.note)), std::string::npos) << log.records[0];
    EXPECT_EQ(h.memory_files.Contents("door32.sys"), before);
    EXPECT_FALSE(h.door.serial.IsOpen());
  }
}

}  // namespace
}  // namespace gazette
