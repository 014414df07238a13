// The door's files, as a role: files with DOS names on a case-sensitive
// file system. PosixFileSystem (platform/posix_file_system.h) is the real
// one; the tests have one in memory.
//
// Paths from the configuration arrive in capitals with "\" or "/" separators
// (C:\PCB\PCBOARD.SYS, /HOME/BBS/NODE1/DOOR.SYS). Resolution prefers the
// path as the host spelled it (see NoteHostSpelling) and finds the existing
// file whatever the case of each component only where that spelling does
// not exist, an exact match first. A file read through the object is
// remembered, and a later write to the same name goes to that very file or
// fails: a look-alike name created during the call, or a link put in the
// file's place, is never written. The memory is the object's, so one object
// serves one call. Every failure is thrown as a FileError carrying the DOS
// error code the door reports (53 file not found, 62 input past end, 61 disk
// full, 70 permission denied, 75 path/file access error, 76 path not found).
#pragma once

#include <cstddef>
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
  // The door would not use the file, and `detail` says why in words for the
  // sysop's log (a file another account could have put there).
  bool refused = false;
};

// Where a text file's bytes come from once it is open. Read fills up to
// `size` bytes and returns how many; 0 at the end. Throws FileError.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::size_t Read(char* buffer, std::size_t size) = 0;
};

// A text file read line by line. Lines end with CR LF, LF or CR; a Ctrl-Z
// (code 26) ends the file. Made by FileSystem::OpenText, which throws
// FileError (53, 70, 76 ...) when the file cannot be opened.
class TextFileReader {
 public:
  // Which files may be read under the name.
  enum class Trust {
    kAny,       // whatever the name leads to, as the kernel opens it
    kHostsOwn,  // as HostsOwnFileRefusal allows (FileError 70 or 75,
                // `refused`, with the reason otherwise)
  };
  // `shownPath` names the file in failures; `owner` is what Owner() gives.
  TextFileReader(std::unique_ptr<ByteSource> source, std::string shownPath, unsigned owner);
  ~TextFileReader();
  TextFileReader(TextFileReader&&) noexcept;
  TextFileReader& operator=(TextFileReader&&) noexcept;
  TextFileReader(const TextFileReader&) = delete;
  TextFileReader& operator=(const TextFileReader&) = delete;
  // The next line without its end; empty optional at the end of the file.
  std::optional<std::string> ReadLine();
  // The next line; FileError 62 at the end of the file.
  std::string ReadLineOrFail();
  // Up to `maxLines` lines, fewer when the file ends first.
  std::vector<std::string> ReadLines(std::size_t maxLines);
  // Up to `maxLength` (at least 1) characters of the line being read, so
  // that a line of any length can be taken in parts; `ended` tells whether
  // its end came right after them (the line end is then consumed). Empty
  // optional at the end of the file. Parts and ReadLine may be mixed: a
  // ReadLine after a part that did not end its line reads the line's rest.
  std::optional<std::string> ReadLinePart(std::size_t maxLength, bool& ended);
  // The same into `part` (replacing what it held, keeping its storage for
  // the next part); false at the end of the file.
  bool ReadLinePart(std::size_t maxLength, bool& ended, std::string& part);
  bool AtEnd();
  void Close();
  // The account the file belongs to; where its name was a symbolic link of
  // another account's, that account (the one that chose the file).
  unsigned Owner() const;
  // The line end of the first line read that had one ("\r\n", "\n" or
  // "\r"); empty while none has been seen.
  const std::string& FirstLineEnd() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// How many letters and digits follow ".NAME." in the temporary names that
// ReplaceTextFile makes.
inline constexpr std::size_t kTempSuffixLength = 6;

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The existing path that `dosPath` names, matching each component without
  // regard to case where no exact match exists; "\" counts as "/" and a
  // leading drive letter ("C:") is dropped. Components that a noted host
  // spelling gives (equal to them but for case) are tried in that spelling
  // first. For a name that does not exist yet, the directory part is
  // resolved and the last component kept as given. A relative path gives a
  // relative one.
  //
  // In a folder that accounts other than its owner may write to, every
  // spelling is looked at: where several match, only those owned by the
  // door's account, the folder's owner or root are candidates (another
  // account could have made the others), the host's spelling and the exact
  // one first among them; when none is, the path is refused (FileError 75,
  // `refused`, naming them all).
  virtual std::string ResolveDosPath(std::string_view dosPath) = 0;

  // Remembers a path exactly as the host wrote it (the door upper-cases the
  // configuration's drop-file path): resolving any path that agrees with it
  // but for case, component by component from the start, tries the host's
  // spelling of those components before searching without regard to case,
  // so an upper-case twin of a folder or file created beside the host's own
  // is never taken for it.
  virtual void NoteHostSpelling(std::string_view asWritten) = 0;

  // True when the file can be opened for reading (never throws).
  virtual bool FileReadable(std::string_view dosPath) = 0;

  // The path that `dosPath` resolves to when something (a file, a folder)
  // exists there, as it is spelled on disk; empty when nothing does. For
  // naming a file to the sysop; never throws.
  virtual std::optional<std::string> FoundPath(std::string_view dosPath) = 0;

  // The size in bytes of the regular file `dosPath` names. Throws FileError
  // as opening it for reading would.
  virtual std::uint64_t FileLength(std::string_view dosPath) = 0;

