// What real hosts write that the formats do not quite say: the time left in
// seconds where minutes belong, the call's time on a 12-hour clock without
// AM or PM, and lines ended by LF or CR alone, which the write-back keeps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drop_files/drop_file_fixtures.h"
#include "drop_files/sample_drop_files.h"
#include "session/drop_file_formats.h"
#include "session/drop_file_support.h"

namespace gazette::testing {
namespace {

// A time left above a day that is a whole number of minutes in seconds is
// seconds; anything else is minutes, as the format says.
struct MinutesCase {
  const char* what;
  const DropFileFormat* format;
  std::vector<std::string> lines;
  std::int16_t minutes;
  std::string remark;  // empty: none
};

void PrintTo(const MinutesCase& c, std::ostream* out) { *out << c.what; }

class MinutesLeftTest : public ::testing::TestWithParam<MinutesCase> {};

TEST_P(MinutesLeftTest, SecondsAreTakenAsSecondsWithARemark) {
  const MinutesCase& c = GetParam();
  DoorHarness h;
  h.dir.Write(std::string(c.format->name), DosText(c.lines));
  h.door.rec.DropFilePath = std::string(c.format->name);
  ASSERT_EQ(Outcome(h, [&](Door& d) { ReadDropFile(d, *c.format); }), std::nullopt) << h.dir.Read("WICKET.ERR");
  EXPECT_EQ(h.door.rec.MinutesLeft, c.minutes);
  if (c.remark.empty()) {
    EXPECT_TRUE(h.door.host.remarks.empty()) << h.door.host.remarks.front();
  } else {
    EXPECT_EQ(h.door.host.remarks, std::vector<std::string>{c.remark});
  }
}

std::vector<std::string> Door32WithMinutes(const std::string& minutes) { return WithLine(kDoor32Sys, 9, minutes); }

std::vector<std::string> DoorSysWithTime(const std::string& seconds, const std::string& minutes) {
  return WithLine(WithLine(kDoorSys, 18, seconds), 19, minutes);
}

const MinutesCase kMinutesCases[] = {
    {"DOOR32.SYS 58 minutes written in seconds", &FormatNamed(kDropDoor32Sys), Door32WithMinutes("3480"), 58,
     "DOOR32.SYS line 9 gives 3480 minutes left, more than a day and a whole number of minutes in seconds: "
     "read as seconds, 58 minutes"},
    {"DOOR32.SYS ten hours in seconds, beyond 16 bits", &FormatNamed(kDropDoor32Sys), Door32WithMinutes("36000"), 600,
     "DOOR32.SYS line 9 gives 36000 minutes left, more than a day and a whole number of minutes in seconds: "
     "read as seconds, 600 minutes"},
    {"DOOR32.SYS a day and a half hour", &FormatNamed(kDropDoor32Sys), Door32WithMinutes("1470"), 1470, ""},
    {"DOOR32.SYS exactly a day", &FormatNamed(kDropDoor32Sys), Door32WithMinutes("1440"), 1440, ""},
    {"DOOR32.SYS a day and a minute", &FormatNamed(kDropDoor32Sys), Door32WithMinutes("1441"), 1441, ""},
    {"DOOR32.SYS two days in seconds", &FormatNamed(kDropDoor32Sys), Door32WithMinutes("2880"), 48,
     "DOOR32.SYS line 9 gives 2880 minutes left, more than a day and a whole number of minutes in seconds: "
     "read as seconds, 48 minutes"},
    {"DOOR32.SYS an hour", &FormatNamed(kDropDoor32Sys), Door32WithMinutes("60"), 60, ""},
    // DOOR.SYS has the seconds beside the minutes: where they agree, a long
    // time is a long time.
    {"DOOR.SYS a long time that line 18 confirms", &FormatNamed(kDropDoorSys), DoorSysWithTime("216000", "3600"), 3600, ""},
    {"DOOR.SYS seconds in both lines", &FormatNamed(kDropDoorSys), DoorSysWithTime("3600", "3600"), 60,
     "DOOR.SYS line 19 gives 3600 minutes left, more than a day and a whole number of minutes in seconds: "
     "read as seconds, 60 minutes"},
    {"DOOR.SYS seconds and no line 18", &FormatNamed(kDropDoorSys), DoorSysWithTime("", "2880"), 48,
     "DOOR.SYS line 19 gives 2880 minutes left, more than a day and a whole number of minutes in seconds: "
     "read as seconds, 48 minutes"},
    {"DOOR.SYS the usual hour", &FormatNamed(kDropDoorSys), DoorSysWithTime("3600", "60"), 60, ""},
};

INSTANTIATE_TEST_SUITE_P(Formats, MinutesLeftTest, ::testing::ValuesIn(kMinutesCases), NameOfCase<MinutesCase>);

// The call's minute of the day from the host's text at a given minute now.
TEST(LogonMinuteOf, ATwelveHourTimeIsReadAsTheNearerReadingBeforeNow) {
  const struct {
    const char* text;
    const char* after;
    int now;
    int minute;
  } cases[] = {
      // As it stands: within twelve hours back.
      {"11:30", "", 12 * 60, 11 * 60 + 30},
      {"01:30", "", 12 * 60 + 45, 90},
      {"13:30", "", 13 * 60 + 35, 13 * 60 + 30},
      {"23:50", "", 10, 23 * 60 + 50},  // a 24-hour time before midnight stays
      {"00:30", "", 13 * 60, 30},       // 0 o'clock is no 12-hour time
      // A 12-hour host after noon: 01:30 at 13:35 is 13:30.
      {"01:30", "", 13 * 60 + 35, 13 * 60 + 30},
      {"12:10", "", 20, 10},              // 12:10 written just after midnight
      {"11:50", "", 10, 23 * 60 + 50},    // 11:50 PM, read ten minutes into the new day
      {"12:30", "", 12 * 60 + 40, 12 * 60 + 30},
      {"9:25", "", 21 * 60 + 30, 21 * 60 + 25},
      // Named halves of the day are taken as named.
      {"01:30", "PM", 13 * 60 + 35, 13 * 60 + 30},
      {"12:15", " am", 30, 15},
      {"12:15", "PM", 13 * 60, 12 * 60 + 15},
      {"11:00", "AM", 23 * 60, 11 * 60},
      // Not a time of day: taken as the format reads it.
      {"", "", 600, 0},
      {"99:99", "", 600, 99 * 60 + 99},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dropfile::LogonMinuteOf(c.text, c.after, c.now), c.minute)
        << c.text << c.after << " at minute " << c.now;
  }
}

// The readers take the call's time that way; the texts go back as read.
TEST(TwelveHourHosts, TheMinutesOnlineAreThoseSinceTheCallBegan) {
  struct Case {
    const char* what;
    std::string file;
    std::vector<std::string> lines;
    void (*read)(Door&);
    int minute;
  };
  const Case cases[] = {
      {"DOOR.SYS line 44", "DOOR.SYS", WithLine(kDoorSys, 44, "01:30"), ReadDoorSys, 13 * 60 + 30},
      {"DOOR.SYS line 44 with PM", "DOOR.SYS", WithLine(kDoorSys, 44, "01:30 PM"), ReadDoorSys, 13 * 60 + 30},
      {"CALLINFO.BBS line 11", "CALLINFO.BBS", WithLine(kCallInfo, 11, "01:30 03/14/94"), ReadCallInfo,
       13 * 60 + 30},
      {"GTUSER.BBS", "GTUSER.BBS", {"A JOHN SMITH X 19200,2400 ANSI 03-14-94 60 45 01:30"}, ReadGtUser,
       13 * 60 + 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DoorHarness h;
    h.clock.Set(1994, 3, 14, 13, 35, 0);
    h.dir.Write(c.file, DosText(c.lines));
    h.door.rec.DropFilePath = c.file;
    ASSERT_EQ(Outcome(h, c.read), std::nullopt) << h.dir.Read("WICKET.ERR");
    EXPECT_EQ(h.door.rec.LogonMinute, c.minute);
  }
  // GTUSER.BBS takes the minutes since the call began off the time left:
  // five, not twelve hours and five.
  DoorHarness h;
  h.clock.Set(1994, 3, 14, 13, 35, 0);
  h.dir.Write("GTUSER.BBS", DosText({"A JOHN SMITH X 19200,2400 ANSI 03-14-94 60 45 01:30"}));
  h.door.rec.DropFilePath = "GTUSER.BBS";
  ReadGtUser(h.door);
  EXPECT_EQ(h.door.rec.MinutesLeft, 40);
  EXPECT_EQ(h.door.rec.TimeOn, "01:30");
}

// A text file joined with `end` after every line.
std::string Joined(const std::vector<std::string>& lines, const std::string& end) {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

// How many times `part` occurs in `text`.
std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

struct WrittenFormat {
  const char* file;
  const std::vector<std::string>* lines;
  void (*read)(Door&);
};

// Every text format the door writes back keeps the line end it read.
TEST(WriteBackLineEnds, AreTheOnesTheFileWasReadWith) {
  const WrittenFormat formats[] = {
      {"DOOR.SYS", &kDoorSys, ReadDoorSys},         {"CALLINFO.BBS", &kCallInfo, ReadCallInfo},
      {"DORINFO1.DEF", &kDorInfo, ReadDorInfo},     {"SFDOORS.DAT", &kSfDoors, ReadSfDoors},
      {"TRIBBS.SYS", &kTriBbs, ReadTriBbs},         {"USERINFO.DAT", &kUserInfo, ReadUserInfo},
  };
  for (const WrittenFormat& f : formats) {
    for (const std::string end : {"\n", "\r", "\r\n"}) {
      SCOPED_TRACE(std::string(f.file) + (end == "\n" ? " LF" : end == "\r" ? " CR" : " CR LF"));
      DoorHarness h;
      // The DOOR.SYS beside a USERINFO.DAT ends its lines otherwise: the
      // file written back is the one read last.
      if (std::string(f.file) == "USERINFO.DAT") h.dir.Write("DOOR.SYS", DosText(kDoorSys));
      h.dir.Write(f.file, Joined(*f.lines, end));
      h.door.rec.DropFilePath = f.file;
      ASSERT_EQ(Outcome(h, f.read), std::nullopt) << h.dir.Read("WICKET.ERR");
      h.door.rec.MinutesRemaining = h.door.rec.MinutesLeft;
      ASSERT_EQ(Outcome(h, [](Door& door) { EXPECT_TRUE(WriteDropFile(door)); }), std::nullopt)
          << h.dir.Read("WICKET.ERR");
      const std::string written = h.dir.Read(f.file);
      const std::size_t lines = Count(written, end);
      EXPECT_GE(lines, 12u) << written;
      EXPECT_EQ(Count(written, "\n") + Count(written, "\r") - Count(written, "\r\n"), lines) << written;
      EXPECT_EQ(written.substr(written.size() - end.size()), end);
    }
  }
}

// A file with no line end at all says nothing: the write-back ends its
// lines with CR LF, as DOS text files are.
TEST(WriteBackLineEnds, AFileWithoutOneGetsCrLf) {
  DoorHarness h;
  h.dir.Write("DOOR.SYS", "COM1:");
  h.door.rec.DropFilePath = "DOOR.SYS";
  ASSERT_EQ(Outcome(h, ReadDoorSys), std::nullopt) << h.dir.Read("WICKET.ERR");
  ASSERT_EQ(Outcome(h, WriteDoorSys), std::nullopt);
  const std::string written = h.dir.Read("DOOR.SYS");
  EXPECT_EQ(written.substr(0, 7), "COM1:\r\n");
  EXPECT_EQ(Count(written, "\r\n"), 32u);
  EXPECT_EQ(Count(written, "\n"), 32u);
}

}  // namespace
}  // namespace gazette::testing
