// What every FileSystem does alike: the real one on disk and the one in
// memory that the tests above the platform use run the same cases, so the
// fake cannot drift from the files it stands for. What only the real one
// can show (links, owners, other accounts, full disks, FIFOs) is in
// posix_file_system_test.cpp and host_files_test.cpp.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix_file_system.h"
#include "support/memory_file_system.h"
#include "support/platform_fakes.h"

namespace gazette {
namespace {

using testing::ErrorCodeOf;
using namespace std::string_literals;
namespace fs = std::filesystem;

// The files on disk, in a fresh folder the test runs in.
struct DiskFiles {
  // Declared before files, so the folder is made first and removed last, after the file system
  // object is gone.
  testing::ScopedTempDir dir;
  PosixFileSystem files;

  std::string Root() const { return dir.path(); }
  std::string At(const std::string& name) const { return dir.path() + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) { dir.Write(name, bytes); }
  void Folder(const std::string& name) { fs::create_directories(At(name)); }
  std::optional<std::string> Read(const std::string& name) const {
    // A folder or a missing name gives nullopt, which a test can tell from an empty file.
    if (!fs::is_regular_file(At(name))) return std::nullopt;
    return dir.Read(name);
  }
  // Looks at the name itself without following a link, so a link whose target is gone still counts
  // as present.
  bool Has(const std::string& name) const { return fs::exists(fs::symlink_status(At(name))); }
  void Remove(const std::string& name) { fs::remove_all(At(name)); }
  void Rename(const std::string& from, const std::string& to) { fs::rename(At(from), At(to)); }
  // A new file made beside it and renamed over it, as a host would.
  void Replace(const std::string& name, const std::string& bytes) {
    // The rename puts a different file under the old name, whereas writing in place would keep the
    // same file. The write-back tests depend on that difference.
    dir.Write(name + ".new", bytes);
    fs::rename(At(name + ".new"), At(name));
  }
  std::vector<std::string> Names(const std::string& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(At(folder))) names.push_back(entry.path().filename());
    // A directory is listed in no fixed order, so the names are sorted to make the result
    // repeatable.
    std::sort(names.begin(), names.end());
    return names;
  }
  // Returns whether reading is really denied. Root ignores the permission bits, so the caller has
  // to skip its test on false.
  bool DenyReading(const std::string& name) {
    if (::geteuid() == 0) return false;  // root reads every file
    return ::chmod(At(name).c_str(), 0) == 0;
  }
  void Age(const std::string& name, long long seconds) {
    // The two entries are the access time and the modification time, both moved back by the same
    // number of seconds.
    const timespec times[2] = {{std::time(nullptr) - seconds, 0}, {std::time(nullptr) - seconds, 0}};
    ::utimensat(AT_FDCWD, At(name).c_str(), times, AT_SYMLINK_NOFOLLOW);
  }
};

// The files in memory, the door in a folder of its own.
struct MemoryFiles {
  // Relative names resolve against this starting folder, so the helpers below pass them on
  // unchanged, where DiskFiles has to prefix its own folder.
  testing::MemoryFileSystem files{"/board/node1"};

  std::string Root() const { return files.CurrentFolder(); }
  void Write(const std::string& name, const std::string& bytes) { files.Add(name, bytes); }
  void Folder(const std::string& name) { files.AddFolder(name); }
  std::optional<std::string> Read(const std::string& name) const { return files.Contents(name); }
  bool Has(const std::string& name) const { return files.Has(name); }
  void Remove(const std::string& name) { files.Remove(name); }
  void Rename(const std::string& from, const std::string& to) { files.Rename(from, to); }
  void Replace(const std::string& name, const std::string& bytes) { files.Replace(name, bytes); }
  std::vector<std::string> Names(const std::string& folder) const { return files.Names(folder); }
  bool DenyReading(const std::string& name) {
    files.DenyReading(name);
    return true;
  }
  // Age is counted back from the fake's own clock and not the system's, so the result doesn't
  // depend on when the test runs.
  void Age(const std::string& name, long long seconds) { files.SetModified(name, files.now_seconds - seconds); }
};

// gtest builds a new fixture for each test, so files and remembered spellings don't carry over
// from one test to the next. Files is one of the two environments and has to offer the same helper
// names as the other.
template <class Files>
class FileSystemContract : public ::testing::Test {
 protected:
  Files env;
  // Bound to the base class, so the tests go through the shared interface on either backend. It
  // refers into env, which must therefore stay declared first.
  FileSystem& files = env.files;

