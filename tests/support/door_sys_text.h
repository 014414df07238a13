// The DOOR.SYS of the whole-call tests, and a text file's CR LF lines.
#pragma once

#include <string>
#include <vector>

namespace gazette::testing {

// DOOR.SYS of a remote caller on COM1 with an hour left, ANSI and colour.
inline std::string DoorSysText() {
  const std::vector<std::string> lines = {
      "COM1:", "2400", "8", "1", "2400", "Y", "N", "Y", "N", "JOHN SMITH", "SPRINGFIELD",
      "555-1212", "555-3434", "SECRET", "30", "42", "03/14/93", "3600", "60", "GR", "23", "Y",
      "1", "1", "12/31/99", "17", "Z", "5", "7", "100", "1024", "01/02/60", "C:\\PCB",
      "C:\\GEN", "SYSOP", "JOHNNY", "02:00", "Y", "Y", "N", "7", "0", "03/13/93", "11:30",
      "10:15", "10", "1", "200", "300", "A COMMENT", "4", "9"};
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) break;
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

}  // namespace gazette::testing
