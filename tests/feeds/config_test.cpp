// The configuration file: what it sets, and what each mistake is told as.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <ostream>

#include "feeds/config.h"
#include "support/feed_server.h"

namespace gazette::feeds {
namespace {

// The text is handed over directly, and the path only serves as the place that relative names
// start from. The input mixes line ends, blanks and upper and lower case on purpose, so a change
// to how lines are split shows up here first.
TEST(ConfigTest, ReadsSettingsCategoriesAndFeeds) {
  const ConfigResult result = ParseConfig("/etc/gazette/feeds.conf",
                                          "# comment\n"
                                          "\n"
                                          "output   /bbs/gazette\n"
                                          "state    state-here\n"
                                          "connect-timeout 5\n"
                                          "timeout  20\n"
                                          "max-size 512K\n"
                                          "redirects 2\n"
                                          "max-text 0\n"
                                          "[NEWS.USA]\r\n"
                                          "  title   THE DAILY GAZETTE -- DAILY NEWS  \n"
                                          "keep 10\n"
                                          "feed https://example.org/news.rss   Example   News\n"
                                          "feed http://example.org/b.xml#frag\n"
                                          "[ sports.usa ]\n"
                                          "feed file:///srv/feeds/sports.xml\n"
                                          "feed file://localhost/srv/x.xml\n"
                                          "feed local/feed.xml\n"
                                          "FEED /abs/feed.xml\n");
  // The rest reads categories by index, so the test stops here with the parser's message if the
  // text was refused.
  ASSERT_TRUE(result.ok) << result.error;
  const Config& c = result.config;
  EXPECT_EQ(c.output_dir, "/bbs/gazette");
  // A relative folder is joined to the folder of the configuration file, not to the directory the
  // process runs in.
  EXPECT_EQ(c.state_dir, "/etc/gazette/state-here");
  EXPECT_EQ(c.connect_timeout_seconds, 5);
  EXPECT_EQ(c.timeout_seconds, 20);
  // K counts 1024 bytes, so 512K is 524288.
  EXPECT_EQ(c.max_feed_bytes, 512u * 1024);
  EXPECT_EQ(c.max_redirects, 2);
  EXPECT_EQ(c.max_text, 0u);
  ASSERT_EQ(c.categories.size(), 2u);
  // This category's line ends in a carriage return and a line feed, and neither may end up in the
  // file name.
  EXPECT_EQ(c.categories[0].file_name, "NEWS.USA");
  // Blanks around the value are cut off, while those inside it stay.
  EXPECT_EQ(c.categories[0].title, "THE DAILY GAZETTE -- DAILY NEWS");
  EXPECT_EQ(c.categories[0].keep, 10u);
  ASSERT_EQ(c.categories[0].feeds.size(), 2u);
  EXPECT_EQ(c.categories[0].feeds[0].address, "https://example.org/news.rss");
  // The address ends at the first blank. What follows is the name, and its three inner blanks are
  // kept as written.
  EXPECT_EQ(c.categories[0].feeds[0].name, "Example   News");
  EXPECT_FALSE(c.categories[0].feeds[0].is_file);
  EXPECT_EQ(c.categories[0].feeds[1].address, "http://example.org/b.xml#frag");
  // Blanks inside the brackets are dropped, but the name keeps its lower case.
  EXPECT_EQ(c.categories[1].file_name, "sports.usa");
  // Without a title line the title is built from the file name: "sports.usa" loses its ending and
  // is put in capitals.
  EXPECT_EQ(c.categories[1].title, "THE DAILY GAZETTE -- SPORTS");
  // This category has no keep line, and the 10 of the category before it does not carry over.
  EXPECT_EQ(c.categories[1].keep, 25u);
  ASSERT_EQ(c.categories[1].feeds.size(), 4u);
  // A file URL is reduced to its plain path, so the code that reads the feed needs only is_file
  // and the path.
  EXPECT_EQ(c.categories[1].feeds[0].address, "/srv/feeds/sports.xml");
  EXPECT_TRUE(c.categories[1].feeds[0].is_file);
  // The host "localhost" means this machine and is dropped; another host name is refused, as the
  // RelativeFileUrl row shows with "feeds".
  EXPECT_EQ(c.categories[1].feeds[1].address, "/srv/x.xml");
  // A feed path is resolved like the state folder, against the folder of the configuration file.
  EXPECT_EQ(c.categories[1].feeds[2].address, "/etc/gazette/local/feed.xml");
  // An absolute path is left alone. Its line spells the setting "FEED", so setting names are read
  // in either case.
  EXPECT_EQ(c.categories[1].feeds[3].address, "/abs/feed.xml");
  // Lines are counted from 1, with comments and empty lines included, which makes the last line of
  // this text number 19.
  EXPECT_EQ(c.categories[1].feeds[3].line, 19);
}

// Two sets of defaults are checked: those for a path with a folder, and those for a bare file
// name, where nothing may be put in front of relative names.
TEST(ConfigTest, DefaultsComeFromTheConfigurationsFolder) {
  const ConfigResult result = ParseConfig("/srv/door/feeds.conf", "[NEWS.USA]\nfeed http://x/\n");
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.config.output_dir, "/srv/door");
  // The state folder defaults to a folder inside the output folder, which here is the same as the
  // configuration's own.
  EXPECT_EQ(result.config.state_dir, "/srv/door/.gazette-feeds");
  EXPECT_EQ(result.config.connect_timeout_seconds, 10);
  EXPECT_EQ(result.config.timeout_seconds, 60);
  // 4 shifted left by 20 bits is 4194304 bytes, or 4M as the file would write it.
  EXPECT_EQ(result.config.max_feed_bytes, 4u << 20);
  EXPECT_EQ(result.config.max_redirects, 5);
  const ConfigResult bare = ParseConfig("feeds.conf", "output out\n[A.USA]\nfeed a.xml\n");
  ASSERT_TRUE(bare.ok) << bare.error;
  EXPECT_EQ(bare.config.output_dir, "out");
  // With an output line present the default state folder follows it: "out" gives
  // "out/.gazette-feeds", not a folder beside the configuration.
  EXPECT_EQ(bare.config.state_dir, "out/.gazette-feeds");
  EXPECT_EQ(bare.config.categories[0].feeds[0].address, "a.xml");
}

// One mistake and the full message it must give. The message is compared as a whole, so a change
// of wording in the parser needs the same change here.
struct ErrorCase {
  const char* name;
  std::string text;
  std::string error;
  // Tests are named by their case, not by the bytes of the struct.
  friend void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }
};

