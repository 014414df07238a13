// The tests every text format shares, run on the cases each format's own
// file instantiates; and the write-back that picks the writer by type.
#include <gtest/gtest.h>

#include "drop_files/drop_file_fixtures.h"

namespace gazette::testing {

TEST_P(TextDropFileRead, LeavesTheseFields) {
  const ReadCase& c = GetParam();
  MemoryCall call;
  EXPECT_NO_THROW(ReadInMemory(call, *c.format, c.lines, c.before));
  c.check(call.rec);
}

// The file goes in first, then the hook runs, then the path is set. The content is compared
// afterwards because a refused read must not alter the host's file.
TEST_P(TextDropFileRefusal, EndsWithOneLoggedErrorAndKeepsTheFile) {
  const RefusalCase& c = GetParam();
  const TextFormat& f = *c.format;
  DoorHarness h;
  MemoryLogSink log;
  h.door.sysopLog.sink = &log;
  if (c.content) h.dir.Write(f.file, *c.content);
  if (c.before) c.before(h);
  // Must follow the hook, which may have left the path on another file such as DOOR.SYS.
  h.door.rec.DropFilePath = f.file;
  EXPECT_EQ(Outcome(h, f.read), 0);
  ExpectOneLoggedError(h, c.code, f.place);
  if (c.content) {
    EXPECT_EQ(h.dir.Read(f.file), *c.content);
  }
  if (!c.why.empty()) {
    ASSERT_EQ(log.records.size(), 1u);
    const std::string said = std::string("\": ") + c.why;
    // Only the end of the record is compared, for example `": USERINFO.DAT is empty`, 24
    // characters. The min keeps substr in range: a 10-character record is compared from 0 and
    // simply fails.
    EXPECT_EQ(log.records[0].substr(log.records[0].size() - std::min(said.size(), log.records[0].size())), said)
        << log.records[0];
  }
}

TEST_P(TextDropFileWrite, WritesTheSessionBack) {
  const WriteCase& c = GetParam();
  const TextFormat& f = *c.format;
  MemoryCall call;
  // Stops the test on a throw, since writing back a half-read session would prove nothing.
  ASSERT_NO_THROW(ReadInMemory(call, f, c.read, c.before));
  c.change(call.rec);
  WriteInMemory(call, f);
  EXPECT_EQ(call.files.files[f.file], DosText(c.written));
  if (c.also) c.also(call);
}

TEST_P(TextDropFileFullDisk, KeepsTheOldFileAndLogsDiskFull) {
  const FullDiskCase& c = GetParam();
  const TextFormat& f = *c.format;
  DoorHarness h;
  ReadLines(h, f, c.lines, c.before);
  if (c.change) c.change(h.door.rec);
  // Only the write runs under the limit; the full-size old file was put in place before it.
  EXPECT_EQ(RunUnderFileSizeLimit(c.limitBytes, [&] { Reported(h, f.write); }), 0);
  EXPECT_EQ(h.dir.Read(f.file), DosText(c.lines));
  ExpectOneLoggedError(h, 61, f.writerPlace);
}

namespace {

std::size_t LineCount(const std::string& text) {
  std::size_t count = 0;
  // Steps past both characters of each CR LF. An unterminated last line is not counted: "a\r\nb"
  // gives 1.
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++count;
  return count;
}

// The path is the same for every type, so the type alone picks the writer and the line count shows
// which ran. Types 3 and 7 both give 32, so the count cannot tell those two apart.
TEST(WriteDropFile, RunsTheWriterOfTheTypeRead) {
  const struct {
    int type;
    std::size_t lines;
  } cases[] = {{3, 32}, {4, 36}, {6, 12}, {7, 32}, {8, 19}, {10, 18}};
  for (const auto& c : cases) {
    DoorHarness h;
    h.door.rec.DropFileType = std::int16_t(c.type);
    h.door.rec.DropFilePath = "DROP.FIL";
    EXPECT_TRUE(WriteDropFile(h.door)) << c.type;
    EXPECT_EQ(LineCount(h.dir.Read("DROP.FIL")), c.lines) << c.type;
  }
}

// Both types fail with 53, so the logged place, 9920 or 9923, is what tells the two writers apart.
TEST(WriteDropFile, ThePcboardTypesWriteTheirRecords) {
  const struct {
    int type;
    int place;
  } cases[] = {{1, 9920}, {2, 9923}};
  for (const auto& c : cases) {
    DoorHarness h;
    h.door.rec.DropFileType = std::int16_t(c.type);
    h.door.rec.DropFilePath = "PCBOARD.SYS";
    h.door.rec.UsersFilePath = "USERS";
    h.door.rec.UserRecord = 1;
    // No user file to write into: the writer reports it where it failed.
    EXPECT_EQ(Outcome(h, [](Door& door) { WriteDropFile(door); }), 0);
    ExpectOneLoggedError(h, 53, c.place);
  }
}

// True means the type is known, not that anything was written. For known and unknown types alike
// the existing file must keep its content and no WICKET.ERR may appear.
TEST(WriteDropFile, HostsWithoutWriteBackAndUnknownTypes) {
  const struct {
    int type;
    bool known;
  } cases[] = {{5, true}, {9, true}, {11, true}, {0, false}, {12, false}, {-1, false}};
  for (const auto& c : cases) {
    DoorHarness h;
    h.dir.Write("CHAIN.TXT", "17\r\n");
    h.door.rec.DropFileType = std::int16_t(c.type);
    h.door.rec.DropFilePath = "CHAIN.TXT";
    EXPECT_EQ(WriteDropFile(h.door), c.known) << c.type;
    EXPECT_EQ(h.dir.Read("CHAIN.TXT"), "17\r\n") << c.type;
    EXPECT_FALSE(h.dir.Exists("WICKET.ERR"));
  }
}

}  // namespace
}  // namespace gazette::testing
