/*
 * Turns a command line into one refresh run and its exit status. The arguments are read in full
 * before the configuration is loaded, so a usage error touches neither disk nor network. The
 * loaded configuration then sets the fetcher's limits and drives RefreshAll, which hands back a
 * report per category through a callback that prints it. The totals it returns decide the exit
 * status.
 */
#include "feeds/cli.h"

#include <ostream>

#include "feeds/files.h"
#include "feeds/refresh.h"

#ifndef GAZETTE_FEEDS_VERSION
// Stands in when the build defines no version, so that --version still compiles and prints
// "gazette-feeds 0".
#define GAZETTE_FEEDS_VERSION "0"
#endif

namespace gazette::feeds {

namespace {

void Usage(std::ostream& out, const std::string& default_config) {
  out << "Usage: gazette-feeds [-q] [--dry-run] [CONFIG]\n"
         "Fetches the RSS and Atom feeds named in CONFIG and writes the door's\n"
         "category files (*.USA) from them.\n"
         "\n"
         "  -q, --quiet    only the lines of failing feeds, warnings and errors\n"
         "  -n, --dry-run  fetch and print what would be written; write nothing\n"
         "  -h, --help     this text\n"
         "  -V, --version  the program's version\n"
         "\n"
         "CONFIG defaults to " << default_config << ".\n"
         "\n"
         "Feeds are fetched in parallel (\"connections\" and \"host-connections\" bound\n"
         "how many at once). A feed that fails or answers with no items is reported\n"
         "even with -q, and its category keeps the items of its last good copy; a\n"
         "category whose feeds all fail keeps its previous file. A redirect from a\n"
         "public address to a loopback or private one is refused (a feed named by a\n"
         "local address may be served locally). One run at a time: a run started\n"
         "while another holds the lock in the state folder says so and does nothing.\n"
         "\n"
         "Exit status: 0 every feed read and every category refreshed; 1 some feeds\n"
         "failed or some file could not be written, the rest refreshed; 2 nothing\n"
         "could be done (usage or configuration error, state folder refused, another\n"
         "run going, or not one category refreshed).\n";
}

}  // namespace

// CurlFetcher is given these limits and not the configuration, so a new setting reaches it only if
// it is assigned here too.
std::unique_ptr<Fetcher> MakeCurlFetcher(const Config& config) {
  FetchLimits limits;
  limits.connect_timeout_seconds = config.connect_timeout_seconds;
  limits.timeout_seconds = config.timeout_seconds;
  limits.max_bytes = config.max_feed_bytes;
  limits.max_redirects = config.max_redirects;
  limits.max_connections = config.max_connections;
  limits.max_host_connections = config.max_host_connections;
  return std::make_unique<CurlFetcher>(limits);
}

int RunCommand(const std::vector<std::string>& arguments, const std::string& default_config,
               const FetcherFactory& make_fetcher, std::int64_t now, std::ostream& out,
               std::ostream& err) {
  bool quiet = false;
  bool dry_run = false;
  std::string config_path;
  // Set by "--": every later argument is then a path, so "-- -q" loads a file named "-q".
  bool only_files = false;
  for (const std::string& arg : arguments) {
    // Help and version return from inside the scan, so order counts: "--help -x" prints the help
    // and succeeds, "-x --help" fails on "-x".
    if (!only_files && (arg == "-h" || arg == "--help")) {
      Usage(out, default_config);
      return kExitOk;
    }
    if (!only_files && (arg == "-V" || arg == "--version")) {
      out << "gazette-feeds " << GAZETTE_FEEDS_VERSION << "\n";
      return kExitOk;
    }
    if (!only_files && (arg == "-q" || arg == "--quiet")) {
      quiet = true;
    } else if (!only_files && (arg == "-n" || arg == "--dry-run")) {
      dry_run = true;
    } else if (!only_files && arg == "--") {
      only_files = true;
    } else if (!only_files && arg.size() > 1 && arg[0] == '-') {
      // A lone "-" is too short to count as an option and is taken as the path.
      err << "gazette-feeds: unknown option " << arg << " (see --help)\n";
      return kExitNothingDone;
    } else if (config_path.empty()) {
      config_path = arg;
    } else {
      err << "gazette-feeds: one configuration file only (see --help)\n";
      return kExitNothingDone;
    }
  }
  // An empty argument counts as no path given, so it too ends up here with the default.
  if (config_path.empty()) config_path = default_config;

  const ConfigResult loaded = LoadConfig(config_path);
  if (!loaded.ok) {
    err << "gazette-feeds: " << loaded.error << "\n";
    return kExitNothingDone;
  }
  // Only a warning: the run goes on. The folder is listed before RefreshAll, so the names are
  // those from before this run.
  if (const std::string warning = MenuGapWarning(loaded.config, FolderNames(loaded.config.output_dir));
      !warning.empty()) {
    err << "gazette-feeds: " << warning << "\n";
  }
  // The factory must not return null, as the result is dereferenced unchecked below.
  std::unique_ptr<Fetcher> fetcher = make_fetcher(loaded.config);
  RunOptions options;
  options.dry_run = dry_run;
  options.now = now;
  const RunTotals totals = RefreshAll(loaded.config, *fetcher, options, [&](const CategoryReport& report) {
    if (dry_run && report.outcome == CategoryOutcome::kWritten) {
      out << "--- " << report.file_name << " ---\n" << report.content;
      // Flushed before the report's line goes to `err`, so that on a shared terminal the contents
      // come first.
      out.flush();
    }
    // Failures are said even when quiet: cron mails what a job prints.
    if (!quiet || report.outcome == CategoryOutcome::kFailed || report.failed_feeds > 0) {
      err << "gazette-feeds: " << report.line << "\n";
      err.flush();
    }
  });
  // Tested before the totals, or the run could end without its reason being said.
  if (!totals.refused.empty()) {
    err << "gazette-feeds: " << totals.refused << "\n";
    return kExitNothingDone;
  }
  // Must precede the next test: with 0 refreshed and 3 failed the status is 2, with 2 refreshed
  // and 1 failed feed it is 1.
  if (totals.refreshed == 0) return kExitNothingDone;
  if (totals.failed > 0 || totals.failed_feeds > 0) return kExitSomeFailed;
  return kExitOk;
}

}  // namespace gazette::feeds
