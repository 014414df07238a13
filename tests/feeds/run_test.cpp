// Whole runs of the tool against the tests' server: what is written, kept
// and said for each category, and the command line around it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

#include "feeds/cli.h"
#include "feeds/state.h"
#include "support/feed_server.h"
#include "support/run_support.h"

namespace gazette::feeds {
namespace {

using testing::FeedServer;
using testing::Fixture;
using testing::Route;
using testing::ScratchDir;

// Tells whether a file was replaced, which equal contents cannot show. The tool writes a new file
// beside the old one and renames it into place, so a rewritten file has another inode number. A
// missing file gives 0, so two missing files would compare equal.
ino_t InodeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The etag is given with its double quotes, since they are part of the header's value and the
// tests compare If-None-Match with them included.
Route Feed(const std::string& fixture, const std::string& etag) {
  Route route;
  route.body = Fixture(fixture);
  route.etag = etag;
  return route;
}

// Runs the command line with the real fetcher; keeps what it printed, the
// warning about the door's menu apart (most of these configurations name a
// few categories out of the menu's order).
struct Command {
  // Stays -1 only until RunCommand has returned.
  int status = -1;
  std::string out;
  std::string err;
  // Holds the whole warning line with its newline, or is empty when the run gave no such warning.
  std::string menu_warning;
};
// Runs the tool inside the test's own process, with the clock fixed at TestNow. The path of the
// default configuration names a file that does not exist, so a test that passes no configuration
// cannot pick up one installed on the machine.
Command RunTool(const std::vector<std::string>& arguments) {
  std::ostringstream out, err;
  Command command;
  command.status =
      RunCommand(arguments, "/nonexistent/gazette-feeds.conf", &MakeCurlFetcher, testing::TestNow(), out, err);
  command.out = out.str();
  command.err = err.str();
  const std::string warning = "gazette-feeds: warning: the door's menu ";
  // With a start position of 0, rfind matches only at the very beginning, so the warning is split
  // off only when it is the first thing printed. Anywhere else it would stay in err and break the
  // exact comparisons there.
  if (command.err.rfind(warning, 0) == 0) {
    // One past the newline, so that the line goes out whole. Without a newline, npos + 1 wraps to
    // 0 and nothing is moved.
    const std::size_t end = command.err.find('\n') + 1;
    command.menu_warning = command.err.substr(0, end);
    command.err.erase(0, end);
  }
  return command;
}

// Each test gets its own server and two empty folders. Configuration and state live in work_ and
// the category files in out_, so a listing of out_ shows exactly what the tool left there, stray
// temporary files included.
class RunTest : public ::testing::Test {
 protected:
  // The addresses come from the running server, so the file is written here, once the members
  // exist. A test still has to call Serve for each path it needs; a path not served is answered
  // with 404.
  void SetUp() override {
    config_path_ = work_.File("feeds.conf");
    work_.Write("feeds.conf", "# four categories, one feed each\n"
                              "output " + out_.path() + "\n"
                              "state " + work_.File("state") + "\n"
                              "timeout 10\n"
                              "[LEGAL.USA]\nfeed " + server_.Url("/unchanged.xml") + "\n"
                              "[NEWS.USA]\nfeed " + server_.Url("/changed.xml") + "\n"
                              "[SPORTS.USA]\nfeed " + server_.Url("/failing.xml") + "\n"
                              "[WEATHER.USA]\nfeed " + server_.Url("/malformed.xml") + "\n");
  }
  FeedServer server_;
  ScratchDir work_;
  ScratchDir out_;
  std::string config_path_;
};

// Three runs share one state folder. The first fills files and state, the second meets one feed of
// each kind, and the third shows what the second one remembered.
TEST_F(RunTest, UnchangedChangedFailingAndMalformedLeaveExactlyTheExpectedFiles) {
  server_.Serve("/unchanged.xml", Feed("rss2_basic.xml", "\"u1\""));
  server_.Serve("/changed.xml", Feed("atom.xml", "\"c1\""));
  server_.Serve("/failing.xml", Feed("wrapping.xml", "\"f1\""));
  server_.Serve("/malformed.xml", Feed("dates.xml", "\"m1\""));
  const Command first = RunTool({config_path_});
  // The later steps compare with the files of this run, so there is no point in going on if it
  // failed.
  ASSERT_EQ(first.status, kExitOk) << first.err;
  EXPECT_EQ(first.err,
            "gazette-feeds: LEGAL.USA: fetched, 2 items written\n"
            "gazette-feeds: NEWS.USA: fetched, 2 items written\n"
            "gazette-feeds: SPORTS.USA: fetched, 1 item written\n"
            "gazette-feeds: WEATHER.USA: fetched, 5 items written\n");
  const std::string legal = out_.Read("LEGAL.USA");
  const std::string sports = out_.Read("SPORTS.USA");
  const std::string weather = out_.Read("WEATHER.USA");
  // Taken before the second run, to be compared after it. NEWS.USA is left out because its feed
  // changes and its file is meant to be replaced.
  const ino_t legal_inode = InodeOf(out_.File("LEGAL.USA"));
  const ino_t sports_inode = InodeOf(out_.File("SPORTS.USA"));
  const ino_t weather_inode = InodeOf(out_.File("WEATHER.USA"));

  // The second run: the first feed unchanged, the second changed, the third
  // failing, the fourth malformed.
  server_.Serve("/changed.xml", Feed("rss1_rdf.xml", "\"c2\""));
  server_.Serve("/failing.xml", Route::Status(500, "down"));
  server_.Serve("/malformed.xml", Feed("malformed.xml", "\"m2\""));
  const Command second = RunTool({config_path_});
  // One category was refreshed and one was found unchanged, so two failures make this a partial
  // failure and not kExitNothingDone.
  EXPECT_EQ(second.status, kExitSomeFailed);
  EXPECT_EQ(second.err,
            "gazette-feeds: LEGAL.USA: unchanged, file kept\n"
            "gazette-feeds: NEWS.USA: fetched, 2 items written\n"
            "gazette-feeds: SPORTS.USA: failed (" + server_.Url("/failing.xml") +
                ": HTTP status 500), previous file kept\n"
            "gazette-feeds: WEATHER.USA: failed (" + server_.Url("/malformed.xml") +
                ": not well-formed XML (mismatched tag) at line 4), previous file kept\n");
  EXPECT_EQ(second.out, "");
  // The listing also proves that no temporary file was left beside the four.
  EXPECT_EQ(out_.Names(), (std::vector<std::string>{"LEGAL.USA", "NEWS.USA", "SPORTS.USA", "WEATHER.USA"}));
  EXPECT_EQ(out_.Read("LEGAL.USA"), legal);
  EXPECT_EQ(out_.Read("SPORTS.USA"), sports);
  EXPECT_EQ(out_.Read("WEATHER.USA"), weather);
  EXPECT_EQ(InodeOf(out_.File("LEGAL.USA")), legal_inode) << "an unchanged file is not rewritten";
  EXPECT_EQ(InodeOf(out_.File("SPORTS.USA")), sports_inode);
  EXPECT_EQ(InodeOf(out_.File("WEATHER.USA")), weather_inode);
  // The new feed's items replace those of the first run; nothing of atom.xml is carried over into
  // the file.
  EXPECT_EQ(out_.Read("NEWS.USA"), testing::FileHeader("THE DAILY GAZETTE -- NEWS") +
                                       testing::kRss1RdfItems);
  const auto unchanged = server_.RequestsFor("/unchanged.xml");
  // Guards the index below: one request from each run. The second must carry the ETag that the
  // first answer came with.
  ASSERT_EQ(unchanged.size(), 2u);
  EXPECT_EQ(unchanged[1].headers.at("if-none-match"), "\"u1\"");
  const auto changed = server_.RequestsFor("/changed.xml");
  ASSERT_EQ(changed.size(), 2u);
  EXPECT_EQ(changed[1].headers.at("if-none-match"), "\"c1\"");

  // The third run remembers the new validators, and the malformed feed is
  // still asked with those of its last good copy.
  const Command third = RunTool({"-q", config_path_});
  EXPECT_EQ(third.status, kExitSomeFailed);
  EXPECT_EQ(server_.RequestsFor("/changed.xml").back().headers.at("if-none-match"), "\"c2\"");
  // The malformed answer came with "m2", which must not be kept. Had it been remembered, a server
  // could answer "not modified" for a body that was never read, and the older copy would then pass
  // for the current one.
  EXPECT_EQ(server_.RequestsFor("/malformed.xml").back().headers.at("if-none-match"), "\"m1\"");
  // LEGAL.USA and NEWS.USA are both unchanged by now, and with -q they get no line at all.
  EXPECT_EQ(third.err,
            "gazette-feeds: SPORTS.USA: failed (" + server_.Url("/failing.xml") +
                ": HTTP status 500), previous file kept\n"
            "gazette-feeds: WEATHER.USA: failed (" + server_.Url("/malformed.xml") +
                ": not well-formed XML (mismatched tag) at line 4), previous file kept\n")
      << "quiet says failures only";
}

// Three feeds share one category, and in the second run each takes another path: a.xml is
// unchanged, b.xml has new contents and c.xml answers 503. All three still give stories to the
// merged list, which keep cuts to four items.
TEST_F(RunTest, AFailedFeedGivesItsLastGoodCopyBesideTheOthers) {
  work_.Write("mixed.conf", "output " + out_.path() + "\nstate " + work_.File("state") + "\n"
                            "[NEWS.USA]\nkeep 4\n"
                            "feed " + server_.Url("/a.xml") + " Wire A\n"
                            "feed " + server_.Url("/b.xml") + "\n"
                            "feed " + server_.Url("/c.xml") + "\n");
  server_.Serve("/a.xml", Feed("duplicates_a.xml", "\"a1\""));
  server_.Serve("/b.xml", Feed("atom.xml", "\"b1\""));
  server_.Serve("/c.xml", Feed("rss1_rdf.xml", "\"c1\""));
  ASSERT_EQ(RunTool({"-q", work_.File("mixed.conf")}).status, kExitOk);
  server_.Serve("/b.xml", Feed("duplicates_b.xml", "\"b2\""));
  server_.Serve("/c.xml", Route::Status(503, ""));
  const Command second = RunTool({work_.File("mixed.conf")});
  // The status is about the feeds as well as the files: a category written anew does not hide that
  // one of its feeds failed.
  EXPECT_EQ(second.status, kExitSomeFailed) << "the category was refreshed, but a feed failed";
  EXPECT_EQ(second.err, "gazette-feeds: NEWS.USA: 1 fetched, 1 unchanged, 1 failed (" + server_.Url("/c.xml") +
                            ": HTTP status 503), 4 items written\n");
  EXPECT_EQ(out_.Read("NEWS.USA"), testing::FileHeader("THE DAILY GAZETTE -- NEWS") + testing::kDuplicatesTopTwo +
                                       testing::kDuplicatesOnlyInB +
                                       "January thaw\r\n"
                                       "Monday, December 21, 2026 00:00 UTC -- Farmers' Almanac\r\n"
                                       "A mild week follows the new year.\r\n"
                                       "\r\n");
}

// An unchanged answer carries no items, so the file has to be built from the copy of the feed kept
// in the state folder. The status line then says "2 items written" where it would otherwise say
// "file kept".
TEST_F(RunTest, AnUnchangedFeedRebuildsAFileThatWentMissing) {
  server_.Serve("/unchanged.xml", Feed("rss2_basic.xml", "\"u1\""));
  server_.Serve("/changed.xml", Feed("atom.xml", "\"c1\""));
  server_.Serve("/failing.xml", Feed("wrapping.xml", "\"f1\""));
  server_.Serve("/malformed.xml", Feed("dates.xml", "\"m1\""));
  ASSERT_EQ(RunTool({"-q", config_path_}).status, kExitOk);
  const std::string legal = out_.Read("LEGAL.USA");
  ASSERT_EQ(std::remove(out_.File("LEGAL.USA").c_str()), 0);
  const Command second = RunTool({config_path_});
  EXPECT_EQ(second.status, kExitOk);
  // Only the first line is compared; the lines of the other three categories follow it.
  EXPECT_EQ(second.err.substr(0, second.err.find('\n')), "gazette-feeds: LEGAL.USA: unchanged, 2 items written");
  EXPECT_EQ(out_.Read("LEGAL.USA"), legal);
}

// Only two of the four feeds are served, so the other two fail with 404 and the run shows both
// outcomes at once.
TEST_F(RunTest, DryRunPrintsWhatWouldBeWrittenAndWritesNothing) {
  server_.Serve("/unchanged.xml", Feed("windows1252.xml", "\"u1\""));
  server_.Serve("/changed.xml", Feed("windows1252.xml", "\"c1\""));
  const Command run = RunTool({"--dry-run", config_path_});
  EXPECT_EQ(run.status, kExitSomeFailed);
  // The contents are those of a real file: lines end in CR LF, the euro sign is spelled EUR and
  // the e with an acute accent is the single byte 0x82 of code page 437. The separator lines
  // around it on the output end in a plain newline.
  const std::string file = testing::FileHeader("THE DAILY GAZETTE -- LEGAL") +
                           "\"Quoted\" EUR price - caf\x82\r\n"
                           "Friday, December 18, 2026 12:00 UTC -- Old Server\r\n"
                           "\r\n";
  // Both categories read the same fixture, so their files differ only in the title. The first
  // LEGAL found is the one in the header.
  std::string news = file;
  news.replace(news.find("LEGAL"), 5, "NEWS");
  EXPECT_EQ(run.out, "--- LEGAL.USA ---\n" + file + "--- NEWS.USA ---\n" + news);
  EXPECT_EQ(run.err,
            "gazette-feeds: LEGAL.USA: fetched, 1 item would be written\n"
            "gazette-feeds: NEWS.USA: fetched, 1 item would be written\n"
            "gazette-feeds: SPORTS.USA: failed (" + server_.Url("/failing.xml") + ": HTTP status 404), no file written\n"
            "gazette-feeds: WEATHER.USA: failed (" + server_.Url("/malformed.xml") + ": HTTP status 404), no file written\n");
  EXPECT_TRUE(out_.Names().empty());
  // The configuration is still alone in the folder, so not even an empty state folder was made.
  EXPECT_EQ(work_.Names(), std::vector<std::string>{"feeds.conf"}) << "no state either";
}

// The feeds are given as paths of local files, so the server has no part in this test.
TEST_F(RunTest, AFileThatCannotBeWrittenFailsTheCategory) {
  // A folder where the file should go: the rename cannot replace it.
  ASSERT_EQ(mkdir(out_.File("NEWS.USA").c_str(), 0755), 0);
  work_.Write("bad.conf", "output " + out_.path() + "\nstate " + work_.File("state") + "\n[NEWS.USA]\nfeed " +
                              testing::FixturePath("atom.xml") + "\n[LEGAL.USA]\nfeed " +
                              testing::FixturePath("rss1_rdf.xml") + "\n");
  const Command run = RunTool({"-q", work_.File("bad.conf")});
  EXPECT_EQ(run.status, kExitSomeFailed);
  // The temporary file's name goes on after this prefix with a part the test cannot know, so the
  // message is checked in two pieces around it.
  const std::string prefix = "gazette-feeds: NEWS.USA: fetched, but cannot rename " + out_.path() + "/.NEWS.USA.";
  EXPECT_EQ(run.err.rfind(prefix, 0), 0u) << run.err;
  EXPECT_NE(run.err.find(" to " + out_.File("NEWS.USA") + ": Is a directory\n"), std::string::npos) << run.err;
  // NEWS.USA in this list is the folder made above. The temporary file, whose name starts with a
  // dot, is gone although the rename failed.
  EXPECT_EQ(out_.Names(), (std::vector<std::string>{"LEGAL.USA", "NEWS.USA"}));
  // With nothing else to do, nothing was done.
  work_.Write("only.conf", "output " + out_.path() + "\nstate " + work_.File("state") + "\n[NEWS.USA]\nfeed " +
                               testing::FixturePath("atom.xml") + "\n");
  // The same failure gives another status here: LEGAL.USA was refreshed in the run before, while
  // now no category was.
  EXPECT_EQ(RunTool({"-q", work_.File("only.conf")}).status, kExitNothingDone);
}

// The feed is fetched once for its address, but the source name belongs to the line in the
// configuration. The name after the address therefore shows in HEADLINE.USA only.
TEST_F(RunTest, AFeedNamedInTwoCategoriesIsFetchedOnce) {
  work_.Write("twice.conf", "output " + out_.path() + "\nstate " + work_.File("state") + "\n"
                            "[NEWS.USA]\nfeed " + server_.Url("/a.xml") + "\n"
                            "[HEADLINE.USA]\nfeed " + server_.Url("/a.xml") + " Front Page\n");
  server_.Serve("/a.xml", Feed("windows1252.xml", "\"a1\""));
  const Command run = RunTool({work_.File("twice.conf")});
  EXPECT_EQ(run.status, kExitOk);
  EXPECT_EQ(run.err,
            "gazette-feeds: NEWS.USA: fetched, 1 item written\n"
            "gazette-feeds: HEADLINE.USA: fetched, 1 item written\n");
  // Two categories, one request: the answer is shared within the run.
  EXPECT_EQ(server_.RequestsFor("/a.xml").size(), 1u);
  EXPECT_NE(out_.Read("HEADLINE.USA").find("12:00 UTC -- Front Page\r\n"), std::string::npos)
      << "each category shows its own source name";
}

// A lost state costs only a full fetch next time, so the category file is still written and the
// status stays kExitOk. The message comes through -q because nothing else would tell of it.
TEST_F(RunTest, AStateThatCannotBeKeptIsSaidEvenWhenQuietButFailsNothing) {
  // The feed's copy cannot be kept: a folder stands where it would go.
  ASSERT_EQ(mkdir(work_.File("state").c_str(), 0700), 0);
  // CopyName gives the name under which the feed's copy is kept, so the folder made here blocks
  // exactly that one rename.
  const std::string copy = work_.File("state/" + StateStore::CopyName(server_.Url("/a.xml")));
  ASSERT_EQ(mkdir(copy.c_str(), 0700), 0);
  work_.Write("state.conf", "output " + out_.path() + "\nstate " + work_.File("state") + "\n"
                            "[NEWS.USA]\nfeed " + server_.Url("/a.xml") + "\n");
  server_.Serve("/a.xml", Feed("windows1252.xml", "\"a1\""));
  const Command run = RunTool({"-q", work_.File("state.conf")});
  EXPECT_EQ(run.status, kExitOk);
  const std::string said = "gazette-feeds: state not saved (the next run fetches every feed in full): cannot rename ";
  EXPECT_EQ(run.err.rfind(said, 0), 0u) << run.err;
  EXPECT_NE(run.err.find(" to " + copy + ": Is a directory\n"), std::string::npos) << run.err;
  EXPECT_EQ(out_.Names(), std::vector<std::string>{"NEWS.USA"});
}

// The state folder is checked before the network is touched. Unlike a copy that cannot be saved, a
// state path that is no folder ends the run with nothing written.
TEST_F(RunTest, AStateFolderThatIsAFileStopsTheRunBeforeAnyFetch) {
  work_.Write("not-a-folder", "x");
  work_.Write("state.conf", "output " + out_.path() + "\nstate " + work_.File("not-a-folder") + "\n"
                            "[NEWS.USA]\nfeed " + server_.Url("/a.xml") + "\n");
  server_.Serve("/a.xml", Feed("windows1252.xml", "\"a1\""));
  const Command run = RunTool({"-q", work_.File("state.conf")});
  EXPECT_EQ(run.status, kExitNothingDone);
  EXPECT_EQ(run.err, "gazette-feeds: the state folder " + work_.File("not-a-folder") +
                         " is not a folder; nothing done\n");
  EXPECT_TRUE(out_.Names().empty());
  EXPECT_TRUE(server_.Requests().empty());
}

// All six addresses are on the one test server, so host-connections has to allow at least six.
// With a lower limit the gate would never see its six requests together and no feed would be
// answered.
TEST_F(RunTest, FeedsOfEveryCategoryAreFetchedAtOnce) {
  std::string conf = "output " + out_.path() + "\nstate " + work_.File("state") + "\nhost-connections 8\n";
  for (int i = 0; i < 6; ++i) {
    const std::string path = "/gated" + std::to_string(i) + ".xml";
    Route route = Feed("rss2_basic.xml", "");
    route.gate = 6;  // answered only once all six are asked at once
    server_.Serve(path, route);
    // The names are taken from the menu in its own order, so the categories fill it from 1 to 6
    // without a gap.
    conf += "[" + std::string(kMenuCategoryFiles[i]) + "]\nfeed " + server_.Url(path) + "\n";
  }
  work_.Write("six.conf", conf);
  const Command run = RunTool({"-q", work_.File("six.conf")});
  EXPECT_EQ(run.status, kExitOk) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.menu_warning, "") << "the six are the menu's first six";
  EXPECT_EQ(server_.MostAtOnce(), 6);
  EXPECT_EQ(out_.Names().size(), 6u);
}

// good.xml is used by both categories. In the first run LEGAL.USA has one working feed and one
// dead one, and ADVERTIS.USA has no failure, so -q leaves the latter out.
TEST_F(RunTest, QuietStillReportsADeadFeedBesideAWorkingOneAndTheStatusSaysSo) {
  work_.Write("dead.conf", "output " + out_.path() + "\nstate " + work_.File("state") + "\n"
                           "[LEGAL.USA]\nfeed " + server_.Url("/good.xml") + "\nfeed " + server_.Url("/dead.xml") + "\n"
                           "[ADVERTIS.USA]\nfeed " + server_.Url("/good.xml") + "\n");
  server_.Serve("/good.xml", Feed("atom.xml", ""));
  server_.Serve("/dead.xml", Route::Status(500, "down"));
  const Command some = RunTool({"-q", work_.File("dead.conf")});
  EXPECT_EQ(some.status, kExitSomeFailed);
  // With several feeds in a category the line counts them by outcome, and gives the address and
  // the reason for the failed one.
  EXPECT_EQ(some.err, "gazette-feeds: LEGAL.USA: 1 fetched, 0 unchanged, 1 failed (" + server_.Url("/dead.xml") +
                          ": HTTP status 500), 2 items written\n");
  // Every feed dead: nothing could be done.
  server_.Serve("/good.xml", Route::Status(503, ""));
  // Now every feed of both categories fails. The files are kept as they are and not rebuilt from
  // the stored copies, and the reasons are joined with a semicolon in the order of the
  // configuration.
  const Command none = RunTool({"-q", work_.File("dead.conf")});
  EXPECT_EQ(none.status, kExitNothingDone);
  EXPECT_EQ(none.err, "gazette-feeds: LEGAL.USA: failed (" + server_.Url("/good.xml") + ": HTTP status 503; " +
                          server_.Url("/dead.xml") + ": HTTP status 500), previous file kept\n"
                          "gazette-feeds: ADVERTIS.USA: failed (" + server_.Url("/good.xml") +
                          ": HTTP status 503), previous file kept\n");
  // Were the two constants equal, the status checks above would pass without telling the two
  // outcomes apart.
  EXPECT_NE(kExitSomeFailed, kExitNothingDone);
}

// The feed is well-formed and answers normally, yet without items it counts as failed. Otherwise a
// category fed by it alone would lose its stories for an empty page.
TEST_F(RunTest, AFeedWithNoItemsKeepsYesterdaysFileAndSaysSo) {
  const std::string empty = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Quiet Wire</title>"
                            "<link>http://quiet.example/</link></channel></rss>";
  work_.Write("empty.conf", "output " + out_.path() + "\nstate " + work_.File("state") + "\n"
                            "[LEGAL.USA]\nfeed " + server_.Url("/a.xml") + "\n"
                            "[ADVERTIS.USA]\nfeed " + server_.Url("/a.xml") + "\nfeed " + server_.Url("/b.xml") + "\n");
  server_.Serve("/a.xml", Feed("rss2_basic.xml", "\"a1\""));
  server_.Serve("/b.xml", Feed("rss1_rdf.xml", "\"b1\""));
  ASSERT_EQ(RunTool({"-q", work_.File("empty.conf")}).status, kExitOk);
  const std::string legal = out_.Read("LEGAL.USA");
  const std::string advertis = out_.Read("ADVERTIS.USA");
  const ino_t inode = InodeOf(out_.File("LEGAL.USA"));

  // The empty feed comes with a new ETag, so the tool gets its full body and not an unchanged
  // answer.
  server_.Serve("/a.xml", Route::Body(empty, "\"a2\""));
  const Command run = RunTool({work_.File("empty.conf")});
  EXPECT_EQ(run.status, kExitSomeFailed);
  // LEGAL.USA has no other feed and keeps its file. ADVERTIS.USA is written again with four items:
  // two from the stored copy of a.xml and two from b.xml, which is unchanged.
  EXPECT_EQ(run.err,
            "gazette-feeds: LEGAL.USA: failed (" + server_.Url("/a.xml") + ": no items in the feed), previous file kept\n"
            "gazette-feeds: ADVERTIS.USA: 0 fetched, 1 unchanged, 1 failed (" + server_.Url("/a.xml") +
                ": no items in the feed), 4 items written\n");
  EXPECT_EQ(out_.Read("LEGAL.USA"), legal);
  EXPECT_EQ(InodeOf(out_.File("LEGAL.USA")), inode);
  // The other category still has the empty feed's stories, from its last good copy.
  const std::string rebuilt = out_.Read("ADVERTIS.USA");
  EXPECT_EQ(rebuilt, advertis);
  // ... and that copy is still the one the validators stand for.
  server_.Serve("/a.xml", Feed("rss2_basic.xml", "\"a1\""));
  EXPECT_EQ(RunTool({"-q", work_.File("empty.conf")}).status, kExitOk);
  // The request must carry "a1" and not the "a2" of the empty answer, since the stored copy is the
  // one that came with "a1".
  EXPECT_EQ(server_.RequestsFor("/a.xml").back().headers.at("if-none-match"), "\"a1\"");
}

// The test plays the other run by holding the lock itself. flock ties a lock to one opening of the
// file, so the lock taken here shuts out the tool although it runs in the same process.
TEST_F(RunTest, ASecondRunWhileOneIsGoingSaysSoAndDoesNothing) {
  server_.Serve("/unchanged.xml", Feed("rss2_basic.xml", "\"u1\""));
  work_.Write("one.conf", "output " + out_.path() + "\nstate " + work_.File("state") + "\n"
                          "[LEGAL.USA]\nfeed " + server_.Url("/unchanged.xml") + "\n");
  ASSERT_EQ(RunTool({"-q", work_.File("one.conf")}).status, kExitOk);
  const std::string lock = work_.File("state/lock");
  const int held = open(lock.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0) << "the first run left its lock file";
  // Getting the lock without waiting also shows that the first run let go of it. The file itself
  // stays behind; only the lock on it counts.
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  // Counted after the first run, which did fetch, so that an equal number later means the second
  // run asked for nothing.
  const std::size_t asked = server_.Requests().size();
  const Command second = RunTool({"-q", work_.File("one.conf")});
  EXPECT_EQ(second.status, kExitNothingDone);
  EXPECT_EQ(second.err, "gazette-feeds: another run is still going (it holds " + work_.File("state") +
                            "/lock); nothing done\n");
  EXPECT_EQ(server_.Requests().size(), asked) << "nothing fetched";
  // A dry run writes nothing and takes no lock.
  EXPECT_EQ(RunTool({"-q", "--dry-run", work_.File("one.conf")}).status, kExitOk);
  // Closing the only descriptor drops the lock, and the next run goes ahead with the lock file
  // still in place.
  close(held);
  EXPECT_EQ(RunTool({"-q", work_.File("one.conf")}).status, kExitOk);
}

// The folder may already hold the category under another mix of upper and lower case. After a run
// exactly one spelling may be left, or the category would be there twice. The test needs a file
// system that tells such names apart.
TEST_F(RunTest, AnotherSpellingOfTheFileIsReplacedNotLeftBeside) {
  struct Case {
    std::vector<std::string> before;
    std::vector<std::string> after;
  };
  // A single other spelling keeps its name and gets the new contents. If the configured spelling
  // is there too, it wins and the other one goes. With two others, nEWS.usa stays, the first in
  // byte order. An empty folder gets the name as configured.
  const Case cases[] = {
      {{"news.usa"}, {"news.usa"}},
      {{"News.Usa", "NEWS.USA"}, {"NEWS.USA"}},
      {{"news.usa", "nEWS.usa"}, {"nEWS.usa"}},
      {{}, {"NEWS.USA"}},
  };
  server_.Serve("/a.xml", Feed("atom.xml", ""));
  for (const Case& c : cases) {
    ScratchDir out;
    for (const std::string& name : c.before) out.Write(name, "the sample's text\r\n");
    work_.Write("news.conf", "output " + out.path() + "\nstate " + work_.File("state") + "\n[NEWS.USA]\nfeed " + server_.Url("/a.xml") + "\n");
    const Command run = RunTool({"-q", work_.File("news.conf")});
    EXPECT_EQ(run.status, kExitOk) << run.err;
    EXPECT_EQ(out.Names(), c.after) << c.before.size();
    ASSERT_EQ(out.Names().size(), 1u);
    // The name alone proves little, as it may have been there before; the header shows that the
    // sample's text was replaced.
    EXPECT_EQ(out.Read(c.after[0]).rfind(testing::FileHeader("THE DAILY GAZETTE -- NEWS"), 0), 0u);
  }
}

// The menu takes no number above the count of files. With only LEGAL.USA (1) and ENERGY.USA (3)
// there are two files, so number 3 could not be chosen.
TEST_F(RunTest, CategoriesThatLeaveAGapInTheMenuAreWarnedAbout) {
  server_.Serve("/a.xml", Feed("atom.xml", ""));
  // Runs the tool once in a fresh output folder that already holds the files in present, with one
  // section for each blank-separated name in categories. Gives back the menu warning, or an empty
  // string if there was none.
  const auto warning = [&](const std::string& categories, const std::vector<std::string>& present) {
    ScratchDir out;
    for (const std::string& name : present) out.Write(name, "x\r\n");
    std::string conf = "output " + out.path() + "\nstate " + work_.File("state") + "\n";
    std::string name;
    std::istringstream names(categories);
    while (names >> name) conf += "[" + name + "]\nfeed " + server_.Url("/a.xml") + "\n";
    work_.Write("gap.conf", conf);
    const Command run = RunTool({"-q", work_.File("gap.conf")});
    EXPECT_EQ(run.status, kExitOk) << "a warning is no failure";
    return run.menu_warning;
  };
  const std::string said = "gazette-feeds: warning: the door's menu takes no number above the count of category "
                           "files, so fill the categories from 1 upward; ";
  EXPECT_EQ(warning("LEGAL.USA ADVERTIS.USA ENERGY.USA", {}), "");
  // Category names are matched to the menu without regard to case, so legal.usa fills number 1.
  EXPECT_EQ(warning("legal.usa OTHER.USA", {}), "") << "names outside the menu leave no gap";
  EXPECT_EQ(warning("ENERGY.USA", {"legal.usa", "ADVERTIS.USA"}), "") << "files already there count";
  EXPECT_EQ(warning("LEGAL.USA ENERGY.USA", {}),
            said + "ENERGY.USA is number 3, but these have neither a file nor a feed: ADVERTIS.USA (2)\n");
  // SPORTS.USA is number 14, so 13 numbers below it have to be filled. The eleven files present
  // leave two of them open, and the warning names both.
  EXPECT_EQ(warning("SPORTS.USA", {"LEGAL.USA", "ADVERTIS.USA", "ENERGY.USA", "INSURE.USA", "PERSONAL.USA",
                                   "TRAVEL.USA", "TELECOM.USA", "WEATHER.USA", "INTERNTL.USA", "BONUS.USA",
                                   "HEALTH.USA"}),
            said + "SPORTS.USA is number 14, but these have neither a file nor a feed: ISSUES.USA (10), NEWS.USA (13)\n");
}

// Help and version go to the standard output with status 0. Each mistake is a single line on the
// error output and ends with kExitNothingDone.
TEST(CommandLineTest, HelpVersionAndMistakes) {
  const Command help = RunTool({"--help"});
  EXPECT_EQ(help.status, kExitOk);
  EXPECT_EQ(help.out.rfind("Usage: gazette-feeds [-q] [--dry-run] [CONFIG]\n", 0), 0u) << help.out;
  // The help shows the default path that was handed to RunCommand, not one fixed in its text.
  EXPECT_NE(help.out.find("/nonexistent/gazette-feeds.conf"), std::string::npos);
  EXPECT_NE(help.out.find("Exit status: 0 every feed read and every category refreshed; 1 some feeds\n"
                          "failed or some file could not be written, the rest refreshed; 2 nothing\n"
                          "could be done (usage or configuration error, state folder refused, another\n"
                          "run going, or not one category refreshed).\n"),
            std::string::npos)
      << help.out;
  const Command version = RunTool({"--version"});
  EXPECT_EQ(version.status, kExitOk);
  EXPECT_EQ(version.out, "gazette-feeds " + std::string(GAZETTE_TEST_VERSION) + "\n");
  const Command unknown = RunTool({"--frobnicate"});
  EXPECT_EQ(unknown.status, kExitNothingDone);
  EXPECT_EQ(unknown.err, "gazette-feeds: unknown option --frobnicate (see --help)\n");
  const Command two = RunTool({"a.conf", "b.conf"});
  EXPECT_EQ(two.status, kExitNothingDone);
  EXPECT_EQ(two.err, "gazette-feeds: one configuration file only (see --help)\n");
  // Without an argument the default path is tried, and here that file does not exist.
  const Command missing = RunTool({});
  EXPECT_EQ(missing.status, kExitNothingDone);
  EXPECT_EQ(missing.err, "gazette-feeds: /nonexistent/gazette-feeds.conf: cannot be read\n");
}

TEST(CommandLineTest, ABadConfigurationStopsBeforeAnyFetch) {
  ScratchDir dir;
  FeedServer server;
  dir.Write("f.conf", "[NEWS.USA]\nfeed " + server.Url("/x.xml") + "\nkeep lots\n");
  const Command run = RunTool({"-q", dir.File("f.conf")});
  EXPECT_EQ(run.status, kExitNothingDone);
  EXPECT_EQ(run.err, "gazette-feeds: " + dir.File("f.conf") +
                         ":3: \"keep\" needs a whole number from 1 to 1000, not \"lots\"\n");
  EXPECT_TRUE(server.Requests().empty());
}

}  // namespace
}  // namespace gazette::feeds
