// Reading the three feed kinds into items.
#include <gtest/gtest.h>

#include <ostream>

#include "feeds/dates.h"
#include "feeds/feed_parser.h"
#include "support/feed_server.h"
#include "support/parse_support.h"

namespace gazette::feeds {
namespace {

using testing::MustParse;

// Covers the plain case for each field of an item. The text comes out with its line break as "\n",
// and the date as seconds in UTC.
TEST(FeedParserTest, Rss2ItemFields) {
  const Feed feed = MustParse(testing::Fixture("rss2_basic.xml"));
  EXPECT_EQ(feed.kind, FeedKind::kRss2);
  EXPECT_EQ(feed.title, "Town Crier & Herald");
  ASSERT_EQ(feed.items.size(), 2u);
  EXPECT_EQ(feed.items[0].title, "Council approves new bus routes");
  EXPECT_EQ(feed.items[0].link, "http://crier.example/bus");
  EXPECT_EQ(feed.items[0].id, "http://crier.example/bus");
  EXPECT_EQ(feed.items[0].text, "The council voted 7-2 to add three routes.\nService begins in June.");
  EXPECT_EQ(feed.items[0].published, SecondsOfUtc(2026, 12, 22, 18, 5, 0));
  // An RSS title is plain text: the markup its author escaped stays text.
  EXPECT_EQ(feed.items[1].title, "Library opens <em>late</em> on Fridays");
  // An id may be empty, so code that uses it to recognise items needs another way to tell those
  // without one apart.
  EXPECT_EQ(feed.items[1].id, "");
}

// RSS 1.0 items are siblings of the channel, so the parser has to collect them outside it while
// still taking the feed's title from the channel alone.
TEST(FeedParserTest, Rss1ItemsBesideTheChannelWithRdfAbout) {
  const Feed feed = MustParse(testing::Fixture("rss1_rdf.xml"));
  EXPECT_EQ(feed.kind, FeedKind::kRss1);
  EXPECT_EQ(feed.title, "Farmers' Almanac");
  ASSERT_EQ(feed.items.size(), 2u);
  EXPECT_EQ(feed.items[0].id, "http://almanac.example/frost");
  EXPECT_EQ(feed.items[0].link, "http://almanac.example/frost");
  EXPECT_EQ(feed.items[0].published, SecondsOfUtc(2026, 12, 20, 11, 30, 0));
}

// An Atom entry can hold several links and dates, so the result must not depend on which comes
// first in the document. The id is a name of its own here and is not replaced by the link.
TEST(FeedParserTest, AtomAlternateLinkIdAndPublishedBeforeUpdated) {
  const Feed feed = MustParse(testing::Fixture("atom.xml"));
  EXPECT_EQ(feed.kind, FeedKind::kAtom);
  EXPECT_EQ(feed.title, "Harbor Log");
  ASSERT_EQ(feed.items.size(), 2u);
  EXPECT_EQ(feed.items[0].link, "http://harbor.example/ferry");
  EXPECT_EQ(feed.items[0].id, "urn:harbor:ferry");
  EXPECT_EQ(feed.items[0].published, SecondsOfUtc(2026, 12, 23, 9, 15, 30));
  EXPECT_EQ(feed.items[1].link, "http://harbor.example/piers");
  EXPECT_EQ(feed.items[1].published, SecondsOfUtc(2026, 12, 22, 8, 0, 0));
}

TEST(FeedParserTest, NamespacePrefixesAreNotNames) {
  // The same Atom feed under a prefix, and an RSS 2.0 element in a foreign
  // namespace that must not be taken for the item's title.
  const Feed atom = MustParse(
      "<a:feed xmlns:a='http://www.w3.org/2005/Atom'><a:title>P</a:title>"
      "<a:entry><a:title>Prefixed</a:title><a:summary>s</a:summary></a:entry></a:feed>");
  // The feed and its entry both have a title in the same namespace. Only the nesting tells them
  // apart, so "P" must not end up on the item.
  ASSERT_EQ(atom.items.size(), 1u);
  EXPECT_EQ(atom.items[0].title, "Prefixed");
  const Feed rss = MustParse(
      "<rss xmlns:x='urn:other'><channel><item><x:title>Wrong</x:title><title>Right</title>"
      "</item></channel></rss>");
  ASSERT_EQ(rss.items.size(), 1u);
  // The foreign title comes first in the document, so matching on the bare name "title" would give
  // "Wrong".
  EXPECT_EQ(rss.items[0].title, "Right");
}

TEST(FeedParserTest, ContentEncodedOnlyWhenThereIsNoDescription) {
  const Feed feed = MustParse(
      "<rss xmlns:content='http://purl.org/rss/1.0/modules/content/'><channel>"
      "<item><title>a</title><description>short</description><content:encoded>&lt;p&gt;long&lt;/p&gt;</content:encoded></item>"
      "<item><title>b</title><content:encoded><![CDATA[<p>only <b>this</b></p>]]></content:encoded></item>"
      "</channel></rss>");
  ASSERT_EQ(feed.items.size(), 2u);
  // The description wins although the encoded content is the fuller of the two; the two are never
  // joined.
  EXPECT_EQ(feed.items[0].text, "short");
  // CDATA hands over its markup as characters, just as escaped markup does, so the tags are
  // removed in the same way.
  EXPECT_EQ(feed.items[1].text, "only this");
}

// A link alone gives a reader nothing to see, so that item goes. Text alone is enough, because a
// title can be made from it.
TEST(FeedParserTest, ItemsWithNeitherTitleNorTextAreDropped) {
  const Feed feed = MustParse(
      "<rss><channel><item><link>http://x/</link></item><item><description>text only</description></item>"
      "</channel></rss>");
  ASSERT_EQ(feed.items.size(), 1u);
  EXPECT_EQ(feed.items[0].title, "text only");  // its first words
  EXPECT_EQ(feed.items[0].text, "text only");
}

TEST(FeedParserTest, EncodingsExpatKnowsAndWindows1252) {
  // Whatever the document's encoding, items hold UTF-8. The Latin-1 byte 0xE9 is U+00E9 and
  // becomes two bytes: its top two bits give 0xC3 and its low six bits give 0xA9.
  const Feed latin1 = MustParse(std::string("<?xml version='1.0' encoding='ISO-8859-1'?>"
                                            "<rss><channel><item><title>caf\xe9</title></item></channel></rss>"));
  ASSERT_EQ(latin1.items.size(), 1u);
  EXPECT_EQ(latin1.items[0].title, "caf\xc3\xa9");
  // Expat doesn't know windows-1252 by itself, so its byte table has to be supplied. Curly quotes,
  // the dash and the euro sign lie between 0x80 and 0x9F, where Latin-1 has only control
  // characters; reading the feed as Latin-1 would spoil exactly these.
  const Feed cp1252 = MustParse(testing::Fixture("windows1252.xml"));
  ASSERT_EQ(cp1252.items.size(), 1u);
  EXPECT_EQ(cp1252.items[0].title, "\xe2\x80\x9cQuoted\xe2\x80\x9d \xe2\x82\xac price \xe2\x80\x93 caf\xc3\xa9");
}

TEST(FeedParserTest, LimitsOnItemsAndFieldLength) {
  std::string document = "<rss><channel>";
  for (int i = 0; i < 30; ++i) document += "<item><title>t" + std::to_string(i) + "</title></item>";
  // The long title goes last so that back() finds it, and it brings the count to 31, which is just
  // the limit set below.
  document += "<item><title>" + std::string(5000, 'x') + "</title></item></channel></rss>";
  ParseLimits limits;
  limits.max_items = 31;
  limits.max_field = 100;
  const ParseResult result = ParseFeed(document, limits);
  ASSERT_TRUE(result.feed) << result.error;
  ASSERT_EQ(result.feed->items.size(), 31u);
  // An overlong field is cut to the limit and the item is kept. Unlike a title made from the first
  // words, it gets no mark at the cut.
  EXPECT_EQ(result.feed->items.back().title, std::string(100, 'x'));
  limits.max_items = 10;
  // Going over the item limit is no error either: the first ten are returned and the other 21 are
  // left out.
  EXPECT_EQ(ParseFeed(document, limits).feed->items.size(), 10u);
}

// One row of the table below. The document is a std::string because one of them contains a zero
// byte.
struct RefusedCase {
  const char* name;
  std::string document;
  std::string error;
  // Tests are named by their case, not by the bytes of the struct.
  friend void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }
};

class FeedParserRefusesTest : public ::testing::TestWithParam<RefusedCase> {};

// A refused document gives no feed at all, not the items read before the fault. The message is
// compared in full, as it is what tells a user where to look.
TEST_P(FeedParserRefusesTest, WithAMessage) {
  const ParseResult result = ParseFeed(GetParam().document);
  EXPECT_FALSE(result.feed.has_value());
  EXPECT_EQ(result.error, GetParam().error);
}

// The table is built before the first test runs, so its fixtures are needed even when other tests
// are selected. Each name becomes part of a test's name and must be unique, with only letters,
// digits and underscores. BinaryJunk gives its length, three control bytes plus seven letters,
// because its first byte is zero. The last case fails because XML itself defines just five
// entities, and nbsp is not one of them.
INSTANTIATE_TEST_SUITE_P(
    Table, FeedParserRefusesTest,
    ::testing::Values(
        RefusedCase{"Malformed", testing::Fixture("malformed.xml"),
                    "not well-formed XML (mismatched tag) at line 4"},
        RefusedCase{"Truncated", testing::Fixture("truncated.xml"),
                    "not well-formed XML (no element found) at line 6"},
        RefusedCase{"NotAFeed", testing::Fixture("not_a_feed.xml"),
                    "not an RSS or Atom feed (the document is <html>) at line 3"},
        RefusedCase{"Empty", "", "not well-formed XML (no element found) at line 1"},
        RefusedCase{"BinaryJunk", std::string("\x00\x01\x02garbage", 10),
                    "not well-formed XML (not well-formed (invalid token)) at line 1"},
        RefusedCase{"UnknownEncoding", "<?xml version='1.0' encoding='EBCDIC-XYZ'?><rss/>",
                    "the encoding \"EBCDIC-XYZ\" is not known"},
        RefusedCase{"UndefinedEntityWithoutADtd", "<rss><channel><title>&nbsp;</title></channel></rss>",
                    "not well-formed XML (undefined entity) at line 1"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace gazette::feeds
