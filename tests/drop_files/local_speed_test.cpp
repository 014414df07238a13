// Drop files that make the call local by their speed or port: the record
// says LOCAL, and the speed as the host wrote it is kept beside it for a
// call that a link the host named makes remote after all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drop_files/drop_file_fixtures.h"
#include "drop_files/sample_drop_files.h"

namespace gazette::testing {
namespace {

struct LocalSpeedCase {
  const char* name;
  TextFormat format;
  std::vector<std::string> lines;
  std::string connectSpeed;
  std::string speedWord;
};

void PrintTo(const LocalSpeedCase& c, std::ostream* out) { *out << c.name; }

const TextFormat kTriBbsFile{"TRIBBS.SYS", ReadTriBbs, WriteTriBbs, 73, 9950};
const TextFormat kSfDoorsFile{"SFDOORS.DAT", ReadSfDoors, WriteSfDoors, 120, 9922};
const TextFormat kDoorSysFile{"DOOR.SYS", ReadDoorSys, WriteDoorSys, 30, 9919};
const TextFormat kDorInfoFile{"DORINFO1.DEF", ReadDorInfo, WriteDorInfo, 40, 9920};
const TextFormat kCallInfoFile{"CALLINFO.BBS", ReadCallInfo, WriteCallInfo, 20, 9917};

const LocalSpeedCase kCases[] = {
    {"TriBbsSpeedZero", kTriBbsFile, WithLine(WithLine(kTriBbs, 13, "0"), 14, "0"), "LOCAL", "0"},
    {"TriBbsRemote", kTriBbsFile, kTriBbs, "2400", ""},
    {"SfDoorsSpeedZero", kSfDoorsFile, WithLine(kSfDoors, 5, "0"), "LOCAL", "0"},
    {"DoorSysComZero", kDoorSysFile, WithLine(kDoorSys, 1, "COM0:"), "LOCAL", "2400"},
    {"DorInfoComZero", kDorInfoFile, WithLine(kDorInfo, 4, "COM0"), "LOCAL", "2400"},
    // The word LOCAL first, then no port: the speed before either is kept.
    {"CallInfoLocalWithoutAPort", kCallInfoFile, WithLine(WithLine(kCallInfo, 28, "LOCAL"), 29, "COM0"), "LOCAL",
     "2400"},
};

class LocalSpeedTest : public ::testing::TestWithParam<LocalSpeedCase> {};

TEST_P(LocalSpeedTest, KeepsTheHostsSpeedWordBesideLocal) {
  const LocalSpeedCase& c = GetParam();
  DoorHarness h;
  ReadLines(h, c.format, c.lines);
  EXPECT_EQ(h.door.rec.ConnectSpeed, c.connectSpeed);
  EXPECT_EQ(h.door.host.speedWord, c.speedWord);
}

INSTANTIATE_TEST_SUITE_P(Formats, LocalSpeedTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace gazette::testing
