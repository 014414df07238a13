// gazette-feeds: fills the door's category files from RSS and Atom feeds.
#include <ctime>
#include <iostream>

#include "feeds/cli.h"

#ifndef GAZETTE_FEEDS_CONFIG
#define GAZETTE_FEEDS_CONFIG "/etc/gazette-feeds.conf"
#endif

int main(int argc, char** argv) {
  using namespace gazette::feeds;
  // argv[0], the program's own name, is left out, so two words typed after it give a vector of
  // two.
  std::vector<std::string> arguments(argv + 1, argv + argc);
  // The fetcher takes its limits from the Config passed to the lambda, not from main, so it can be
  // built only once a configuration exists.
  const FetcherFactory make_fetcher = [](const Config& config) -> std::unique_ptr<Fetcher> {
    FetchLimits limits;
    limits.connect_timeout_seconds = config.connect_timeout_seconds;
    limits.timeout_seconds = config.timeout_seconds;
    limits.max_bytes = config.max_feed_bytes;
    limits.max_redirects = config.max_redirects;
    return std::make_unique<CurlFetcher>(limits);
  };
  return RunCommand(arguments, GAZETTE_FEEDS_CONFIG, make_fetcher,
                    static_cast<std::int64_t>(std::time(nullptr)), std::cout, std::cerr);
}
