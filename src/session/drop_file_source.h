// What the drop-file readers and writers work on instead of the door: the
// files a reader reads, as lines and record bytes (the host's files at run
// time, bytes in memory in the format tests and the fuzzer), the record it
// fills with the time it is read at, and what a writer gives back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "session/host_settings.h"
#include "session/session_record.h"

namespace gazette {

// A text file as a reader takes it.
struct SourceLines {
  std::vector<std::string> lines;  // without their ends
  std::string lineEnd;             // how the first line that had one ended; empty: none did
  unsigned owner = 0;              // the account the file belongs to
};

// The files a reader asks for, one at a time and in order, so that a file it
// finds named in another is asked for only once that is read. Each throws a
// FileError as platform/file_system.h words it.
class DropFileSource {
 public:
  virtual ~DropFileSource() = default;
  // Whether `path` names a file: -1 when it does, as FileExists answers.
  virtual int Exists(const std::string& path) = 0;
  // Throws the FileError that resolving `path` to a file gives, if any.
  virtual void Resolve(const std::string& path) = 0;
  // Up to `maxLines` lines of the text file `path`.
  virtual SourceLines Lines(const std::string& path, std::size_t maxLines) = 0;
  virtual std::uint64_t Length(const std::string& path) = 0;
  // Record `number` (from 1) of `size` bytes; with `owners`, only of a
  // regular file of theirs reached without a symbolic link.
  virtual std::vector<std::uint8_t> Record(const std::string& path, std::size_t size, std::size_t number,
                                           const std::vector<unsigned>* owners) = 0;
  // The account the door runs as.
  virtual unsigned DoorAccount() = 0;
};

// What a reader fills: the session record, what it notes for the host (the
// speed word, remarks, a handed-over connection, the line end), at the time
// `now` it is read.
struct DropRead {
  SessionRecord& rec;
  HostSettings& host;
  LocalTime now;
  // The host's PCBDAT: where the board's PCBOARD.DAT is, when it says.
  std::string pcbDat = {};
};

// One file the write-back writes: a text file replaced whole, or one record
// of a binary file.
struct DropOutput {
  std::string path;
  int place = 0;  // where a failure to write it is reported
  std::vector<std::string> lines = {};
  std::vector<std::uint8_t> record = {};
  std::size_t recordSize = 0;    // 0: a text file
  std::size_t recordNumber = 0;
};

using DropReader = void (*)(DropFileSource& files, DropRead& read);
// The files that give `r` back, every one made before the first is written.
using DropWriter = std::vector<DropOutput> (*)(const SessionRecord& r, LocalTime now);

}  // namespace gazette