  // Reads until ReadLine gives nullopt. Errors from opening or reading pass through to the caller,
  // which lets tests wrap this call in ErrorCodeOf.
  std::vector<std::string> AllLines(const std::string& path) {
    TextFileReader reader = files.OpenText(path);
    std::vector<std::string> lines;
    while (std::optional<std::string> line = reader.ReadLine()) lines.push_back(*line);
    return lines;
  }
  // Each line as the parts ReadLinePart gives for it.
  std::vector<std::vector<std::string>> AllLineParts(const std::string& path, std::size_t size) {
    TextFileReader reader = files.OpenText(path);
    std::vector<std::vector<std::string>> lines;
    std::vector<std::string> parts;
    bool ended = false;
    // Parts gather until the reader sets ended, and are then moved out as one line, leaving the
    // list empty for the next. In parts of 3, the line "abcd" becomes {"abc", "d"}.
    while (std::optional<std::string> part = reader.ReadLinePart(size, ended)) {
      parts.push_back(*part);
      if (ended) lines.push_back(std::exchange(parts, {}));
    }
    // Parts left over here would mean the reader ran out of input without marking the end of its
    // last line.
    EXPECT_TRUE(parts.empty()) << "the file ended inside a line";
    return lines;
  }
};

using Both = ::testing::Types<DiskFiles, MemoryFiles>;
// Gives the two instantiations readable names in the test output in place of type indexes.
class BackendNames {
 public:
  template <class T>
  static std::string GetName(int) {
    return std::is_same_v<T, DiskFiles> ? "Disk" : "Memory";
  }
};
TYPED_TEST_SUITE(FileSystemContract, Both, BackendNames);

TYPED_TEST(FileSystemContract, FindsTheExistingFileWhateverTheCase) {
  this->env.Write("Bbs/node1/door.sys", "x");
  this->env.Write("Bbs/PCBOARD.SYS", "x");
  const std::string root = this->env.Root();
  // A drive letter is dropped, backslashes become slashes and doubled slashes become one, while
  // "." and ".." stay in the path. Each component takes the spelling found on disk until one is
  // missing; from there the rest stays as given. So "/BBS/NODE1/NEW.TXT" below the root gets
  // "Bbs/node1" from the disk but keeps "NEW.TXT".
  const struct {
    std::string given;
    std::string expected;
  } cases[] = {
      {root + "/BBS/NODE1/DOOR.SYS", root + "/Bbs/node1/door.sys"},
      {root + "/bbs/Node1/Door.Sys", root + "/Bbs/node1/door.sys"},
      {"C:" + root + "\\BBS\\NODE1\\DOOR.SYS", root + "/Bbs/node1/door.sys"},
      {root + "//BBS/./pcboard.sys", root + "/Bbs/./PCBOARD.SYS"},
      // A new name: the directory is the host's, the name stays as given.
      {root + "/BBS/NODE1/NEW.TXT", root + "/Bbs/node1/NEW.TXT"},
      // A directory that does not exist: nothing after it can be found.
      {root + "/NONE/DOOR.SYS", root + "/NONE/DOOR.SYS"},
      // Below a file nothing is found either.
      {root + "/BBS/PCBOARD.SYS/DOOR.SYS", root + "/Bbs/PCBOARD.SYS/DOOR.SYS"},
      {"BBS\\NODE1\\DOOR.SYS", "Bbs/node1/door.sys"},
      {"c:bbs/pcboard.SYS", "Bbs/PCBOARD.SYS"},
      {"BBS/NODE1/../PCBOARD.SYS", "Bbs/node1/../PCBOARD.SYS"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(this->files.ResolveDosPath(c.given), c.expected) << c.given;
  }
}

TYPED_TEST(FileSystemContract, PrefersTheExactNameOverOtherCases) {
  // Three names that differ in case alone, so this test needs a case-sensitive disk. In byte order
  // capitals precede small letters, which puts "DOOR.SYS" before "Door.Sys" and "door.sys".
  this->env.Write("DOOR.SYS", "upper");
  this->env.Write("door.sys", "lower");
  this->env.Write("Door.Sys", "mixed");
  EXPECT_EQ(this->files.ResolveDosPath("door.sys"), "door.sys");
  EXPECT_EQ(this->files.ResolveDosPath("DOOR.SYS"), "DOOR.SYS");
  // No exact match: the first of the others in byte order, every time.
  EXPECT_EQ(this->files.ResolveDosPath("dOOR.SYS"), "DOOR.SYS");
  EXPECT_EQ(this->files.ReadTextLines("DoOr.SyS", 1), std::vector<std::string>{"upper"});
}

// The host wrote "Node1/Door.Sys"; the door asks in capitals. The host's
// spelling wins over a twin in capitals and over an exact match, and where
// it does not exist the case-blind search takes over.
TYPED_TEST(FileSystemContract, TheHostsSpellingComesFirst) {
  this->env.Write("Node1/Door.Sys", "host");
  this->env.Write("NODE1/DOOR.SYS", "twin");
  this->env.Write("node2/DOOR.SYS", "only");
  this->files.NoteHostSpelling("Node1/Door.Sys");
  // This noted spelling matches nothing on disk, where the folder is "node2" and the file
  // "DOOR.SYS". The request for "NODE2/DOOR.SYS" below must therefore fall back to the case-blind
  // search.
  this->files.NoteHostSpelling("C:Node2\\door.sys");
  EXPECT_EQ(this->files.ResolveDosPath("NODE1/DOOR.SYS"), "Node1/Door.Sys");
  // The file doesn't exist, yet the noted spelling of its folder still applies, even though a
  // folder named exactly "NODE1" is there too.
  EXPECT_EQ(this->files.ResolveDosPath("NODE1/OTHER.SYS"), "Node1/OTHER.SYS");
  EXPECT_EQ(this->files.ResolveDosPath("NODE2/DOOR.SYS"), "node2/DOOR.SYS");
  // Only a path that agrees from the start: an absolute one is another path.
  EXPECT_EQ(this->files.ResolveDosPath(this->env.Root() + "/NODE1/DOOR.SYS"),
            this->env.Root() + "/NODE1/DOOR.SYS");
  EXPECT_EQ(this->files.ReadTextLines("NODE1/DOOR.SYS", 1), std::vector<std::string>{"host"});
}

TYPED_TEST(FileSystemContract, WhatANameLeadsTo) {
  this->env.Write("NEWS.USA", "12345");
  this->env.Folder("SUB");
  // At 79 characters this name exists, and the same name with "XYZ" added must not be found. A
  // lookup that cut names at 79 would take one for the other.
  const std::string long79(79, 'L');
  this->env.Write(long79, "x");
  const struct {
    std::string name;
    bool readable;
    std::optional<std::string> found;
    // One column serves both outcomes, which works because the lengths used here, 5 and 1, are not
    // among the codes expected. A missing name or folder gives 53, a name below a plain file 76,
    // and a folder where a file is wanted 75.
    int length;  // the length, or the FileError code FileLength throws
  } cases[] = {
      {"news.usa", true, "NEWS.USA", 5},
      {"C:NEWS.USA", true, "NEWS.USA", 5},
      {"C:\\NEWS.USA", false, std::nullopt, 53},  // the root of the drive
      {"MISSING.USA", false, std::nullopt, 53},
      {"NODIR\\NEWS.USA", false, std::nullopt, 53},
      {"NEWS.USA\\INNER", false, std::nullopt, 76},
      {"SUB", false, "SUB", 75},
      {"sub", false, "SUB", 75},
      {long79, true, long79, 1},
      {long79 + "XYZ", false, std::nullopt, 53},
      {"", false, std::nullopt, 53},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(this->files.FileReadable(c.name), c.readable);
    // FileExists answers -1 for yes and 0 for no, so it can't be compared with a bool directly.
    EXPECT_EQ(this->files.FileExists(c.name), c.readable ? -1 : 0);
    EXPECT_EQ(this->files.FoundPath(c.name), c.found);
    int length = 0;
    const int code = ErrorCodeOf([&] { length = int(this->files.FileLength(c.name)); });
    // When nothing was thrown the code is 0 and the length is compared; otherwise the code is. A
    // length of 0 could not be told from a failure to set it, so the table has no empty file.
    EXPECT_EQ(code == 0 ? length : code, c.length);
  }
  // The door's file test reads the name up to its first zero.
  EXPECT_EQ(this->files.FileExists("NEWS.USA\0junk"s), -1);
  // With the zero in front the name is empty before it begins, and an empty name is not a file.
  EXPECT_EQ(this->files.FileExists("\0NEWS.USA"s), 0);
  // The file doesn't exist: the path is put together from the current folder without looking for
  // it.
  EXPECT_EQ(this->files.InCurrentFolder("usatoday.zip"), this->env.Root() + "/usatoday.zip");
}

TYPED_TEST(FileSystemContract, AFileThatCannotBeReadIsNotThere) {
  this->env.Write("LOCKED.TXT", "x");
  // Under root the condition can't be set up on disk, so the test is skipped there.
  if (!this->env.DenyReading("LOCKED.TXT")) GTEST_SKIP() << "root reads every file";
  EXPECT_EQ(this->files.FileExists("LOCKED.TXT"), 0);
  // The existence check reports the file as absent, but opening it gives 70 and not the 53 of a
  // missing file, so the two cases stay apart.
  EXPECT_EQ(ErrorCodeOf([&] { this->files.OpenText("LOCKED.TXT"); }), 70);
  EXPECT_EQ(ErrorCodeOf([&] { this->files.ReadRecord("LOCKED.TXT", 1, 1); }), 70);
}

TYPED_TEST(FileSystemContract, SplitsOnEveryDosLineEnd) {
  // CR LF, a lone LF and a lone CR each end one line, and a last line without an end still counts.
  // Byte 0x1A ends the file wherever it stands, so what follows it is not read. An empty file has
  // no lines, but a file holding just "\r\n" has one empty line. Zeros, blanks and high bytes pass
  // through unchanged.
  const struct {
    std::string content;
    std::vector<std::string> lines;
  } cases[] = {
      {"one\r\ntwo\r\n", {"one", "two"}},
      {"one\ntwo", {"one", "two"}},
      {"one\rtwo\r", {"one", "two"}},
      {"one\r\n\r\nthree", {"one", "", "three"}},
      {"\r\n", {""}},
      {"", {}},
      {"one\r\ntwo\x1a\r\nafter the end\r\n", {"one", "two"}},
      {"\x1a", {}},
      {"  blanks stay  \r\n\ttab\r\n", {"  blanks stay  ", "\ttab"}},
      {std::string("nul\0inside", 10) + "\r\n", {std::string("nul\0inside", 10)}},
      {"\xb3\xc4\xda\r\n", {"\xb3\xc4\xda"}},
  };
  for (const auto& c : cases) {
    this->env.Write("FILE.TXT", c.content);
    EXPECT_EQ(this->AllLines("FILE.TXT"), c.lines) << ::testing::PrintToString(c.content);
  }
}

TYPED_TEST(FileSystemContract, CarriageReturnAndLineFeedSplitAcrossBufferRefills) {
  // Sizes around the reader's buffer put the CR LF pair on both sides of a refill.
  for (std::size_t length : {4094u, 4095u, 4096u, 4097u, 8191u}) {
    // With 4096-byte refills, 4095 letters put the CR in the last place of one buffer and the LF
    // at the start of the next. A reader that forgot the CR would report an extra empty line
    // between the two.
    const std::string first(length, 'a');
    this->env.Write("FILE.TXT", first + "\r\nsecond\r\n");
    EXPECT_EQ(this->AllLines("FILE.TXT"), (std::vector<std::string>{first, "second"})) << length;
  }
}

TYPED_TEST(FileSystemContract, TheFirstLineEndOfTheFileIsReported) {
  const struct {
    const char* content;
    const char* end;
  } cases[] = {
      {"COM1:\nJOHN\n", "\n"},     {"COM1:\r\nJOHN\r\n", "\r\n"}, {"COM1:\rJOHN\r", "\r"},
      {"COM1:", ""},               {"", ""},                      {"COM1:\nJOHN\r\n", "\n"},
      {"COM1:\r\nJOHN\n", "\r\n"}, {"\x1a", ""},
  };
  for (const auto& c : cases) {
    this->env.Write("DOOR.SYS", c.content);
    // Starts with a value no case expects, so an empty result proves that the call cleared it and
    // didn't just leave it alone.
    std::string end = "unset";
    // The first line end decides even if later ones differ: "COM1:\nJOHN\r\n" reports "\n". A file
    // with no line end reports an empty string.
    this->files.ReadTextLines("DOOR.SYS", 52, &end);
    EXPECT_EQ(end, c.end) << ::testing::PrintToString(std::string(c.content));
  }
}

TYPED_TEST(FileSystemContract, EndOfFileAndReadingPastIt) {
  this->env.Write("FILE.TXT", "only\r\n");
  TextFileReader reader = this->files.OpenText("file.txt");
  EXPECT_FALSE(reader.AtEnd());
  EXPECT_EQ(reader.ReadLineOrFail(), "only");
  EXPECT_TRUE(reader.AtEnd());
  // At the end ReadLine gives nullopt, while ReadLineOrFail treats the same state as error 62.
  EXPECT_EQ(reader.ReadLine(), std::nullopt);
  EXPECT_EQ(ErrorCodeOf([&] { reader.ReadLineOrFail(); }), 62);
  reader.Close();
  // A closed reader counts as being at its end, so a loop on AtEnd stops, but reading from it is
  // error 52 and not a plain end of file.
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_EQ(ErrorCodeOf([&] { reader.ReadLine(); }), 52);
  // What was opened is read, whatever happens to the name afterwards.
  this->env.Write("KEPT.TXT", "first\r\n");
  // The reader holds the file it opened and not the name, so putting another file under that name
  // doesn't change what it reads.
  TextFileReader kept = this->files.OpenText("KEPT.TXT");
  this->env.Replace("KEPT.TXT", "second\r\n");
  EXPECT_EQ(kept.ReadLine(), std::optional<std::string>("first"));
}

TYPED_TEST(FileSystemContract, OpeningFailuresCarryTheirDosCodes) {
  this->env.Folder("SUB");
  this->env.Write("FILE.TXT", "x");
  const struct {
    std::string path;
    int code;
  } cases[] = {
      {"MISSING.TXT", 53}, {"NODIR/FILE.TXT", 53}, {"SUB", 75}, {"FILE.TXT/INNER", 76}, {"", 53},
  };
  for (const auto& c : cases) {
    // The three ways to read a file must fail with the same code for the same path, so callers can
    // handle them alike.
    EXPECT_EQ(ErrorCodeOf([&] { this->files.OpenText(c.path); }), c.code) << c.path;
    EXPECT_EQ(ErrorCodeOf([&] { this->files.ReadTextLines(c.path, 1); }), c.code) << c.path;
    EXPECT_EQ(ErrorCodeOf([&] { this->files.ReadRecord(c.path, 1, 1); }), c.code) << c.path;
  }
}

TYPED_TEST(FileSystemContract, RefusesALineLongerThanAnyDosLine) {
  // The limit is 32767 characters without the line end. That length passes, while 32768 fails with
  // 14, as do 40000 characters with no line end in sight.
  this->env.Write("OK.TXT", std::string(32767, 'x') + "\r\n");
  EXPECT_EQ(this->AllLines("OK.TXT").at(0).size(), 32767u);
  this->env.Write("HUGE.TXT", std::string(40000, 'x'));
  EXPECT_EQ(ErrorCodeOf([&] { this->AllLines("HUGE.TXT"); }), 14);
  this->env.Write("EDGE.TXT", std::string(32768, 'x') + "\r\n");
  EXPECT_EQ(ErrorCodeOf([&] { this->AllLines("EDGE.TXT"); }), 14);
}

// Read in parts of any size, a file gives the lines ReadLine gives, each cut
// into full parts and one last part; a part that ends exactly where its line
// does takes the line end with it.
TYPED_TEST(FileSystemContract, LinesReadInPartsAreTheSameLines) {
  const std::string contents[] = {
      "one\r\ntwo\r\n", "one\ntwo", "one\rtwo\r", "one\r\n\r\nthree", "\r\n", "",
      "abc\r\nabcd\nabcdefg\r" "abcdefgh", "one\r\ntwo\x1a\r\nafter the end\r\n", "\x1a",
      std::string("nul\0inside", 10) + "\r\n", std::string(4095, 'a') + "\r\n" + std::string(9000, 'b'),
  };
  for (const std::string& content : contents) {
    this->env.Write("FILE.TXT", content);
    // The lines ReadLine gives serve as the reference, so this test compares the two ways of
    // reading and needs no table of its own.
    const std::vector<std::string> whole = this->AllLines("FILE.TXT");
    for (std::size_t size : {1u, 2u, 3u, 4u, 7u, 4096u, 100000u}) {
      SCOPED_TRACE(::testing::PrintToString(content.substr(0, 20)) + " in parts of " + std::to_string(size));
      const auto lines = this->AllLineParts("FILE.TXT", size);
      ASSERT_EQ(lines.size(), whole.size());
      for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string joined;
        for (std::size_t k = 0; k < lines[i].size(); ++k) {
          joined += lines[i][k];
          // Each part but the last must be exactly size long. The last may be shorter, but is
          // empty only for an empty line: "abcd" in parts of 2 is "ab" and "cd", with no empty
          // third part.
          if (k + 1 < lines[i].size()) {
            EXPECT_EQ(lines[i][k].size(), size);
          } else {
            EXPECT_LE(lines[i][k].size(), size);
            EXPECT_TRUE(!lines[i][k].empty() || lines[i].size() == 1);
          }
        }
        EXPECT_EQ(joined, whole[i]);
      }
    }
  }
}

// Parts have no length limit of their own: a line far past the longest a
// whole line may be is read to its end, and the line after it follows.
TYPED_TEST(FileSystemContract, ALineOfAnyLengthCanBeReadInParts) {
  this->env.Write("HUGE.TXT", std::string(100000, 'x') + "\r\nnext\r\n");
  const auto lines = this->AllLineParts("HUGE.TXT", 4096);
  ASSERT_EQ(lines.size(), 2u);
  std::size_t total = 0;
  for (const std::string& part : lines[0]) total += part.size();
  EXPECT_EQ(total, 100000u);
  // 24 full parts of 4096 make 98304 characters, and the remaining 1696 are the 25th part.
  EXPECT_EQ(lines[0].size(), 25u);
  EXPECT_EQ(lines[1], std::vector<std::string>{"next"});
}

TYPED_TEST(FileSystemContract, ReadTextLinesStopsAtTheLimitOrTheEnd) {
  this->env.Write("FILE.TXT", "1\r\n2\r\n3\r\n");
  EXPECT_EQ(this->files.ReadTextLines("FILE.TXT", 2), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(this->files.ReadTextLines("FILE.TXT", 10), (std::vector<std::string>{"1", "2", "3"}));
  // A limit of 0 is valid and gives no lines.
  EXPECT_EQ(this->files.ReadTextLines("FILE.TXT", 0), std::vector<std::string>{});
  EXPECT_EQ(ErrorCodeOf([&] { this->files.ReadTextLines("NONE.TXT", 3); }), 53);
}

TYPED_TEST(FileSystemContract, RecordsAreReadAndWrittenInPlaceByRecordNumber) {
  this->env.Write("USERS", "AAAABBBBCCCC");
  // Records count from 1, so record n starts at (n - 1) times its size: record 2 of size 4 is
  // bytes 4 to 7, the four Bs.
  EXPECT_EQ(this->files.ReadRecord("users", 4, 2), (std::vector<std::uint8_t>{'B', 'B', 'B', 'B'}));
  this->files.WriteRecord("USERS", 4, 2, {'x', 'y', 'z', 0});
  EXPECT_EQ(this->env.Read("USERS"), std::string("AAAAxyz\0CCCC", 12));
  // Record 4 starts at byte 12, exactly the end of the file, so the write extends it by one record
  // and leaves no gap.
  this->files.WriteRecord("USERS", 4, 4, {'D', 'D', 'D', 'D'});
  EXPECT_EQ(this->env.Read("USERS"), std::string("AAAAxyz\0CCCCDDDD", 16));
  // Written back to the file as the host spelled it, whatever the case asked.
  EXPECT_FALSE(this->env.Has("users"));
}

TYPED_TEST(FileSystemContract, RecordFailuresLeaveTheFileAlone) {
  // Six bytes hold one whole record of 4 and half of another. Reading record 2 runs out of bytes
  // and gives 62. Writing record 3 would start at byte 8, leaving bytes 6 and 7 undefined, and is
  // refused with 63.
  this->env.Write("USERS", "AAAABB");
  const struct {
    const char* what;
    std::function<void()> action;
    int code;
  } cases[] = {
      {"record ends past the file", [&] { this->files.ReadRecord("USERS", 4, 2); }, 62},
      {"record after the end", [&] { this->files.ReadRecord("USERS", 4, 3); }, 62},
      {"record number 0", [&] { this->files.ReadRecord("USERS", 4, 0); }, 63},
      {"record size 0", [&] { this->files.ReadRecord("USERS", 0, 1); }, 63},
      {"missing file", [&] { this->files.ReadRecord("NONE", 4, 1); }, 53},
      {"write to missing file", [&] { this->files.WriteRecord("NONE", 4, 1, {1, 2, 3, 4}); }, 53},
      {"write record 0", [&] { this->files.WriteRecord("USERS", 4, 0, {1, 2, 3, 4}); }, 63},
      {"write past the end", [&] { this->files.WriteRecord("USERS", 4, 3, {1, 2, 3, 4}); }, 63},
      {"write wrong size", [&] { this->files.WriteRecord("USERS", 4, 1, {1, 2, 3}); }, 50},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorCodeOf(c.action), c.code) << c.what;
  }
  // Checked after all the cases, so one failed call that wrote, cut or created something is enough
  // to fail here.
  EXPECT_EQ(this->env.Read("USERS"), "AAAABB");
  EXPECT_FALSE(this->env.Has("NONE"));
}

TYPED_TEST(FileSystemContract, ReadRecordOwnedByTakesOnlyAFileOfTheOwnersNamed) {
  this->env.Write("USERS", "AAAABBBB");
  const unsigned door = this->files.DoorAccount();
  EXPECT_EQ(this->files.ReadRecordOwnedBy("users", 4, 2, {door}), (std::vector<std::uint8_t>{'B', 'B', 'B', 'B'}));
  try {
    // The test's files belong to the door's own account, so the next account number is sure not to
    // be the owner.
    this->files.ReadRecordOwnedBy("USERS", 4, 1, {door + 1});
    ADD_FAILURE() << "a file of the door's own account was taken for another's";
  } catch (const FileError& refusal) {
    EXPECT_EQ(refusal.code, 70);
    // The code alone is not enough, since a file locked against reading also gives 70. The flag
    // marks a refusal by the owner check.
    EXPECT_TRUE(refusal.refused);
    EXPECT_EQ(refusal.detail, "\"USERS\" is a file of account " + std::to_string(door) + ", not " +
                                  std::to_string(door + 1) + ": not used");
  }
}

// What may happen to a file between its read and its write-back, and what
// each writer then does: the write goes to the file that was read, or fails.
TYPED_TEST(FileSystemContract, AWriteBackGoesOnlyToTheFileThatWasRead) {
  const struct {
    const char* what;
    std::function<void(TypeParam&)> change;
    int text;    // ReplaceTextFile's FileError code
    int record;  // WriteRecord's
  } cases[] = {
      {"nothing", [](TypeParam&) {}, 0, 0},
      {"another file renamed over it", [](TypeParam& env) { env.Replace("node/door.sys", "XXXX\r\n"); }, 75, 75},
      {"removed", [](TypeParam& env) { env.Remove("node/door.sys"); }, 53, 53},
      {"a twin in capitals beside it", [](TypeParam& env) { env.Write("node/DOOR.SYS", "twin\r\n"); }, 0, 0},
      {"its folder replaced",
       [](TypeParam& env) {
         // The path reads the same afterwards but leads to another file, so comparing names would
         // not notice the change.
         env.Write("fresh/door.sys", "new!\r\n");
         env.Rename("node", "node.old");
         env.Rename("fresh", "node");
       },
       75, 75},
  };
  for (const bool records : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(records ? "records, " : "text, ") + c.what);
      // A new environment for each case, since the file system remembers what it read and that
      // memory must not reach the next case.
      TypeParam env;
      FileSystem& files = env.files;
      // Stored in small letters but asked for in capitals below, so the write-back has to find the
      // spelling that was read. The content is 6 bytes, making the whole file one record of size
      // 6.
      env.Write("node/door.sys", "read\r\n");
      if (records) {
        files.ReadRecord("NODE/DOOR.SYS", 6, 1);
      } else {
        files.ReadTextLines("NODE/DOOR.SYS", 52);
      }
      c.change(env);
      // Taken after the change, because a refused write must leave the file as the change left it,
      // not as it was first read.
      const std::optional<std::string> before = env.Read("node/door.sys");
      const int code = ErrorCodeOf([&] {
        if (records) {
          files.WriteRecord("NODE/DOOR.SYS", 6, 1, {'w', 'r', 'o', 't', 'e', '\n'});
        } else {
          files.ReplaceTextFile("NODE/DOOR.SYS", {"wrote"}, "\n");
        }
      });
      EXPECT_EQ(code, records ? c.record : c.text);
      // Both writers produce the same six bytes, "wrote" and a line feed, so one expectation
      // covers text and records.
      EXPECT_EQ(env.Read("node/door.sys"), code == 0 ? std::optional<std::string>("wrote\n") : before);
      // The twin matches the requested file name exactly and would win an ordinary lookup. The
      // earlier read has to outweigh it.
      if (env.Has("node/DOOR.SYS")) {
        EXPECT_EQ(env.Read("node/DOOR.SYS"), std::optional<std::string>("twin\r\n")) << "the look-alike was written";
      }
      // Two names with the twin, one normally, and none after the removal; anything more is a
      // leftover from the write-back.
      EXPECT_EQ(env.Names("node").size(), env.Has("node/DOOR.SYS") ? 2u : (env.Has("node/door.sys") ? 1u : 0u))
          << "a temporary file was left";
    }
  }
}

