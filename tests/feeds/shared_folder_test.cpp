// The feed tool's files where another account may plant names: links and
// set-user-ID files in the door's folder, a state folder that is a link or
// someone else's. What is planted is replaced or refused, never followed,
// and its mode never passed on. The tests that need a second account run as
// root, with the attacker's part in a child process as "nobody".
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "feeds/cli.h"
#include "feeds/files.h"
#include "feeds/state.h"
#include "support/feed_server.h"
#include "support/other_account.h"
#include "support/run_support.h"

namespace gazette::feeds {
namespace {

using testing::ScratchDir;

constexpr uid_t kAttacker = gazette::testing::kOtherUser;
constexpr gid_t kAttackerGroup = gazette::testing::kOtherGroup;

struct stat LinkStat(const std::string& path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  return st;
}

// Sets the umask for one test and puts the old one back.
class Umask {
 public:
  explicit Umask(mode_t mask) : old_(umask(mask)) {}
  ~Umask() { umask(old_); }

 private:
  mode_t old_;
};

// Runs `body` as the account nobody; true when it ran and answered true.
bool AsAttacker(const std::function<bool()>& body) {
  return gazette::testing::AsOtherAccount([&] {
    if (!body()) throw std::runtime_error("the plant failed");
  });
}

// The tool runs as root, the attacker as the account nobody, in folders
// straight under /tmp.
#define SKIP_WITHOUT_SECOND_ACCOUNT()                                                      \
  if (const std::string why = gazette::testing::WhyOtherAccountCannot("/tmp", X_OK);      \
      !why.empty()) {                                                                      \
    GTEST_SKIP() << why;                                                                   \
  }

// A folder anyone may create names in, with the sticky bit (as a shared
// node folder is), directly under /tmp so that the attacker can reach it
// wherever the checkout and TMPDIR are.
class SharedFolder {
 public:
  SharedFolder() {
    std::string pattern = "/tmp/gazette-feeds-shared-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    chmod(path_.c_str(), 01777);
  }
  ~SharedFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

int RunQuietly(const std::string& config, std::string& err) {
  std::ostringstream out, errors;
  const int status = RunCommand({"-q", config}, "/nonexistent.conf", &MakeCurlFetcher, testing::TestNow(), out, errors);
  err = errors.str();
  return status;
}

// ---------------------------------------------------------------------------
// Category files.

TEST(PlantedCategoryFileTest, ALinkIsReplacedNeverFollowedAndItsTargetsModeNotCopied) {
  Umask mask(022);
  ScratchDir dir;
  ScratchDir elsewhere;
  elsewhere.Write("world-writable", "theirs\n");
  chmod(elsewhere.File("world-writable").c_str(), 0666);
  elsewhere.Write("program", "#!/bin/sh\n");
  chmod(elsewhere.File("program").c_str(), 04755);
  for (const std::string& target : {elsewhere.File("world-writable"), elsewhere.File("program"), std::string("/dev/null")}) {
    SCOPED_TRACE(target);
    ASSERT_EQ(symlink(target.c_str(), dir.File("NEWS.USA").c_str()), 0);
    std::string error;
    ASSERT_TRUE(ReplaceFile(dir.path(), "NEWS.USA", "news\r\n", error)) << error;
    const struct stat st = LinkStat(dir.File("NEWS.USA"));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(dir.Read("NEWS.USA"), "news\r\n");
    ASSERT_EQ(unlink(dir.File("NEWS.USA").c_str()), 0);
  }
  EXPECT_EQ(elsewhere.Read("world-writable"), "theirs\n");
  EXPECT_EQ(LinkStat(elsewhere.File("program")).st_mode & 07777, 04755u);
  EXPECT_TRUE(S_ISCHR(LinkStat("/dev/null").st_mode));
}

TEST(PlantedCategoryFileTest, OnlyTheAccountsOwnPlainFileHandsOnItsReadAndWriteBits) {
  ScratchDir dir;
  std::string error;
  struct Case {
    mode_t umask_value;
    mode_t old_mode;  // 0: no file there
    bool second_name;
    mode_t expected;
  };
  const Case cases[] = {
      {022, 0, false, 0644},    {027, 0, false, 0640},   {077, 0, false, 0600},
      {022, 0640, false, 0640}, {022, 04755, false, 0644}, {022, 0777, false, 0666},
      {022, 0600, true, 0644},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.umask_value) + " " + std::to_string(c.old_mode) + " " + std::to_string(c.second_name));
    Umask mask(c.umask_value);
    unlink(dir.File("NEWS.USA").c_str());
    unlink(dir.File("other-name").c_str());
    if (c.old_mode != 0) {
      dir.Write("NEWS.USA", "old");
      chmod(dir.File("NEWS.USA").c_str(), c.old_mode);
      if (c.second_name) {
        ASSERT_EQ(link(dir.File("NEWS.USA").c_str(), dir.File("other-name").c_str()), 0);
      }
    }
    ASSERT_TRUE(ReplaceFile(dir.path(), "NEWS.USA", "new", error)) << error;
    EXPECT_EQ(LinkStat(dir.File("NEWS.USA")).st_mode & 07777, c.expected);
    if (c.second_name) {
      EXPECT_EQ(dir.Read("other-name"), "old") << "the other name keeps the old file";
    }
  }
}

TEST(PlantedCategoryFileTest, AnotherAccountsLinksAndSetUserIdFilesInASharedFolder) {
  SKIP_WITHOUT_SECOND_ACCOUNT();
  Umask mask(022);
  ScratchDir vault;  // only root may enter
  chmod(vault.path().c_str(), 0700);
  vault.Write("su-program", "root's program\n");
  chmod(vault.File("su-program").c_str(), 04755);
  struct Case {
    const char* name;
    std::function<bool(const std::string&)> plant;  // run as the attacker, given the file's path
  };
  const Case cases[] = {
      {"LinkToDevNull", [](const std::string& file) { return symlink("/dev/null", file.c_str()) == 0; }},
      {"LinkToASetUserIdFile",
       [&](const std::string& file) { return symlink(vault.File("su-program").c_str(), file.c_str()) == 0; }},
      {"TheirOwnSetUserIdFile",
       [](const std::string& file) {
         const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
         return fd >= 0 && close(fd) == 0 && chmod(file.c_str(), 04777) == 0;
       }},
      {"TheirOwnWorldWritableFile",
       [](const std::string& file) {
         const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
         return fd >= 0 && close(fd) == 0 && chmod(file.c_str(), 0666) == 0;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SharedFolder shared;
    ScratchDir work;
    ASSERT_TRUE(AsAttacker([&] { return c.plant(shared.File("LEGAL.USA")); }));
    work.Write("f.conf", "output " + shared.path() + "\nstate " + work.File("state") + "\n[LEGAL.USA]\nfeed " +
                             testing::FixturePath("atom.xml") + "\n");
    std::string err;
    EXPECT_EQ(RunQuietly(work.File("f.conf"), err), kExitOk) << err;
    const struct stat st = LinkStat(shared.File("LEGAL.USA"));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
  }
  EXPECT_EQ(vault.Read("su-program"), "root's program\n");
  EXPECT_EQ(LinkStat(vault.File("su-program")).st_mode & 07777, 04755u);
  EXPECT_TRUE(S_ISCHR(LinkStat("/dev/null").st_mode));
}

// ---------------------------------------------------------------------------
// The state folder.

TEST(StateFolderTest, IsMadePrivateAndALinkIsRefused) {
  Umask mask(0);
  ScratchDir dir;
  std::string error;
  {
    StateStore state(dir.File(".gazette-feeds"));
    ASSERT_TRUE(state.Open(true, error)) << error;
  }
  EXPECT_EQ(LinkStat(dir.File(".gazette-feeds")).st_mode & 07777, 0700u);
  // One an older version made 0755 is closed up.
  ASSERT_EQ(mkdir(dir.File("old-state").c_str(), 0755), 0);
  {
    StateStore state(dir.File("old-state"));
    ASSERT_TRUE(state.Open(true, error)) << error;
  }
  EXPECT_EQ(LinkStat(dir.File("old-state")).st_mode & 07777, 0700u);
  // A link to a folder, even one of ours, is refused, with or without a
  // trailing slash, and nothing is made through it.
  ScratchDir target;
  ASSERT_EQ(symlink(target.path().c_str(), dir.File("linked").c_str()), 0);
  for (const std::string name : {"linked", "linked/"}) {
    StateStore state(dir.File(name));
    EXPECT_FALSE(state.Open(true, error));
    EXPECT_EQ(error, "the state folder " + dir.File(name) + " is a symbolic link (refused: name a folder of its own)");
    std::string err2;
    EXPECT_FALSE(state.Remember("http://a/", "<rss/>", Validators{}, err2));
  }
  EXPECT_TRUE(target.Names().empty());
}

TEST(StateFolderTest, AnotherAccountsStateFolderOrLinkStopsTheRun) {
  SKIP_WITHOUT_SECOND_ACCOUNT();
  ScratchDir vault;
  chmod(vault.path().c_str(), 0700);
  struct Case {
    const char* name;
    std::function<bool(const std::string&)> plant;
    std::string error;  // after the folder's name
  };
  const Case cases[] = {
      {"Link", [&](const std::string& state) { return symlink(vault.path().c_str(), state.c_str()) == 0; },
       " is a symbolic link (refused: name a folder of its own); nothing done\n"},
      {"TheirFolder", [](const std::string& state) { return mkdir(state.c_str(), 0777) == 0; },
       " belongs to another account (user 65534; refused); nothing done\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SharedFolder shared;
    const std::string state = shared.File(".gazette-feeds");
    ASSERT_TRUE(AsAttacker([&] { return c.plant(state); }));
    ScratchDir work;
    testing::FeedServer server;
    server.Serve("/a.xml", testing::Route::Body(testing::Fixture("atom.xml"), "\"e1\""));
    // The state folder by default, inside the shared output folder.
    work.Write("f.conf", "output " + shared.path() + "\n[LEGAL.USA]\nfeed " + server.Url("/a.xml") + "\n");
    std::string err;
    EXPECT_EQ(RunQuietly(work.File("f.conf"), err), kExitNothingDone);
    EXPECT_EQ(err, "gazette-feeds: the state folder " + state + c.error);
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_FALSE(FileExists(shared.File("LEGAL.USA")));
  }
  EXPECT_TRUE(vault.Names().empty()) << "nothing was written through the link";
}

}  // namespace
}  // namespace gazette::feeds
