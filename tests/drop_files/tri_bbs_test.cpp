/*
 * Checks the TRIBBS.SYS reader and writer with the same shared suites as the other text formats:
 * reads, refusals, write-backs and a full disk. All rows share one format description and build on
 * the sample kTriBbs, replacing the lines a case is about, counted from 1. The reads fix which
 * lines keep their blanks and which are trimmed, and the writes then show what that does to the
 * file sent back.
 */
#include <gtest/gtest.h>

#include "drop_files/drop_file_fixtures.h"
#include "drop_files/sample_drop_files.h"

namespace gazette::testing {
namespace {

// The configuration names a sysop too; the file's own takes its place.
const TextFormat kTriBbsFile{"TRIBBS.SYS", ReadTriBbs, WriteTriBbs,
                             73,           9950,       [](SessionRecord& r) { r.SysopName = "CONFIG SYSOP"; }};

const std::vector<ReadCase> kReads = {
    {&kTriBbsFile, "the lines as read", kTriBbs,
     Fields({
         {"DropFileType", &SessionRecord::DropFileType, 10},
         {"UserRecord", &SessionRecord::UserRecord, 17},
         {"IsSysop", &SessionRecord::IsSysop, 0},
         {"UserName", &SessionRecord::UserName, "JOHN SMITH"},
         {"FirstName", &SessionRecord::FirstName, "JOHN"},
         {"Password", &SessionRecord::Password, "SECRET "},
         {"SecurityLevel", &SessionRecord::SecurityLevel, 30},
         {"ExpertMode", &SessionRecord::ExpertMode, "Y"},
         {"AnsiTerminal", &SessionRecord::AnsiTerminal, -1},
         {"GraphicsOn", &SessionRecord::GraphicsOn, 0},
         {"MinutesLeft", &SessionRecord::MinutesLeft, 60},
         {"HomePhone", &SessionRecord::HomePhone, "217-555-1212"},
         {"UserCity", &SessionRecord::UserCity, "  SPRINGFIELD "},
         {"BirthDate", &SessionRecord::BirthDate, "01/02/60"},
         {"NodeNumber", &SessionRecord::NodeNumber, 3},
         {"ComPort", &SessionRecord::ComPort, 2},
         {"ConnectSpeed", &SessionRecord::ConnectSpeed, "2400"},
         {"PortSpeed", &SessionRecord::PortSpeed, "19200"},
         {"TriBbsLine15", &SessionRecord::TriBbsLine15, "T15 "},
         {"ErrorCorrecting", &SessionRecord::ErrorCorrecting, -1},
         {"DorInfoLine1", &SessionRecord::DorInfoLine1, "T17"},
         {"SysopName", &SessionRecord::SysopName, "SYSOP NAME"},
         {"LocalDisplay", &SessionRecord::LocalDisplay, -1},
         {"TimeOn", &SessionRecord::TimeOn, "12:00"},
         {"LogonMinute", &SessionRecord::LogonMinute, 720},
         {"TimesOn", &SessionRecord::TimesOn, 1},
         {"LastDateOn", &SessionRecord::LastDateOn, "01-01-80"},
     })},
    {&kTriBbsFile, "speeds 0 and 0 are a local session", WithLine(WithLine(kTriBbs, 13, "0"), 14, "0"),
     Fields(
         {{"ConnectSpeed", &SessionRecord::ConnectSpeed, "LOCAL"}, {"PortSpeed", &SessionRecord::PortSpeed, "LOCAL"}})},
    {&kTriBbsFile, "no port speed: the connect speed", WithLine(kTriBbs, 14, "0"),
     Fields({{"PortSpeed", &SessionRecord::PortSpeed, "2400"}})},
    {&kTriBbsFile, "a name without a blank gives no first name", WithLine(kTriBbs, 2, "JOHNSMITH"),
     Fields({{"FirstName", &SessionRecord::FirstName, ""}})},
    {&kTriBbsFile, "no ANSI, no error correction", WithLine(WithLine(kTriBbs, 6, "N"), 16, "y"),
     Fields(
         {{"AnsiTerminal", &SessionRecord::AnsiTerminal, 0}, {"ErrorCorrecting", &SessionRecord::ErrorCorrecting, 0}})},
    {&kTriBbsFile, "an exponent is no part of a number", WithLine(kTriBbs, 7, "1e9"),
     Fields({{"MinutesLeft", &SessionRecord::MinutesLeft, 1}})},
    {&kTriBbsFile, "record 1 is the sysop", WithLine(kTriBbs, 1, " 1 "),
     Fields({{"IsSysop", &SessionRecord::IsSysop, 1}})},
    {&kTriBbsFile, "a name with a leading blank has an empty first name", WithLine(kTriBbs, 2, " JOHN SMITH"),
     Fields({{"UserName", &SessionRecord::UserName, " JOHN SMITH"}, {"FirstName", &SessionRecord::FirstName, ""}})},
};
INSTANTIATE_TEST_SUITE_P(TriBbs, TextDropFileRead, ::testing::ValuesIn(kReads), NameOfCase<ReadCase>);

// 40000 would fit an unsigned 16-bit number but is above the signed limit of 32767, so the port is
// refused with code 6. The short first line of the foreign file is quoted whole in the message.
const std::vector<RefusalCase> kRefusals = {
    {&kTriBbsFile, "a port number beyond 16 bits", DosText(WithLine(kTriBbs, 12, "40000")), 6},
    {&kTriBbsFile, "no file", std::nullopt, 53},
    {&kTriBbsFile, "another format's file", DosText(kDoorSys), 5, {},
     "TRIBBS.SYS line 1 is not a record number: \"COM2:\""},
    {&kTriBbsFile, "an empty file", "", 5, {}, "TRIBBS.SYS is empty"},
};
INSTANTIATE_TEST_SUITE_P(TriBbs, TextDropFileRefusal, ::testing::ValuesIn(kRefusals), NameOfCase<RefusalCase>);

const std::vector<WriteCase> kWrites = {
    {&kTriBbsFile, "minutes, and the trimmed lines in their trimmed form", kTriBbs,
     [](SessionRecord& r) { r.MinutesRemaining = 48; },
     WithLine(WithLine(WithLine(WithLine(WithLine(kTriBbs, 7, "48"), 5, "Y"), 16, "Y"), 18, "SYSOP NAME"), 1, "17")},
    {&kTriBbsFile, "speeds 0 come back as 0", WithLine(WithLine(kTriBbs, 13, "0"), 14, "0"),
     [](SessionRecord& r) { r.MinutesRemaining = 60; },
     WithLine(WithLine(WithLine(WithLine(WithLine(kTriBbs, 13, "0"), 14, "0"), 5, "Y"), 16, "Y"), 18, "SYSOP NAME")},
    {&kTriBbsFile, "ANSI found off, error correction from another reader's 1", kTriBbs,
     [](SessionRecord& r) {
       r.MinutesRemaining = 60;
       r.AnsiTerminal = 0;
       r.ErrorCorrecting = 1;
     },
     WithLine(WithLine(WithLine(WithLine(kTriBbs, 6, "N"), 5, "Y"), 16, "N"), 18, "SYSOP NAME")},
};
INSTANTIATE_TEST_SUITE_P(TriBbs, TextDropFileWrite, ::testing::ValuesIn(kWrites), NameOfCase<WriteCase>);

// Takes the sample unchanged; the case has no description string, hence the separate naming
// function.
INSTANTIATE_TEST_SUITE_P(TriBbs, TextDropFileFullDisk, ::testing::Values(FullDiskCase{&kTriBbsFile, kTriBbs, 120}),
                         NameOfFullDiskCase);

}  // namespace
}  // namespace gazette::testing
