#include "platform/sender_folders.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

namespace gazette {
namespace {

namespace fs = std::filesystem;

class SenderFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/gazette-sender-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
    std::ofstream(dir_ + "/usatoday.zip") << "archive";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A folder as the adapter leaves it: a second name of the archive inside,
  // last changed `ageSeconds` ago.
  void Leave(const std::string& name, long long ageSeconds) {
    fs::create_directory(dir_ + "/" + name);
    fs::create_hard_link(dir_ + "/usatoday.zip", dir_ + "/" + name + "/usatoday.zip");
    Age(name, ageSeconds);
  }
  void Age(const std::string& name, long long ageSeconds) {
    const timespec then{static_cast<time_t>(std::time(nullptr) - ageSeconds), 0};
    const timespec times[2] = {then, then};
    ASSERT_EQ(utimensat(AT_FDCWD, (dir_ + "/" + name).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  }
  bool Exists(const std::string& name) const {
    return fs::exists(fs::symlink_status(dir_ + "/" + name));
  }

  std::string dir_;
};

TEST_F(SenderFoldersTest, OnlyTheAdaptersOwnOldFoldersGo) {
  Leave(".dsz.AbC123", 2 * 3600);
  Leave(".dsz.x1y2z3", 3601);
  Leave(".dsz.fresh1", 60);  // a transfer of now
  Leave(".dsz.short", 2 * 3600);  // not the adapter's naming
  Leave(".dsz.toolong1", 2 * 3600);
  Leave(".other.AbC123", 2 * 3600);
  // A link of that name, to a folder that must survive.
  fs::create_directory(dir_ + "/kept");
  std::ofstream(dir_ + "/kept/precious") << "x";
  fs::create_directory_symlink(dir_ + "/kept", dir_ + "/.dsz.link01");
  Age(".dsz.link01", 2 * 3600);
  // A plain file of that name.
  std::ofstream(dir_ + "/.dsz.file01") << "x";
  Age(".dsz.file01", 2 * 3600);
  // A folder holding a folder is not the adapter's.
  fs::create_directories(dir_ + "/.dsz.nested/inner");
  Age(".dsz.nested", 2 * 3600);

  EXPECT_EQ(RemoveStaleSenderFolders(dir_, 3600), 2);
  EXPECT_FALSE(Exists(".dsz.AbC123"));
  EXPECT_FALSE(Exists(".dsz.x1y2z3"));
  for (const char* kept : {".dsz.fresh1", ".dsz.short", ".dsz.toolong1", ".other.AbC123", ".dsz.link01",
                           ".dsz.file01", ".dsz.nested/inner", "kept/precious", "usatoday.zip"}) {
    EXPECT_TRUE(Exists(kept)) << kept;
  }
  // The archive lost only the names in the removed folders.
  struct stat st {};
  ASSERT_EQ(stat((dir_ + "/usatoday.zip").c_str(), &st), 0);
  // Its own name and the four folders kept.
  EXPECT_EQ(st.st_nlink, 5u);
}

TEST_F(SenderFoldersTest, AnotherAccountsFolderIsLeftAlone) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another account";
  Leave(".dsz.theirs", 2 * 3600);
  ASSERT_EQ(chown((dir_ + "/.dsz.theirs").c_str(), 65534, 65534), 0);
  Age(".dsz.theirs", 2 * 3600);
  EXPECT_EQ(RemoveStaleSenderFolders(dir_, 3600), 0);
  EXPECT_TRUE(Exists(".dsz.theirs/usatoday.zip"));
}

TEST_F(SenderFoldersTest, TheFolderTheAdapterNamedGoesWhateverItsAge) {
  Leave(".dsz.named1", 0);
  EXPECT_TRUE(RemoveSenderFolder(dir_ + "/.dsz.named1"));
  EXPECT_FALSE(Exists(".dsz.named1"));
  // Only a real folder of the adapter's naming.
  fs::create_directory(dir_ + "/kept");
  fs::create_directory_symlink(dir_ + "/kept", dir_ + "/.dsz.link02");
  EXPECT_FALSE(RemoveSenderFolder(dir_ + "/.dsz.link02"));
  EXPECT_FALSE(RemoveSenderFolder(dir_ + "/kept"));
  EXPECT_TRUE(Exists(".dsz.link02"));
  EXPECT_TRUE(Exists("kept"));
  EXPECT_FALSE(RemoveSenderFolder(dir_ + "/.dsz.gone00"));
}

TEST_F(SenderFoldersTest, AMissingFolderIsNoFailure) {
  EXPECT_EQ(RemoveStaleSenderFolders(dir_ + "/nowhere", 3600), 0);
}

}  // namespace
}  // namespace gazette
