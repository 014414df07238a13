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

// Exit codes: 0 every feed read and every category refreshed; 1 some feeds
// failed (or some file could not be written) but something was refreshed;
// 2 nothing could be done: a usage or configuration error, the state
// folder refused, another run going, or not one category refreshed.
constexpr int kExitOk = 0;
constexpr int kExitSomeFailed = 1;
constexpr int kExitNothingDone = 2;

// Makes the fetcher for a configuration (the real one uses libcurl).
using FetcherFactory = std::function<std::unique_ptr<Fetcher>(const Config&)>;

// The real one, with the configuration's limits.
std::unique_ptr<Fetcher> MakeCurlFetcher(const Config& config);

// Runs `arguments` (without the program name): [-q] [--dry-run] [CONFIG],
// --help, --version. Results go to `err`, --dry-run's file contents, --help
// and --version to `out`. Quiet leaves out the lines of categories whose
// feeds all went well; every failure and warning is still said.
int RunCommand(const std::vector<std::string>& arguments, const std::string& default_config,
               const FetcherFactory& make_fetcher, std::int64_t now, std::ostream& out,
               std::ostream& err);

}  // namespace gazette::feeds
