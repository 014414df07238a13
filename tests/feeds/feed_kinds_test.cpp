// The older and looser feeds: RSS in the Userland namespace, Atom 0.3, RSS
// 1.0 items inside the channel; titles from other vocabularies or from the
// first words; plain RSS titles; Dublin Core dates; base64 Atom content.
#include <gtest/gtest.h>

#include "feeds/dates.h"
#include "feeds/feed_parser.h"
#include "feeds/item_text.h"
#include "support/feed_server.h"
#include "support/parse_support.h"
#include "support/run_support.h"

namespace gazette::feeds {
namespace {

using testing::MustParse;

// The Userland namespace must lead to the same kind as plain RSS 2.0, so later code needs no case
// of its own for it. The fields checked below are found only if element names are matched in that
// namespace too.
TEST(FeedKindsTest, RssInTheUserlandNamespaceIsRss2) {
  const Feed feed = MustParse(testing::Fixture("userland_rss.xml"));
  EXPECT_EQ(feed.kind, FeedKind::kRss2);
  EXPECT_EQ(feed.title, "Scripting Desk");
  // ASSERT stops the test here on a wrong count. With EXPECT the lines below would go on and index
  // past the end of the vector.
  ASSERT_EQ(feed.items.size(), 1u);
  EXPECT_EQ(feed.items[0].title, "Outliners are back");
  EXPECT_EQ(feed.items[0].link, "http://desk.example/outline");
  EXPECT_EQ(feed.items[0].text, "A new one.");
  // The month is counted from 1, so 12 is December; the last three arguments are hour, minute and
  // second in UTC.
  EXPECT_EQ(feed.items[0].published, SecondsOfUtc(2026, 12, 19, 15, 0, 0));
}

// Atom 0.3 differs from 1.0 in its namespace and in its element names, such as issued and modified
// for the dates. Both versions report kAtom, so a caller can't tell them apart by kind.
TEST(FeedKindsTest, Atom03IsReadAsAtom) {
  const Feed feed = MustParse(testing::Fixture("atom03.xml"));
  EXPECT_EQ(feed.kind, FeedKind::kAtom);
  EXPECT_EQ(feed.title, "Old Atom Notes");
  ASSERT_EQ(feed.items.size(), 3u);
  EXPECT_EQ(feed.items[0].title, "Escaped summary");
  EXPECT_EQ(feed.items[0].link, "http://notes.example/1");
  EXPECT_EQ(feed.items[0].id, "tag:notes.example,2026:1");
  // The text holds a bare ampersand: what the feed escaped has been fully undone by the time it
  // reaches the item.
  EXPECT_EQ(feed.items[0].text, "First & best");
  EXPECT_EQ(feed.items[0].published, SecondsOfUtc(2026, 12, 18, 9, 0, 0)) << "issued before modified";
  EXPECT_EQ(feed.items[1].text, "Second entry");
  EXPECT_EQ(feed.items[1].published, SecondsOfUtc(2026, 12, 17, 9, 30, 0));
  EXPECT_EQ(feed.items[2].text, "Third entry");
  EXPECT_EQ(feed.items[2].published, SecondsOfUtc(2026, 12, 16, 8, 0, 0));
}

// RSS 1.0 puts its items beside the channel, not in it. A feed that nests one anyway must still
// report kRss1 and yield that item once, with the channel's own title left as it was.
TEST(FeedKindsTest, AnRss1ItemInsideTheChannelIsAnItem) {
  const Feed feed = MustParse(testing::Fixture("rss1_item_in_channel.xml"));
  EXPECT_EQ(feed.kind, FeedKind::kRss1);
  EXPECT_EQ(feed.title, "Field Notes");
  ASSERT_EQ(feed.items.size(), 1u);
  EXPECT_EQ(feed.items[0].title, "Hay is in");
  EXPECT_EQ(feed.items[0].id, "http://field.example/hay");
  EXPECT_EQ(feed.items[0].text, "Dry weather helped.");
  EXPECT_EQ(feed.items[0].published, SecondsOfUtc(2026, 12, 15, 16, 0, 0));
}

// The first three items show that each vocabulary can supply a title alone. The next two settle
// rank: an item's own title beats the others, and Dublin Core beats media. The last two have no
// title at all and fall back on their text.
TEST(FeedTitlesTest, OtherVocabulariesInOrderThenTheFirstWords) {
  const Feed feed = MustParse(testing::Fixture("other_titles.xml"));
  ASSERT_EQ(feed.items.size(), 7u);
  EXPECT_EQ(feed.items[0].title, "Only a Dublin Core title");
  EXPECT_EQ(feed.items[1].title, "Only a media title");
  EXPECT_EQ(feed.items[2].title, "Episode 12: only an iTunes title");
  EXPECT_EQ(feed.items[3].title, "Dublin Core before media");
  EXPECT_EQ(feed.items[4].title, "Its own title first");
  // The cut is at 60 bytes. The words up to "up" take 59, and "for" would reach 63, so the title
  // stops after "up" and gets the mark that shows something was left out.
  EXPECT_EQ(feed.items[5].title, "No title here, so the first words of this story make one up ...");
  // Making up a title takes nothing away from the text: the borrowed words stay there, and so does
  // the line after them.
  EXPECT_EQ(feed.items[5].text, "No title here, so the first words of this story make one up for it.\nMore.");
  // The whole text fits, so no " ..." follows.
  EXPECT_EQ(feed.items[6].title, "Short story.");
}

TEST(FeedTitlesTest, FirstWordsAreCutAtAWordOrACharacter) {
  // A line break ends the title however short the line is. The mark is added because "Another."
  // was left out, not because of length.
  EXPECT_EQ(FirstWords("One line.\nAnother."), "One line. ...");
  EXPECT_EQ(FirstWords("Just this"), "Just this");
  // With no space to cut at, the word itself is split at 60 bytes. The mark is added after the
  // cut, so a result may be 64 bytes long.
  EXPECT_EQ(FirstWords(std::string(70, 'x')), std::string(60, 'x') + " ...");
  // Never inside a character: 30 two-byte letters are 60 bytes; after a
  // one-byte letter the 30th would straddle the cut and goes whole.
  std::string letters;
  // 31 letters make 62 bytes, which keeps both inputs below longer than the limit, so both are
  // really cut.
  for (int i = 0; i < 31; ++i) letters += "\xc3\xa9";
  EXPECT_EQ(FirstWords(letters + "x"), letters.substr(0, 60) + " ...");
  EXPECT_EQ(FirstWords("x" + letters), "x" + letters.substr(0, 58) + " ...");
}

TEST(FeedTitlesTest, AnRssTitleIsPlainTextAndADescriptionHtml) {
  const Feed feed = MustParse(testing::Fixture("plain_titles.xml"));
  EXPECT_EQ(feed.title, "Maths & more <daily>");
  ASSERT_EQ(feed.items.size(), 2u);
  // The description rules would lose the end of this title, as the next line shows for the same
  // characters. "<2" starts no tag in either case, since a tag name can't begin with a digit.
  EXPECT_EQ(feed.items[0].title, "1<2 and a<b");
  EXPECT_EQ(feed.items[0].text, "1<2 and a");  // "<b" opens a tag that never ends
  // The XML parser has already undone one level of escaping. A plain title gets no second round,
  // so "&amp;" is kept as five characters, while in a description the entity becomes "&".
  EXPECT_EQ(feed.items[1].title, "A<B &amp; C");
  EXPECT_EQ(feed.items[1].text, "bold & C");
  // An Atom title says what it is.
  const Feed atom = MustParse(
      "<feed xmlns='http://www.w3.org/2005/Atom'><entry><title type='html'>a &lt;b&gt;bold&lt;/b&gt; move</title>"
      "</entry><entry><title>1&lt;2</title></entry></feed>");
  ASSERT_EQ(atom.items.size(), 2u);
  // XML unescaping gives "a <b>bold</b> move" first; type='html' then has the tags removed.
  EXPECT_EQ(atom.items[0].title, "a bold move");
  // Without a type attribute an Atom title is plain text, so the "<" is kept as written.
  EXPECT_EQ(atom.items[1].title, "1<2");
}

TEST(FeedDatesTest, DublinCoreZoneNamesAndTheCLibraryForm) {
  const Feed feed = MustParse(testing::Fixture("dates_dublin_core.xml"));
  ASSERT_EQ(feed.items.size(), 7u);
  EXPECT_EQ(feed.items[0].published, SecondsOfUtc(2026, 12, 14, 8, 0, 0));
  EXPECT_EQ(feed.items[1].published, SecondsOfUtc(2026, 12, 13, 5, 0, 0));
  EXPECT_EQ(feed.items[2].published, SecondsOfUtc(2026, 12, 12, 9, 0, 0));
  EXPECT_EQ(feed.items[3].published, SecondsOfUtc(2026, 12, 11, 9, 0, 0));
  EXPECT_EQ(feed.items[4].published, SecondsOfUtc(2026, 12, 10, 9, 0, 0));
  EXPECT_EQ(feed.items[5].published, SecondsOfUtc(2026, 12, 9, 6, 0, 0));
  EXPECT_EQ(feed.items[6].published, SecondsOfUtc(2026, 12, 8, 0, 0, 0));
  // The comparison is with the whole list: one unknown zone makes one note, and the other six
  // dates must make none. The date with the unknown zone still gets a time.
  EXPECT_EQ(feed.notes, std::vector<std::string>{"date zone \"XYZT\" not known, read as UTC"});
  const Feed atom = MustParse(testing::Fixture("atom_dates_dublin_core.xml"));
  ASSERT_EQ(atom.items.size(), 1u);
  EXPECT_EQ(atom.items[0].published, SecondsOfUtc(2026, 12, 7, 5, 0, 0));
}

// Follows a note from the parser to the line a user reads. A guessed zone is no failure: the
// category still counts as fetched and all seven items are written.
TEST(FeedDatesTest, AZoneReadOnAGuessIsSaidInTheResultLine) {
  testing::ScratchDir out, state;
  Config config = testing::ConfigFor(out.path(), state.path());
  config.categories.push_back(testing::FixtureCategory("NEWS.USA", {"dates_dublin_core.xml"}));
  testing::NoNetwork fetcher;
  const testing::RunResult run = testing::RunRefresh(config, fetcher);
  ASSERT_EQ(run.reports.size(), 1u);
  // The note stands behind the path of the feed it came from, within the brackets. The path is
  // asked for, not spelled out, because it depends on where the tests are kept.
  EXPECT_EQ(run.reports[0].line, "NEWS.USA: fetched (" + testing::FixturePath("dates_dublin_core.xml") +
                                     ": date zone \"XYZT\" not known, read as UTC), 7 items written");
}

TEST(AtomContentTest, Base64IsDecodedWhenItIsTextAndSkippedWhenNot) {
  const Feed feed = MustParse(testing::Fixture("atom_base64.xml"));
  ASSERT_EQ(feed.items.size(), 3u);
  EXPECT_EQ(feed.items[0].text, "Plain words, base64.");
  EXPECT_EQ(feed.items[1].title, "A picture");
  // Content that decodes to something other than text is left out, but the item survives because
  // it has a title. With neither it would be dropped.
  EXPECT_EQ(feed.items[1].text, "");
  // Content of a text type is the text itself, never decoded.
  EXPECT_EQ(feed.items[2].text, "UGxhaW4gd29yZHMsIGJhc2U2NC4=");
}

TEST(AtomContentTest, Base64AndTextChecks) {
  EXPECT_EQ(DecodeBase64("aGk="), "hi");
  // The closing padding may be missing: three characters carry 18 bits, enough for the two bytes.
  EXPECT_EQ(DecodeBase64("aGk"), "hi");
  // Spaces and line breaks are passed over wherever they stand, even before the padding, since
  // feeds wrap long content.
  EXPECT_EQ(DecodeBase64("a G\nk ="), "hi");
  // Empty input is a success with an empty result, which callers must tell apart from nullopt.
  EXPECT_EQ(DecodeBase64(""), "");
  // One character carries 6 bits, too few for a single byte, so this is an error and not an empty
  // result.
  EXPECT_EQ(DecodeBase64("a"), std::nullopt);
  // Nothing may follow the padding, so two encoded pieces run together are refused as a whole.
  EXPECT_EQ(DecodeBase64("aGk=aGk="), std::nullopt);
  EXPECT_EQ(DecodeBase64("a*bc"), std::nullopt);
  EXPECT_TRUE(LooksLikeText("caf\xc3\xa9\tok\r\n"));
  // The length is given because the zero byte would otherwise end the string after "a".
  EXPECT_FALSE(LooksLikeText(std::string("a\0b", 3)));
  // 0x89 can only continue a UTF-8 character, never start one.
  EXPECT_FALSE(LooksLikeText("\x89PNG"));
  // This is well-formed UTF-8, but it spells U+0085, a control character. Valid encoding alone is
  // not enough to pass as text.
  EXPECT_FALSE(LooksLikeText("\xc2\x85"));
  // 0xE2 announces three bytes and only two are there, so a character cut off at the end also
  // fails.
  EXPECT_FALSE(LooksLikeText("\xe2\x82"));
}

}  // namespace
}  // namespace gazette::feeds
