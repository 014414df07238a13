// docs/drop-files.md against the writers: for each text format with a
// write-back, every line the table says is written back "as read" comes back
// as the sample file had it, and the table has a row for every line the
// writer writes.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "base/text.h"
#include "drop_files/drop_file_fixtures.h"
#include "drop_files/sample_drop_files.h"

namespace gazette::testing {
namespace {

std::string DocText() {
  std::ifstream in(std::string(GAZETTE_SOURCE_DIR) + "/docs/drop-files.md", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The "written back" cell of each line of the table under `heading`: rows
// name one line, a range (17-20) or a list (39, 40).
std::map<std::size_t, std::string> WrittenBackColumn(const std::string& heading) {
  const std::string doc = DocText();
  std::map<std::size_t, std::string> cells;
  const std::size_t start = doc.find("\n## " + heading);
  if (start == std::string::npos) return cells;
  const std::size_t end = doc.find("\n## ", start + 1);
  std::istringstream rows(doc.substr(start, end - start));
  static const std::regex row(R"(\| ([0-9][0-9, -]*) \| [^|]* \| [^|]* \| ([^|]*) \|)");
  for (std::string line; std::getline(rows, line);) {
    std::smatch m;
    if (!std::regex_match(line, m, row)) continue;
    std::string numbers = m[1];
    for (char& c : numbers) {
      if (c == ',') c = ' ';
    }
    std::istringstream parts(numbers);
    for (std::string part; parts >> part;) {
      const std::size_t dash = part.find('-');
      const std::size_t first = std::stoul(part.substr(0, dash));
      const std::size_t last = dash == std::string::npos ? first : std::stoul(part.substr(dash + 1));
      for (std::size_t n = first; n <= last; ++n) cells[n] = m[2];
    }
  }
  return cells;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    lines.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 2;
  }
  return lines;
}

struct Documented {
  const char* heading;  // the section of docs/drop-files.md
  TextFormat format;
  const std::vector<std::string>* sample;
  bool keepsBlanks;
  std::function<void(DoorHarness&)> before = {};  // what the host writes beside it
};

void PrintTo(const Documented& d, std::ostream* out) { *out << d.heading; }

class DocumentedWriteBack : public ::testing::TestWithParam<Documented> {};

TEST_P(DocumentedWriteBack, LinesWrittenBackAsReadComeBackAsRead) {
  const Documented& d = GetParam();
  const std::map<std::size_t, std::string> cells = WrittenBackColumn(d.heading);
  ASSERT_FALSE(cells.empty()) << "no table for " << d.heading;
  DoorHarness h;
  ReadLines(h, d.format, *d.sample, d.before);
  d.format.write(h.door);
  const std::vector<std::string> written = Lines(h.dir.Read(d.format.file));
  ASSERT_EQ(written.size(), d.sample->size());
  for (std::size_t n = 1; n <= written.size(); ++n) {
    SCOPED_TRACE("line " + std::to_string(n));
    const auto cell = cells.find(n);
    ASSERT_NE(cell, cells.end()) << "the table has no row for this line";
    if (cell->second.rfind("as read", 0) != 0) continue;
    const std::string& read = (*d.sample)[n - 1];
    const bool trimmed = !d.keepsBlanks || cell->second.find("blanks at both ends removed") != std::string::npos;
    EXPECT_EQ(written[n - 1], trimmed ? TrimBlanks(read) : read) << cell->second;
  }
}

// The DOOR.SYS its host writes beside a USERINFO.DAT, read first.
void DoorSysBeside(DoorHarness& h) { h.dir.Write("DOOR.SYS", DosText(kDoorSys)); }

INSTANTIATE_TEST_SUITE_P(
    Formats, DocumentedWriteBack,
    ::testing::Values(
        Documented{"DOOR.SYS", {"DOOR.SYS", ReadDoorSys, WriteDoorSys, 30, 9919}, &kDoorSys, false},
        Documented{"CALLINFO.BBS", {"CALLINFO.BBS", ReadCallInfo, WriteCallInfo, 20, 9917}, &kCallInfo, false},
        Documented{"DORINFOx.DEF", {"DORINFO1.DEF", ReadDorInfo, WriteDorInfo, 40, 9920}, &kDorInfo, false},
        Documented{"SFDOORS.DAT", {"SFDOORS.DAT", ReadSfDoors, WriteSfDoors, 120, 9922}, &kSfDoors, false},
        Documented{"TRIBBS.SYS", {"TRIBBS.SYS", ReadTriBbs, WriteTriBbs, 73, 9950}, &kTriBbs, true},
        Documented{"USERINFO.DAT", {"USERINFO.DAT", ReadUserInfo, WriteUserInfo, 75, 9923}, &kUserInfo, false,
                   DoorSysBeside}),
    [](const auto& info) {
      std::string name = info.param.format.file;
      return name.substr(0, name.find('.'));
    });

// The two changes a sysop sees first when comparing a DOOR.SYS before and
// after a call, as the table describes them.
TEST(DocumentedWriteBack, DoorSysDateGetsDashesAndAnEmptyLogonTimeIsFilled) {
  const std::map<std::size_t, std::string> cells = WrittenBackColumn("DOOR.SYS");
  ASSERT_NE(cells.at(17).find("`12/01/26` comes back as `12-01-26`"), std::string::npos);
  DoorHarness h;
  std::vector<std::string> lines = WithLine(WithLine(kDoorSys, 17, "12/01/26"), 44, "");
  ReadLines(h, {"DOOR.SYS", ReadDoorSys, WriteDoorSys, 30, 9919}, lines);
  WriteDoorSys(h.door);
  const std::vector<std::string> written = Lines(h.dir.Read("DOOR.SYS"));
  ASSERT_EQ(written.size(), 52u);
  EXPECT_EQ(written[16], "12-01-26");
  EXPECT_TRUE(std::regex_match(written[43], std::regex("[0-9]{2}:[0-9]{2}"))) << written[43];
}

}  // namespace
}  // namespace gazette::testing