class ConfigErrorTest : public ::testing::TestWithParam<ErrorCase> {};

// The rows share one path, which is why their messages begin with "/etc/f.conf". Nothing is read
// from that place, since the text comes from the row.
TEST_P(ConfigErrorTest, NamesFileLineAndProblem) {
  const ConfigResult result = ParseConfig("/etc/f.conf", GetParam().text);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConfigErrorTest,
    ::testing::Values(
        ErrorCase{"UnknownSetting", "# x\ncolour red\n", "/etc/f.conf:2: unknown setting \"colour\""},
        ErrorCase{"UnknownCategorySetting", "[A.USA]\nfeed a\nlimit 3\n",
                  "/etc/f.conf:3: unknown category setting \"limit\""},
        ErrorCase{"FeedOutsideACategory", "feed http://x/\n",
                  "/etc/f.conf:1: \"feed\" belongs to a category: start one with a line like [NEWS.USA]"},
        ErrorCase{"CategoryWithoutFeed", "[A.USA]\ntitle t\n[B.USA]\nfeed b\n",
                  "/etc/f.conf:1: category A.USA has no feed line"},
        ErrorCase{"LastCategoryWithoutFeed", "[A.USA]\nfeed a\n\n[B.USA]\n",
                  "/etc/f.conf:4: category B.USA has no feed line"},
        ErrorCase{"NoCategories", "# only comments\n",
                  "/etc/f.conf: no categories: add one with a line like [NEWS.USA] and a feed line"},
        ErrorCase{"NotUsa", "[NEWS.TXT]\n",
                  "/etc/f.conf:1: \"NEWS.TXT\" is not a category file name: up to 8 letters, digits, '_' or '-', then .USA"},
        ErrorCase{"PathInName", "[../NEWS.USA]\n",
                  "/etc/f.conf:1: \"../NEWS.USA\" is not a category file name: up to 8 letters, digits, '_' or '-', then .USA"},
        ErrorCase{"LongerThanTheDoorKeeps", "[INTERNATIONAL.USA]\n",
                  "/etc/f.conf:1: \"INTERNATIONAL.USA\" is not a category file name: up to 8 letters, digits, '_' or '-', then .USA"},
        ErrorCase{"TwoDots", "[A.B.USA]\n",
                  "/etc/f.conf:1: \"A.B.USA\" is not a category file name: up to 8 letters, digits, '_' or '-', then .USA"},
        ErrorCase{"UnclosedBracket", "[NEWS.USA\n", "/etc/f.conf:1: a category line must look like [NEWS.USA]"},
        ErrorCase{"SameCategoryTwiceAnyCase", "[NEWS.USA]\nfeed a\n[news.usa]\nfeed b\n",
                  "/etc/f.conf:3: category news.usa is already named on line 1"},
        ErrorCase{"KeepNotANumber", "[A.USA]\nkeep many\n",
                  "/etc/f.conf:2: \"keep\" needs a whole number from 1 to 1000, not \"many\""},
        ErrorCase{"KeepZero", "[A.USA]\nkeep 0\n",
                  "/etc/f.conf:2: \"keep\" needs a whole number from 1 to 1000, not \"0\""},
        ErrorCase{"TimeoutTooLong", "timeout 99999\n",
                  "/etc/f.conf:1: \"timeout\" needs a whole number of seconds from 1 to 3600, not \"99999\""},
        ErrorCase{"TimeoutWithUnit", "connect-timeout 5s\n",
                  "/etc/f.conf:1: \"connect-timeout\" needs a whole number of seconds from 1 to 3600, not \"5s\""},
        ErrorCase{"SizeTooSmall", "max-size 10\n",
                  "/etc/f.conf:1: \"max-size\" needs a size from 1K to 256M (bytes, or with K or M), not \"10\""},
        ErrorCase{"SizeOverflow", "max-size 99999999999999999999M\n",
                  "/etc/f.conf:1: \"max-size\" needs a size from 1K to 256M (bytes, or with K or M), not \"99999999999999999999M\""},
        ErrorCase{"Redirects", "redirects -1\n",
                  "/etc/f.conf:1: \"redirects\" needs a whole number from 0 to 20, not \"-1\""},
        ErrorCase{"OutputWithoutFolder", "output\n", "/etc/f.conf:1: \"output\" needs a folder"},
        ErrorCase{"FeedWithoutAddress", "[A.USA]\nfeed\n",
                  "/etc/f.conf:2: \"feed\" needs an address: an http or https URL, a file: URL or a path"},
        ErrorCase{"OtherScheme", "[A.USA]\nfeed ftp://example.org/x\n",
                  "/etc/f.conf:2: the address \"ftp://example.org/x\" is not http, https or file"},
        ErrorCase{"NoHost", "[A.USA]\nfeed https://\n", "/etc/f.conf:2: the address \"https://\" names no host"},
        ErrorCase{"NoHostBeforeThePath", "[A.USA]\nfeed a\nfeed http:///feed.xml\n",
                  "/etc/f.conf:3: the address \"http:///feed.xml\" names no host"},
        ErrorCase{"OnlyAPort", "[A.USA]\nfeed https://:8080/x\n",
                  "/etc/f.conf:2: the address \"https://:8080/x\" names no host"},
        ErrorCase{"OnlyAUser", "[A.USA]\nfeed http://user@/x\n",
                  "/etc/f.conf:2: the address \"http://user@/x\" names no host"},
        ErrorCase{"EmptyBrackets", "[A.USA]\nfeed http://[]/x\n",
                  "/etc/f.conf:2: the address \"http://[]/x\" names no host"},
        ErrorCase{"NoHostBeforeAQuery", "[A.USA]\nfeed http://?q=1\n",
                  "/etc/f.conf:2: the address \"http://?q=1\" names no host"},
        ErrorCase{"PortZero", "[A.USA]\nfeed http://example.org:0/x\n",
                  "/etc/f.conf:2: the address \"http://example.org:0/x\" has a port that is not a number from 1 to 65535"},
        ErrorCase{"PortTooHigh", "[A.USA]\nfeed http://example.org:65536/\n",
                  "/etc/f.conf:2: the address \"http://example.org:65536/\" has a port that is not a number from 1 to 65535"},
        ErrorCase{"PortNotANumber", "[A.USA]\nfeed http://example.org:http/\n",
                  "/etc/f.conf:2: the address \"http://example.org:http/\" has a port that is not a number from 1 to 65535"},
        ErrorCase{"EmptyPort", "[A.USA]\nfeed http://[::1]:/\n",
                  "/etc/f.conf:2: the address \"http://[::1]:/\" has a port that is not a number from 1 to 65535"},
        ErrorCase{"ConnectionsZero", "connections 0\n",
                  "/etc/f.conf:1: \"connections\" needs a whole number from 1 to 64, not \"0\""},
        ErrorCase{"HostConnectionsTooMany", "host-connections 65\n",
                  "/etc/f.conf:1: \"host-connections\" needs a whole number from 1 to 64, not \"65\""},
        ErrorCase{"RelativeFileUrl", "[A.USA]\nfeed file://feeds/x.xml\n",
                  "/etc/f.conf:2: a file: address needs an absolute path (file:///srv/feed.xml), not \"file://feeds/x.xml\""},
        ErrorCase{"ControlCharacter", "[A.USA]\ntitle a\x01" "b\n", "/etc/f.conf:2: control characters are not allowed"}),
    [](const auto& info) { return std::string(info.param.name); });

