#include "platform/child_environment.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "support/platform_fakes.h"

namespace gazette {
namespace {

namespace fs = std::filesystem;

TEST(ChildSearchPathTest, TheAdaptersComeAfterTheHostsFoldersAndNothingIsLost) {
  struct Case {
    const char* adapters;
    const char* inherited;  // null: the host passed no PATH
    const char* expected;
  };
  const Case cases[] = {
      // A PKZIP the host's PATH names on purpose is found before the door's.
      {"/opt/g/libexec/gazette", "/usr/bin:/bin", "/usr/bin:/bin:/opt/g/libexec/gazette"},
      // A host that replaced the whole environment: zip and sz are still
      // found, and the adapters after them.
      {"/opt/g/libexec/gazette", nullptr, "/usr/local/bin:/usr/bin:/bin:/opt/g/libexec/gazette"},
      {"/opt/g/libexec/gazette", "", "/usr/local/bin:/usr/bin:/bin:/opt/g/libexec/gazette"},
      // Already there (a door started by another door, or the sysop put it
      // first): not doubled.
      {"/a", "/a:/usr/bin", "/a:/usr/bin"},
      {"/a", "/usr/bin:/a", "/usr/bin:/a"},
      {"/a", "/a", "/a"},
      // A folder whose name only starts the same is another folder.
      {"/a", "/ab:/usr/bin", "/ab:/usr/bin:/a"},
      // No adapters found: PATH as the host gave it.
      {"", "/usr/bin", "/usr/bin"},
      // Nor a PATH: the system's folders, never a shell's built-in default
      // (some end with the current folder).
      {"", nullptr, "/usr/local/bin:/usr/bin:/bin"},
      // An empty or relative entry would search the folder the child runs
      // in, where another account may have planted a PKZIP: left out.
      {"/a", ".:/usr/bin", "/usr/bin:/a"},
      {"/a", "/usr/bin::/bin", "/usr/bin:/bin:/a"},
      {"/a", ":/usr/bin:", "/usr/bin:/a"},
      {"/a", "bin:./x:../y:/usr/bin", "/usr/bin:/a"},
      {"", ".", "/usr/local/bin:/usr/bin:/bin"},
      {"/a", "::", "/usr/local/bin:/usr/bin:/bin:/a"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChildSearchPath(c.adapters, c.inherited), c.expected)
        << c.adapters << " / " << (c.inherited ? c.inherited : "(unset)");
  }
}

TEST(ChildEnvironmentTest, OnlyPathChangesAndAppearsOnce) {
  char a[] = "HOME=/home/sysop", b[] = "PATH=/usr/bin", c[] = "GAZETTE_LINK=stdio",
       d[] = "PATH=/second";
  char* environment[] = {a, b, c, d, nullptr};
  EXPECT_EQ(ChildEnvironment(environment, "/x"),
            (std::vector<std::string>{"HOME=/home/sysop", "GAZETTE_LINK=stdio", "PATH=/usr/bin:/x"}));

  char* bare[] = {a, nullptr};
  EXPECT_EQ(ChildEnvironment(bare, "/x"),
            (std::vector<std::string>{"HOME=/home/sysop", "PATH=/usr/local/bin:/usr/bin:/bin:/x"}));
  EXPECT_EQ(ChildEnvironment(bare, ""), (std::vector<std::string>{"HOME=/home/sysop", "PATH=/usr/local/bin:/usr/bin:/bin"}));
}

// The archive and transfer commands run the adapters beside the door by
// their absolute path; any other command is the host's and stays as it is.
TEST(WithAdapterPathTest, AnAdapterIsNamedByItsAbsolutePath) {
  testing::ScopedTempDir dir;
  const std::string folder = dir.path() + "/it's libexec";
  fs::create_directories(folder);
  dir.Write("it's libexec/PKZIP", "#!/bin/sh\necho \"packed $*\"\n");
  chmod((folder + "/PKZIP").c_str(), 0755);
  dir.Write("it's libexec/dsz", "not executable\n");
  chmod((folder + "/dsz").c_str(), 0644);
  fs::create_directories(folder + "/zip");
  const std::string quoted = "'" + dir.path() + "/it'\\''s libexec/PKZIP'";
  const struct {
    std::string command;
    std::string expected;
  } cases[] = {
      {"PKZIP -U usatoday *.usa", quoted + " -U usatoday *.usa"},
      {"PKZIP", quoted},
      {"PKZIP\t-U x", quoted + "\t-U x"},
      {"dsz port 1 pB4096 sx usatoday.zip", "dsz port 1 pB4096 sx usatoday.zip"},  // not executable
      {"zip -q x", "zip -q x"},                                                // a folder
      {"sz -r x", "sz -r x"},                                                  // not among them
      {"/usr/bin/PKZIP -U x", "/usr/bin/PKZIP -U x"},
      {"./PKZIP -U x", "./PKZIP -U x"},
      {"'PKZIP' -U x", "'PKZIP' -U x"},
      {"PKZIP;id", "PKZIP;id"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(WithAdapterPath(c.command, folder), c.expected) << c.command;
  EXPECT_EQ(WithAdapterPath("PKZIP -U x", ""), "PKZIP -U x");
  // What the shell makes of it: the adapter itself, with its arguments.
  const std::string run = "cd " + dir.path() + " && " + WithAdapterPath("PKZIP -U usatoday '*.usa'", folder) +
                          " > out.txt";
  ASSERT_EQ(std::system(run.c_str()), 0);
  EXPECT_EQ(dir.Read("out.txt"), "packed -U usatoday *.usa\n");
}

TEST(ProgramFolderTest, InstalledTreeFirstThenTheBuildTree) {
  testing::ScopedTempDir dir;
  const std::string root = fs::canonical(dir.path()).string();
  const uid_t self = geteuid();
  fs::create_directories(root + "/prefix/bin");
  fs::create_directories(root + "/build");
  // Neither layout yet.
  EXPECT_EQ(FindProgramFolder(root + "/prefix/bin/gazette", "", self).path, "");
  EXPECT_EQ(FindProgramFolder(root + "/build/gazette", "", self).path, "");
  EXPECT_EQ(FindProgramFolder("", "", self).path, "");

  fs::create_directories(root + "/prefix/libexec/gazette");
  fs::create_directories(root + "/build/libexec/gazette");
  EXPECT_EQ(FindProgramFolder(root + "/prefix/bin/gazette", "", self).path, root + "/prefix/libexec/gazette");
  EXPECT_EQ(FindProgramFolder(root + "/build/gazette", "", self).path, root + "/build/libexec/gazette");

  // Both: the installed layout wins.
  fs::create_directories(root + "/prefix/bin/libexec/gazette");
  EXPECT_EQ(FindProgramFolder(root + "/prefix/bin/gazette", "", self).path, root + "/prefix/libexec/gazette");

  // A file of that name is not a folder of adapters.
  testing::ScopedTempDir other;
  fs::create_directories(other.path() + "/bin");
  fs::create_directories(other.path() + "/libexec");
  other.Write("libexec/gazette", "not a folder");
  EXPECT_EQ(FindProgramFolder(other.path() + "/bin/gazette", "", self).path, "");
}

// However the binary's path is written (a link's "..", a "." or a doubled
// separator in it), the folder is found and a refused one is named plainly.
TEST(ProgramFolderTest, TheBinarysPathIsTakenAsWritten) {
  testing::ScopedTempDir dir;
  const std::string root = fs::canonical(dir.path()).string();
  fs::create_directories(root + "/prefix/bin");
  fs::create_directories(root + "/prefix/libexec/gazette");
  fs::create_directories(root + "/open/bin");
  fs::create_directories(root + "/open/libexec/gazette");
  chmod((root + "/open/libexec/gazette").c_str(), 0777);
  const uid_t self = geteuid();
  const char* const forms[] = {"/bin/gazette", "/./bin/gazette", "//bin//gazette", "/bin/../bin/gazette",
                               "/bin/./../bin/gazette", "/libexec/../bin/gazette"};
  for (const char* form : forms) {
    SCOPED_TRACE(form);
    EXPECT_EQ(FindProgramFolder(root + "/prefix" + form, "", self).path, root + "/prefix/libexec/gazette");
    const ProgramFolder open = FindProgramFolder(root + "/open" + form, "", self);
    EXPECT_EQ(open.path, "");
    // The name the standard library's lexical normal form gives.
    const std::string candidate =
        (fs::path(root + "/open" + form).parent_path().parent_path() / "libexec" / "gazette").lexically_normal();
    EXPECT_EQ(open.refused, candidate);
  }
  // The binary's own folder when there is no ../libexec, and a relative path.
  fs::create_directories(root + "/build/libexec/gazette");
  EXPECT_EQ(FindProgramFolder(root + "/build/gazette", "", self).path, root + "/build/libexec/gazette");
  EXPECT_EQ(FindProgramFolder(root + "/build//gazette", "", self).path, root + "/build/libexec/gazette");
  ASSERT_EQ(chdir(root.c_str()), 0);
  EXPECT_EQ(FindProgramFolder("prefix/bin/gazette", "", self).path, root + "/prefix/libexec/gazette");
  EXPECT_EQ(FindProgramFolder("build/gazette", "", self).path, root + "/build/libexec/gazette");
  const ProgramFolder relative = FindProgramFolder("open/bin/gazette", "", self);
  EXPECT_EQ(relative.refused, "open/libexec/gazette");
  ASSERT_EQ(chdir("/"), 0);
}

// A door binary in a folder that others may write (linked or copied there)
// finds what they planted beside it; it takes the installed folder instead,
// or nothing.
TEST(ProgramFolderTest, AFolderOthersMayChangeIsRefused) {
  struct Case {
    const char* name;
    const char* folder;  // whose mode is set, under the board's folder
    mode_t mode;
    bool taken;
  };
  const Case cases[] = {
      {"closed", "", 0755, true},
      {"the folder itself writable by all", "libexec/gazette", 0777, false},
      {"the folder itself sticky and writable by all", "libexec/gazette", 01777, false},
      {"the folder itself writable by its group", "libexec/gazette", 0775, false},
      {"a folder above writable by all", "libexec", 0777, false},
      {"a folder above writable by its group", "", 0770, false},
      {"a folder above sticky", "", 01777, true},
  };
  const uid_t self = geteuid();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScopedTempDir dir;
    const std::string root = fs::canonical(dir.path()).string();
    fs::create_directories(root + "/board/bin");
    fs::create_directories(root + "/board/libexec/gazette");
    fs::create_directories(root + "/install/libexec/gazette");
    chmod((root + "/board/" + c.folder).c_str(), c.mode);
    const ProgramFolder found =
        FindProgramFolder(root + "/board/bin/gazette", root + "/install/libexec/gazette", self);
    if (c.taken) {
      EXPECT_EQ(found.path, root + "/board/libexec/gazette");
      EXPECT_EQ(found.refused, "");
    } else {
      EXPECT_EQ(found.path, root + "/install/libexec/gazette");
      EXPECT_EQ(found.refused, root + "/board/libexec/gazette");
      EXPECT_NE(found.why.find("may be written by other accounts"), std::string::npos) << found.why;
    }
    // Nothing at all when the installed folder is no better.
    chmod((root + "/install").c_str(), 0777);
    EXPECT_EQ(FindProgramFolder(root + "/board/bin/gazette", root + "/install/libexec/gazette", self).path,
              c.taken ? root + "/board/libexec/gazette" : "");
  }
}

// Another account's folder, even one that only its owner may write.
TEST(ProgramFolderTest, AFolderOfAnotherAccountIsRefused) {
  testing::ScopedTempDir dir;
  const std::string root = fs::canonical(dir.path()).string();
  fs::create_directories(root + "/bin");
  fs::create_directories(root + "/libexec/gazette");
  uid_t self = geteuid();
  if (self == 0) {
    // Root is trusted whoever the door runs as; the folder goes to nobody.
    ASSERT_EQ(chown((root + "/libexec").c_str(), 65534, 65534), 0);
  } else {
    self += 1;  // the folders are the test's own, so another account's to this door
  }
  const ProgramFolder found = FindProgramFolder(root + "/bin/gazette", "", self);
  EXPECT_EQ(found.path, "");
  EXPECT_EQ(found.refused, root + "/libexec/gazette");
  EXPECT_NE(found.why.find("belongs to another account"), std::string::npos) << found.why;
  // A link to the folder counts as the folder it leads to.
  fs::create_directories(root + "/other/bin");
  fs::create_directories(root + "/other/libexec");
  fs::create_directory_symlink(root + "/libexec/gazette", root + "/other/libexec/gazette");
  EXPECT_EQ(FindProgramFolder(root + "/other/bin/gazette", "", self).path, "");
}

}  // namespace
}  // namespace gazette
