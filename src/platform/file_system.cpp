#include "platform/file_system.h"

#include "base/text.h"

namespace gazette {

int FileSystem::FileExists(std::string_view fileName) {
  if (fileName.empty()) return 0;
  // The whole path: DOS names were short, but a path on this system is as
  // long as the system allows, and a cut one would name some other file.
  const std::string_view name = fileName.substr(0, fileName.find('\0'));
  if (name.empty()) return 0;
  return FileReadable(name) ? -1 : 0;
}

std::vector<std::string> FileSystem::ReadTextLines(std::string_view dosPath, std::size_t maxLines,
                                                   std::string* lineEnd) {
  TextFileReader reader = OpenText(dosPath);
  std::vector<std::string> lines = reader.ReadLines(maxLines);
  if (lineEnd != nullptr) *lineEnd = reader.FirstLineEnd();
  return lines;
}

std::string LogRecordText(std::string_view text) { return MaskControls(text, ' '); }

void DosVersion(int& major, int& minor) {
  major = 6;
  minor = 22;
}

}  // namespace gazette
