// The door's files as free functions over one PosixFileSystem for the whole
// process, for the code not yet handed a FileSystem of its call.
#pragma once

#include "platform/file_system.h"
#include "platform/posix_file_system.h"

namespace gazette {

// Do not keep the reference across ForgetHostFilesForTesting, which destroys the object behind it.
PosixFileSystem& ProcessFiles();
// Starts afresh: no noted spellings, no files remembered as read (for tests
// that play several calls in one process).
void ForgetHostFilesForTesting();

// Asks ProcessFiles for the object at each call instead of holding on to it, so it goes on working
// after the object is replaced. The wrappers below do the same.
inline std::string ResolveDosPath(std::string_view dosPath) { return ProcessFiles().ResolveDosPath(dosPath); }
// The note goes into the shared object, so it outlasts the code that made it.
inline void NoteHostSpelling(std::string_view asWritten) { ProcessFiles().NoteHostSpelling(asWritten); }
inline bool FileReadable(std::string_view dosPath) { return ProcessFiles().FileReadable(dosPath); }
// Test the optional before using the path.
inline std::optional<std::string> FoundPath(std::string_view dosPath) { return ProcessFiles().FoundPath(dosPath); }
// The length is unsigned: subtracting a larger number from it wraps round instead of going
// negative.
inline std::uint64_t FileLength(std::string_view dosPath) { return ProcessFiles().FileLength(dosPath); }
inline int FileExists(std::string_view fileName) { return ProcessFiles().FileExists(fileName); }
inline unsigned DoorAccount() { return ProcessFiles().DoorAccount(); }
// A caller that leaves out `trust` gets kAny; a stricter level has to be named at the call.
inline TextFileReader OpenTextFile(std::string_view dosPath,
                                   TextFileReader::Trust trust = TextFileReader::Trust::kAny) {
  return ProcessFiles().OpenText(dosPath, trust);
}
inline std::string HostsOwnFileRefusal(std::string_view dosPath) { return ProcessFiles().HostsOwnFileRefusal(dosPath); }
// `lineEnd` may be left out; when given, the string it points to must live through the call.
inline std::vector<std::string> ReadTextLines(std::string_view dosPath, std::size_t maxLines,
                                              std::string* lineEnd = nullptr) {
  return ProcessFiles().ReadTextLines(dosPath, maxLines, lineEnd);
}
// The size comes before the number. Both have the same type, so the compiler does not notice when
// they are swapped.
inline std::vector<std::uint8_t> ReadRecord(std::string_view dosPath, std::size_t recordSize,
                                            std::size_t recordNumber) {
  return ProcessFiles().ReadRecord(dosPath, recordSize, recordNumber);
}
// `owners` holds account numbers in the type DoorAccount returns.
inline std::vector<std::uint8_t> ReadRecordOwnedBy(std::string_view dosPath, std::size_t recordSize,
                                                   std::size_t recordNumber, const std::vector<unsigned>& owners) {
  return ProcessFiles().ReadRecordOwnedBy(dosPath, recordSize, recordNumber, owners);
}
// Takes size and number in the same order as ReadRecord, and returns nothing for the caller to
// check.
inline void WriteRecord(std::string_view dosPath, std::size_t recordSize, std::size_t recordNumber,
                        const std::vector<std::uint8_t>& bytes) {
  ProcessFiles().WriteRecord(dosPath, recordSize, recordNumber, bytes);
}
// Lines end in CR LF unless the caller passes another ending, as it must for a file that is to
// keep plain LF.
inline void ReplaceTextFile(std::string_view dosPath, const std::vector<std::string>& lines,
                            std::string_view lineEnd = "\r\n") {
  ProcessFiles().ReplaceTextFile(dosPath, lines, lineEnd);
}
// The age is in seconds, so an hour is 3600.
inline int RemoveStaleTempFiles(std::string_view dosPath, long long minimumAgeSeconds) {
  return ProcessFiles().RemoveStaleTempFiles(dosPath, minimumAgeSeconds);
}
inline std::string InCurrentFolder(const std::string& name) { return ProcessFiles().InCurrentFolder(name); }
inline void AppendLine(std::string_view dosPath, std::string_view line) { ProcessFiles().AppendLine(dosPath, line); }
inline std::vector<std::string> ListDosNames(std::string_view directory, std::string_view pattern) {
  return ProcessFiles().ListDosNames(directory, pattern);
}

}  // namespace gazette
