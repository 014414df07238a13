// The door's files on the POSIX file system. The object remembers, for the
// call it serves, every file read through it (device and inode, and the
// folder it was found in) and the paths as the host wrote them: main()
// makes one per run. Its parts live apart by concern: posix_path_resolution,
// posix_file_identity (the files remembered), posix_trusted_open (opening
// for reading), posix_records, posix_replace_text_file, posix_append_line,
// posix_stale_temp_files and posix_dos_listing, over posix_file_support.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_names.h"
#include "platform/file_system.h"

namespace gazette {

// The DOS error code for a POSIX errno value (ENOENT 53, ENOSPC 61, ...).
int DosErrorFromErrno(int error);

class PosixFileSystem : public FileSystem {
 public:
  std::string ResolveDosPath(std::string_view dosPath) override;
  void NoteHostSpelling(std::string_view asWritten) override;
  bool FileReadable(std::string_view dosPath) override;
  std::optional<std::string> FoundPath(std::string_view dosPath) override;
  std::uint64_t FileLength(std::string_view dosPath) override;
  // Its effective user.
  unsigned DoorAccount() const override;
  TextFileReader OpenText(std::string_view dosPath,
                          TextFileReader::Trust trust = TextFileReader::Trust::kAny) override;
  std::string HostsOwnFileRefusal(std::string_view dosPath) override;
  std::vector<std::uint8_t> ReadRecordFrom(std::string_view dosPath, std::size_t recordSize, std::size_t recordNumber,
                                           const std::vector<unsigned>* owners) override;
  void WriteRecord(std::string_view dosPath, std::size_t recordSize, std::size_t recordNumber,
                   const std::vector<std::uint8_t>& bytes) override;
  // Where the folder allows it and the owner, group, mode and links would
  // all be kept, the text goes to a new file ".NAME.XXXXXX" beside the
  // original, flushed and renamed over it; otherwise (a folder the door may
  // not create files in, a file of another account, a file with several
  // names or reached through a link) the existing file is rewritten in
  // place, after room for the whole text is made.
  void ReplaceTextFile(std::string_view dosPath, const std::vector<std::string>& lines,
                       std::string_view lineEnd = "\r\n") override;
  int RemoveStaleTempFiles(std::string_view dosPath, long long minimumAgeSeconds) override;
  void AppendLine(std::string_view dosPath, std::string_view line) override;
  std::vector<std::string> ListDosNames(std::string_view directory, std::string_view pattern) override;
  // In the process's current folder.
  std::string InCurrentFolder(const std::string& name) override;

  // A file as it was when read: where it was found and what it was.
  struct ReadFile {
    std::string path;              // absolute, as resolved when read
    std::uint64_t dirDevice = 0;   // the folder it was found in
    std::uint64_t dirInode = 0;
    std::uint64_t device = 0;      // the file itself
    std::uint64_t inode = 0;
  };

 private:
  // Remembers the file `resolved` (device and inode given) as read under
  // `dosPath`; nothing when its folder cannot be looked at.
  void Remember(std::string_view dosPath, const std::string& resolved, std::uint64_t device,
                std::uint64_t inode);
  std::optional<ReadFile> Recalled(std::string_view dosPath);

  std::map<std::string, ReadFile> read_;  // by dosnames::IdentityKey
  dosnames::HostSpellings spellings_;
};

}  // namespace gazette
