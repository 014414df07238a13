/*
 * Checks how CALLINFO.BBS is read and written, through tables of cases run by parameterised tests
 * that other drop file formats share. A case usually takes the sample kCallInfo, replaces a line
 * or cuts the file short, and states the result: record fields after a read, an error number after
 * a refusal, or the complete lines after a write. Write cases first read their lines into a
 * SessionRecord, then a lambda changes the record before it is written back. The speed is tested
 * in both directions, because the file holds a code and the record holds text.
 */
#include <gtest/gtest.h>

#include "drop_files/drop_file_fixtures.h"
#include "drop_files/sample_drop_files.h"

namespace gazette::testing {
namespace {

// The cases keep this object's address, so it must outlive them, which namespace scope ensures.
// The write and full-disk cases also rely on the writer being set here.
const TextFormat kCallInfoFile{"CALLINFO.BBS", ReadCallInfo, WriteCallInfo, 20, 9917};

// Line 2 holds the speed as a code.
std::vector<ReadCase> SpeedCodeReads() {
  // The codes do not follow the order of the speeds: 0 is 2400 while 1 is 300. Code 5 marks a
  // local session. Text that is not a known code passes through unchanged, so "7" stays "7", and
  // an empty line gives an empty speed rather than the 2400 of code 0.
  const struct {
    const char* what;
    const char* code;
    const char* speed;
  } codes[] = {{"speed code 0", "0", "2400"}, {"speed code 1", "1", "300"},           {"speed code 2", "2", "1200"},
               {"speed code 3", "3", "9600"}, {"speed code 4", "4", "19200"},         {"speed code 5", "5", "LOCAL"},
               {"speed code 7", "7", "7"},    {"speed code 14400", "14400", "14400"}, {"an empty speed code", "", ""}};
  std::vector<ReadCase> cases;
  for (const auto& c : codes) {
    cases.push_back({&kCallInfoFile, c.what, WithLine(kCallInfo, 2, c.code),
                     Fields({{"ConnectSpeed", &SessionRecord::ConnectSpeed, c.speed}})});
  }
  return cases;
}

std::vector<ReadCase> Reads() {
  std::vector<ReadCase> cases = {
      {&kCallInfoFile, "every line into its field", kCallInfo,
       Fields({
           {"DropFileType", &SessionRecord::DropFileType, 4},
           {"UserName", &SessionRecord::UserName, "JOHN SMITH"},
           {"ConnectSpeed", &SessionRecord::ConnectSpeed, "2400"},
           {"UserCity", &SessionRecord::UserCity, "SPRINGFIELD, IL"},
           {"SecurityLevel", &SessionRecord::SecurityLevel, 30},
           {"MinutesLeft", &SessionRecord::MinutesLeft, 60},
           {"GraphicsMode", &SessionRecord::GraphicsMode, "COLOR"},
           {"GraphicsOn", &SessionRecord::GraphicsOn, -1},
           {"Password", &SessionRecord::Password, "SECRET"},
           {"UserRecord", &SessionRecord::UserRecord, 17},
           {"IsSysop", &SessionRecord::IsSysop, 0},
           {"CallInfoLine10", &SessionRecord::CallInfoLine10, "L10"},
           {"LogonTimeText", &SessionRecord::LogonTimeText, "11:30 03/14/94"},
           {"TimeOn", &SessionRecord::TimeOn, "11:30"},
           {"LogonMinute", &SessionRecord::LogonMinute, 690},
           {"Conferences", &SessionRecord::Conferences, "1,2"},
           {"FilesToday", &SessionRecord::FilesToday, 1},
           {"DailyKLimit", &SessionRecord::DailyKLimit, 1024},
           {"DailyKTotal", &SessionRecord::DailyKTotal, 100},
           {"CallInfoLine16", &SessionRecord::CallInfoLine16, 77},
           {"HomePhone", &SessionRecord::HomePhone, "217-555-1212"},
           {"CallInfoDateText", &SessionRecord::CallInfoDateText, "03/14/93 10:15"},
           {"LastDateOn", &SessionRecord::LastDateOn, "03-14-93"},
           {"ExpertMode", &SessionRecord::ExpertMode, "Y"},
           {"Protocol", &SessionRecord::Protocol, "Z"},
           {"LastScanDate", &SessionRecord::LastScanDate, "03/13/93"},
           {"TimesOn", &SessionRecord::TimesOn, 42},
           {"PageLength", &SessionRecord::PageLength, 23},
           {"CallInfoLine24", &SessionRecord::CallInfoLine24, "L24"},
           {"Uploads", &SessionRecord::Uploads, 5},
           {"Downloads", &SessionRecord::Downloads, 7},
           {"CallInfoLine27", &SessionRecord::CallInfoLine27, "L27"},
           {"CallInfoLine28", &SessionRecord::CallInfoLine28, "REMOTE"},
           {"ComPortText", &SessionRecord::ComPortText, "COM2"},
           {"ComPort", &SessionRecord::ComPort, 2},
           {"BirthDate", &SessionRecord::BirthDate, "01/02/60"},
           {"PortSpeed", &SessionRecord::PortSpeed, "19200"},
           {"CallInfoLine32", &SessionRecord::CallInfoLine32, "L32"},
           {"CallInfoLine33", &SessionRecord::CallInfoLine33, "MNP/V42"},
           {"ErrorCorrecting", &SessionRecord::ErrorCorrecting, -1},
           {"CallInfoLine34", &SessionRecord::CallInfoLine34, "L34"},
           {"NodeNumber", &SessionRecord::NodeNumber, 3},
           {"CallInfoLine36", &SessionRecord::CallInfoLine36, "L36"},
           {"LocalDisplay", &SessionRecord::LocalDisplay, -1},
       })},
      {&kCallInfoFile, "LOCAL in small letters on line 28", WithLine(kCallInfo, 28, "local"),
       Fields({{"ConnectSpeed", &SessionRecord::ConnectSpeed, "LOCAL"},
               {"CallInfoLine28", &SessionRecord::CallInfoLine28, "local"}})},
      {&kCallInfoFile, "COM0 makes the session local", WithLine(kCallInfo, 29, "COM0"),
       Fields({{"ComPort", &SessionRecord::ComPort, 0}, {"ConnectSpeed", &SessionRecord::ConnectSpeed, "LOCAL"}})},
      {&kCallInfoFile, "30 lines: node 1 and no port speed", FirstLines(kCallInfo, 30),
       Fields({{"NodeNumber", &SessionRecord::NodeNumber, 1},
               {"PortSpeed", &SessionRecord::PortSpeed, ""},
               {"ErrorCorrecting", &SessionRecord::ErrorCorrecting, 0}})},
      {&kCallInfoFile, "node 0 is node 1", WithLine(kCallInfo, 35, "0"),
       Fields({{"NodeNumber", &SessionRecord::NodeNumber, 1}})},
      {&kCallInfoFile, "MNP after other text", WithLine(kCallInfo, 33, "V.42 MNP5"),
       Fields({{"ErrorCorrecting", &SessionRecord::ErrorCorrecting, -1}})},
      {&kCallInfoFile, "no MNP", WithLine(kCallInfo, 33, "V.32"),
       Fields({{"ErrorCorrecting", &SessionRecord::ErrorCorrecting, 0}})},
      {&kCallInfoFile, "a date followed by more text", WithLine(kCallInfo, 18, "12/05/93 23:59 extra"),
       Fields({{"LastDateOn", &SessionRecord::LastDateOn, "12-05-93"}})},
      {&kCallInfoFile, "graphics other than COLOR", WithLine(kCallInfo, 6, "color"),
       Fields({{"GraphicsOn", &SessionRecord::GraphicsOn, 0}})},
      {&kCallInfoFile, "record 1 is the sysop", WithLine(kCallInfo, 8, "1"),
       Fields({{"IsSysop", &SessionRecord::IsSysop, 1}})},
      {&kCallInfoFile, "a logon time with a blank inside its first five", WithLine(kCallInfo, 11, "9:05  x"),
       Fields({{"TimeOn", &SessionRecord::TimeOn, "9:05"}, {"LogonMinute", &SessionRecord::LogonMinute, 545}})},
  };
  // The returned vector lives until the loop ends, so its elements can be moved out instead of
  // copied.
  for (ReadCase& c : SpeedCodeReads()) cases.push_back(std::move(c));
  return cases;
}
// googletest puts the prefix before the fixture name, so CallInfo can be used once with each
// fixture without a clash.
INSTANTIATE_TEST_SUITE_P(CallInfo, TextDropFileRead, ::testing::ValuesIn(Reads()), NameOfCase<ReadCase>);

const std::vector<RefusalCase> kRefusals = {
    {&kCallInfoFile, "a port line too short to cut", DosText(WithLine(kCallInfo, 29, "CO")), 5, {},
     "CALLINFO.BBS line 29 is not a COM port: \"CO\""},
    {&kCallInfoFile, "a file that ends before the port line", DosText(FirstLines(kCallInfo, 28)), 5, {},
     "CALLINFO.BBS line 29 is not a COM port: the file ends after 28 lines"},
    {&kCallInfoFile, "another format's file", DosText(kDoorSys), 5, {},
     "CALLINFO.BBS line 29 is not a COM port: \"7\""},
    {&kCallInfoFile, "an empty file", "", 5, {}, "CALLINFO.BBS is empty"},
    {&kCallInfoFile, "minutes beyond 16 bits", DosText(WithLine(kCallInfo, 5, "32768")), 6},
    {&kCallInfoFile, "a node number beyond 16 bits", DosText(WithLine(kCallInfo, 35, "70000")), 6},
    {&kCallInfoFile, "line 16 beyond 32 bits", DosText(WithLine(kCallInfo, 16, "2147483648")), 6},
    {&kCallInfoFile, "no file", std::nullopt, 53},
};
INSTANTIATE_TEST_SUITE_P(CallInfo, TextDropFileRefusal, ::testing::ValuesIn(kRefusals), NameOfCase<RefusalCase>);

// The writer turns the speed back into its code.
std::vector<WriteCase> SpeedCodeWrites() {
  // Only the six known speeds have a code to go back to; other text is covered by a case in
  // Writes().
  const struct {
    const char* what;
    const char* speed;
    const char* code;
  } speeds[] = {{"speed 2400 as code 0", "2400", "0"},   {"speed 300 as code 1", "300", "1"},
                {"speed 1200 as code 2", "1200", "2"},   {"speed 9600 as code 3", "9600", "3"},
                {"speed 19200 as code 4", "19200", "4"}, {"speed LOCAL as code 5", "LOCAL", "5"}};
  std::vector<WriteCase> cases;
  for (const auto& s : speeds) {
    // The lambda runs after this loop has ended, so it captures its own copy of the text and not a
    // reference to the loop variable.
    const std::string speed = s.speed;
    cases.push_back({&kCallInfoFile, s.what, kCallInfo,
                     [speed](SessionRecord& r) {
                       r.MinutesRemaining = 60;
                       r.MinutesOnline = 5;
                       r.ConnectSpeed = speed;
                     },
                     WithLine(kCallInfo, 2, s.code)});
  }
  return cases;
}

std::vector<WriteCase> Writes() {
  std::vector<WriteCase> cases = {
      {&kCallInfoFile, "minutes, level and time online", kCallInfo,
       [](SessionRecord& r) {
         r.MinutesRemaining = 48;
         r.MinutesOnline = 42;
         r.SecurityLevel = 50;
       },
       WithLine(WithLine(WithLine(kCallInfo, 4, "50"), 5, "48"), 9, "42")},
      {&kCallInfoFile, "30 lines come back as 36", FirstLines(kCallInfo, 30),
       [](SessionRecord& r) {
         r.MinutesRemaining = 60;
         r.MinutesOnline = 5;
       },
       WithLine(WithLine(FirstLines(kCallInfo, 30), 35, "1"), 36, "")},
      {&kCallInfoFile, "an unknown speed goes back as read", WithLine(kCallInfo, 2, "7"),
       [](SessionRecord& r) {
         r.MinutesRemaining = 60;
         r.MinutesOnline = 5;
       },
       WithLine(kCallInfo, 2, "7")},
      {&kCallInfoFile, "a local session by line 28 writes code 5", WithLine(kCallInfo, 28, "LOCAL"),
       [](SessionRecord& r) {
         r.MinutesRemaining = 60;
         r.MinutesOnline = 5;
       },
       WithLine(WithLine(kCallInfo, 28, "LOCAL"), 2, "5")},
      {&kCallInfoFile, "a negative level keeps its sign", kCallInfo,
       [](SessionRecord& r) {
         // Zero minutes must be written as "0", not as an empty line.
         r.MinutesRemaining = 0;
         r.MinutesOnline = 5;
         r.SecurityLevel = -3;
       },
       WithLine(WithLine(kCallInfo, 4, "-3"), 5, "0")},
  };
  for (WriteCase& c : SpeedCodeWrites()) cases.push_back(std::move(c));
  return cases;
}
INSTANTIATE_TEST_SUITE_P(CallInfo, TextDropFileWrite, ::testing::ValuesIn(Writes()), NameOfCase<WriteCase>);

// FullDiskCase carries no description, so its test name comes from a function of its own.
INSTANTIATE_TEST_SUITE_P(CallInfo, TextDropFileFullDisk,
                         ::testing::Values(FullDiskCase{&kCallInfoFile, kCallInfo, 200}), NameOfFullDiskCase);

}  // namespace
}  // namespace gazette::testing
