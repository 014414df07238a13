// The door's files in memory, for the tests of the layers above the file
// system. It keeps the rules a caller relies on, as PosixFileSystem does
// (tests/platform/file_system_contract_test.cpp holds both to one table):
// DOS paths resolved without regard to case, the host's noted spelling and
// the exact name first; a write-back only into the very file that was read
// (FileError 75 once another file has taken its name, 53 once it is gone);
// the same text reader; the same FileError codes (53, 62, 63, 70, 75, 76).
// What it leaves out: symbolic links and several names for one file,
// folders that other accounts may write to, and the ways a rename can fail
// (a replacement always gives the file a new identity, as a rename does).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_names.h"
#include "platform/file_system.h"

namespace gazette::testing {

class MemoryFileSystem : public FileSystem {
 public:
  // The door runs in `currentFolder` (an absolute path), which exists.
  explicit MemoryFileSystem(std::string currentFolder = "/door");

  // What a test sets up and looks at. Paths are host paths ("/", no drive),
  // relative ones inside the current folder; the folders on the way are made.
  void Add(const std::string& path, std::string bytes);
  void Add(const std::string& path, std::string bytes, unsigned owner);
  void AddFolder(const std::string& path);
  void AddFolder(const std::string& path, unsigned owner);
  // The bytes of the file at `path` exactly as spelled; empty when there is
  // no file there.
  std::optional<std::string> Contents(const std::string& path) const;
  bool Has(const std::string& path) const;
  // Takes the file or folder (with all it holds) away.
  void Remove(const std::string& path);
  // Another file in the place of `path` (as if renamed over it): a new
  // identity, the same name.
  void Replace(const std::string& path, std::string bytes);
  // Moves the file or folder (with all it holds) to `to`, keeping what it
  // is: a folder renamed away and another made in its place.
  void Rename(const std::string& from, const std::string& to);
  // A file that cannot be opened (FileError 70), as without read permission.
  void DenyReading(const std::string& path);
  // The names in the folder `path`, in byte order.
  std::vector<std::string> Names(const std::string& path) const;
  // The time of last change of `path`, in seconds (see now_seconds).
  void SetModified(const std::string& path, long long seconds);
  const std::string& CurrentFolder() const { return current_; }

  unsigned account = 1000;  // the door's account
  // Writes that would make a file longer fail as on a full disk (61),
  // leaving the file as it was.
  std::optional<std::uint64_t> file_size_limit;
  // The clock the files' times of last change are taken from.
  long long now_seconds = 1'000'000'000;

  std::string ResolveDosPath(std::string_view dosPath) override;
  void NoteHostSpelling(std::string_view asWritten) override;
  bool FileReadable(std::string_view dosPath) override;
  std::optional<std::string> FoundPath(std::string_view dosPath) override;
  std::uint64_t FileLength(std::string_view dosPath) override;
  unsigned DoorAccount() const override { return account; }
  TextFileReader OpenText(std::string_view dosPath,
                          TextFileReader::Trust trust = TextFileReader::Trust::kAny) override;
  std::string HostsOwnFileRefusal(std::string_view dosPath) override;
  std::vector<std::uint8_t> ReadRecordFrom(std::string_view dosPath, std::size_t recordSize, std::size_t recordNumber,
                                           const std::vector<unsigned>* owners) override;
  void WriteRecord(std::string_view dosPath, std::size_t recordSize, std::size_t recordNumber,
                   const std::vector<std::uint8_t>& bytes) override;
  void ReplaceTextFile(std::string_view dosPath, const std::vector<std::string>& lines,
                       std::string_view lineEnd = "\r\n") override;
  int RemoveStaleTempFiles(std::string_view dosPath, long long minimumAgeSeconds) override;
  void AppendLine(std::string_view dosPath, std::string_view line) override;
  std::vector<std::string> ListDosNames(std::string_view directory, std::string_view pattern) override;
  std::string InCurrentFolder(const std::string& name) override;

 private:
  struct Node {
    bool folder = false;
    std::string bytes;
    unsigned owner = 0;
    bool readable = true;
    std::uint64_t id = 0;
    long long modified = 0;
  };
  struct ReadFile {
    std::string path;  // canonical
    std::uint64_t id = 0;
    std::uint64_t folderId = 0;
  };
  enum class Want { kFile, kFolder };

  // `path` absolute, with "." and ".." and doubled "/" taken out.
  std::string Canonical(const std::string& path) const;
  const Node* Find(const std::string& path) const;
  Node* Find(const std::string& path);
  void Make(const std::string& path, Node node);
  // The node a resolved path leads to, as opening it would find it: 53 when
  // something on the way is missing, 76 when a file stands where a folder
  // should, 75 when it is not of the kind wanted.
  Node& Open(const std::string& resolved, std::string_view shownPath, Want want);
  Node& OpenForReading(std::string_view dosPath, std::string& canonical);
  void Remember(std::string_view dosPath, const std::string& canonical, const Node& file);
  std::optional<ReadFile> Recalled(std::string_view dosPath) const;
  void CheckRoom(std::uint64_t length, std::string_view shownPath) const;
  // FileError 75 or 70, `refused`, unless HostsOwnFileRefusal would say nothing.
  void RefuseUnlessHostsOwn(std::string_view dosPath);

  std::string current_;
  std::map<std::string, Node> nodes_;  // by canonical path
  std::map<std::string, ReadFile> read_;
  dosnames::HostSpellings spellings_;
  std::uint64_t next_id_ = 1;
};

}  // namespace gazette::testing
