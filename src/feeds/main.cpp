// gazette-feeds: fills the door's category files from RSS and Atom feeds.
#include <ctime>
#include <iostream>

#include "feeds/cli.h"

#ifndef GAZETTE_FEEDS_CONFIG
#define GAZETTE_FEEDS_CONFIG "/etc/gazette-feeds.conf"
#endif

int main(int argc, char** argv) {
  using namespace gazette::feeds;
  std::vector<std::string> arguments(argv + 1, argv + argc);
  const FetcherFactory make_fetcher = &MakeCurlFetcher;
  return RunCommand(arguments, GAZETTE_FEEDS_CONFIG, make_fetcher,
                    static_cast<std::int64_t>(std::time(nullptr)), std::cout, std::cerr);
}
