// The drop-file code's one way to the host's files: start-up runs a format's
// reader on them, the orderly exit writes back what the format's writer
// gives. The readers and writers themselves see only lines and record bytes
// (drop_file_source.h).
#pragma once

#include <vector>

#include "platform/file_system.h"
#include "session/drop_file_formats.h"
#include "session/drop_file_source.h"

namespace gazette {

struct Door;

// The call's files (the door's FileSystem) as a reader reads them.
class HostDropFiles final : public DropFileSource {
 public:
  explicit HostDropFiles(FileSystem& files) : files_(files) {}
  int Exists(const std::string& path) override;
  void Resolve(const std::string& path) override;
  SourceLines Lines(const std::string& path, std::size_t maxLines) override;
  std::uint64_t Length(const std::string& path) override;
  std::vector<std::uint8_t> Record(const std::string& path, std::size_t size, std::size_t number,
                                   const std::vector<unsigned>* owners) override;
  unsigned DoorAccount() override;

 private:
  FileSystem& files_;
};

// Runs `format`'s reader on the host's files, from DropFilePath, at the
// clock's time; a failure is thrown as a DropFileError.
void ReadDropFile(Door& door, const DropFileFormat& format);

// Writes `outputs` into `files` in order: a text file replaced whole
// (atomically), its lines ended as the drop file read ended them (CR LF
// when it had no line end), a record in place. A failure is thrown at the
// output's place, the file left as it was.
void WriteDropOutputs(FileSystem& files, const HostSettings& host, const std::vector<DropOutput>& outputs);

// Runs the writer for DropFileType. Types 5, 9 and 11 have none (true,
// nothing written); false for a type outside 1-11.
bool WriteDropFile(Door& door);

}  // namespace gazette
