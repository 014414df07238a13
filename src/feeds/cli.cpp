/*
 * Reads the command line, loads the configuration and runs the refresh, turning its outcome into
 * an exit code. Arguments are taken from left to right and the first one that settles the matter
 * returns at once, so "--help" before a bad option succeeds and after it does not. The fetcher is
 * made only once the configuration has loaded. Progress comes back through a callback that runs
 * for each category report.
 */
#include "feeds/cli.h"

#include <ostream>

#include "feeds/refresh.h"

#ifndef GAZETTE_FEEDS_VERSION
// Used when the build does not define a version.
#define GAZETTE_FEEDS_VERSION "0"
#endif

namespace gazette::feeds {

namespace {

void Usage(std::ostream& out, const std::string& default_config) {
  out << "Usage: gazette-feeds [-q] [--dry-run] [CONFIG]\n"
         "Fetches the RSS and Atom feeds named in CONFIG and writes the door's\n"
         "category files (*.USA) from them.\n"
         "\n"
         "  -q, --quiet    no result lines, only errors\n"
         "  -n, --dry-run  fetch and print what would be written; write nothing\n"
         "  -h, --help     this text\n"
         "  -V, --version  the program's version\n"
         "\n"
         "CONFIG defaults to " << default_config << ".\n"
         "Exit status: 0 every category refreshed, 1 some category could not be\n"
         "refreshed at all (its previous file is kept), 2 usage or configuration error.\n";
}

}  // namespace

int RunCommand(const std::vector<std::string>& arguments, const std::string& default_config,
               const FetcherFactory& make_fetcher, std::int64_t now, std::ostream& out,
               std::ostream& err) {
  bool quiet = false;
  bool dry_run = false;
  std::string config_path;
  // Set by "--": from there on even an argument that starts with a dash is a path.
  bool only_files = false;
  for (const std::string& arg : arguments) {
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
      // A lone "-" is too short for this branch and is taken as the configuration path.
      err << "gazette-feeds: unknown option " << arg << " (see --help)\n";
      return kExitUsage;
    } else if (config_path.empty()) {
      config_path = arg;
    } else {
      err << "gazette-feeds: one configuration file only (see --help)\n";
      return kExitUsage;
    }
  }
  // An empty argument also ends up here and gives the default.
  if (config_path.empty()) config_path = default_config;

  const ConfigResult loaded = LoadConfig(config_path);
  if (!loaded.ok) {
    err << "gazette-feeds: " << loaded.error << "\n";
    return kExitUsage;
  }
  // Made from the loaded configuration, and held here so that it outlives the whole refresh.
  std::unique_ptr<Fetcher> fetcher = make_fetcher(loaded.config);
  RunOptions options;
  options.dry_run = dry_run;
  options.now = now;
  const bool all = RefreshAll(loaded.config, *fetcher, options, [&](const CategoryReport& report) {
    if (dry_run && report.outcome == CategoryOutcome::kWritten) {
      // File contents go to `out` and result lines to `err`, so the output of a dry run can be
      // redirected without the messages mixed in. The flushes keep the two in order when both
      // reach one terminal.
      out << "--- " << report.file_name << " ---\n" << report.content;
      out.flush();
    }
    // Failures are said even when quiet: cron mails what a job prints.
    if (!quiet || report.outcome == CategoryOutcome::kFailed) {
      err << "gazette-feeds: " << report.line << "\n";
      err.flush();
    }
  });
  // One category that could not be refreshed is enough for status 1, even when the others were
  // written.
  return all ? kExitOk : kExitCategoryFailed;
}

}  // namespace gazette::feeds
