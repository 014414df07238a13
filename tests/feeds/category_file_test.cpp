// The category files written from each kind of feed, byte for byte: layout,
// code page, wrapping, order, duplicates.
#include <gtest/gtest.h>

#include <ostream>

#include "feeds/category_file.h"
#include "feeds/code_page.h"
#include "support/feed_server.h"
#include "support/run_support.h"

namespace gazette::feeds {
namespace {

using testing::FileHeader;

// One category's worth of input and the bytes it must produce. Each body is compared as raw bytes
// in the file's code page, so an accented letter is one escape such as \x82 for e acute, not its
// two UTF-8 bytes.
struct FileCase {
  // Used as the suffix of the test's name as well, so it has to be unique within the table and
  // made of characters that GoogleTest accepts in a name: letters, digits and underscores.
  const char* name;
  // One feed each, all put in the same category; a row with two files therefore also exercises
  // merging across feeds.
  std::vector<std::string> fixtures;
  // The most stories the category may hold. The rows with 25 leave room for all their stories; the
  // same pair of duplicate feeds with 2 keeps just the top two.
  std::size_t keep;
  std::string body;  // the file after its header
  // Tests are named by their case, not by the bytes of the struct.
  friend void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }
};

class CategoryFileFromFixtureTest : public ::testing::TestWithParam<FileCase> {};

// Runs a whole refresh, from configuration to the file on disk, rather than calling the builder
// directly, so parsing, merging, code page conversion and wrapping all have to agree on the
// result.
TEST_P(CategoryFileFromFixtureTest, IsWrittenByteForByte) {
  testing::ScratchDir dir;
  Config config = testing::ConfigFor(dir.path(), dir.File("state"));
  // The category's name is also the name of the file it is written to, which is why NEWS.USA is
  // read back below.
  config.categories.push_back(testing::FixtureCategory("NEWS.USA", GetParam().fixtures, GetParam().keep));
  testing::NoNetwork network;
  const testing::RunResult run = testing::RunRefresh(config, network);
  // An assertion, not an expectation: after a failed refresh the comparison below would only add
  // noise. The first line of the run's report serves as the failure message.
  ASSERT_TRUE(run.all_refreshed) << run.lines.at(0);
  EXPECT_EQ(dir.Read("NEWS.USA"), FileHeader("THE DAILY GAZETTE -- NEWS") + GetParam().body);
  // The feeds come from fixtures, so a single recorded request would mean the run had tried to
  // reach the network.
  EXPECT_TRUE(network.asked.empty());
}

// A story is its wrapped headline, a line of date and source, its wrapped text and an empty line.
// Without a usable date, as for "Impossible day", that second line holds the source alone and the
// story sorts after the dated ones. Literals such as "\x9c" "4" are split on purpose: a hex escape
// swallows all hex digits that follow, so "\x9c4" would be read as one character too large for a
// char. In the wrapping row the long word is cut after exactly 79 characters, leaving
// "r-than-a-line." for the next line.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, CategoryFileFromFixtureTest,
    ::testing::Values(
        FileCase{"Rss2HtmlCdataAndEntities", {"rss2_basic.xml"}, 25,
                 "Library opens <em>late</em> on Fridays\r\n"
                 "Wednesday, December 23, 2026 08:00 UTC -- Town Crier & Herald\r\n"
                 "Doors stay open until 9 p.m.\r\n"
                 "Fines & fees are unchanged.\r\n"
                 "\r\n"
                 "Council approves new bus routes\r\n"
                 "Tuesday, December 22, 2026 18:05 UTC -- Town Crier & Herald\r\n"
                 "The council voted 7-2 to add three routes.\r\n"
                 "Service begins in June.\r\n"
                 "\r\n"},
        FileCase{"Rss1RdfWithDublinCoreDates", {"rss1_rdf.xml"}, 25,
                 testing::kRss1RdfItems},
        FileCase{"AtomTextHtmlAndXhtml", {"atom.xml"}, 25,
                 "Ferry resumes service\r\n"
                 "Wednesday, December 23, 2026 09:15 UTC -- Harbor Log\r\n"
                 "The morning boat runs again.\r\n"
                 "\r\n"
                 "Pier 4 < Pier 5 in length\r\n"
                 "Tuesday, December 22, 2026 08:00 UTC -- Harbor Log\r\n"
                 "Measured at low tide.\r\n"
                 "A & B docks <closed>.\r\n"
                 "\r\n"},
        FileCase{"CodePageConversion", {"code_page.xml"}, 25,
                 "Zo\x89's \"na\x8bve\" caf\x82 -- 5 EUR or \x9c" "4\r\n"
                 "Monday, December 21, 2026 10:00 UTC -- Caf\x82 Soci\x82t\x82\r\n"
                 "Cr\x8ame br\x96l\x82" "e... \x92ro, L\xa2" "dz, Oresund, \x8fngstr\x94m, \xab price, 20\xf8" "C, (TM) (C) (R). r\x8d\r\n"
                 "ben\r\n"
                 "\r\n"},
        FileCase{"WrappingAt79Columns", {"wrapping.xml"}, 25,
                 "A headline that goes on and on well past the width of the screen so that it has\r\n"
                 "to wrap\r\n"
                 "Sunday, December 20, 2026 07:00 UTC -- Wrap Weekly\r\n"
                 "The quick brown fox jumps over the lazy dog and keeps running through the field\r\n"
                 "until the line is full and the next word must go down.\r\n"
                 "Supercalifragilisticexpialidocious-and-then-some-more-letters-until-it-is-longe\r\n"
                 "r-than-a-line.\r\n"
                 "\r\n"},
        FileCase{"DatesNewestFirstUndatedLast", {"dates.xml"}, 25,
                 "No weekday, full month\r\n"
                 "Thursday, December 3, 2026 12:00 UTC -- Calendar\r\n"
                 "\r\n"
                 "Only Dublin Core\r\n"
                 "Wednesday, December 2, 2026 00:00 UTC -- Calendar\r\n"
                 "\r\n"
                 "Two-digit year, no seconds, EST\r\n"
                 "Tuesday, December 1, 2026 14:30 UTC -- Calendar\r\n"
                 "\r\n"
                 "No date at all\r\n"
                 "Calendar\r\n"
                 "\r\n"
                 "Impossible day\r\n"
                 "Calendar\r\n"
                 "\r\n"},
        FileCase{"DuplicatesAcrossFeedsDropped", {"duplicates_a.xml", "duplicates_b.xml"}, 25,
                 testing::kDuplicatesTopTwo + testing::kDuplicatesOnlyInB},
        FileCase{"OneLinkUnderManyGuidsKeepsEveryUpdate", {"one_link_many_guids.xml"}, 25,
                 "First results\r\nTuesday, November 3, 2026 21:00 UTC -- Election Live\r\n\r\n"
                 "Polls close\r\nTuesday, November 3, 2026 20:30 UTC -- Election Live\r\n"
                 "Correction: half an hour later.\r\n\r\n"
                 "Polls close\r\nTuesday, November 3, 2026 20:00 UTC -- Election Live\r\n\r\n"
                 "Turnout high\r\nTuesday, November 3, 2026 12:00 UTC -- Election Live\r\n\r\n"
                 "Polls open\r\nTuesday, November 3, 2026 07:00 UTC -- Election Live\r\n\r\n"},
        FileCase{"OneHeadlineUnderManyLinksKeepsEveryWeek", {"weekly_police_log.xml"}, 25,
                 "Police log\r\nMonday, December 21, 2026 08:00 UTC -- Town Crier\r\nLost keys.\r\n\r\n"
                 "Police LOG\r\nMonday, December 14, 2026 08:00 UTC -- Town Crier\r\nQuiet week.\r\n\r\n"
                 "Police log\r\nMonday, December 7, 2026 08:00 UTC -- Town Crier\r\nCat rescued.\r\n\r\n"
                 "Police log\r\nMonday, November 30, 2026 08:00 UTC -- Town Crier\r\nBicycle found.\r\n\r\n"},
        FileCase{"KeepCountsItemsAfterDuplicates", {"duplicates_a.xml", "duplicates_b.xml"}, 2,
                 testing::kDuplicatesTopTwo},
        FileCase{"Windows1252Document", {"windows1252.xml"}, 25,
                 "\"Quoted\" EUR price - caf\x82\r\n"
                 "Friday, December 18, 2026 12:00 UTC -- Old Server\r\n"
                 "\r\n"},
        FileCase{"Rss091HtmlEntitiesOfAnUnreadDtd", {"rss091_dtd.xml"}, 25,
                 "R\x82sum\x82 tips -- part 1\r\n"
                 "Retro Wire\r\n"
                 "Keep it short...\r\n"
                 "\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Both configured texts are UTF-8 and must pass through the same conversion as feed text: the
// bytes C3 A9 come out as the single byte 82, and the long dash E2 80 94 as two hyphens. The story
// is the one from the Windows1252Document row, where the source is the feed's own title.
TEST(CategoryFileTest, SourceNameFromTheConfigurationReplacesTheFeedTitle) {
  testing::ScratchDir dir;
  Config config = testing::ConfigFor(dir.path(), dir.File("state"));
  config.categories.push_back(testing::FixtureCategory("WEATHER.USA", {"windows1252.xml"}));
  // Index 0 is valid only because the category was just added with one fixture, so this has to
  // stay after the push_back.
  config.categories[0].feeds[0].name = "Caf\xc3\xa9 Wire";
  config.categories[0].title = "Weather \xe2\x80\x94 today";
  testing::NoNetwork network;
  ASSERT_TRUE(testing::RunRefresh(config, network).all_refreshed);
  EXPECT_EQ(dir.Read("WEATHER.USA"), FileHeader("Weather -- today") +
                                         "\"Quoted\" EUR price - caf\x82\r\n"
                                         "Friday, December 18, 2026 12:00 UTC -- Caf\x82 Wire\r\n"
                                         "\r\n");
}

// The last argument limits the story's text in characters. With 12, the cut would fall inside
// "three" (characters 9 to 13), so that word is dropped whole and the mark follows "two". Source
// and date are left unset, which is why no line stands between headline and text.
TEST(CategoryFileTest, LongTextIsCutAtAWordWithAMark) {
  Story story;
  story.item.title = "T";
  story.item.text = "one two three four five six";
  const std::string file = BuildCategoryFile("X", testing::TestNow(), {story}, 12);
  EXPECT_EQ(file, FileHeader("X") + "T\r\none two ...\r\n\r\n");
  // A limit of 0 keeps everything.
  EXPECT_EQ(BuildCategoryFile("X", testing::TestNow(), {story}, 0),
            FileHeader("X") + "T\r\none two three four five six\r\n\r\n");
}

TEST(CategoryFileTest, EveryLineFitsAndEndsInCrLf) {
  Story story;
  story.source = "S";
  // The remainder is 0 for i = 0, 37, 74 and so on up to 296, so nine bare line feeds are mixed
  // into the text and have to come out as CR LF.
  for (int i = 0; i < 300; ++i) story.item.text += "word" + std::to_string(i) + (i % 37 == 0 ? "\n" : " ");
  // 200 letters without a blank offer no place to wrap, so the headline has to be cut inside the
  // word; the file's title of 100 letters tests the same for the header.
  story.item.title = std::string(200, 'H');
  const std::string file = BuildCategoryFile(std::string(100, 'T'), testing::TestNow(), {story}, 0);
  std::size_t start = 0;
  int lines = 0;
  while (start < file.size()) {
    const std::size_t end = file.find("\r\n", start);
    // The assertion also keeps the loop finite: npos + 2 wraps round to 1, which would send the
    // scan back to the start of the file.
    ASSERT_NE(end, std::string::npos) << "a last line without CR LF";
    const std::string line = file.substr(start, end - start);
    EXPECT_LE(line.size(), kLineWidth) << line;
    // The lines were split at CR LF pairs, so anything found here or by the next check is a lone
    // LF or CR.
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_EQ(line.find('\r'), std::string::npos);
    start = end + 2;
    ++lines;
  }
  // An empty file would skip the loop and pass all the checks in it; this makes sure there was
  // enough output to judge.
  EXPECT_GT(lines, 40);
}

// The width counts the characters of a line without its CR LF: "aaaa bbbbb" is ten characters and
// fits a width of 10.
struct WrapCase {
  const char* name;
  std::string text;
  std::size_t width;
  std::string wrapped;
  // Tests are named by their case, not by the bytes of the struct.
  friend void PrintTo(const WrapCase& c, std::ostream* os) { *os << c.name; }
};

class WrapTextTest : public ::testing::TestWithParam<WrapCase> {};

TEST_P(WrapTextTest, Wraps) {
  EXPECT_EQ(WrapText(GetParam().text, GetParam().width), GetParam().wrapped);
}

// Empty text gives no line at all, not an empty one, and blank paragraphs vanish in the same way.
// Runs of blanks shrink to one inside a line too: "aa   bb" becomes "aa bb", exactly 5 wide. A
// word longer than the width starts on a new line and is cut into full pieces, and its remainder
// shares a line with what follows: the twelve letters c to n at width 5 give "cdefg", "hijkl" and
// "mn", which "op" then joins.
INSTANTIATE_TEST_SUITE_P(
    Table, WrapTextTest,
    ::testing::Values(WrapCase{"Empty", "", 10, ""},
                      WrapCase{"FitsExactly", "aaaa bbbbb", 10, "aaaa bbbbb\r\n"},
                      WrapCase{"OneOver", "aaaa bbbbbb", 10, "aaaa\r\nbbbbbb\r\n"},
                      WrapCase{"BlanksCollapsedAtTheBreak", "aa   bb    cc", 5, "aa bb\r\ncc\r\n"},
                      WrapCase{"Paragraphs", "a\nb\n\nc\n", 10, "a\r\nb\r\nc\r\n"},
                      WrapCase{"LongWordOnItsOwnLines", "ab cdefghijklmn op", 5,
                               "ab\r\ncdefg\r\nhijkl\r\nmn op\r\n"},
                      WrapCase{"WordOfExactlyTheWidth", "abcde f", 5, "abcde\r\nf\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Stories with equal times, and those without one, keep their input order, so the sort has to be
// stable. The headlines all differ because, with no id or link, equal ones could be merged as
// duplicates; the limit of 10 is above the six stories, so nothing is cut.
TEST(MergeStoriesTest, NewestFirstStableForEqualAndUndated) {
  std::vector<Story> stories;
  const auto add = [&](const char* title, std::optional<std::int64_t> when) {
    Story s;
    s.item.title = title;
    s.item.published = when;
    stories.push_back(s);
  };
  add("undated 1", std::nullopt);
  add("old", 100);
  add("tie first", 200);
  add("undated 2", std::nullopt);
  add("tie second", 200);
  add("new", 300);
  std::vector<std::string> order;
  for (const Story& s : MergeStories(stories, 10)) order.push_back(s.item.title);
  EXPECT_EQ(order, (std::vector<std::string>{"new", "tie first", "tie second", "old", "undated 1", "undated 2"}));
}

// "Other headline" shares id-1 with the newer "First" and is dropped before counting, so "Second"
// takes the second place and "Third" falls to the limit. Were duplicates counted, "Second" would
// be lost.
TEST(MergeStoriesTest, SameIdIsADuplicateAndDroppedDuplicatesDoNotCountTowardsKeep) {
  std::vector<Story> stories(4);
  stories[0].item = {"First", "", "id-1", "", 400};
  stories[1].item = {"Other headline", "", "id-1", "", 300};
  stories[2].item = {"Second", "", "id-2", "", 200};
  stories[3].item = {"Third", "", "", "", 100};
  const std::vector<Story> kept = MergeStories(stories, 2);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].item.title, "First");
  EXPECT_EQ(kept[1].item.title, "Second");
}

// Only headlines are compared, so where the stories share one, as in "Live", the row checks how
// many survive, not which.
struct MergeCase {
  const char* name;
  std::vector<Story> stories;  // newest first
  std::vector<std::string> kept;  // their headlines
  friend void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.name; }
};

// An empty id or link stands for one the feed did not give. The feed matters because a plain id
// such as "1" identifies a story only within its own feed, while "urn:x:1" matches across feeds.
Story MakeStory(const char* feed, const char* id, const char* link, const char* title, std::int64_t when,
                const char* text = "") {
  Story story;
  story.feed = feed;
  // Filled by position in the item's field order of title, link, id, text and time, which differs
  // from the order of this function's parameters.
  story.item = {title, link, id, text, when};
  return story;
}

class MergeDuplicatesTest : public ::testing::TestWithParam<MergeCase> {};

// The limit of 100 is far above the size of any row, so a missing headline can only be a dropped
// duplicate.
TEST_P(MergeDuplicatesTest, KeepsWhatIsNew) {
  std::vector<std::string> kept;
  for (const Story& story : MergeStories(GetParam().stories, 100)) kept.push_back(story.item.title);
  EXPECT_EQ(kept, GetParam().kept);
}

// When both stories have ids, the ids decide, so "g1" and "g2" both stay despite the same link and
// headline. If either lacks one, link and headline must both match, ignoring case and runs of
// blanks: "Storm  Hits" equals "storm hits". Without links, headline and text decide, so of the
// three notices only the last, which repeats "Road closed.", is dropped. Equal text alone is not
// enough: two stories with no id, link or headline are both kept.
INSTANTIATE_TEST_SUITE_P(
    Table, MergeDuplicatesTest,
    ::testing::Values(
        MergeCase{"SameGuidOtherLinkAndHeadline",
                  {MakeStory("a", "urn:x:1", "http://a/1", "One", 9), MakeStory("b", "urn:x:1", "http://b/1", "Uno", 8)},
                  {"One"}},
        MergeCase{"OtherGuidsSameLinkAndHeadline",
                  {MakeStory("a", "g1", "http://a/live", "Live", 9), MakeStory("a", "g2", "http://a/live", "Live", 8)},
                  {"Live", "Live"}},
        MergeCase{"ALocalGuidMeansNothingInAnotherFeed",
                  {MakeStory("a", "1", "http://a/x", "From A", 9), MakeStory("b", "1", "http://b/y", "From B", 8),
                   MakeStory("a", "1", "http://a/z", "A again", 7)},
                  {"From A", "From B"}},
        MergeCase{"NoGuidsSameLinkAndHeadlineAnyCase",
                  {MakeStory("a", "", "http://w/s", "Storm  Hits", 9), MakeStory("b", "", "http://w/s", "storm hits", 8)},
                  {"Storm  Hits"}},
        MergeCase{"NoGuidsSameLinkOtherHeadline",
                  {MakeStory("a", "", "http://w/s", "Storm hits", 9), MakeStory("b", "", "http://w/s", "Storm update", 8)},
                  {"Storm hits", "Storm update"}},
        MergeCase{"OneWithAGuidOneWithoutSameLinkAndHeadline",
                  {MakeStory("a", "urn:x:1", "http://w/s", "Storm", 9), MakeStory("b", "", "http://w/s", "Storm", 8),
                   MakeStory("c", "", "http://w/s", "Storm", 7)},
                  {"Storm"}},
        MergeCase{"NoLinkTheHeadlineAndTheTextDecide",
                  {MakeStory("a", "", "", "Notice", 9, "Road closed."), MakeStory("a", "", "", "Notice", 8, "Road open."),
                   MakeStory("b", "", "", "notice", 7, "Road closed.")},
                  {"Notice", "Notice"}},
        MergeCase{"NothingToGoByIsNeverADuplicate",
                  {MakeStory("a", "", "", "", 9, "Text one."), MakeStory("a", "", "", "", 8, "Text one.")},
                  {"", ""}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace gazette::feeds
