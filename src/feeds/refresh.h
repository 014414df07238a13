// One run of gazette-feeds: every category's feeds fetched, read and merged,
// and its category file replaced, kept, or left alone with a reason.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "feeds/config.h"
#include "feeds/fetch.h"

namespace gazette::feeds {

struct RunOptions {
  bool dry_run = false;  // nothing is written: not the files, not the state
  std::int64_t now = 0;  // seconds since 1970 UTC, shown as the update time
};

enum class CategoryOutcome {
  kWritten,    // the file was (or, in a dry run, would be) replaced
  kUnchanged,  // every feed answered "not modified" and the file is there
  kFailed,     // no feed could be read: the previous file stays as it was
};

struct CategoryReport {
  std::string file_name;
  CategoryOutcome outcome = CategoryOutcome::kFailed;
  std::size_t failed_feeds = 0;  // feeds that failed or gave no items
  std::size_t items = 0;  // items written
  std::string line;       // the result line for standard error
  std::string content;    // the file's bytes when written (or would be)
};

struct RunTotals {
  std::string refused;  // set when the run did nothing: why (state folder refused, another run going)
  std::size_t refreshed = 0;  // categories written or unchanged
  std::size_t failed = 0;     // categories left as they were
  std::size_t failed_feeds = 0;
};

// Opens the state folder (refusing a link or another account's), takes the
// run's lock there (not in a dry run, which writes nothing), fetches every
// feed of every category at once (a feed named in several categories once),
// then goes through the categories in the configuration's order, calling
// `on_category` after each one. When the state could not be kept, a last
// report without a file name (outcome kFailed) says so; it changes no total.
//
// Per feed: fetched (and read), unchanged (304, its last copy read), or
// failed (network, HTTP status, size, a document that cannot be read, or one
// without a single item). A failed feed gives the items of its last good copy
// when one is kept, and its copy is never replaced by the empty one. A
// category whose feeds all failed keeps its previous file untouched.
RunTotals RefreshAll(const Config& config, Fetcher& fetcher, const RunOptions& options,
                     const std::function<void(const CategoryReport&)>& on_category);

}  // namespace gazette::feeds
