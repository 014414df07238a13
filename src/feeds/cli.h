// The command line of gazette-feeds, apart from main() so that it can be
// tested with any fetcher and any output streams.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "feeds/config.h"
#include "feeds/fetch.h"

namespace gazette::feeds {

// Exit codes: 0 every category refreshed; 1 at least one could not be
// refreshed at all; 2 a usage or configuration error (nothing fetched).
constexpr int kExitOk = 0;
constexpr int kExitCategoryFailed = 1;
constexpr int kExitUsage = 2;

// Makes the fetcher for a configuration (the real one uses libcurl).
using FetcherFactory = std::function<std::unique_ptr<Fetcher>(const Config&)>;

// Runs `arguments` (without the program name): [-q] [--dry-run] [CONFIG],
// --help, --version. Results go to `err`, --dry-run's file contents, --help
// and --version to `out`.
int RunCommand(const std::vector<std::string>& arguments, const std::string& default_config,
               const FetcherFactory& make_fetcher, std::int64_t now, std::ostream& out,
               std::ostream& err);

}  // namespace gazette::feeds
