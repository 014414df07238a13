// The line end a text file was read with, which its rewrite keeps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/posix_file_system.h"
#include "support/platform_fakes.h"

namespace gazette {
namespace {

using testing::ScopedTempDir;

// Only the first line end counts: in the mixed case "COM1:\nJOHN\r\n" the later "\r\n" is not
// reported. Content without a line end gives an empty string.
TEST(TextLineEnds, TheFirstLineEndOfTheFileIsReported) {
  const struct {
    const char* content;
    const char* end;
  } cases[] = {
      {"COM1:\nJOHN\n", "\n"},     {"COM1:\r\nJOHN\r\n", "\r\n"}, {"COM1:\rJOHN\r", "\r"},
      {"COM1:", ""},               {"", ""},                      {"COM1:\nJOHN\r\n", "\n"},
      {"COM1:\r\nJOHN\n", "\r\n"}, {"\x1a", ""},
  };
  for (const auto& c : cases) {
    PosixFileSystem files;
    ScopedTempDir dir;
    dir.Write("DOOR.SYS", c.content);
    // The start value differs from every expected result, so an empty answer proves the call wrote
    // to end.
    std::string end = "unset";
    files.ReadTextLines("DOOR.SYS", 52, &end);
    EXPECT_EQ(end, c.end) << ::testing::PrintToString(std::string(c.content));
  }
}

TEST(TextLineEnds, TheRewriteEndsEveryLineAsTold) {
  for (const std::string end : {"\n", "\r", "\r\n"}) {
    PosixFileSystem files;
    ScopedTempDir dir;
    dir.Write("DOOR.SYS", "old" + end);
    files.ReadTextLines("DOOR.SYS", 52);
    // The empty middle line must survive as a line end of its own: with "\n" the file becomes
    // "one\n\nthree\n".
    files.ReplaceTextFile("DOOR.SYS", {"one", "", "three"}, end);
    EXPECT_EQ(dir.Read("DOOR.SYS"), "one" + end + end + "three" + end);
  }
  PosixFileSystem files;
  ScopedTempDir dir;
  // With no line end given and no earlier file, the lines end in "\r\n".
  files.ReplaceTextFile("NEW.SYS", {"a", "b"});
  EXPECT_EQ(dir.Read("NEW.SYS"), "a\r\nb\r\n");
}

}  // namespace
}  // namespace gazette