TYPED_TEST(FileSystemContract, ASecondWriteBackGoesWhereTheFirstWent) {
  this->env.Write("door.sys", "old\r\n");
  this->files.ReadTextLines("DOOR.SYS", 52);
  this->files.ReplaceTextFile("DOOR.SYS", {"first"});
  // The first write-back may itself change which file the name leads to. That must not be taken
  // for a change by someone else, or this second one would fail.
  this->files.ReplaceTextFile("DOOR.SYS", {"second"});
  EXPECT_EQ(this->env.Read("door.sys"), "second\r\n");
  EXPECT_FALSE(this->env.Has("DOOR.SYS"));
}

TYPED_TEST(FileSystemContract, ReplaceTextFileEndsEveryLineAsTold) {
  for (const std::string end : {"\n", "\r", "\r\n"}) {
    TypeParam env;
    env.Write("DOOR.SYS", "old" + end);
    env.files.ReadTextLines("DOOR.SYS", 52);
    env.files.ReplaceTextFile("DOOR.SYS", {"one", "", "three"}, end);
    // The empty middle line still gets its own end, which is why end appears twice in a row.
    EXPECT_EQ(env.Read("DOOR.SYS"), "one" + end + end + "three" + end);
  }
  // A file that is not there yet is made.
  this->files.ReplaceTextFile("NEW.SYS", {"a", "b"});
  EXPECT_EQ(this->env.Read("NEW.SYS"), "a\r\nb\r\n");
  // The host's file, not a new one in capitals.
  this->env.Write("door.sys", "old\r\n");
  // Nothing was read beforehand, so the name is found by the case-blind search alone. With no line
  // end given, CR LF is used.
  this->files.ReplaceTextFile("DOOR.SYS", {"COM1:", "", "\xb3x"});
  EXPECT_EQ(this->env.Read("door.sys"), "COM1:\r\n\r\n\xb3x\r\n");
  EXPECT_FALSE(this->env.Has("DOOR.SYS"));
}