// These are the accepted neighbours of the refused addresses above. Colons inside square brackets
// belong to an IPv6 host, so only the one after the bracket starts a port, and a colon in
// "user:pw@" starts none. The scheme may be in capitals.
TEST(ConfigTest, AddressesWithAHostAndConnectionBoundsAreRead) {
  const ConfigResult result = ParseConfig("/etc/f.conf",
                                          "connections 3\nhost-connections 1\n[A.USA]\n"
                                          "feed http://user:pw@example.org:8080/a?b#c\n"
                                          "feed https://[2001:db8::1]/feed\n"
                                          "feed http://[::1]:8080/feed\n"
                                          "feed HTTP://Example.ORG\n");
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.config.max_connections, 3);
  EXPECT_EQ(result.config.max_host_connections, 1);
  EXPECT_EQ(result.config.categories[0].feeds.size(), 4u);
  // A second text without the two settings shows their defaults, 8 connections in all and 4 to a
  // host.
  const ConfigResult defaults = ParseConfig("/etc/f.conf", "[A.USA]\nfeed a\n");
  EXPECT_EQ(defaults.config.max_connections, 8);
  EXPECT_EQ(defaults.config.max_host_connections, 4);
}

// LoadConfig looks at the disk, which ParseConfig does not: the output folder must exist, while
// the state folder may be missing as long as the folder above it is there.
TEST(ConfigTest, AMissingOutputFolderIsAnErrorNamingItsLine) {
  testing::ScratchDir dir;
  dir.Write("a-file", "x");
  // An empty error means that the configuration must load.
  struct Case {
    std::string text;
    std::string error;  // after the file's name
  };
  // The messages hold the scratch folder's path, known only at run time, so the cases are built
  // inside the test instead of in a parameter table. The last two must load: "fresh-state" is
  // missing but its parent is not, and the one without an output line uses the folder of f.conf
  // itself.
  const Case cases[] = {
      {"# typo below\noutput nowhere/at/all\n[A.USA]\nfeed a.xml\n",
       ":2: the output folder \"" + dir.File("nowhere/at/all") + "\" does not exist (make it first)"},
      {"output a-file\n[A.USA]\nfeed a.xml\n", ":1: the output folder \"" + dir.File("a-file") + "\" is not a folder"},
      {"output .\nstate no/such/state\n[A.USA]\nfeed a.xml\n",
       ":2: the state folder \"" + dir.File("no/such/state") + "\" cannot be made: the folder above it does not exist"},
      {"output .\nstate fresh-state\n[A.USA]\nfeed a.xml\n", ""},
      {"[A.USA]\nfeed a.xml\n", ""},
  };
  for (const Case& c : cases) {
    // The cases share one folder and overwrite one file, so a folder made by an earlier case would
    // still be there for the check after the loop.
    dir.Write("f.conf", c.text);
    const ConfigResult result = LoadConfig(dir.File("f.conf"));
    // The text of the case is printed on failure, since a loop gives its cases no names of their
    // own.
    EXPECT_EQ(result.ok, c.error.empty()) << c.text;
    EXPECT_EQ(result.error, c.error.empty() ? "" : dir.File("f.conf") + c.error);
  }
  // Only the two files the test wrote may be left. Loading checks that the state folder could be
  // made but leaves the making to later, also for "fresh-state".
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"a-file", "f.conf"})) << "no folder was made";
}

