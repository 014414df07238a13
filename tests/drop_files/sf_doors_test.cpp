/*
 * Runs the SFDOORS.DAT reader and writer through the shared parameterized suites for text drop
 * files: reading, refusal, writing back and a full disk. One format description ties the reader to
 * the writer, and every table row points at it. Rows start from the sample kSfDoors, mostly with
 * one line replaced, so a failing row leads to the line at fault. Line numbers given to WithLine
 * count from 1. A write row gives the lines read, a change to the session record and the lines
 * expected back.
 */
#include <gtest/gtest.h>

#include "drop_files/drop_file_fixtures.h"
#include "drop_files/sample_drop_files.h"

namespace gazette::testing {
namespace {

// The case tables keep this object's address, so it has to stay at namespace scope and outlive the
// test run.
const TextFormat kSfDoorsFile{"SFDOORS.DAT", ReadSfDoors, WriteSfDoors, 120, 9922};

const std::vector<ReadCase> kReads = {
    {&kSfDoorsFile, "every line into its field", kSfDoors,
     Fields({
         {"DropFileType", &SessionRecord::DropFileType, 7},
         {"UserRecord", &SessionRecord::UserRecord, 17},
         {"UserName", &SessionRecord::UserName, "JOHN SMITH"},
         {"Password", &SessionRecord::Password, "SECRET"},
         {"FirstName", &SessionRecord::FirstName, "JOHN"},
         {"ConnectSpeed", &SessionRecord::ConnectSpeed, "2400"},
         {"ComPort", &SessionRecord::ComPort, 2},
         {"MinutesLeft", &SessionRecord::MinutesLeft, 60},
         {"SfLine8", &SessionRecord::SfLine8, 8888},
         {"SfLine9", &SessionRecord::SfLine9, "S9"},
         {"SfAnsiText", &SessionRecord::SfAnsiText, "TRUE"},
         {"AnsiTerminal", &SessionRecord::AnsiTerminal, -1},
         {"GraphicsOn", &SessionRecord::GraphicsOn, -1},
         {"SecurityLevel", &SessionRecord::SecurityLevel, 30},
         {"Uploads", &SessionRecord::Uploads, 5},
         {"Downloads", &SessionRecord::Downloads, 7},
         {"TimeAllowed", &SessionRecord::TimeAllowed, 90},
         {"LogonSeconds", &SessionRecord::LogonSeconds, 33900},
         {"TimeOn", &SessionRecord::TimeOn, "9:25"},
         {"LogonMinute", &SessionRecord::LogonMinute, 580},  // the clock's, not line 15's
         {"SfLine16", &SessionRecord::SfLine16, 1616},
         {"SfLine17", &SessionRecord::SfLine17, "S17"},
         {"SfLine18", &SessionRecord::SfLine18, "S18"},
         {"SfLine19", &SessionRecord::SfLine19, "S19"},
         {"SfLine20", &SessionRecord::SfLine20, "S20"},
         {"ErrorCorrecting", &SessionRecord::ErrorCorrecting, 1},
         {"SfLine22", &SessionRecord::SfLine22, "S22"},
         {"SfLine23", &SessionRecord::SfLine23, "S23"},
         {"NodeNumber", &SessionRecord::NodeNumber, 3},
         {"SfLine25", &SessionRecord::SfLine25, 2525},
         {"FilesToday", &SessionRecord::FilesToday, 1},
         {"DailyKLimit", &SessionRecord::DailyKLimit, 1024},
         {"DailyKTotal", &SessionRecord::DailyKTotal, 100},
         {"KUploaded", &SessionRecord::KUploaded, 200},
         {"KDownloaded", &SessionRecord::KDownloaded, 300},
         {"HomePhone", &SessionRecord::HomePhone, "217-555-1212"},
         {"UserCity", &SessionRecord::UserCity, "SPRINGFIELD"},
         {"DorInfoLine13", &SessionRecord::DorInfoLine13, "S33"},
         {"LocalDisplay", &SessionRecord::LocalDisplay, -1},
         {"LastDateOn", &SessionRecord::LastDateOn, "03-14-94"},
         {"TimesOn", &SessionRecord::TimesOn, 1},
     }),
     [](MemoryCall& call) { call.now = LocalTime{1994, 3, 14, 9, 40, 0}; }},
    {&kSfDoorsFile, "speed 0 is local", WithLine(kSfDoors, 5, "0"),
     Fields({{"ConnectSpeed", &SessionRecord::ConnectSpeed, "LOCAL"}})},
    {&kSfDoorsFile, "a speed that is no number is local", WithLine(kSfDoors, 5, "FAST"),
     Fields({{"ConnectSpeed", &SessionRecord::ConnectSpeed, "LOCAL"}})},
    {&kSfDoorsFile, "true in small letters", WithLine(kSfDoors, 10, "true"),
     Fields({{"AnsiTerminal", &SessionRecord::AnsiTerminal, -1},
             {"GraphicsOn", &SessionRecord::GraphicsOn, -1},
             {"SfAnsiText", &SessionRecord::SfAnsiText, "true"}})},
    {&kSfDoorsFile, "FALSE", WithLine(WithLine(kSfDoors, 10, "FALSE"), 21, "FALSE"),
     Fields({{"AnsiTerminal", &SessionRecord::AnsiTerminal, 0},
             {"GraphicsOn", &SessionRecord::GraphicsOn, 0},
             {"ErrorCorrecting", &SessionRecord::ErrorCorrecting, 0}})},
    {&kSfDoorsFile, "logon second 0", WithLine(kSfDoors, 15, "0"), Fields({{"TimeOn", &SessionRecord::TimeOn, "0:0"}})},
    {&kSfDoorsFile, "logon just before midnight", WithLine(kSfDoors, 15, "86399"),
     Fields({{"TimeOn", &SessionRecord::TimeOn, "23:59"}})},
    {&kSfDoorsFile, "32 lines", FirstLines(kSfDoors, 32),
     Fields({{"DorInfoLine13", &SessionRecord::DorInfoLine13, ""}})},
};
// The prefix SfDoors keeps these tests apart from other formats' instantiations of the same suite,
// so it must stay unique within the suite.
INSTANTIATE_TEST_SUITE_P(SfDoors, TextDropFileRead, ::testing::ValuesIn(kReads), NameOfCase<ReadCase>);

// Code 6 goes with numbers too large for their field: 3000000000 is above the signed 32-bit limit
// of 2147483647, and 65536 is one more than 16 bits can hold. A missing file ends with 53, while
// an empty one exists and ends with 5 and its own message. A first line that is no record number
// is quoted in the message, whole when short and cut to 40 characters plus dots when long.
const std::vector<RefusalCase> kRefusals = {
    {&kSfDoorsFile, "line 8 beyond 32 bits", DosText(WithLine(kSfDoors, 8, "3000000000")), 6},
    {&kSfDoorsFile, "a node beyond 16 bits", DosText(WithLine(kSfDoors, 24, "65536")), 6},
    {&kSfDoorsFile, "no file", std::nullopt, 53},
    {&kSfDoorsFile, "another format's file", DosText(kDoorSys), 5, {},
     "SFDOORS.DAT line 1 is not a record number: \"COM2:\""},
    {&kSfDoorsFile, "bytes of no format", NoFormatBytes(), 5, {},
     "SFDOORS.DAT line 1 is not a record number: \"" + NoFormatBytes().substr(0, 40) + "...\""},
    {&kSfDoorsFile, "an empty file", "", 5, {}, "SFDOORS.DAT is empty"},
};
INSTANTIATE_TEST_SUITE_P(SfDoors, TextDropFileRefusal, ::testing::ValuesIn(kRefusals), NameOfCase<RefusalCase>);

const std::vector<WriteCase> kWrites = {
    {&kSfDoorsFile, "unchanged but for the minutes", kSfDoors, [](SessionRecord& r) { r.MinutesRemaining = 48; },
     WithLine(kSfDoors, 7, "48")},
    {&kSfDoorsFile, "a local session goes back as speed 0", WithLine(kSfDoors, 5, "0"),
     [](SessionRecord& r) { r.MinutesRemaining = 60; }, WithLine(kSfDoors, 5, "0")},
    {&kSfDoorsFile, "the ANSI line as read, error correction in the writer's form",
     WithLine(WithLine(kSfDoors, 10, "true"), 21, "true"), [](SessionRecord& r) { r.MinutesRemaining = 60; },
     WithLine(WithLine(kSfDoors, 10, "true"), 21, "TRUE")},
    {&kSfDoorsFile, "no error correction", WithLine(kSfDoors, 21, "no"),
     [](SessionRecord& r) { r.MinutesRemaining = 60; }, WithLine(kSfDoors, 21, "FALSE")},
    {&kSfDoorsFile, "32 lines stay 32", FirstLines(kSfDoors, 32), [](SessionRecord& r) { r.MinutesRemaining = 60; },
     FirstLines(kSfDoors, 32)},
    {&kSfDoorsFile, "numbers in plain decimal", WithLine(kSfDoors, 16, " 0016.4 "),
     [](SessionRecord& r) {
       r.MinutesRemaining = 60;
       r.SecurityLevel = -1;
     },
     WithLine(WithLine(kSfDoors, 16, "16"), 11, "-1")},
};
INSTANTIATE_TEST_SUITE_P(SfDoors, TextDropFileWrite, ::testing::ValuesIn(kWrites), NameOfCase<WriteCase>);

// FullDiskCase carries no description, so it needs its own naming function instead of NameOfCase.
INSTANTIATE_TEST_SUITE_P(SfDoors, TextDropFileFullDisk, ::testing::Values(FullDiskCase{&kSfDoorsFile, kSfDoors, 150}),
                         NameOfFullDiskCase);

}  // namespace
}  // namespace gazette::testing
