// The line end a text file was read with, which its rewrite keeps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "support/platform_fakes.h"

namespace gazette {
namespace {

using testing::ScopedTempDir;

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
    ForgetHostFilesForTesting();
    ScopedTempDir dir;
    dir.Write("DOOR.SYS", c.content);
    std::string end = "unset";
    ReadTextLines("DOOR.SYS", 52, &end);
    EXPECT_EQ(end, c.end) << ::testing::PrintToString(std::string(c.content));
  }
  ForgetHostFilesForTesting();
}

TEST(TextLineEnds, TheRewriteEndsEveryLineAsTold) {
  for (const std::string end : {"\n", "\r", "\r\n"}) {
    ForgetHostFilesForTesting();
    ScopedTempDir dir;
    dir.Write("DOOR.SYS", "old" + end);
    ReadTextLines("DOOR.SYS", 52);
    ReplaceTextFile("DOOR.SYS", {"one", "", "three"}, end);
    EXPECT_EQ(dir.Read("DOOR.SYS"), "one" + end + end + "three" + end);
  }
  ForgetHostFilesForTesting();
  ScopedTempDir dir;
  ReplaceTextFile("NEW.SYS", {"a", "b"});
  EXPECT_EQ(dir.Read("NEW.SYS"), "a\r\nb\r\n");
  ForgetHostFilesForTesting();
}

}  // namespace
}  // namespace gazette
