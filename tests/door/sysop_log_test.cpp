#include "door/sysop_log.h"
#include "door/supervision.h"

#include <gtest/gtest.h>

#include "support/fakes.h"

namespace gazette {
namespace {

LocalTime At(int year, int month, int day, int hour, int minute, int second) {
  LocalTime t;
  t.year = year;
  t.month = month;
  t.day = day;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  return t;
}

TEST(SysopLogRecordTest, ACallIsOneLineWithEveryField) {
  const struct {
    CallSummary call;
    const char* expected;
  } cases[] = {
      {{1, "JOHN DOE", "telnet", "quit", 3},
       "2026-12-24 09:41:07 node 1 call: caller \"JOHN DOE\", link telnet, ended quit, 3 minutes"},
      {{12, "SAM", "serial", "carrier lost", 1},
       "2026-12-24 09:41:07 node 12 call: caller \"SAM\", link serial, ended carrier lost, 1 minute"},
      {{0, "", "local", "quit", 0},
       "2026-12-24 09:41:07 node 0 call: caller \"\", link local, ended quit, 0 minutes"},
      // A first name with an empty last name leaves a blank at the end.
      {{6, "JOHN CALLER ", "serial", "quit", 2},
       "2026-12-24 09:41:07 node 6 call: caller \"JOHN CALLER\", link serial, ended quit, 2 minutes"},
      {{6, "  SAM", "serial", "quit", 2},
       "2026-12-24 09:41:07 node 6 call: caller \"SAM\", link serial, ended quit, 2 minutes"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CallRecord(At(2026, 12, 24, 9, 41, 7), c.call), c.expected);
  }
}

TEST(SysopLogRecordTest, AFailureNamesItsSubjectAndCause) {
  EXPECT_EQ(FailureRecord(At(1994, 3, 4, 0, 0, 9), 2, Named("drop file", "/BBS/DOOR.SYS"), "File not found"),
            "1994-03-04 00:00:09 node 2 failure: drop file \"/BBS/DOOR.SYS\": File not found");
}

TEST(SysopLogRecordTest, ControlCharactersNeverBreakARecord) {
  // A caller's name from a hostile drop file: a line break, an escape
  // sequence, a DEL, the one-byte and the UTF-8 control sequence introducer
  // of C1 (the first the PC's cent sign); other letters of the PC character
  // set stay as they are.
  const CallSummary call{3, "EVE\r\n2026-01-01 node 9 call: x\x1b[2J\x7f\x9b" "2J\xc2\x9d" "0;T\xa4", "telnet",
                         "quit", 2};
  const std::string record = CallRecord(At(2026, 1, 2, 3, 4, 5), call);
  EXPECT_EQ(record,
            "2026-01-02 03:04:05 node 3 call: caller \"EVE??2026-01-01 node 9 call: x?[2J?c2J?0;T\xa4\", "
            "link telnet, ended quit, 2 minutes");
  for (char c : FailureRecord(At(2026, 1, 2, 3, 4, 5), 1, Named("file", "a\nb\tc"), "bad\rcause")) {
    EXPECT_GE(static_cast<unsigned char>(c), 0x20);
  }
  EXPECT_EQ(LogField(std::string("a\0b", 3)), "a?b");
}

ProgramResult Ended(ProgramResult::End how, int code, std::string reason = {}, std::string said = {}) {
  ProgramResult result;
  result.end = how;
  result.code = code;
  result.reason = std::move(reason);
  result.diagnostics = std::move(said);
  return result;
}

TEST(SysopLogRecordTest, HowAProgramFailedInAFewWords) {
  using End = ProgramResult::End;
  const struct {
    ProgramResult end;
    const char* expected;
  } cases[] = {
      {Ended(End::kExited, 0), "exit status 0"},
      {Ended(End::kExited, 3), "exit status 3"},
      {Ended(End::kExited, 127), "not found (exit status 127)"},
      {Ended(End::kExited, 126), "cannot be run (exit status 126)"},
      {Ended(End::kExited, 128), "exit status 128"},
      {Ended(End::kExited, 137), "killed by signal 9 (exit status 137)"},
      {Ended(End::kExited, 255), "exit status 255"},
      {Ended(End::kSignalled, 15), "killed by signal 15"},
      {Ended(End::kNotStarted, 0), "could not be started"},
      {Ended(End::kStopped, 0, "no byte moved for 60 seconds"),
       "the door stopped the program: no byte moved for 60 seconds"},
      // What a sender says as it is stopped, or to prompt its receiver, is
      // not why it failed.
      {Ended(End::kStopped, 0, "no data moved for 45 seconds",
             "Give your local XMODEM receive command now.\nsx: caught signal 15; exiting\nTerminated"),
       "the door stopped the program: no data moved for 45 seconds"},
      {Ended(End::kExited, 128, "", "dsz: sz gave up after 12 errors, the last: Timeout on pathname\nTerminated\n"),
       "exit status 128: dsz: sz gave up after 12 errors, the last: Timeout on pathname"},
      {Ended(End::kExited, 2, "", "Sending: usatoday.zip\nBytes Sent:   1024/ 2048\nsz: cannot open x\n"
                                  "Bytes Sent:      0/ 2048\nTransfer incomplete\n"),
       "exit status 2: sz: cannot open x"},
      // The program's last line on standard error, without its line end.
      {Ended(End::kExited, 127, "", "sh: 1: PKZIP: not found\n"),
       "not found (exit status 127): sh: 1: PKZIP: not found"},
      {Ended(End::kExited, 2, "", "zip warning: one\r\nzip error: two\r\n"), "exit status 2: zip error: two"},
  };
  for (const auto& c : cases) EXPECT_EQ(DescribeProgramEnd(c.end), c.expected) << c.expected;
  EXPECT_EQ(DescribeProgramEnd(Ended(End::kStopped, 0, std::string(kReceiverCancelled)), "sender"),
            "the door stopped the sender: the receiver cancelled the transfer (the caller, or a receiver giving up "
            "on data the line damaged)");
}

// The door's hooks, on the door wired to the in-memory doubles.
class SysopLogHooks : public ::testing::Test {
 protected:
  void SetUp() override {
    h_.door.sysopLog.sink = &sink_;
    h_.door.rec.NodeNumber = 3;
    h_.door.rec.UserName = "JOHN DOE";
    // Minute of the day, 720, which matches the harness clock's start at 12:00:00.
    h_.door.rec.DoorStartMinute = 12 * 60;
    h_.door.sysopLog.linkKind = "telnet";
  }
  testing::DoorHarness h_;
  testing::MemoryLogSink sink_;
};

// A failure is dropped when subject and cause have both been logged before; a new cause for the
// same archiver is logged. The clock moves 61 seconds and then 3 minutes, to 12:04:01, which makes
// 4 minutes from minute 720. Of two endings the first is kept, and the second LogCallEnd adds
// nothing.
TEST_F(SysopLogHooks, EachFailureOnceAndTheCallOnceWithTheFirstEnding) {
  LogFailure(h_.door, Named("archiver", "PKZIP"), "exit status 3");
  h_.clock.Advance(61000);
  // The same failure noticed again on the next download: not said again.
  LogFailure(h_.door, Named("archiver", "PKZIP"), "exit status 3");
  LogFailure(h_.door, Named("archiver", "PKZIP"), "exit status 4");
  h_.clock.Advance(3 * 60000);
  SetCallEnding(h_.door, "quit");
  SetCallEnding(h_.door, "carrier lost");
  LogCallEnd(h_.door);
  LogCallEnd(h_.door);
  EXPECT_EQ(sink_.records,
            (std::vector<std::string>{
                "1994-03-14 12:00:00 node 3 failure: archiver \"PKZIP\": exit status 3",
                "1994-03-14 12:01:01 node 3 failure: archiver \"PKZIP\": exit status 4",
                "1994-03-14 12:04:01 node 3 call: caller \"JOHN DOE\", link telnet, ended quit, 4 minutes",
            }));
}

// An error that goes into the error log after the caller quit (the
// write-back failed) is how the call ended; what comes after it is not.
TEST_F(SysopLogHooks, AnErrorEndsTheCallWhateverEndingCameBefore) {
  SetCallEnding(h_.door, "quit");
  SetCallEndedByError(h_.door, 61);
  SetCallEnding(h_.door, "carrier lost");
  LogCallEnd(h_.door);
  EXPECT_EQ(sink_.records, (std::vector<std::string>{"1994-03-14 12:00:00 node 3 call: caller \"JOHN DOE\", "
                                                     "link telnet, ended by error 61, 0 minutes"}));
}

// The start is minute 1438 and the end minute 2. The difference of -1436 needs a day of 1440
// minutes added to give 4.
TEST_F(SysopLogHooks, MinutesCountAcrossMidnightAndACallWithoutAnEndingSaysSo) {
  h_.clock.Set(1994, 3, 15, 0, 2, 0);
  h_.door.rec.DoorStartMinute = 23 * 60 + 58;
  LogCallEnd(h_.door);
  EXPECT_EQ(sink_.records, (std::vector<std::string>{"1994-03-15 00:02:00 node 3 call: caller \"JOHN DOE\", "
                                                     "link telnet, ended by the door, 4 minutes"}));
}

// The result is true for success, so a caller can branch on it. The record names just the
// command's first word, dsz, and leaves out its arguments.
TEST_F(SysopLogHooks, AProgramIsLoggedOnlyWhenItFailed) {
  EXPECT_TRUE(LogProgramEnd(h_.door, "archiver", "PKZIP -U usatoday *.usa", Ended(ProgramResult::End::kExited, 0)));
  EXPECT_FALSE(LogProgramEnd(h_.door, "transfer program", "dsz port 1 pB4096 sz usatoday.zip",
                             Ended(ProgramResult::End::kExited, 127)));
  EXPECT_EQ(sink_.records, (std::vector<std::string>{"1994-03-14 12:00:00 node 3 failure: transfer program "
                                                     "\"dsz\": not found (exit status 127)"}));
}

TEST_F(SysopLogHooks, NothingIsWrittenWithoutASink) {
  h_.door.sysopLog.sink = nullptr;
  LogFailure(h_.door, "x", "y");
  LogCallEnd(h_.door);
  // The call counts as written even though there was nowhere to write it.
  EXPECT_TRUE(h_.door.sysopLog.callWritten);
  EXPECT_TRUE(sink_.records.empty());
}

// A path is named as the disk has it, or as the sysop wrote it where
// nothing is there, never in the door's capitals.
TEST(ShownPathTest, AsFoundOrAsWritten) {
  testing::DoorHarness h;
  h.dir.Write("node1/door.sys", "COM1:\r\n");
  const std::string base = h.dir.path();
  const struct {
    std::string path;
    std::string asWritten;
    std::string shown;
  } cases[] = {
      {base + "/NODE1/DOOR.SYS", base + "/Node1/Door.Sys", base + "/node1/door.sys"},
      {base + "/NODE1/DOOR.SYS", "", base + "/node1/door.sys"},
      {base + "/NODE2/DOOR.SYS", base + "/Node2/door.sys", base + "/Node2/door.sys"},
      {"NOTHERE.CFG", "nothere.cfg", "nothere.cfg"},
      // A path the door made itself: its folders as found, its name as made.
      {base + "/NODE1/USERS.SYS", base + "/Node1/door.sys", base + "/node1/USERS.SYS"},
  };
  for (const auto& c : cases) EXPECT_EQ(ShownPath(h.door.os.files, c.path, c.asWritten), c.shown) << c.path;
  h.door.rec.DropFilePath = base + "/NODE1/DOOR.SYS";
  EXPECT_EQ(DropFileSubject(h.door), "drop file \"" + base + "/node1/door.sys\"");
}

// The download log's port: the number where the caller is on the drop
// file's serial port, the link's word otherwise.
TEST(DownloadLogPortTest, SaysWhatTheLinkWas) {
  const struct {
    const char* kind;
    int comPort;
    bool handedOver;
    bool explicitLink;
    const char* port;
  } cases[] = {
      {"serial", 2, false, false, "2"},     {"local", 1, false, false, "1"},
      {"telnet", 1, false, true, "telnet"}, {"descriptor", 0, false, true, "descriptor"},
      {"stdio", 1, false, true, "stdio"},   {"serial", 1, true, false, "serial"},
      {"telnet", 1, true, false, "telnet"}, {"device", 1, false, true, "device"},
  };
  for (const auto& c : cases) {
    testing::DoorHarness h;
    h.door.sysopLog.linkKind = c.kind;
    h.door.rec.ComPort = static_cast<std::int16_t>(c.comPort);
    h.door.host.linkExplicit = c.explicitLink;
    if (c.handedOver) h.door.host.handedOver = HandedOverLine{HandedOverLine::Kind::kSerial, 7};
    EXPECT_EQ(DownloadLogPort(h.door), c.port) << c.kind;
  }
}

}  // namespace
}  // namespace gazette
