/*
 * Checks the readers of CHAIN.TXT, which has one value to a line, and GTUSER.BBS, which has all
 * its words on a single line. Both formats are only read, so the tables hold read and refusal
 * cases and no write cases. Most cases vary one line or word of a valid file and list just the
 * fields that should follow from it. The security level taken from the first character of
 * GTUSER.BBS has a test of its own, because its mapping needs many small inputs.
 */
#include <gtest/gtest.h>

#include "drop_files/drop_file_fixtures.h"
#include "drop_files/sample_drop_files.h"

namespace gazette::testing {
namespace {

std::vector<std::string> ChainTxt() {
  std::vector<std::string> lines(29);
  // Every line first gets a text naming its own number, and the lines the reader uses are then
  // overwritten. A reader that looks at a wrong line therefore meets "unused 4" or the like
  // instead of a plausible value.
  for (std::size_t k = 1; k <= lines.size(); ++k) lines[k - 1] = "unused " + std::to_string(k);
  lines[0] = "17";
  lines[1] = "JOHNNY";
  lines[2] = "JOHN SMITH";
  lines[7] = "03-13-94";
  lines[9] = "24";
  lines[10] = "30";
  lines[12] = "0";
  lines[13] = "1";
  // One second short of an hour: 3599 / 60 leaves 59 whole minutes, so a reader that rounded up or
  // to the nearest minute would give 60 and fail.
  lines[15] = "3599";
  lines[19] = "2400";
  lines[20] = "2";
  // This value arrives in LogonSeconds as it stands. The reader derives no TimeOn or LogonMinute
  // from it, and the first read case expects those to stay empty and 0.
  lines[23] = "43200";
  lines[25] = "200";
  lines[26] = "5";
  lines[27] = "300";
  lines[28] = "7";
  return lines;
}

// The null pointer stands where a format with a writer names it, so these two formats must not be
// used in write or full-disk cases.
const TextFormat kChainTxtFile{"CHAIN.TXT", ReadChainTxt, nullptr, 130, 0};
const TextFormat kGtUserFile{"GTUSER.BBS", ReadGtUser, nullptr, 45, 0};

const std::vector<ReadCase> kChainReads = {
    {&kChainTxtFile, "the lines it uses", ChainTxt(),
     Fields({
         {"DropFileType", &SessionRecord::DropFileType, 5},
         {"UserRecord", &SessionRecord::UserRecord, 17},
         {"UserAlias", &SessionRecord::UserAlias, "JOHNNY"},
         {"UserName", &SessionRecord::UserName, "JOHN SMITH"},
         {"LastDateOn", &SessionRecord::LastDateOn, "03-13-94"},
         {"PageLength", &SessionRecord::PageLength, 24},
         {"SecurityLevel", &SessionRecord::SecurityLevel, 30},
         {"IsSysop", &SessionRecord::IsSysop, 0},
         {"GraphicsOn", &SessionRecord::GraphicsOn, -1},
         {"MinutesLeft", &SessionRecord::MinutesLeft, 59},
         {"ConnectSpeed", &SessionRecord::ConnectSpeed, "2400"},
         {"ComPort", &SessionRecord::ComPort, 2},
         {"LogonSeconds", &SessionRecord::LogonSeconds, 43200},
         {"KUploaded", &SessionRecord::KUploaded, 200},
         {"Uploads", &SessionRecord::Uploads, 5},
         {"KDownloaded", &SessionRecord::KDownloaded, 300},
         {"Downloads", &SessionRecord::Downloads, 7},
         {"LocalDisplay", &SessionRecord::LocalDisplay, -1},
         {"NodeNumber", &SessionRecord::NodeNumber, 1},
         // No logon time in this file.
         {"TimeOn", &SessionRecord::TimeOn, ""},
         {"LogonMinute", &SessionRecord::LogonMinute, 0},
         {"Password", &SessionRecord::Password, ""},
     })},
    {&kChainTxtFile, "KB for a local session", WithLine(ChainTxt(), 20, "KB"),
     Fields({{"ConnectSpeed", &SessionRecord::ConnectSpeed, "LOCAL"}})},
    {&kChainTxtFile, "KB inside a longer text", WithLine(ChainTxt(), 20, "640KB"),
     Fields({{"ConnectSpeed", &SessionRecord::ConnectSpeed, "LOCAL"}})},
    {&kChainTxtFile, "ANSI 0", WithLine(ChainTxt(), 14, "0"), Fields({{"GraphicsOn", &SessionRecord::GraphicsOn, 0}})},
    {&kChainTxtFile, "seconds round down to minutes", WithLine(ChainTxt(), 16, "60"),
     Fields({{"MinutesLeft", &SessionRecord::MinutesLeft, 1}})},
    {&kChainTxtFile, "negative seconds round down too", WithLine(ChainTxt(), 16, "-30"),
     Fields({{"MinutesLeft", &SessionRecord::MinutesLeft, -1}})},
    {&kChainTxtFile, "the sysop line", WithLine(ChainTxt(), 13, "1"),
     Fields({{"IsSysop", &SessionRecord::IsSysop, 1}})},
    {&kChainTxtFile, "a short file", FirstLines(ChainTxt(), 3),
     Fields({{"UserName", &SessionRecord::UserName, "JOHN SMITH"},
             {"ConnectSpeed", &SessionRecord::ConnectSpeed, ""},
             {"MinutesLeft", &SessionRecord::MinutesLeft, 0}})},
};
INSTANTIATE_TEST_SUITE_P(ChainTxt, TextDropFileRead, ::testing::ValuesIn(kChainReads), NameOfCase<ReadCase>);

const std::vector<RefusalCase> kChainRefusals = {
    {&kChainTxtFile, "time left beyond 16 bits of minutes", DosText(WithLine(ChainTxt(), 16, "99999999")), 6},
    {&kChainTxtFile, "no file", std::nullopt, 53},
    {&kChainTxtFile, "another format's file", DosText(kDorInfo), 5, {},
     "CHAIN.TXT line 1 is not a record number: \"THE BOARD\""},
    {&kChainTxtFile, "an empty file", "", 5, {}, "CHAIN.TXT is empty"},
};
INSTANTIATE_TEST_SUITE_P(ChainTxt, TextDropFileRefusal, ::testing::ValuesIn(kChainRefusals), NameOfCase<RefusalCase>);

// The words of the line may sit between any number of blanks.
const std::vector<ReadCase> kGtUserReads = {
    {&kGtUserFile,
     "the words by their blanks",
     {"  " + kGtUser + "  "},
     Fields({
         {"DropFileType", &SessionRecord::DropFileType, 9},
         {"SecurityLevel", &SessionRecord::SecurityLevel, 52},
         {"FirstName", &SessionRecord::FirstName, "JOHN"},
         {"LastName", &SessionRecord::LastName, "SMITH"},
         {"UserName", &SessionRecord::UserName, "JOHN SMITH"},
         {"IsSysop", &SessionRecord::IsSysop, 0},
         {"PortSpeed", &SessionRecord::PortSpeed, "19200"},
         {"ConnectSpeed", &SessionRecord::ConnectSpeed, "2400"},
         {"GraphicsOn", &SessionRecord::GraphicsOn, -1},
         {"LastDateOn", &SessionRecord::LastDateOn, "03-14-94"},
         {"TimeOn", &SessionRecord::TimeOn, "11:30"},
         {"LogonMinute", &SessionRecord::LogonMinute, 690},
         // The smaller limit, less the half hour since the logon at 11:30.
         {"MinutesLeft", &SessionRecord::MinutesLeft, 15},
         {"LocalDisplay", &SessionRecord::LocalDisplay, -1},
     })},
    {&kGtUserFile,
     "a last name ; is a blank",
     {"A JOHN ; X 2400 ANSI 03-14-94 60 45 11:30"},
     Fields({{"UserName", &SessionRecord::UserName, "JOHN  "}})},
    {&kGtUserFile,
     "SY among the words marks the sysop",
     {"A JOHN SMITH SY 2400 ANSI 03-14-94 60 45 11:30"},
     Fields({{"IsSysop", &SessionRecord::IsSysop, 1}})},
    {&kGtUserFile,
     "a speed without a comma",
     {"A JOHN SMITH X 9600 ANSI 03-14-94 60 45 11:30"},
     Fields({{"ConnectSpeed", &SessionRecord::ConnectSpeed, "9600"}, {"PortSpeed", &SessionRecord::PortSpeed, ""}})},
    {&kGtUserFile,
     "LOCAL in the speed",
     {"A JOHN SMITH X 19200,LOCAL ANSI 03-14-94 60 45 11:30"},
     Fields(
         {{"ConnectSpeed", &SessionRecord::ConnectSpeed, "LOCAL"}, {"PortSpeed", &SessionRecord::PortSpeed, "19200"}})},
    {&kGtUserFile,
     "no ANSI",
     {"A JOHN SMITH X 2400 TTY 03-14-94 60 45 11:30"},
     Fields({{"GraphicsOn", &SessionRecord::GraphicsOn, 0}})},
    {&kGtUserFile,
     "the first limit when it is smaller",
     {"A JOHN SMITH X 2400 ANSI 03-14-94 40 45 11:30"},
     Fields({{"MinutesLeft", &SessionRecord::MinutesLeft, 10}})},
    {&kGtUserFile,
     "a call begun before midnight",
     {"A JOHN SMITH X 2400 ANSI 03-14-94 60 45 23:50"},
     Fields({{"MinutesLeft", &SessionRecord::MinutesLeft, 25}}),
     [](MemoryCall& call) { call.now = LocalTime{1994, 3, 15, 0, 10, 0}; }},
    {&kGtUserFile,
     "the date is searched from the second character after its blank",
     {"A JOHN SMITH X 2400 ANSI  03-14-94 60 45 11:30"},
     Fields(
         {{"LastDateOn", &SessionRecord::LastDateOn, "03-14-94"}, {"MinutesLeft", &SessionRecord::MinutesLeft, 15}})},
    {&kGtUserFile,
     "fewer than nine blanks: the door still runs",
     {"A JOHN"},
     Fields({{"SecurityLevel", &SessionRecord::SecurityLevel, 52}, {"DropFileType", &SessionRecord::DropFileType, 9}})},
};
// MinutesLeft is the smaller limit less the time since logon. With limits 60 and 45 and a logon at
// 11:30, noon leaves 45 - 30 = 15. A logon at 23:50 read at 00:10 counts 20 minutes across
// midnight and leaves 25. In the ";" case the last name turns into one blank, which follows the
// blank that joins the names, hence the two after JOHN.
INSTANTIATE_TEST_SUITE_P(GtUser, TextDropFileRead, ::testing::ValuesIn(kGtUserReads), NameOfCase<ReadCase>);

TEST(ReadGtUser, SecurityLevelFromTheFirstCharacter) {
  // The level is 62 less the character's place, counted from 0, in the digits, then the capitals,
  // then the small letters. A has place 10 and gives 52; z has place 61 and gives 1. A character
  // outside these gives 63.
  const struct {
    std::string first;
    int level;
  } cases[] = {
      {"0", 62}, {"9", 53}, {"A", 52}, {"Z", 27}, {"a", 26}, {"z", 1}, {"#", 63}, {"\xe9", 63},
  };
  for (const auto& c : cases) {
    // A new harness for each character keeps a level read earlier from hiding a reader that sets
    // none.
    DoorHarness h;
    // Only the first character is replaced, so the rest of the line stays valid.
    ReadLines(h, kGtUserFile, {c.first + kGtUser.substr(1)});
    EXPECT_EQ(h.door.rec.SecurityLevel, c.level) << c.first;
  }
}

// A line with too few words is still accepted, but one with no words is refused like an empty
// file. The limit 99999 is refused even though the other limit, 45, is smaller and would be the
// one used.
const std::vector<RefusalCase> kGtUserRefusals = {
    // Nothing to take a caller from: refused as a damaged file.
    {&kGtUserFile, "an empty file", "", 5, {}, "GTUSER.BBS is empty"},
    {&kGtUserFile, "an empty line", "\r\n", 5, {}, "GTUSER.BBS is empty"},
    {&kGtUserFile, "a line of blanks", "   \r\n", 5, {}, "GTUSER.BBS is empty"},
    {&kGtUserFile, "a time limit beyond 16 bits", "A JOHN SMITH X 2400 ANSI 03-14-94 99999 45 11:30\r\n", 6},
    {&kGtUserFile, "no file", std::nullopt, 53},
};
INSTANTIATE_TEST_SUITE_P(GtUser, TextDropFileRefusal, ::testing::ValuesIn(kGtUserRefusals), NameOfCase<RefusalCase>);

}  // namespace
}  // namespace gazette::testing
