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
  bool all_refreshed = false;
  std::vector<CategoryReport> reports;
  std::vector<std::string> lines;
};
RunResult RunRefresh(const Config& config, Fetcher& fetcher, bool dry_run = false);

}  // namespace gazette::feeds::testing
