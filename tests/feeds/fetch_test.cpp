// Fetching over HTTP from the tests' own server: the headers sent, the
// conditional requests, and every limit.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "feeds/fetch.h"
#include "support/feed_server.h"

namespace gazette::feeds {
namespace {

using testing::FeedServer;
using testing::Route;
using Status = FetchResult::Status;

// Each test gets a server of its own, so routes and recorded requests never carry over from one
// test to the next.
class FetchTest : public ::testing::Test {
 protected:
  // The fetcher is made anew for each call from the current limits_, so a test can change a limit
  // first and see it take effect. Empty validators stand for a first, unconditional fetch.
  FetchResult Get(const std::string& path, const std::string& etag = "", const std::string& modified = "") {
    CurlFetcher fetcher(limits_);
    return fetcher.Fetch(FetchRequest{server_.Url(path), etag, modified});
  }
  FeedServer server_;
  // By position: seconds to connect, seconds in total, bytes and redirects. A change to the order
  // of the struct's members would silently change what these tests check.
  FetchLimits limits_{5, 20, 4096, 2};
};

TEST_F(FetchTest, FetchesTheBodyWithItsValidatorsAndNamesItself) {
  // The quotes are part of an ETag and must come back unchanged, since the same string is later
  // sent to the server for comparison.
  server_.Serve("/feed.xml", Route::Body("<rss/>", "\"v1\"", "Tue, 22 Dec 2026 10:00:00 GMT"));
  const FetchResult result = Get("/feed.xml");
  ASSERT_EQ(result.status, Status::kFetched) << result.error;
  EXPECT_EQ(result.body, "<rss/>");
  EXPECT_EQ(result.etag, "\"v1\"");
  EXPECT_EQ(result.last_modified, "Tue, 22 Dec 2026 10:00:00 GMT");
  const auto seen = server_.RequestsFor("/feed.xml");
  ASSERT_EQ(seen.size(), 1u);
  // The server keeps header names in lower case, so that is how they are looked up.
  EXPECT_EQ(seen[0].headers.at("user-agent"), "gazette-feeds/" + std::string(GAZETTE_TEST_VERSION));
  // Without stored validators the headers must be missing altogether, not sent empty.
  EXPECT_EQ(seen[0].headers.count("if-none-match"), 0u);
  EXPECT_EQ(seen[0].headers.count("if-modified-since"), 0u);
}

TEST_F(FetchTest, ConditionalRequestsGetNotModified) {
  server_.Serve("/feed.xml", Route::Body("<rss/>", "\"v1\"", "Tue, 22 Dec 2026 10:00:00 GMT"));
  // Each validator is tried alone, once matching and once out of date, so neither can hide a fault
  // in the other.
  struct Case {
    std::string etag, modified;
    Status status;
  };
  const Case cases[] = {
      {"\"v1\"", "", Status::kUnchanged},
      {"", "Tue, 22 Dec 2026 10:00:00 GMT", Status::kUnchanged},
      {"\"v0\"", "", Status::kFetched},
      {"", "Mon, 21 Dec 2026 10:00:00 GMT", Status::kFetched},
  };
  for (const Case& c : cases) {
    const FetchResult result = Get("/feed.xml", c.etag, c.modified);
    EXPECT_EQ(result.status, c.status) << c.etag << c.modified << " " << result.error;
    // An unchanged feed comes with an empty body, so the caller must still have its earlier copy.
    EXPECT_EQ(result.body, c.status == Status::kFetched ? "<rss/>" : "");
  }
  const auto seen = server_.RequestsFor("/feed.xml");
  ASSERT_EQ(seen.size(), 4u);
  // The requests are recorded in the order of the cases, so the first two show the validators just
  // as they were passed in.
  EXPECT_EQ(seen[0].headers.at("if-none-match"), "\"v1\"");
  EXPECT_EQ(seen[1].headers.at("if-modified-since"), "Tue, 22 Dec 2026 10:00:00 GMT");
}

TEST_F(FetchTest, FollowsRedirectsUpToTheLimit) {
  server_.Serve("/final.xml", Route::Body("<rss/>", "\"final\""));
  // The hop has an ETag of its own, so that a fetcher keeping the first one it sees would be
  // caught below.
  server_.Serve("/hop1", Route::Redirect(301, "/final.xml", "\"hop\""));
  server_.Serve("/hop2", Route::Redirect(302, "/hop1"));
  server_.Serve("/hop3", Route::Redirect(302, "/hop2"));
  server_.Serve("/loop", Route::Redirect(302, "/loop"));
  // Two redirects, /hop2 to /hop1 to /final.xml, are exactly the limit and still pass. /hop3 needs
  // a third and fails, although a good feed waits at its end.
  const FetchResult two = Get("/hop2");
  ASSERT_EQ(two.status, Status::kFetched) << two.error;
  EXPECT_EQ(two.body, "<rss/>");
  EXPECT_EQ(two.etag, "\"final\"") << "the validators are those of the last answer";
  const FetchResult three = Get("/hop3");
  EXPECT_EQ(three.status, Status::kFailed);
  EXPECT_EQ(three.error, "more than 2 redirects");
  // A loop needs no detection of its own, as the count ends it.
  EXPECT_EQ(Get("/loop").error, "more than 2 redirects");
}

// The file exists and holds a word that can be searched for, so the test can tell a refused
// redirect from one that merely found nothing.
TEST_F(FetchTest, RedirectToALocalFileIsNotFollowed) {
  testing::ScratchDir dir;
  dir.Write("secret.xml", "<rss><channel><item><title>SECRET</title></item></channel></rss>");
  server_.Serve("/sneaky", Route::Redirect(302, "file://" + dir.File("secret.xml")));
  const FetchResult result = Get("/sneaky");
  EXPECT_EQ(result.status, Status::kFailed);
  EXPECT_EQ(result.body.find("SECRET"), std::string::npos);
  EXPECT_FALSE(result.error.empty());
}

// An error status fails the fetch even when a body comes with it, so an error page never reaches
// the parser. The last path was never given a route, which makes the server answer 404.
TEST_F(FetchTest, ErrorStatusesFail) {
  server_.Serve("/broken", Route::Status(500, "oops"));
  server_.Serve("/gone", Route::Status(503, "later"));
  EXPECT_EQ(Get("/broken").error, "HTTP status 500");
  EXPECT_EQ(Get("/gone").error, "HTTP status 503");
  EXPECT_EQ(Get("/nothing-here").error, "HTTP status 404");
  EXPECT_EQ(Get("/nothing-here").status, Status::kFailed);
}

// The limit is inclusive: 4096 bytes pass and 4097 fail. The endless answer shows that the bytes
// are counted as they arrive, because no announced length could warn of it.
TEST_F(FetchTest, SizeLimitHoldsWithAndWithoutALength) {
  server_.Serve("/big", Route::Body(std::string(limits_.max_bytes + 1, 'x')));
  Route endless;
  endless.endless = true;
  server_.Serve("/endless", endless);
  Route exact;
  exact.body = std::string(limits_.max_bytes, 'x');
  server_.Serve("/exact", exact);
  EXPECT_EQ(Get("/big").error, "larger than the limit of 4096 bytes");
  const FetchResult result = Get("/endless");
  EXPECT_EQ(result.status, Status::kFailed);
  EXPECT_EQ(result.error, "larger than the limit of 4096 bytes");
  EXPECT_EQ(Get("/exact").status, Status::kFetched);
}

TEST_F(FetchTest, AnAnswerThatNeverEndsTimesOut) {
  // This works because Get builds its fetcher afterwards. One second keeps the test short.
  limits_.timeout_seconds = 1;
  Route slow;
  slow.trickle = true;
  slow.claimed_length = 2000;  // within the size limit: only the clock can end it
  server_.Serve("/slow", slow);
  const FetchResult result = Get("/slow");
  EXPECT_EQ(result.status, Status::kFailed);
  EXPECT_EQ(result.error, "timed out");
}

TEST_F(FetchTest, ShortBodyAndRefusedConnectionFail) {
  Route short_body;
  short_body.body = "<rss>";
  // Five bytes are sent of the hundred announced. The part received must not pass for a whole
  // feed.
  short_body.claimed_length = 100;
  server_.Serve("/short", short_body);
  const FetchResult cut = Get("/short");
  EXPECT_EQ(cut.status, Status::kFailed);
  EXPECT_FALSE(cut.error.empty());

  // A port that was just free: nothing listens there.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  // Zeroing the address leaves the port at 0, which asks the system to pick a free one.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  // Reads back the port the system chose; it has to happen before the socket is closed.
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  CurlFetcher fetcher(limits_);
  const FetchResult refused =
      fetcher.Fetch(FetchRequest{"http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/x", "", ""});
  EXPECT_EQ(refused.status, Status::kFailed);
  // Leaving out the first letter lets the check match "Connect" as well as "connect".
  EXPECT_NE(refused.error.find("onnect"), std::string::npos) << refused.error;
}

TEST(FetchConnectTest, AServerThatNeverAcceptsTimesOutOnTheConnectLimit) {
  // A listener whose queue is full: the system drops further connection
  // attempts, so only the connect limit can end the wait.
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Even with a backlog of 0 the system still queues a connection or so, so the loop below opens
  // four to be sure the queue is full.
  ASSERT_EQ(listen(listener, 0), 0);
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  std::vector<int> fillers;
  for (int i = 0; i < 4; ++i) {
    // Non-blocking, because the connections that find no room would otherwise hold up the test
    // itself. The result of connect is ignored for the same reason: most of these are not expected
    // to complete.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    fillers.push_back(fd);
  }
  // No total limit to speak of: without the connect limit the test would
  // run into its own time limit instead.
  CurlFetcher fetcher(FetchLimits{1, 3600, 4096, 2});
  const FetchResult result =
      fetcher.Fetch(FetchRequest{"http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/x", "", ""});
  EXPECT_EQ(result.status, Status::kFailed);
  // This message differs from the plain "timed out" of the total limit, so a user can tell an
  // unreachable server from a slow one.
  EXPECT_EQ(result.error, "timed out while connecting");
  // The fillers must stay open until the fetch is over, since they are what keeps the queue full.
  for (int fd : fillers) close(fd);
  close(listener);
}

// The limit is inclusive here as it is over HTTP: 100 bytes pass a limit of 100 and fail one of
// 99.
TEST(ReadFeedFileTest, ReadsRegularFilesWithinTheLimit) {
  testing::ScratchDir dir;
  dir.Write("feed.xml", std::string(100, 'a'));
  EXPECT_EQ(ReadFeedFile(dir.File("feed.xml"), 100).body, std::string(100, 'a'));
  EXPECT_EQ(ReadFeedFile(dir.File("feed.xml"), 99).error, "larger than the limit of 99 bytes");
  EXPECT_EQ(ReadFeedFile(dir.File("none.xml"), 100).error, "No such file or directory");
  EXPECT_EQ(ReadFeedFile(dir.path(), 100).error, "not a regular file");
  // A device has no size to check in advance and this one never ends, so the kind of file has to
  // be tested as well as its length.
  EXPECT_EQ(ReadFeedFile("/dev/zero", 100).error, "not a regular file");
}

}  // namespace
}  // namespace gazette::feeds

