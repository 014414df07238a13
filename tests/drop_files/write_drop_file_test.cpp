#include <gtest/gtest.h>

#include "drop_files/drop_file_fixtures.h"

namespace gazette::testing {
namespace {

std::size_t LineCount(const std::string& text) {
  std::size_t count = 0;
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++count;
  return count;
}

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