// A file that cannot be read has no line to name, so the message has the path alone.
TEST(ConfigTest, LoadSaysWhenTheFileCannotBeRead) {
  testing::ScratchDir dir;
  EXPECT_EQ(LoadConfig(dir.File("missing.conf")).error, dir.File("missing.conf") + ": cannot be read");
  dir.Write("ok.conf", "[A.USA]\nfeed a.xml\n");
  const ConfigResult result = LoadConfig(dir.File("ok.conf"));
  ASSERT_TRUE(result.ok) << result.error;
  // The path handed to LoadConfig gives the base for relative feeds, just as with ParseConfig.
  EXPECT_EQ(result.config.categories[0].feeds[0].address, dir.File("a.xml"));
}

// Guards the documentation: a setting renamed or a bound narrowed in the parser makes this fail
// until the example is changed too.
TEST(ConfigTest, TheShippedExampleIsValid) {
  // Read as text: the folders it names belong to a board, not to this machine.
  const std::string path = std::string(GAZETTE_FEEDS_FIXTURES) + "/../../../docs/gazette-feeds.conf.example";
  // A failed open is not checked here. It leaves the text empty, and the parser then refuses it
  // for having no categories, which the assertion below prints.
  std::ifstream in(path);
  // The extra parentheses around the first iterator are needed; without them the line would
  // declare a function named text.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const ConfigResult result = ParseConfig(path, text);
  ASSERT_TRUE(result.ok) << result.error;
  // Nineteen is the number of category files in the door's menu, so the example must name each of
  // them.
  EXPECT_EQ(result.config.categories.size(), 19u);
  // An empty answer means that there is no gap to warn of.
  EXPECT_EQ(MenuGapWarning(result.config, {}), "") << "the example fills the menu from 1 upward";
}

}  // namespace
}  // namespace gazette::feeds
