#include <gtest/gtest.h>

#include "drop_files/drop_file_fixtures.h"
#include "drop_files/sample_drop_files.h"

namespace gazette::testing {
namespace {

const TextFormat kDorInfoFile{"DORINFO1.DEF", ReadDorInfo, WriteDorInfo, 40, 9920};

const std::vector<ReadCase> kReads = {
    {&kDorInfoFile, "every line into its field", kDorInfo,
     Fields({
         {"DropFileType", &SessionRecord::DropFileType, 6},
         {"DorInfoLine1", &SessionRecord::DorInfoLine1, "THE BOARD"},
         {"DorInfoLine2", &SessionRecord::DorInfoLine2, "SYSOP"},
         {"DorInfoLine3", &SessionRecord::DorInfoLine3, "NAME"},
         {"ComPortText", &SessionRecord::ComPortText, "COM1"},
         {"ComPort", &SessionRecord::ComPort, 1},
         {"BaudLine", &SessionRecord::BaudLine, "2400 BAUD,N,8,1"},
         {"ConnectSpeed", &SessionRecord::ConnectSpeed, "2400"},
         {"PortSpeed", &SessionRecord::PortSpeed, "2400"},
         {"DoorSysLine40", &SessionRecord::DoorSysLine40, "0"},
         {"FirstName", &SessionRecord::FirstName, "JOHN"},
         {"LastName", &SessionRecord::LastName, "SMITH"},
         {"UserName", &SessionRecord::UserName, "JOHN SMITH"},
         {"UserCity", &SessionRecord::UserCity, "SPRINGFIELD"},
         {"GraphicsMode", &SessionRecord::GraphicsMode, "1"},
         {"GraphicsOn", &SessionRecord::GraphicsOn, -1},
         {"SecurityLevel", &SessionRecord::SecurityLevel, 30},
         {"MinutesLeft", &SessionRecord::MinutesLeft, 25},
         {"DorInfoLine13", &SessionRecord::DorInfoLine13, "-1"},
         {"NodeNumber", &SessionRecord::NodeNumber, 1},
         {"IsSysop", &SessionRecord::IsSysop, 0},
         {"LocalDisplay", &SessionRecord::LocalDisplay, -1},
         {"TimeOn", &SessionRecord::TimeOn, "12:00"},
         {"LogonMinute", &SessionRecord::LogonMinute, 720},
         {"TimesOn", &SessionRecord::TimesOn, 1},
         {"LastDateOn", &SessionRecord::LastDateOn, "01-01-80"},
         // Fields this file does not give keep their start values.
         {"UserRecord", &SessionRecord::UserRecord, 0},
         {"Password", &SessionRecord::Password, ""},
     })},
    {&kDorInfoFile, "COM0 is a local session by the sysop", WithLine(kDorInfo, 4, "COM0"),
     Fields({{"ComPort", &SessionRecord::ComPort, 0},
             {"IsSysop", &SessionRecord::IsSysop, 1},
             {"ConnectSpeed", &SessionRecord::ConnectSpeed, "LOCAL"},
             {"PortSpeed", &SessionRecord::PortSpeed, "LOCAL"}})},
    {&kDorInfoFile, "a speed line without a blank gives no speed", WithLine(kDorInfo, 5, "2400"),
     Fields({{"ConnectSpeed", &SessionRecord::ConnectSpeed, ""},
             {"PortSpeed", &SessionRecord::PortSpeed, ""},
             {"BaudLine", &SessionRecord::BaudLine, "2400"}})},
    {&kDorInfoFile, "graphics 0 means no colour", WithLine(kDorInfo, 10, "0"),
     Fields({{"GraphicsOn", &SessionRecord::GraphicsOn, 0}})},
    {&kDorInfoFile, "12 lines", FirstLines(kDorInfo, 12),
     Fields({{"DorInfoLine13", &SessionRecord::DorInfoLine13, ""}})},
    {&kDorInfoFile, "an empty last name", WithLine(kDorInfo, 8, ""),
     Fields({{"UserName", &SessionRecord::UserName, "JOHN "}})},
};
INSTANTIATE_TEST_SUITE_P(DorInfo, TextDropFileRead, ::testing::ValuesIn(kReads), NameOfCase<ReadCase>);

TEST(ReadDorInfo, TheNodeNumberComesFromTheName) {
  const struct {
    const char* name;
    int node;
  } cases[] = {
      {"DORINFO1.DEF", 1},       {"DORINFO3.DEF", 3}, {"DORINFO.DEF", 1},
      {"NODE9/DORINFO9.DEF", 9}, {"DORINFO0.DEF", 1}, {"DORINFOA.DEF", 1},
  };
  for (const auto& c : cases) {
    DoorHarness h;
    ReadLines(h, kDorInfoFile, kDorInfo, {}, c.name);
    EXPECT_EQ(h.door.rec.NodeNumber, c.node) << c.name;
  }
}

const std::vector<RefusalCase> kRefusals = {
    {&kDorInfoFile, "a port line too short to cut", DosText(WithLine(kDorInfo, 4, "C1")), 5, {},
     "DORINFO1.DEF line 4 is not a COM port: \"C1\""},
    {&kDorInfoFile, "a file of three lines", DosText(FirstLines(kDorInfo, 3)), 5, {},
     "DORINFO1.DEF line 4 is not a COM port: the file ends after 3 lines"},
    {&kDorInfoFile, "another format's file", DosText(kDoorSys), 5, {}, "DORINFO1.DEF line 4 is not a COM port: \"3\""},
    {&kDorInfoFile, "an empty file", "", 5, {}, "DORINFO1.DEF is empty"},
    {&kDorInfoFile, "minutes beyond 16 bits", DosText(WithLine(kDorInfo, 12, "99999")), 6},
};
INSTANTIATE_TEST_SUITE_P(DorInfo, TextDropFileRefusal, ::testing::ValuesIn(kRefusals), NameOfCase<RefusalCase>);

const std::vector<WriteCase> kWrites = {
    {&kDorInfoFile, "level and minutes carry a leading blank", kDorInfo,
     [](SessionRecord& r) { r.MinutesRemaining = 25; }, WithLine(WithLine(kDorInfo, 11, " 30"), 12, " 25")},
    {&kDorInfoFile, "negative numbers have the sign in its place", kDorInfo,
     [](SessionRecord& r) {
       r.MinutesRemaining = 0;
       r.SecurityLevel = -5;
     },
     WithLine(WithLine(kDorInfo, 11, "-5"), 12, " 0")},
    {&kDorInfoFile, "12 lines come back as 12", FirstLines(kDorInfo, 12),
     [](SessionRecord& r) { r.MinutesRemaining = 7; },
     WithLine(WithLine(FirstLines(kDorInfo, 12), 11, " 30"), 12, " 7")},
    {&kDorInfoFile, "a local session writes COM0", kDorInfo,
     [](SessionRecord& r) {
       r.MinutesRemaining = 25;
       r.LocalMode = 1;
     },
     WithLine(WithLine(WithLine(kDorInfo, 4, "COM0"), 11, " 30"), 12, " 25")},
    {&kDorInfoFile, "the first line loses its blanks", kDorInfo,
     [](SessionRecord& r) {
       r.MinutesRemaining = 25;
       r.DorInfoLine1 = "  BOARD  ";
     },
     WithLine(WithLine(WithLine(kDorInfo, 1, "BOARD"), 11, " 30"), 12, " 25")},
};
INSTANTIATE_TEST_SUITE_P(DorInfo, TextDropFileWrite, ::testing::ValuesIn(kWrites), NameOfCase<WriteCase>);

INSTANTIATE_TEST_SUITE_P(DorInfo, TextDropFileFullDisk,
                         ::testing::Values(FullDiskCase{&kDorInfoFile, WithLine(kDorInfo, 2, std::string(300, 'S')),
                                                        200}),
                         NameOfFullDiskCase);

}  // namespace
}  // namespace gazette::testing
