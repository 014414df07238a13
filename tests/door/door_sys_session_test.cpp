// Whole sessions with a DOOR.SYS host: start-up, the waits of the input
// loop, each way out, and the file the host gets back.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "door/door_fixtures.h"
#include "door/exit.h"
#include "door/input.h"
#include "door/orderly_exit.h"
#include "door/startup.h"
#include "platform/program_exit.h"
#include "screen/display.h"
#include "support/fakes.h"

namespace gazette {
namespace {

using testing::DoorHarness;
using testing::FilesIn;
using testing::LocalCells;

// The 52 lines of the host's file, in file order. Tests change entries by an index that counts
// from 0: 0 is the port, 9 the caller's name, 16 the date and 18 the minutes left. The list is
// shared, so a test copies it before changing a line. The 40 minutes here are the base of the
// figures expected below.
const std::vector<std::string> kDoorSys = {
    "COM2:",        "2400",         "8",           "1",          "19200",
    "Y",            "N",            "N",           "Y",          "MARY JONES",
    "PORTLAND, OR", "503-555-0100", "503-555-0199", "PASSWORD",   "50",
    "12",           "03/10/94",     "2400",        "40",         "GR",
    "24",           "N",            "1",           "3",          "12/31/95",
    "27",           "Z",            "3",           "9",          "0",
    "2048",         "07/04/70",     "C:\\BBS\\MAIN", "C:\\BBS\\GEN", "SYSOP",
    "MJ",           "04:00",        "Y",           "Y",          "N",
    "7",            "0",            "03/09/94",    "11:55",      "20:15",
    "20",           "2",            "150",         "600",        "NICE CALLER",
    "3",            "0",
};

// The last line gets its CR LF as well, which matters because whole files are compared byte for
// byte.
std::string DosLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The file the writer must leave: the date as MM-DD-YY and the minutes as
// the status line last computed them.
std::string WrittenBack(const std::string& minutes, std::vector<std::string> lines = kDoorSys) {
  // Works on a copy, so kDoorSys stays as it is. The other 50 lines must come back unchanged. A
  // test that altered the host's file has to pass its own lines, or the comparison is made with
  // the wrong original.
  lines[16] = "03-10-94";
  lines[18] = minutes;
  return DosLines(lines);
}

// A caller on COM2 whose host wrote DOOR.SYS beside the door at noon.
void PrepareHost(DoorHarness& h, const std::string& tail = "NEWS.CFG",
                 const std::vector<std::string>& doorSys = kDoorSys) {
  // The first line names the drop file and the second the board, which shows up again in the
  // carrier-lost message. Start-up reads four lines; the empty one and the "Y" are left for the
  // application. The name is in lower case here and the file in capitals, yet start-up has to find
  // it.
  h.memory_files.Add("NEWS.CFG", DosLines({"door.sys", "The Big Board", "Joe", "Sysop", "", "Y"}));
  h.memory_files.Add("DOOR.SYS", DosLines(doorSys));
  h.door.commandTail = tail;
  h.door.rec.ProgramName = "Gazette";
}

// Returns once a carriage return ends the answer. A timeout, expired time or a lost carrier ends
// the program from inside the wait instead, so tests that expect one of these call it within
// RunToExit.
void WaitForAnswer(DoorHarness& h) { GetInput(h.door, 0, 0, 12, 0, 1, "", 11, 0, 0, 0, 1); }

TEST(DoorSysSessionTest, StartUpOpensTheCallersPortAndArmsTheCarrierWatch) {
  DoorHarness h{FilesIn::kMemory};
  PrepareHost(h);
  // RunToExit yields the exit code if the program ended inside the body, and nullopt if the body
  // ran to its end, as a successful start must.
  ASSERT_EQ(h.RunToExit([&] { StartDoor(h.door); }), std::nullopt);
  const SessionRecord& r = h.door.rec;
  EXPECT_EQ(r.DropFileType, 3);
  EXPECT_EQ(r.LocalMode, 0);
  EXPECT_EQ(r.FirstName, "MARY");
  EXPECT_EQ(r.MinutesRemaining, 40);
  EXPECT_TRUE(h.link.IsOpen());
  EXPECT_EQ(h.link.last_port, 2);
  EXPECT_TRUE(h.door.serialOpenedAtStart);
  EXPECT_TRUE(h.door.serial.CarrierLossNotification());
  // The configuration stays open for the application, after line 4.
  ASSERT_NE(h.door.config, nullptr);
  EXPECT_EQ(h.door.config->ReadLine(), std::optional<std::string>(""));
  EXPECT_EQ(h.door.config->ReadLine(), std::optional<std::string>("Y"));
  EXPECT_EQ(h.link.sent, "");  // nothing is said to the caller yet
}

TEST(DoorSysSessionTest, AnUntouchedSessionWritesTheFileBackAsTheWriterSays) {
  DoorHarness h{FilesIn::kMemory};
  PrepareHost(h);
  ASSERT_EQ(h.RunToExit([&] {
              StartDoor(h.door);
              // With "N" the caller is sent no farewell; with "Y", as in the next test, the
              // thank-you text goes out before the port is closed.
              ExitDoor(h.door, "N");
            }),
            0);
  EXPECT_EQ(h.memory_files.Contents("DOOR.SYS"), WrittenBack("40"));
  EXPECT_EQ(h.link.sent, "");
  EXPECT_FALSE(h.link.IsOpen());
  EXPECT_EQ(h.door.config, nullptr);
}

TEST(DoorSysSessionTest, QuittingAfterAWhileWritesTheMinutesLastComputed) {
  DoorHarness h{FilesIn::kMemory};
  PrepareHost(h);
  // The answer comes after 200 seconds, at 12:03:20. The minutes in the file date from the last
  // redraw, not from the exit itself.
  h.link.QueueInput("q\r", 200'000);
  ASSERT_EQ(h.RunToExit([&] {
              StartDoor(h.door);
              WaitForAnswer(h);
              ExitDoor(h.door, "Y");
            }),
            0);
  EXPECT_EQ(h.door.rec.InputLine, "q");
  // Redrawn last at 12:03:00: 40 minutes less 3.
  EXPECT_EQ(h.memory_files.Contents("DOOR.SYS"), WrittenBack("37"));
  EXPECT_NE(h.link.sent.find("Thank you for using"), std::string::npos);
  EXPECT_FALSE(h.link.IsOpen());
}

TEST(DoorSysSessionTest, KeyboardTimeout) {
  DoorHarness h{FilesIn::kMemory};
  PrepareHost(h);
  ASSERT_EQ(h.RunToExit([&] {
              StartDoor(h.door);
              WaitForAnswer(h);
            }),
            0);
  EXPECT_NE(h.link.sent.find("\r\n\r\nKeyboard timeout after 5.0 minutes . . .\a\r\n"),
            std::string::npos);
  EXPECT_NE(h.link.sent.find("Thank you for using"), std::string::npos);
  // Five minutes of silence leave 40 - 5 = 35. The three seconds of message don't change the
  // figure.
  EXPECT_EQ(h.memory_files.Contents("DOOR.SYS"), WrittenBack("35"));
  // Timed out at 12:05:01, then three seconds of message.
  EXPECT_EQ(h.clock.Now().TimeText(), "12:05:04");
}

TEST(DoorSysSessionTest, TimeExpiresWhenTheStatusLineShowsOneMinute) {
  DoorHarness h{FilesIn::kMemory};
  std::vector<std::string> lines = kDoorSys;
  // Starting from 3, the status line reaches 1 after two minutes. The session ends then, not at
  // zero, so the host gets back a 1.
  lines[18] = "3";
  PrepareHost(h, "NEWS.CFG", lines);
  ASSERT_EQ(h.RunToExit([&] {
              StartDoor(h.door);
              WaitForAnswer(h);
            }),
            0);
  EXPECT_NE(h.link.sent.find("Sorry, but your time has expired!"), std::string::npos);
  EXPECT_EQ(h.clock.Now().TimeText(), "12:02:01");
  EXPECT_EQ(h.memory_files.Contents("DOOR.SYS"), WrittenBack("1", lines));
}

TEST(DoorSysSessionTest, CarrierLostDuringOutput) {
  DoorHarness h{FilesIn::kMemory};
  PrepareHost(h);
  ASSERT_EQ(h.RunToExit([&] {
              StartDoor(h.door);
              h.link.DropCarrierNow();
              DisplayText(h.door, "Welcome!", 15);
              // Reached only if DisplayText returns. It has to notice the lost carrier before it
              // sends anything and leave the program, which is why nothing was sent and the notice
              // appears on the local screen alone.
              ADD_FAILURE() << "output went on after the carrier was lost";
            }),
            0);
  EXPECT_EQ(h.link.sent, "");
  EXPECT_EQ(LocalCells(h, 10, 20, 38), "Carrier lost ... Loading The Big Board");
  EXPECT_EQ(h.memory_files.Contents("DOOR.SYS"), WrittenBack("40"));
}

TEST(DoorSysSessionTest, CarrierLostWhileWaitingForInput) {
  DoorHarness h{FilesIn::kMemory};
  PrepareHost(h);
  // 65 seconds pass one redraw, at 12:01:00, so 39 minutes are written back although the carrier
  // drops five seconds later.
  h.link.DropCarrierAfterMs(65'000);
  ASSERT_EQ(h.RunToExit([&] {
              StartDoor(h.door);
              WaitForAnswer(h);
            }),
            0);
  EXPECT_EQ(h.clock.Now().TimeText(), "12:01:05");
  EXPECT_EQ(h.link.sent.find("Thank you"), std::string::npos);
  EXPECT_EQ(h.memory_files.Contents("DOOR.SYS"), WrittenBack("39"));
}

TEST(DoorSysSessionTest, FossilDriverThatDoesNotAnswer) {
  DoorHarness h{FilesIn::kMemory};
  PrepareHost(h, "NEWS.CFG /FD");
  // With "/FD" a failed open is an orderly exit: a message on the local screen, five seconds'
  // pause, code 0, no error file, and the drop file is still written back. Without "/FD" the same
  // failure is handled quite differently, as a later test shows.
  h.link.fail_open = true;
  ASSERT_EQ(h.RunToExit([&] { StartDoor(h.door); }), 0);
  EXPECT_EQ(LocalCells(h, 10, 25, 30), "Fossil driver not initialized!");
  EXPECT_EQ(h.door.rec.FossilStatus, 0);
  EXPECT_EQ(h.clock.Now().TimeText(), "12:00:05");
  EXPECT_FALSE(h.memory_files.Has("WICKET.ERR"));
  EXPECT_EQ(h.memory_files.Contents("DOOR.SYS"), WrittenBack("40"));
}

TEST(DoorSysSessionTest, FossilDriverThatAnswers) {
  DoorHarness h{FilesIn::kMemory};
  PrepareHost(h, "NEWS.CFG /FD");
  ASSERT_EQ(h.RunToExit([&] { StartDoor(h.door); }), std::nullopt);
  // 6484 is 1954 in hexadecimal, the signature a FOSSIL driver answers with when it is
  // initialised.
  EXPECT_EQ(h.door.rec.FossilStatus, 6484);
  EXPECT_TRUE(h.link.IsOpen());
}

TEST(DoorSysSessionTest, APortThatCannotBeOpenedIsReportedAndTheFileLeftAlone) {
  DoorHarness h{FilesIn::kMemory};
  PrepareHost(h);
  h.link.fail_open = true;
  // Taken before the start so that the file can be compared with itself. WrittenBack would not do:
  // the writer must not run here, so the date keeps its slashes.
  const std::string before = h.memory_files.Contents("DOOR.SYS").value_or("");
  // At once, without the error screen's pause: nobody is on the line.
  ASSERT_EQ(h.RunToExit([&] { StartDoor(h.door); }), kCannotStartExitCode);
  EXPECT_EQ(h.memory_files.Contents("WICKET.ERR"),
            "Wicket: ERROR #  68  in Line 21  ON 03-14-1994 AT 12:00:00\r\n");
  EXPECT_EQ(LocalCells(h, 20, 20, 18), "Device unavailable");
  EXPECT_EQ(h.memory_files.Contents("DOOR.SYS"), before);
}

TEST(DoorSysSessionTest, AMissingDropFileIsReportedAtTheReadersPlace) {
  DoorHarness h{FilesIn::kMemory};
  PrepareHost(h);
  // Only the drop file goes; the configuration that names it stays. The port is known from the
  // drop file alone, so none may be opened, and the exit must not create the file it could not
  // read.
  h.memory_files.Remove("DOOR.SYS");
  ASSERT_EQ(h.RunToExit([&] { StartDoor(h.door); }), 0);
  // Four seconds of "Error reading System File!!", two of the error screen.
  EXPECT_EQ(h.memory_files.Contents("WICKET.ERR"),
            "Wicket: ERROR #  53  in Line 30  ON 03-14-1994 AT 12:00:06\r\n");
  EXPECT_EQ(LocalCells(h, 20, 20, 14), "File not found");
  EXPECT_EQ(h.link.opens, 0);
  EXPECT_FALSE(h.memory_files.Has("DOOR.SYS"));
}

TEST(DoorSysSessionTest, ALocalComPortMakesALocalSession) {
  DoorHarness h{FilesIn::kMemory};
  std::vector<std::string> lines = kDoorSys;
  // Port 0 means no line at all: the session turns local, the link is never opened, and even the
  // farewell asked for with "Y" sends nothing to it.
  lines[0] = "COM0:";
  PrepareHost(h, "NEWS.CFG", lines);
  ASSERT_EQ(h.RunToExit([&] {
              StartDoor(h.door);
              ExitDoor(h.door, "Y");
            }),
            0);
  EXPECT_EQ(h.door.rec.LocalMode, 1);
  EXPECT_EQ(h.link.opens, 0);
  EXPECT_EQ(h.link.sent, "");
  // A local session of a host still gets its file back.
  EXPECT_NE(h.memory_files.Contents("DOOR.SYS").value_or("").find("COM0:\r\n"), std::string::npos);
}

TEST(DoorSysSessionTest, ANameWithoutABlankLeavesTheFirstNameEmpty) {
  DoorHarness h{FilesIn::kMemory};
  std::vector<std::string> lines = kDoorSys;
  // The first name is what stands before the blank. Without one it stays empty rather than taking
  // the whole name.
  lines[9] = "MARY";
  PrepareHost(h, "NEWS.CFG", lines);
  ASSERT_EQ(h.RunToExit([&] { StartDoor(h.door); }), std::nullopt);
  EXPECT_EQ(h.door.rec.FirstName, "");
}

// Sends the same key codes from both sides. The caller's string is given its length of 5, since it
// would otherwise end at the NUL and lose the "H". From the line that "H" is plain text and
// TimeAdjust stays 0.
TEST(DoorSysSessionTest, OnlyLocalKeysReachTheSysopKeys) {
  DoorHarness h{FilesIn::kMemory};
  PrepareHost(h);
  // The caller's arrow key arrives as ESC [ A; a NUL and "H" are what a
  // local Up arrow is made of.
  h.link.QueueInput(std::string("\x1b[A\0H", 5), 1'000);
  h.link.QueueInput("\r", 2'000);
  ASSERT_EQ(h.RunToExit([&] {
              StartDoor(h.door);
              WaitForAnswer(h);
            }),
            std::nullopt);
  EXPECT_EQ(h.door.rec.TimeAdjust, 0);
  // The caller's arrow key is swallowed whole; the NUL is ignored.
  EXPECT_EQ(h.door.rec.InputLine, "H");
  // 0x48 is also the code of "H", but from the console it comes as an extended key and takes five
  // off TimeAdjust. The caller's carriage return then ends the wait.
  h.console.QueueExtendedKey(0x48, 1'000);  // the sysop's Up arrow
  h.link.QueueInput("\r", 2'000);
  WaitForAnswer(h);
  EXPECT_EQ(h.door.rec.TimeAdjust, -5);
}

}  // namespace
}  // namespace gazette
