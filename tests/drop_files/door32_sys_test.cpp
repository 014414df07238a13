/*
 * Runs sample DOOR32.SYS lines through ReadDoor32Sys, changing a line or two at a time. A
 * successful read shows up in two places: the session record and host.handedOver, the line the
 * host has already opened for the door. A failed read is run through Outcome and checked by its
 * error number, its place 140 and the sysop's log. The last test shows that the format is only
 * read: a session's changes never reach the file.
 */
#include <gtest/gtest.h>

#include "drop_files/drop_file_fixtures.h"
#include "drop_files/sample_drop_files.h"

namespace gazette::testing {
namespace {

std::vector<std::string> Door32Sys() { return kDoor32Sys; }

// The path must be set before the read, because the reader is given nothing but the door. It stays
// DOOR32.SYS whatever name the file is stored under.
void ReadDoor32(DoorHarness& h, const std::vector<std::string>& lines, const std::string& name = "DOOR32.SYS") {
  h.dir.Write(name, DosText(lines));
  h.door.rec.DropFilePath = "DOOR32.SYS";
  ReadDoor32Sys(h.door);
}

TEST(ReadDoor32Sys, TakesEveryLine) {
  DoorHarness h;
  ReadDoor32(h, Door32Sys());
  const SessionRecord& r = h.door.rec;
  EXPECT_EQ(r.DropFileType, 11);
  EXPECT_EQ(r.ComPort, 1);
  EXPECT_EQ(r.ConnectSpeed, "38400");
  EXPECT_EQ(r.PortSpeed, "38400");
  EXPECT_EQ(r.UserRecord, 42);
  EXPECT_EQ(r.UserName, "Mary Jones");
  EXPECT_EQ(r.UserAlias, "Blue Fox");
  EXPECT_EQ(r.SecurityLevel, 50);
  EXPECT_EQ(r.MinutesLeft, 45);
  EXPECT_EQ(r.GraphicsOn, kYes);
  EXPECT_EQ(r.AnsiTerminal, kYes);
  EXPECT_EQ(r.NodeNumber, 3);
  EXPECT_EQ(r.LocalDisplay, kYes) << "the sysop's console shows the call";
  // This is the harness clock's time, the same 12:00 the DOOR.SYS tests get when the file has no
  // logon time.
  EXPECT_EQ(r.TimeOn, "12:00");
  // ASSERT rather than EXPECT, since the next lines dereference the optional.
  ASSERT_TRUE(h.door.host.handedOver);
  EXPECT_EQ(h.door.host.handedOver->kind, HandedOverLine::Kind::kTelnet);
  EXPECT_EQ(h.door.host.handedOver->handle, 7);
}

TEST(ReadDoor32Sys, TheCommTypeSaysWhereTheCallerIs) {
  struct Case {
    const char* comm;
    const char* handle;
    bool local;
    HandedOverLine::Kind kind;
    int fd;
  };
  // For comm type 0 the handle is not needed, so an empty one is accepted; the kind and number in
  // those two rows are fillers that the loop does not compare.
  for (const Case& c : {Case{"0", "0", true, HandedOverLine::Kind::kTelnet, 0},
                        Case{"0", "", true, HandedOverLine::Kind::kTelnet, 0},
                        Case{"1", "4", false, HandedOverLine::Kind::kSerial, 4},
                        Case{"2", "9", false, HandedOverLine::Kind::kTelnet, 9},
                        // A handle of -1 is read as it is; opening it is what fails.
                        Case{"2", "-1", false, HandedOverLine::Kind::kTelnet, -1}}) {
    DoorHarness h;
    ReadDoor32(h, WithLine(WithLine(Door32Sys(), 1, c.comm), 2, c.handle));
    const SessionRecord& r = h.door.rec;
    // Comparing two truth values checks both directions: a local caller must read LOCAL, and a
    // remote one must not.
    EXPECT_EQ(r.ConnectSpeed == "LOCAL", c.local) << c.comm;
    EXPECT_EQ(r.ComPort, c.local ? 0 : 1) << c.comm;
    ASSERT_EQ(h.door.host.handedOver.has_value(), !c.local) << c.comm;
    if (!c.local) {
      EXPECT_EQ(h.door.host.handedOver->kind, c.kind) << c.comm;
      EXPECT_EQ(h.door.host.handedOver->handle, c.fd) << c.comm;
    }
  }
}

TEST(ReadDoor32Sys, EmulationChoosesColour) {
  // 1, 3 and 4 turn colour on; 0, 2 and an empty line leave it off. Both fields must agree.
  for (const auto& [emulation, ansi] : std::vector<std::pair<std::string, bool>>{
           {"0", false}, {"1", true}, {"2", false}, {"3", true}, {"4", true}, {"", false}}) {
    DoorHarness h;
    ReadDoor32(h, WithLine(Door32Sys(), 10, emulation));
    EXPECT_EQ(h.door.rec.GraphicsOn, ansi ? kYes : 0) << emulation;
    EXPECT_EQ(h.door.rec.AnsiTerminal, ansi ? kYes : 0) << emulation;
  }
}

TEST(ReadDoor32Sys, ShortFilesAndBigNumbersStillRead) {
  DoorHarness h;
  // A host that stops after the caller's name: the rest counts as empty.
  ReadDoor32(h, WithLine(FirstLines(Door32Sys(), 6), 5, "123456"));
  EXPECT_EQ(h.door.rec.UserName, "Mary Jones");
  // An oversized record number does not stop the read, unlike the numbers in the next test, which
  // end it with an overflow.
  EXPECT_EQ(h.door.rec.UserRecord, 0) << "too big for the field, left out";
  EXPECT_EQ(h.door.rec.NodeNumber, 1) << "no node: node 1";
  EXPECT_EQ(h.door.rec.MinutesLeft, 0);
}

TEST(ReadDoor32Sys, ANumberThatDoesNotFitIsAnOverflowOfTheFileInTheSysopsLog) {
  struct Case {
    std::size_t line;
    const char* text;
  };
  for (const Case& c : {Case{9, "99999"}, Case{8, "99999999999"}, Case{10, "40000"}, Case{11, "-40000"}}) {
    DoorHarness h;
    // Written here instead of through ReadDoor32, because the log sink has to be in place before
    // the reader runs.
    h.dir.Write("DOOR32.SYS", DosText(WithLine(Door32Sys(), c.line, c.text)));
    h.door.rec.DropFilePath = "DOOR32.SYS";
    testing::MemoryLogSink log;
    h.door.sysopLog.sink = &log;
    Outcome(h, ReadDoor32Sys);
    ExpectOneLoggedError(h, 6, 140);
    ASSERT_EQ(log.records.size(), 1u) << c.text;
    EXPECT_NE(log.records[0].find(" failure: drop file \"DOOR32.SYS\": Overflow (error 6 at place 140)"),
              std::string::npos)
        << log.records[0];
  }
}

TEST(ReadDoor32Sys, ABadCommTypeOrHandleIsRefusedWithTheReason) {
  struct Case {
    std::size_t line;
    const char* text;
    const char* note;
  };
  // A handle must be a number as a whole: "7x" is refused, where DOOR.SYS reads " 3.5 x" as 4. A
  // handle too large is reported as no number, with error 5, not as an overflow.
  for (const Case& c : {Case{1, "3", "line 1, the comm type, is \"3\", not 0 (local), 1 (serial) or 2 (telnet)"},
                        Case{1, "", "line 1, the comm type, is \"\""},
                        Case{1, "telnet", "line 1, the comm type, is \"telnet\""},
                        Case{1, "-1", "line 1, the comm type, is \"-1\""},
                        Case{2, "", "line 2, the comm handle, is \"\", not a number"},
                        Case{2, "7x", "line 2, the comm handle, is \"7x\", not a number"},
                        Case{2, "99999999999", "line 2, the comm handle, is \"99999999999\", not a number"}}) {
    DoorHarness h;
    const std::string content = DosText(WithLine(Door32Sys(), c.line, c.text));
    h.dir.Write("DOOR32.SYS", content);
    h.door.rec.DropFilePath = "DOOR32.SYS";
    testing::MemoryLogSink log;
    h.door.sysopLog.sink = &log;
    EXPECT_EQ(Outcome(h, ReadDoor32Sys), 0) << c.text;
    ExpectOneLoggedError(h, 5, 140);
    // rfind from position 0 tests for a prefix, so a row may give just the start of the reason.
    EXPECT_EQ(h.door.host.note.rfind(c.note, 0), 0u) << h.door.host.note;
    // The sysop's log names the file and the reason, once.
    ASSERT_EQ(log.records.size(), 1u);
    EXPECT_NE(log.records[0].find(" failure: drop file \"DOOR32.SYS\": " + std::string(c.note)), std::string::npos)
        << log.records[0];
    EXPECT_EQ(h.dir.Read("DOOR32.SYS"), content);
    EXPECT_FALSE(h.door.host.handedOver);
  }
}

TEST(ReadDoor32Sys, AMissingFileIsFileNotFound) {
  DoorHarness h;
  h.door.rec.DropFilePath = "DOOR32.SYS";
  EXPECT_EQ(Outcome(h, ReadDoor32Sys), 0);
  ExpectOneLoggedError(h, 53, 140);
}

TEST(WriteDoor32Sys, NothingIsWrittenBack) {
  DoorHarness h;
  ReadDoor32(h, Door32Sys());
  const std::string before = h.dir.Read("DOOR32.SYS");
  h.door.rec.MinutesLeft = 5;
  h.door.rec.UserName = "SOMEONE ELSE";
  // True means success here even though nothing is written.
  EXPECT_TRUE(WriteDropFile(h.door));
  EXPECT_EQ(h.dir.Read("DOOR32.SYS"), before);
}

}  // namespace
}  // namespace gazette::testing
