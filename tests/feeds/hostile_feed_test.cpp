// Feeds written to hurt: entity expansion, external entities, giant and
// deeply nested documents. Each is refused or read safely, in bounded time
// and memory, and nothing from outside the document gets into the result.
#include <gtest/gtest.h>

#include "feeds/feed_parser.h"
#include "feeds/refresh.h"
#include "support/feed_server.h"
#include "support/run_support.h"

namespace gazette::feeds {
namespace {

// Gives the parser documents made to exhaust memory, reach local files or nest without end, and
// checks that each is refused with a definite message or read within the limits. Most tests call
// ParseFeed directly, with a fixture or a document built in a loop. One goes through a whole
// refresh run, to look at the files left in the folder as well as at the message. Entity
// declarations are refused outright; size, depth and field length are governed by limits.
TEST(HostileFeedTest, EntityExpansionIsRefusedAtTheFirstDeclaration) {
  const ParseResult result = ParseFeed(testing::Fixture("billion_laughs.xml"));
  EXPECT_FALSE(result.feed);
  EXPECT_EQ(result.error, "the feed declares entities of its own (refused) at line 4");
}

// The document is only about 200 KB, far below the size limit, but 50,000 references to 50,000
// letters would expand to 2.5 billion bytes. Refusing the declaration stops it before any
// reference is reached.
TEST(HostileFeedTest, QuadraticBlowupWithOneBigEntityIsRefused) {
  std::string document = "<!DOCTYPE rss [<!ENTITY a \"" + std::string(50000, 'a') + "\">]><rss><channel><title>";
  for (int i = 0; i < 50000; ++i) document += "&a;";
  document += "</title></channel></rss>";
  const ParseResult result = ParseFeed(document);
  EXPECT_FALSE(result.feed);
  EXPECT_EQ(result.error, "the feed declares entities of its own (refused) at line 1");
}

TEST(HostileFeedTest, ExternalEntitiesAreRefusedAndNeverRead) {
  for (const char* fixture : {"external_entity.xml", "external_parameter_entity.xml"}) {
    SCOPED_TRACE(fixture);
    const ParseResult result = ParseFeed(testing::Fixture(fixture));
    EXPECT_FALSE(result.feed);
    EXPECT_EQ(result.error, "the feed declares entities of its own (refused) at line 3");
  }
  // An absolute path to a file with a marker, through the whole run: the
  // marker is in no file written.
  testing::ScratchDir dir;
  dir.Write("secret.txt", "MARKER-IN-A-LOCAL-FILE");
  dir.Write("feed.xml", "<?xml version='1.0'?><!DOCTYPE rss [<!ENTITY s SYSTEM 'file://" + dir.File("secret.txt") +
                            "'>]><rss><channel><item><title>&s;</title></item></channel></rss>");
  Config config = testing::ConfigFor(dir.path(), dir.File("state"));
  Category category;
  category.file_name = "LEAK.USA";
  category.title = "Leak";
  category.feeds.push_back(FeedSource{dir.File("feed.xml"), true, "", 1});
  config.categories.push_back(category);
  testing::NoNetwork network;
  // The refusal has to travel from the parser through the run: the category counts as failed, the
  // message names the feed, and no file is written for it.
  const testing::RunResult run = testing::RunRefresh(config, network);
  EXPECT_FALSE(run.all_refreshed);
  ASSERT_EQ(run.lines.size(), 1u);
  EXPECT_EQ(run.lines[0], "LEAK.USA: failed (" + dir.File("feed.xml") +
                              ": the feed declares entities of its own (refused) at line 1), no file written");
  for (const std::string& name : dir.Names()) {
    // Both sides are truth values. For secret.txt the marker must be found, which shows that the
    // search works; for any other name it must be absent.
    EXPECT_EQ(dir.Read(name).find("MARKER") == std::string::npos, name != "secret.txt") << name;
  }
}

TEST(HostileFeedTest, HugeDocumentIsRefusedBeforeParsing) {
  ParseLimits limits;
  limits.max_document = 1 << 20;
  std::string document = "<rss><channel><title>";
  // The filler alone is as long as the limit, so the tags around it push the document just over.
  document += std::string(limits.max_document, 'x');
  document += "</title></channel></rss>";
  const ParseResult result = ParseFeed(document, limits);
  EXPECT_FALSE(result.feed);
  EXPECT_EQ(result.error, "the feed is larger than 1048576 bytes");
}

TEST(HostileFeedTest, HugeTextInsideTheLimitIsKeptOnlyToTheFieldLimit) {
  std::string document = "<rss><channel><item><title>big</title><description>";
  // Six MiB stay below the document limit, so the parse succeeds and the text is cut to 262,144
  // bytes rather than refused.
  document.append(6u << 20, 'y');
  document += "</description></item></channel></rss>";
  const ParseResult result = ParseFeed(document);  // default limits: 8 MiB document, 256 KiB field
  ASSERT_TRUE(result.feed) << result.error;
  ASSERT_EQ(result.feed->items.size(), 1u);
  EXPECT_EQ(result.feed->items[0].text.size(), 256u << 10);
}

// None of these elements is closed. The depth error must come first, since a parser that read to
// the end would complain of a missing end instead.
TEST(HostileFeedTest, DeepNestingIsRefused) {
  std::string document = "<rss><channel><item><description>";
  for (int i = 0; i < 100000; ++i) document += "<d>";
  const ParseResult result = ParseFeed(document);
  EXPECT_FALSE(result.feed);
  EXPECT_EQ(result.error, "elements nested more than 256 deep at line 1");
}

// Unlike the other extremes, these are accepted. The title of 100,000 letters is below the field
// limit and stays whole, and the unknown element with the very long name adds no item.
TEST(HostileFeedTest, ManyAttributesAndLongNamesAreReadSafely) {
  std::string document = "<rss><channel><item ";
  for (int i = 0; i < 20000; ++i) document += "a" + std::to_string(i) + "='v' ";
  document += "><title>" + std::string(100000, 'n') + "</title></item>";
  document += "<" + std::string(200000, 'e') + "/></channel></rss>";
  const ParseResult result = ParseFeed(document);
  ASSERT_TRUE(result.feed) << result.error;
  ASSERT_EQ(result.feed->items.size(), 1u);
  EXPECT_EQ(result.feed->items[0].title.size(), 100000u);
}

TEST(HostileFeedTest, EveryCutOfAFeedIsRefusedOrReadNeverMore) {
  // Each prefix of a good feed: no crash, and never more items than whole.
  const std::string whole = testing::Fixture("atom.xml");
  // Steps of 7 bytes keep the number of parses down while the cuts still fall at many different
  // places in tags and text. A prefix may give a feed or an error, but a refusal without a message
  // is a failure.
  for (std::size_t n = 0; n < whole.size(); n += 7) {
    const ParseResult result = ParseFeed(whole.substr(0, n));
    if (result.feed) {
      EXPECT_LE(result.feed->items.size(), 2u);
    } else {
      EXPECT_FALSE(result.error.empty());
    }
  }
}

}  // namespace
}  // namespace gazette::feeds