TYPED_TEST(FileSystemContract, ReplaceTextFileRefusesWhatIsNoFile) {
  this->env.Folder("DOOR.SYS");
  this->env.Write("PLAIN.TXT", "x");
  const struct {
    std::string path;
    int code;
  } cases[] = {
      {"DOOR.SYS", 75}, {"MISSING/DOOR.SYS", 53}, {"PLAIN.TXT/DOOR.SYS", 76}, {"", 53},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorCodeOf([&] { this->files.ReplaceTextFile(c.path, {"x"}); }), c.code) << c.path;
  }
  EXPECT_FALSE(this->env.Read("DOOR.SYS"));
  // A missing folder is an error and is not created on the way.
  EXPECT_FALSE(this->env.Has("MISSING"));
}

TYPED_TEST(FileSystemContract, AppendLineAddsOneCrLfLineAtTheEnd) {
  this->files.AppendLine("wicket.err", "first");
  this->files.AppendLine("WICKET.ERR", "second");  // the same file, whatever the case
  // CR, LF, escape and 0x7F each become one space, so a message can't start a second log line or
  // send a control sequence to whoever displays the log.
  this->files.AppendLine("WICKET.ERR", "a\rforged\nline\x1b[2J\x7f");
  EXPECT_EQ(this->env.Read("wicket.err"), "first\r\nsecond\r\na forged line [2J \r\n");
  EXPECT_FALSE(this->env.Has("WICKET.ERR"));
  this->env.Folder("LOGS.TXT");
  this->env.Write("PLAIN.TXT", "x");
  EXPECT_EQ(ErrorCodeOf([&] { this->files.AppendLine("LOGS.TXT", "x"); }), 75);
  EXPECT_EQ(ErrorCodeOf([&] { this->files.AppendLine("MISSING/LOG.TXT", "x"); }), 53);
  EXPECT_EQ(ErrorCodeOf([&] { this->files.AppendLine("PLAIN.TXT/LOG.TXT", "x"); }), 76);
  EXPECT_EQ(ErrorCodeOf([&] { this->files.AppendLine("", "x"); }), 53);
}

