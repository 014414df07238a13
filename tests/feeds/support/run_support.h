// Running the feed tool's refresh on fixtures, for tests that look at the
// files it writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "feeds/config.h"
#include "feeds/dates.h"
#include "feeds/fetch.h"
#include "feeds/refresh.h"

namespace gazette::feeds::testing {

// The time of every test run: Thursday, December 24, 2026 09:30 UTC.
inline std::int64_t TestNow() { return SecondsOfUtc(2026, 12, 24, 9, 30, 0); }

// The four lines every category file starts with, for the default title of `name`.
std::string FileHeader(const std::string& title);

// The two items at the top of a category made of fixtures/duplicates_a.xml
// and duplicates_b.xml: the newest first, each story once.
inline const std::string kDuplicatesTopTwo =
    "MARKET rallies\r\n"
    "Monday, December 21, 2026 11:00 UTC -- Wire B\r\n"
    "From B.\r\n"
    "\r\n"
    "Storm closes the pass\r\n"
    "Monday, December 21, 2026 10:00 UTC -- Wire A\r\n"
    "From A.\r\n"
    "\r\n";
// The third, only in duplicates_b.xml.
inline const std::string kDuplicatesOnlyInB =
    "Only in B\r\n"
    "Monday, December 21, 2026 07:00 UTC -- Wire B\r\n"
    "\r\n";

// The category made of fixtures/rss1_rdf.xml.
inline const std::string kRss1RdfItems =
    "January thaw\r\n"
    "Monday, December 21, 2026 00:00 UTC -- Farmers' Almanac\r\n"
    "A mild week follows the new year.\r\n"
    "\r\n"
    "Early frost expected\r\n"
    "Sunday, December 20, 2026 11:30 UTC -- Farmers' Almanac\r\n"
    "Cover the tender plants tonight.\r\n"
    "\r\n";

// A fetcher for runs that must not reach for the network.
class NoNetwork : public Fetcher {
 public:
  FetchResult Fetch(const FetchRequest& request) override;
  std::vector<std::string> asked;
};

// A configuration writing into `output` and keeping its state in `state`.
Config ConfigFor(const std::string& output, const std::string& state);

// A category of `file_name` made of the fixture files `fixtures`.
Category FixtureCategory(const std::string& file_name, const std::vector<std::string>& fixtures,
                         std::size_t keep = 25);

// Runs a refresh and collects the reports.
struct RunResult {
  bool all_refreshed = false;  // the run went ahead and no category failed
  RunTotals totals;
  std::vector<CategoryReport> reports;
  std::vector<std::string> lines;
};
RunResult RunRefresh(const Config& config, Fetcher& fetcher, bool dry_run = false);

}  // namespace gazette::feeds::testing
