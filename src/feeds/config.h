// The configuration of gazette-feeds: a plain text file naming the category
// files to fill and the feeds each one is made of.
//
//   # a comment; blank lines are ignored
//   output   /bbs/doors/gazette      (settings before the first category)
//   [NEWS.USA]
//   title    THE DAILY GAZETTE -- DAILY NEWS
//   keep     25
//   feed     https://example.org/news.rss   Example News
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace gazette::feeds {

struct FeedSource {
  std::string address;  // http(s) URL, or a local path (file: URLs become paths)
  bool is_file = false;
  std::string name;     // source name for the items; empty: the feed's own title
  int line = 0;
};

struct Category {
  std::string file_name;  // "NEWS.USA", as written in the configuration
  std::string title;      // first line of the file
  std::size_t keep = 25;  // items written at most
  std::vector<FeedSource> feeds;
  int line = 0;
};

struct Config {
  std::string output_dir;  // where the category files go
  std::string state_dir;   // validators and last good copies of the feeds
  int output_line = 0;     // the lines that named them, 0 for the defaults
  int state_line = 0;
  long connect_timeout_seconds = 10;
  long timeout_seconds = 60;
  std::size_t max_feed_bytes = 4u << 20;
  long max_redirects = 5;
  long max_connections = 8;       // feeds fetched at once
  long max_host_connections = 4;  // of those, from one host
  std::size_t max_text = 1500;  // characters of an item's text; longer is cut at a word
  std::vector<Category> categories;
};

struct ConfigResult {
  bool ok = false;
  Config config;
  std::string error;  // "file:line: what is wrong"
};

// Reads the configuration text `text` of the file `path`. Relative paths in
// it (output, state, feed paths) are taken from the folder of `path`. The
// defaults: output is that folder, state is ".gazette-feeds" in the output
// folder. The first fault ends the reading, named by file, line and problem.
ConfigResult ParseConfig(const std::string& path, const std::string& text);

// Reads and parses the file at `path`, then checks the folders it names:
// the output folder must exist (a typo is not made into a new folder), and
// the state folder or at least its parent, each fault named by its line.
ConfigResult LoadConfig(const std::string& path);

// The category files of the door's menu, in the order of its numbers (1 is
// LEGAL.USA, 19 HEADLINE.USA).
extern const char* const kMenuCategoryFiles[19];

// The menu takes no number above the count of category files present, so a
// category whose file stands after a missing one cannot be reached by its
// number. Empty when the configured categories and the files `present` in
// the output folder fill the menu from 1 upward without a gap; otherwise a
// warning naming the missing ones.
std::string MenuGapWarning(const Config& config, const std::vector<std::string>& present);

}  // namespace gazette::feeds
