// What is kept between runs, and how files are replaced.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "feeds/files.h"
#include "feeds/state.h"
#include "support/feed_server.h"

namespace gazette::feeds {
namespace {

// The mask drops the file type bits that stat puts in the same field, leaving the permissions to
// compare with values such as 0644.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// The first call makes the file and the second replaces it. The two cases differ in where the
// permissions come from: a new file gets 0644, a replaced one passes on what it had.
TEST(ReplaceFileTest, ReplacesWholeKeepsPermissionsAndLeavesNothingBehind) {
  testing::ScratchDir dir;
  std::string error;
  ASSERT_TRUE(ReplaceFile(dir.path(), "NEWS.USA", "first\r\n", error)) << error;
  EXPECT_EQ(ModeOf(dir.File("NEWS.USA")), 0644u);
  // 0640 differs from the mode of a new file, so the later check passes only if the mode was
  // carried over.
  chmod(dir.File("NEWS.USA").c_str(), 0640);
  ASSERT_TRUE(ReplaceFile(dir.path(), "NEWS.USA", "second\r\n", error)) << error;
  EXPECT_EQ(dir.Read("NEWS.USA"), "second\r\n");
  EXPECT_EQ(ModeOf(dir.File("NEWS.USA")), 0640u);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"NEWS.USA"});
}

// Covers failures at two stages: the temporary file cannot be created, and it is created but
// cannot be renamed to its target.
TEST(ReplaceFileTest, AFolderThatCannotTakeTheFileLeavesTheOldOneAlone) {
  testing::ScratchDir dir;
  std::string error;
  EXPECT_FALSE(ReplaceFile(dir.File("missing"), "NEWS.USA", "x", error));
  EXPECT_EQ(error, "cannot create a file in " + dir.File("missing") + ": No such file or directory");
  // A folder where the target name is taken by a folder: the rename fails
  // and the temporary file is removed.
  ASSERT_EQ(mkdir(dir.File("NEWS.USA").c_str(), 0755), 0);
  // A file inside makes it visible that the folder in the way was neither removed nor emptied.
  dir.Write("NEWS.USA/inside", "kept");
  EXPECT_FALSE(ReplaceFile(dir.path(), "NEWS.USA", "x", error));
  EXPECT_EQ(error.rfind("cannot rename ", 0), 0u) << error;
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"NEWS.USA"});
  EXPECT_EQ(dir.Read("NEWS.USA/inside"), "kept");
}

// Asking again for folders that exist counts as success, so callers need not check first. A file
// of that name is an error.
TEST(MakeFoldersTest, MakesParentsAndRefusesAFile) {
  testing::ScratchDir dir;
  std::string error;
  EXPECT_TRUE(MakeFolders(dir.File("a/b/c"), error)) << error;
  EXPECT_TRUE(MakeFolders(dir.File("a/b/c"), error)) << "already there";
  dir.Write("file", "x");
  EXPECT_FALSE(MakeFolders(dir.File("file"), error));
  EXPECT_EQ(error, dir.File("file") + " is not a folder");
}

// The first store lives in a block of its own and is gone before the second is made, so the second
// can know only what Save put on disk.
TEST(StateStoreTest, RemembersValidatorsWithTheirCopyAndSkipsBadLines) {
  testing::ScratchDir dir;
  std::string error;
  {
    StateStore state(dir.File("state"));
    // Nothing has been saved yet: loading from a folder that does not exist leaves an empty store.
    state.Load();
    EXPECT_EQ(state.ValidatorsFor("http://a/").etag, "");
    ASSERT_TRUE(state.Remember("http://a/", "<rss/>", Validators{"\"e1\"", "Mon, 21 Dec 2026 10:00:00 GMT"}, error))
        << error;
    // The literal is split after \x01 because a hexadecimal escape takes every hex digit that
    // follows, and the 2 would become part of it.
    ASSERT_TRUE(state.Remember("http://b/", "<feed/>", Validators{"\"e\x01" "2\"", ""}, error)) << error;
    ASSERT_TRUE(state.Save(error)) << error;
  }
  // Lines that are not three tab-separated fields are skipped.
  std::string text = dir.Read("state/state");
  // One line has no tab and the other has two fields of the three. Neither may disturb the good
  // lines before them.
  text += "garbage without tabs\nhttp://c/\tonly-two\n";
  dir.Write("state/state", text);
  StateStore state(dir.File("state"));
  state.Load();
  EXPECT_EQ(state.ValidatorsFor("http://a/").etag, "\"e1\"");
  EXPECT_EQ(state.ValidatorsFor("http://a/").last_modified, "Mon, 21 Dec 2026 10:00:00 GMT");
  EXPECT_EQ(state.ValidatorsFor("http://b/").etag, "\"e2\"") << "control characters are not kept";
  EXPECT_EQ(state.ValidatorsFor("http://c/").etag, "");
  EXPECT_EQ(state.LastCopy("http://a/", 100), std::optional<std::string>("<rss/>"));
  // The copy "<rss/>" is 6 bytes: within the limit of 100 above, over the limit of 3 here.
  EXPECT_EQ(state.LastCopy("http://a/", 3), std::nullopt) << "a copy over the size limit is not read";
  // Without its copy, a feed's validators are not sent: a 304 would leave
  // nothing to read.
  ASSERT_EQ(std::remove(dir.File("state/" + StateStore::CopyName("http://a/")).c_str()), 0);
  EXPECT_EQ(state.ValidatorsFor("http://a/").etag, "");
  EXPECT_EQ(state.LastCopy("http://a/", 100), std::nullopt);
}

TEST(StateStoreTest, CopyNamesAreStableAndDistinct) {
  EXPECT_EQ(StateStore::CopyName("http://a/"), StateStore::CopyName("http://a/"));
  EXPECT_NE(StateStore::CopyName("http://a/"), StateStore::CopyName("http://b/"));
  // The name has a fixed form: 5 characters of "feed-", 16 hexadecimal digits and 4 of ".xml", 25
  // in all.
  EXPECT_EQ(StateStore::CopyName("").size(), std::string("feed-0123456789abcdef.xml").size());
}

}  // namespace
}  // namespace gazette::feeds
