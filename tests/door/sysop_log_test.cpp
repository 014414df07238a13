#include "door/sysop_log.h"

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
  // sequence, a DEL; letters of the PC character set stay as they are.
  const CallSummary call{3, "EVE\r\n2026-01-01 node 9 call: x\x1b[2J\x7f\x81", "telnet", "quit", 2};
  const std::string record = CallRecord(At(2026, 1, 2, 3, 4, 5), call);
  EXPECT_EQ(record,
            "2026-01-02 03:04:05 node 3 call: caller \"EVE??2026-01-01 node 9 call: x?[2J?\x81\", "
            "link telnet, ended quit, 2 minutes");
  for (char c : FailureRecord(At(2026, 1, 2, 3, 4, 5), 1, Named("file", "a\nb\tc"), "bad\rcause")) {
    EXPECT_GE(static_cast<unsigned char>(c), 0x20);
  }
  EXPECT_EQ(LogField(std::string("a\0b", 3)), "a?b");
}

TEST(SysopLoggerTest, EachFailureOnceAndTheCallOnce) {
  testing::FakeClock clock;
  clock.Set(2026, 12, 24, 10, 0, 0);
  testing::MemoryLogSink sink;
  SysopLogger log(clock);
  log.Failure(1, "before", "nobody listens yet");
  log.Connect(sink);
  log.Failure(1, Named("archiver", "PKZIP"), "exit status 3");
  clock.Advance(61000);
  // The same failure noticed a second time, on the next download.
  log.Failure(1, Named("archiver", "PKZIP"), "exit status 3");
  log.Failure(1, Named("archiver", "PKZIP"), "exit status 4");
  EXPECT_FALSE(log.CallLogged());
  log.CallEnded({1, "JOHN DOE", "telnet", "quit", 1});
  EXPECT_TRUE(log.CallLogged());
  log.CallEnded({1, "JOHN DOE", "telnet", "carrier lost", 1});
  EXPECT_EQ(sink.records,
            (std::vector<std::string>{
                "2026-12-24 10:00:00 node 1 failure: archiver \"PKZIP\": exit status 3",
                "2026-12-24 10:01:01 node 1 failure: archiver \"PKZIP\": exit status 4",
                "2026-12-24 10:01:01 node 1 call: caller \"JOHN DOE\", link telnet, ended quit, 1 minute",
            }));
}

}  // namespace
}  // namespace gazette