TYPED_TEST(FileSystemContract, ListDosNamesMatchesDosWildcardsOnEightThreeNames) {
  // Beside the names that fit are some that break the eight-and-three form: nine characters before
  // the dot, four after it, a space, a leading or trailing dot, two dots, and a plus sign. None of
  // these may be listed, even for "*.*".
  for (const char* name : {"NEWS.USA", "legal.usa", "Sports.Usa", "readme", "a.b", "LONGNAME1.USA",
                           "news.usa4", "with space.usa", ".hidden.usa", "two.dots.usa", "X.US",
                           "trailing.", "PLUS+.USA"}) {
    this->env.Write(name, "x");
  }
  this->env.Folder("DIR.USA");
  // "*" alone matches names without an extension, while "*.*" matches names with or without one.
  // Case is ignored, and a zero at the end of the pattern doesn't count. The folder "DIR.USA" fits
  // "*.USA" but is not listed.
  const struct {
    std::string pattern;
    std::set<std::string> names;
  } cases[] = {
      {"*.USA", {"NEWS.USA", "legal.usa", "Sports.Usa"}},
      {"*.usa", {"NEWS.USA", "legal.usa", "Sports.Usa"}},
      {std::string("*.USA\0", 6), {"NEWS.USA", "legal.usa", "Sports.Usa"}},
      {"*.*", {"NEWS.USA", "legal.usa", "Sports.Usa", "readme", "a.b", "X.US"}},
      {"*", {"readme"}},
      {"?.*", {"a.b", "X.US"}},
      {"NEWS.?SA", {"NEWS.USA"}},
      {"N*.USA", {"NEWS.USA"}},
      {"*.US?", {"NEWS.USA", "legal.usa", "Sports.Usa", "X.US"}},
      {"????.USA", {"NEWS.USA"}},
      {"NONE.*", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> found = this->files.ListDosNames(this->env.Root(), c.pattern);
    EXPECT_EQ(std::set<std::string>(found.begin(), found.end()), c.names) << c.pattern;
    // The set comparison above ignores order but also hides duplicates, so the count is compared
    // too.
    EXPECT_EQ(found.size(), c.names.size()) << c.pattern;
  }
}

TYPED_TEST(FileSystemContract, ListDosNamesInTheCurrentFolderAndAFolderInThePattern) {
  this->env.Write("NEWS.USA", "x");
  this->env.Write("Sub/TECH.USA", "x");
  EXPECT_EQ(this->files.ListDosNames("", "*.USA"), std::vector<std::string>{"NEWS.USA"});
  // A folder in the pattern is followed whatever its case, but the result holds bare names without
  // it.
  EXPECT_EQ(this->files.ListDosNames("", "SUB\\*.USA"), std::vector<std::string>{"TECH.USA"});
  EXPECT_EQ(this->files.ListDosNames("SUB", "*.USA"), std::vector<std::string>{"TECH.USA"});
  // A missing folder, or a plain file in its place, gives an empty list and not an error.
  EXPECT_EQ(this->files.ListDosNames("MISSING", "*.USA"), std::vector<std::string>{});
  EXPECT_EQ(this->files.ListDosNames("NEWS.USA", "*.*"), std::vector<std::string>{});
}

TYPED_TEST(FileSystemContract, ANewsFileOfTheDoorsOwnIsTheHostsOwn) {
  this->env.Write("NEWS.USA", "line\r\n");
  this->env.Folder("DIR.USA");
  EXPECT_EQ(this->files.HostsOwnFileRefusal("news.usa"), "");
  // An empty string means no objection. A missing file gets it too, so this call can't serve as an
  // existence check.
  EXPECT_EQ(this->files.HostsOwnFileRefusal("MISSING.USA"), "");
  EXPECT_EQ(this->files.HostsOwnFileRefusal("DIR.USA"), "\"DIR.USA\" is not a regular file: not used");
  TextFileReader reader = this->files.OpenText("NEWS.USA", TextFileReader::Trust::kHostsOwn);
  EXPECT_EQ(reader.ReadLine(), std::optional<std::string>("line"));
  EXPECT_EQ(reader.Owner(), this->files.DoorAccount());
  try {
    // Asking for the host's own file has to refuse a folder at the time of opening, without a
    // separate check beforehand.
    this->files.OpenText("DIR.USA", TextFileReader::Trust::kHostsOwn);
    ADD_FAILURE() << "a folder was opened as a news file";
  } catch (const FileError& refusal) {
    EXPECT_EQ(refusal.code, 75);
    EXPECT_TRUE(refusal.refused);
  }
}

TYPED_TEST(FileSystemContract, StaleTemporaryFilesOfAKilledWriteBackAreRemoved) {
  // A leftover is named with a dot, the file's name, a dot and six letters or digits, and must be
  // older than the given age. With a limit of 600 seconds, 601 is removed and 10 is kept. "short"
  // has five characters and "abc-12" a hyphen, so both stay.
  const struct {
    std::string name;
    long long age;
    bool removed;
  } cases[] = {
      {".DOOR.SYS.Ab3dE9", 3600, true},
      {".DOOR.SYS.zzzzzz", 601, true},
      {".DOOR.SYS.young1", 10, false},     // a write-back still running
      {".DOOR.SYS.short", 3600, false},    // not the door's naming
      {".DOOR.SYS.abc-12", 3600, false},
      {".OTHER.SYS.Ab3dE9", 3600, false},  // another file's
      {"DOOR.SYS.Ab3dE9", 3600, false},
  };
  this->env.Write("node/DOOR.SYS", "x");
  for (const auto& c : cases) {
    this->env.Write("node/" + c.name, "partial");
    this->env.Age("node/" + c.name, c.age);
  }
  // "folder" has six letters and the age is right, so the name alone would qualify. It stays
  // because it is a folder.
  this->env.Folder("node/.DOOR.SYS.folder");
  this->env.Age("node/.DOOR.SYS.folder", 3600);
  // Returns how many were removed. The path is resolved first, so the folder in capitals with a
  // backslash still finds "node".
  EXPECT_EQ(this->files.RemoveStaleTempFiles("NODE\\DOOR.SYS", 600), 2);
  for (const auto& c : cases) EXPECT_EQ(this->env.Has("node/" + c.name), !c.removed) << c.name;
  EXPECT_TRUE(this->env.Has("node/.DOOR.SYS.folder"));
  EXPECT_TRUE(this->env.Has("node/DOOR.SYS"));
  // A folder that isn't there, or an empty path, means nothing to clean up and gives 0 without an
  // error.
  EXPECT_EQ(this->files.RemoveStaleTempFiles("MISSING\\DOOR.SYS", 600), 0);
  EXPECT_EQ(this->files.RemoveStaleTempFiles("", 600), 0);
}

}  // namespace
}  // namespace gazette
