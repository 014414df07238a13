// Files with DOS names on a case-sensitive POSIX file system.
//
// Paths from the configuration arrive in capitals with "\" or "/" separators
// (C:\PCB\PCBOARD.SYS, /HOME/BBS/NODE1/DOOR.SYS). Resolution finds the
// existing file whatever the case of each component (an exact match first),
// so that what is read and what is written back is the host's own file and
// never a new file beside it. Every failure is thrown as a FileError carrying
// the DOS error code the door reports (53 file not found, 62 input past end,
// 61 disk full, 70 permission denied, 76 path not found, ...).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gazette {

struct FileError {
  int code = 0;          // DOS error code, as in the door's error table
  std::string detail;    // what failed, for diagnostics only
};

// The DOS error code for a POSIX errno value (ENOENT 53, ENOSPC 61, ...).
int DosErrorFromErrno(int error);

// The existing path that `dosPath` names, matching each component without
// regard to case where no exact match exists; "\" counts as "/" and a leading
// drive letter ("C:") is dropped. For a name that does not exist yet, the
// directory part is resolved and the last component kept as given.
std::string ResolveDosPath(std::string_view dosPath);

// True when the file can be opened for reading (never throws).
bool FileReadable(std::string_view dosPath);

// The door's file test: -1 when the file can be opened for reading, 0
// otherwise (also for an empty name); the name ends at its first zero
// character and is cut to 79 characters. Never fails.
int FileExists(std::string_view fileName);

// The DOS version this platform reports for the version test (6.22).
void DosVersion(int& major, int& minor);

// A text file read line by line. Lines end with CR LF, LF or CR; a Ctrl-Z
// (code 26) ends the file. Throws FileError (53, 70, 76 ...) when it cannot
// be opened.
class TextFileReader {
 public:
  explicit TextFileReader(std::string_view dosPath);
  ~TextFileReader();
  TextFileReader(const TextFileReader&) = delete;
  TextFileReader& operator=(const TextFileReader&) = delete;
  // The next line without its end; empty optional at the end of the file.
  std::optional<std::string> ReadLine();
  // The next line; FileError 62 at the end of the file.
  std::string ReadLineOrFail();
  bool AtEnd();
  void Close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Up to `maxLines` lines of a text file (fewer when it ends first).
std::vector<std::string> ReadTextLines(std::string_view dosPath, std::size_t maxLines);

// Record `recordNumber` (first = 1) of `recordSize` bytes. A file that ends
// inside the record gives FileError 62.
std::vector<std::uint8_t> ReadRecord(std::string_view dosPath, std::size_t recordSize,
                                     std::size_t recordNumber);
// Writes `bytes` as record `recordNumber` in place, touching no other byte.
void WriteRecord(std::string_view dosPath, std::size_t recordSize, std::size_t recordNumber,
                 const std::vector<std::uint8_t>& bytes);

// Replaces the text file at `dosPath` with `lines`, each ended by CR LF.
// Written to a temporary file in the same directory, flushed and renamed
// over the original (keeping its permission bits), so the host never finds a
// half-written file; on failure the original is left untouched.
void ReplaceTextFile(std::string_view dosPath, const std::vector<std::string>& lines);

// Appends `line` (ended by CR LF) in one write, creating the file when
// missing, so lines from several nodes sharing a file never interleave.
void AppendLine(std::string_view dosPath, std::string_view line);

// The names in `directory` that match a DOS wildcard `pattern` ("*.USA")
// without regard to case, in directory order; names that are not valid 8.3
// names are left out, and so are directories.
std::vector<std::string> ListDosNames(std::string_view directory, std::string_view pattern);

}  // namespace gazette