  // The door's file test: -1 when the file can be opened for reading, 0
  // otherwise (also for an empty name); the name ends at its first zero
  // character and is otherwise looked at whole, however long. Never fails.
  int FileExists(std::string_view fileName);

  // The account the door's files are checked against.
  virtual unsigned DoorAccount() const = 0;

  // The text file `dosPath` names, opened for reading and remembered as
  // read (see ReplaceTextFile).
  virtual TextFileReader OpenText(std::string_view dosPath,
                                  TextFileReader::Trust trust = TextFileReader::Trust::kAny) = 0;

  // Up to `maxLines` lines of a text file (fewer when it ends first);
  // `lineEnd`, when given, receives the first line end among them (empty
  // for a file without one).
  std::vector<std::string> ReadTextLines(std::string_view dosPath, std::size_t maxLines,
                                         std::string* lineEnd = nullptr);

  // A file the door shows from a folder that other accounts may write to (a
  // news category file) is the host's only when its name leads, through
  // symbolic links of the door's account, of the owner of the folder the
  // name is in or of root and no others, to a regular file of one of them.
  // The door treats any other as absent: a link another account put there
  // could lead to a file only root may read. Empty when `dosPath` is the
  // host's own (or cannot be opened at all, which the reader finds out);
  // otherwise why not, in words for the sysop's log.
  virtual std::string HostsOwnFileRefusal(std::string_view dosPath) = 0;

  // Record `recordNumber` (first = 1) of `recordSize` bytes. A file that
  // ends inside the record gives FileError 62; record 0 or a size of 0, 63.
  std::vector<std::uint8_t> ReadRecord(std::string_view dosPath, std::size_t recordSize,
                                       std::size_t recordNumber) {
    return ReadRecordFrom(dosPath, recordSize, recordNumber, nullptr);
  }
  // The same for a file that another file of the host's names (the users
  // file that PCBOARD.DAT names): its name is never followed as a symbolic
  // link, and it must be a regular file of one of `owners` (FileError 75 or
  // 70, `refused`, saying why). A later WriteRecord goes to this very file.
  std::vector<std::uint8_t> ReadRecordOwnedBy(std::string_view dosPath, std::size_t recordSize,
                                              std::size_t recordNumber, const std::vector<unsigned>& owners) {
    return ReadRecordFrom(dosPath, recordSize, recordNumber, &owners);
  }
  // Either of the two: ReadRecordOwnedBy with `owners`, ReadRecord without.
  virtual std::vector<std::uint8_t> ReadRecordFrom(std::string_view dosPath, std::size_t recordSize,
                                                   std::size_t recordNumber,
                                                   const std::vector<unsigned>* owners) = 0;
  // Writes `bytes` as record `recordNumber` in place, touching no other
  // byte: into the file that was read under the name (FileError 75 when the
  // name leads elsewhere now), never creating one (53), never past the
  // file's end (63).
  virtual void WriteRecord(std::string_view dosPath, std::size_t recordSize, std::size_t recordNumber,
                           const std::vector<std::uint8_t>& bytes) = 0;

  // Replaces the text file at `dosPath` with `lines`, each ended by
  // `lineEnd` (CR LF unless told otherwise). When the file was read through
  // this object, the write goes to that file (FileError 75 when the name no
  // longer leads to it: a link or another file put in its place; 53 when it
  // is gone). The host never finds a half-written file, and a disk that is
  // full is found before the original is touched.
  virtual void ReplaceTextFile(std::string_view dosPath, const std::vector<std::string>& lines,
                               std::string_view lineEnd = "\r\n") = 0;

  // Removes, beside the file `dosPath` names, temporary files of
  // ReplaceTextFile's naming (".NAME.XXXXXX") left by a write-back that was
  // killed: only regular files of the door's account whose last change is
  // at least `minimumAgeSeconds` old, so a write-back that is still running
  // is never robbed of its file. Returns how many were removed; never fails.
  virtual int RemoveStaleTempFiles(std::string_view dosPath, long long minimumAgeSeconds) = 0;

  // Appends `line` (ended by CR LF, its control characters replaced as
  // LogRecordText does) in one write, creating the file when missing, so
  // lines from several nodes sharing a file never interleave. Only a
  // regular file is appended to (FileError 75), and never through a
  // symbolic link (76).
  virtual void AppendLine(std::string_view dosPath, std::string_view line) = 0;

  // The names in `directory` that match a DOS wildcard `pattern` ("*.USA")
  // without regard to case, in directory order; names that are not valid
  // 8.3 names are left out, and so are directories. A pattern may carry a
  // folder of its own ("NEWS\*.USA"); it ends at its first zero character.
  virtual std::vector<std::string> ListDosNames(std::string_view directory, std::string_view pattern) = 0;

  // The absolute path of `name` in the door's current folder.
  virtual std::string InCurrentFolder(const std::string& name) = 0;
};

// The text of one log record: every control character (C0 and DEL, the
// line ends among them, and C1, raw or UTF-8; see MaskControls) replaced by
// a blank, so that data can neither end the record early, forge another one
// nor send a terminal that shows the file an escape sequence.
std::string LogRecordText(std::string_view text);

// The DOS version this platform reports for the version test (6.22).
void DosVersion(int& major, int& minor);

}  // namespace gazette
