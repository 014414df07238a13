/*
 * Supplies fixed inputs for refresh tests: a configuration, categories read from local fixture
 * files, and a fetcher that answers with an error. RunRefresh passes a configuration and a fetcher
 * to RefreshAll at the fixed test time and keeps each report it hands back.
 */
#include "support/run_support.h"

#include "support/feed_server.h"

namespace gazette::feeds::testing {

std::string FileHeader(const std::string& title) {
  // The date written out here must agree with TestNow, which RunRefresh passes as the time of the
  // run.
  return title + "\r\nUpdated Thursday, December 24, 2026 09:30 UTC\r\n" + std::string(76, '=') +
         "\r\n\r\n";
}

FetchResult NoNetwork::Fetch(const FetchRequest& request) {
  // Noted before failing, so a test can see which URLs were asked for.
  asked.push_back(request.url);
  FetchResult result;
  result.error = "no network in this test";
  return result;
}

Config ConfigFor(const std::string& output, const std::string& state) {
  Config config;
  config.output_dir = output;
  config.state_dir = state;
  return config;
}

Category FixtureCategory(const std::string& file_name, const std::vector<std::string>& fixtures,
                         std::size_t keep) {
  Category category;
  category.file_name = file_name;
  // Drops the last four characters of the name: NEWS.USA gives a title ending in NEWS.
  category.title = "THE DAILY GAZETTE -- " + file_name.substr(0, file_name.size() - 4);
  category.keep = keep;
  for (const std::string& fixture : fixtures) {
    FeedSource source;
    source.address = FixturePath(fixture);
    source.is_file = true;
    category.feeds.push_back(source);
  }
  return category;
}

RunResult RunRefresh(const Config& config, Fetcher& fetcher, bool dry_run) {
  RunResult result;
  RunOptions options;
  options.dry_run = dry_run;
  options.now = TestNow();
  result.totals = RefreshAll(config, fetcher, options, [&](const CategoryReport& report) {
    result.reports.push_back(report);
    result.lines.push_back(report.line);
  });
  result.all_refreshed = result.totals.refused.empty() && result.totals.failed == 0;
  return result;
}

}  // namespace gazette::feeds::testing