namespace gazette::feeds {
namespace {

using testing::FeedServer;
using testing::Route;
using Status = FetchResult::Status;

// `feeds` feeds fetched together, answered in groups of `gate` (the
// server's gate): feeds fetched one after another would never be answered
// at the same moment.
void FetchGated(FeedServer& server, int feeds, int gate, const FetchLimits& limits) {
  std::vector<FetchRequest> requests;
  for (int i = 0; i < feeds; ++i) {
    const std::string path = "/gated" + std::to_string(i) + ".xml";
    // Each body carries its number, so a result delivered under the wrong index shows up.
    Route route = Route::Body("<rss>" + std::to_string(i) + "</rss>");
    route.gate = gate;
    server.Serve(path, route);
    requests.push_back(FetchRequest{server.Url(path), "", ""});
  }
  // Answers may arrive in any order, so the slots are made in advance and filled by index.
  std::vector<FetchResult> results(requests.size());
  std::vector<int> calls(requests.size(), 0);
  CurlFetcher fetcher(limits);
  // FetchAll must not return before the last answer has been handed over: the results are read
  // right after it, and the callback refers to local variables.
  fetcher.FetchAll(requests, [&](std::size_t index, FetchResult result) {
    ++calls.at(index);
    results.at(index) = std::move(result);
  });
  for (int count : calls) EXPECT_EQ(count, 1) << "each request is answered once";
  for (int i = 0; i < feeds; ++i) {
    EXPECT_EQ(results[i].status, Status::kFetched) << i << ": " << results[i].error;
    EXPECT_EQ(results[i].body, "<rss>" + std::to_string(i) + "</rss>");
  }
}

// All six feeds come from one host, so both bounds apply and the smaller one decides.
TEST(ParallelFetchTest, FeedsAreFetchedAtOnceWithinTheBounds) {
  struct Case {
    const char* name;
    int gate;
    long total, per_host;
    int at_once;  // what the server sees
  };
  // The expected peak is the least of six feeds, the total bound and the bound per host: 6, 2 and
  // 3. The gate is set to the same number, so the server answers only if that many really wait
  // together. It must also divide six, or the last group would never fill up.
  const Case cases[] = {
      {"AllAtOnce", 6, 8, 8, 6},
      {"BoundPerHost", 2, 8, 2, 2},
      {"BoundInTotal", 3, 3, 8, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new server for each case, because the peak it reports would otherwise include the cases
    // before.
    FeedServer server;
    FetchGated(server, 6, c.gate, FetchLimits{5, 60, 4096, 2, c.total, c.per_host});
    EXPECT_EQ(server.MostAtOnce(), c.at_once);
  }
}

TEST(ParallelFetchTest, AFeedWaitingForItsTurnHasNotStartedItsTimeout) {
  // One at a time, four answers of 1.5 s each against a timeout of 5 s:
  // the last one starts well after 5 s and must still be fetched.
  FeedServer server;
  std::vector<FetchRequest> requests;
  for (int i = 0; i < 4; ++i) {
    Route route = Route::Body("<rss/>");
    route.delay_ms = 1500;
    server.Serve("/slow" + std::to_string(i), route);
    requests.push_back(FetchRequest{server.Url("/slow" + std::to_string(i)), "", ""});
  }
  // With both bounds at 1 the feeds run in single file. Four answers of 1.5 s end after about 6 s,
  // past a 5 s clock started when FetchAll was called; each feed alone stays far below it.
  CurlFetcher fetcher(FetchLimits{5, 5, 4096, 2, 1, 1});
  std::size_t fetched = 0;
  fetcher.FetchAll(requests, [&](std::size_t index, FetchResult result) {
    EXPECT_EQ(result.status, Status::kFetched) << index << ": " << result.error;
    fetched += result.status == Status::kFetched;
  });
  EXPECT_EQ(fetched, 4u);
  // Had the feeds overlapped, none would have waited and the test would prove nothing.
  EXPECT_EQ(server.MostAtOnce(), 1);
}

TEST(ParallelFetchTest, TheDefaultFetcherGoesOneAfterAnother) {
  // Only Fetch is overridden, so the FetchAll used below is the one inherited from Fetcher. A
  // fetcher written for a test needs no more than this.
  struct Counting : Fetcher {
    FetchResult Fetch(const FetchRequest& request) override {
      FetchResult result;
      result.status = Status::kFetched;
      result.body = request.url;
      return result;
    }
  } counting;
  std::vector<std::string> seen;
  counting.FetchAll({{"a", "", ""}, {"b", "", ""}}, [&](std::size_t index, FetchResult result) {
    seen.push_back(std::to_string(index) + result.body);
  });
  // The index shows which slot was answered and the letter which request was made, so one
  // comparison checks both the pairing and the order.
  EXPECT_EQ(seen, (std::vector<std::string>{"0a", "1b"}));
}

// 127.0.0.2 plays the public server: every other address is judged as the
// program judges it.
bool InternalButTheStandIn(const std::string& address) {
  return address != "127.0.0.2" && IsInternalAddress(address);
}

// Two servers on one machine stand on different sides of the rule, told apart by address alone.
// Get takes a whole URL because a test has to say which of them it starts from.
class RedirectTest : public ::testing::Test {
 protected:
  FetchResult Get(const std::string& url) {
    // The three redirects allowed exceed the two that the longest chain here uses, so a refusal
    // can't come from the count.
    CurlFetcher fetcher(FetchLimits{5, 20, 4096, 3}, &InternalButTheStandIn);
    return fetcher.Fetch(FetchRequest{url, "", ""});
  }
  FeedServer public_{"127.0.0.2"};
  FeedServer internal_;
};

// Tries an address, a name and a detour through a second public page. The name shows that the
// address it resolves to is what counts, and the detour that later hops are checked like the
// first.
TEST_F(RedirectTest, FromAPublicAddressToAnInternalOneIsRefused) {
  internal_.Serve("/admin", Route::Body("<rss><channel><title>INTERNAL</title></channel></rss>"));
  public_.Serve("/to-ip", Route::Redirect(302, internal_.Url("/admin")));
  public_.Serve("/to-name", Route::Redirect(302, "http://localhost:" + std::to_string(internal_.port()) + "/admin"));
  public_.Serve("/hop", Route::Redirect(301, "/to-ip"));
  for (const std::string path : {"/to-ip", "/to-name", "/hop"}) {
    SCOPED_TRACE(path);
    const FetchResult result = Get(public_.Url(path));
    EXPECT_EQ(result.status, Status::kFailed);
    EXPECT_EQ(result.body, "");
    EXPECT_EQ(result.error.rfind("redirected from a public address to the internal address ", 0), 0u) << result.error;
  }
  EXPECT_TRUE(internal_.RequestsFor("/admin").empty()) << "no request reached the internal server";
}

// Only the step from public to internal is refused. Someone who asks for an internal feed may be
// sent on within the internal network.
TEST_F(RedirectTest, AnInternalStartMayStayInternalAndPublicMayStayPublic) {
  internal_.Serve("/final", Route::Body("<rss>internal</rss>"));
  internal_.Serve("/start", Route::Redirect(302, "http://localhost:" + std::to_string(internal_.port()) + "/final"));
  public_.Serve("/final", Route::Body("<rss>public</rss>"));
  public_.Serve("/start", Route::Redirect(302, "/final"));
  EXPECT_EQ(Get(internal_.Url("/start")).body, "<rss>internal</rss>");
  EXPECT_EQ(Get(public_.Url("/start")).body, "<rss>public</rss>");
  // Internal to public is allowed; once public, back inside is not.
  internal_.Serve("/out-and-back", Route::Redirect(302, public_.Url("/back")));
  // The target is the page that was fetched without trouble above, so only the way there can cause
  // the failure.
  public_.Serve("/back", Route::Redirect(302, internal_.Url("/final")));
  // The chain began inside, but that gives no lasting permission: what counts is that a public
  // server sent the last redirect.
  const FetchResult round = Get(internal_.Url("/out-and-back"));
  EXPECT_EQ(round.status, Status::kFailed);
  EXPECT_EQ(round.error, "redirected from a public address to the internal address 127.0.0.1 (refused)");
}

TEST(InternalAddressTest, LoopbackPrivateAndReservedAreInternal) {
  struct Case {
    const char* address;
    bool internal;
  };
  const Case cases[] = {
      {"127.0.0.1", true},        {"127.255.3.4", true},    {"10.1.2.3", true},
      {"172.16.0.1", true},       {"172.31.255.255", true}, {"172.32.0.1", false},
      {"192.168.1.1", true},      {"169.254.169.254", true}, {"100.64.0.1", true},
      {"100.128.0.1", false},     {"0.0.0.0", true},        {"224.0.0.1", true},
      {"255.255.255.255", true},  {"198.18.0.1", true},     {"8.8.8.8", false},
      {"93.184.216.34", false},   {"::1", true},            {"::", true},
      {"fe80::1", true},          {"fc00::1", true},        {"fd12:3456::1", true},
      {"ff02::1", true},          {"::ffff:127.0.0.1", true}, {"::ffff:10.0.0.1", true},
      {"::ffff:8.8.8.8", false},  {"64:ff9b::7f00:1", true}, {"64:ff9b::808:808", false},
      {"2002:7f00:1::", true},    {"2001:db8::1", false},   {"2606:4700::1111", false},
      {"not an address", true},   {"", true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsInternalAddress(c.address), c.internal) << c.address;
}

}  // namespace
}  // namespace gazette::feeds
