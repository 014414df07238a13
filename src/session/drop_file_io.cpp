/*
 * Connects the format readers and writers to the door's file system. Reading hands the format a
 * file source and the session state to fill; writing looks the format up again by the record's
 * DropFileType, so a read has to set that type first.
 */
#include "session/drop_file_io.h"

#include "platform/file_system.h"
#include "session/door.h"
#include "session/drop_file_error.h"

namespace gazette {

int HostDropFiles::Exists(const std::string& path) { return files_.FileExists(path); }

// The resolved path is dropped; a reader learns only whether resolving it threw.
void HostDropFiles::Resolve(const std::string& path) { files_.ResolveDosPath(path); }

SourceLines HostDropFiles::Lines(const std::string& path, std::size_t maxLines) {
  TextFileReader reader = files_.OpenText(path);
  SourceLines text;
  text.lines = reader.ReadLines(maxLines);
  text.lineEnd = reader.FirstLineEnd();
  text.owner = reader.Owner();
  return text;
}

std::uint64_t HostDropFiles::Length(const std::string& path) { return files_.FileLength(path); }

std::vector<std::uint8_t> HostDropFiles::Record(const std::string& path, std::size_t size, std::size_t number,
                                                const std::vector<unsigned>* owners) {
  return files_.ReadRecordFrom(path, size, number, owners);
}

unsigned HostDropFiles::DoorAccount() { return files_.DoorAccount(); }

void ReadDropFile(Door& door, const DropFileFormat& format) {
  HostDropFiles files(door.os.files);
  // The clock is read once, so every time the reader derives comes from the same moment.
  DropRead read{door.rec, door.host, door.os.clock.Now(), door.os.environment.Get("PCBDAT").value_or("")};
  format.read(files, read);
}

void WriteDropOutputs(FileSystem& files, const HostSettings& host, const std::vector<DropOutput>& outputs) {
  const std::string lineEnd = host.dropLineEnd.empty() ? std::string("\r\n") : host.dropLineEnd;
  for (const DropOutput& output : outputs) {
    // A FileError here is rethrown as a DropFileError and ends the loop: later outputs stay
    // unwritten, earlier ones stay written.
    AtDropPlace(output.place, [&] {
      // Record size 0 marks a text output; any other size selects the record write.
      if (output.recordSize == 0) {
        files.ReplaceTextFile(output.path, output.lines, lineEnd);
      } else {
        files.WriteRecord(output.path, output.recordSize, output.recordNumber, output.record);
      }
    });
  }
}

bool WriteDropFile(Door& door) {
  const DropFileFormat* format = FormatOfType(door.rec.DropFileType);
  if (format == nullptr) return false;
  // A format without a writer still counts as success; false means only that the type has no row.
  if (format->write != nullptr) {
    WriteDropOutputs(door.os.files, door.host, format->write(door.rec, door.os.clock.Now()));
  }
  return true;
}

}  // namespace gazette
