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
  std::size_t items = 0;  // items written
  std::string line;       // the result line for standard error
  std::string content;    // the file's bytes when written (or would be)
};

// Runs every category in the configuration's order, calling `on_category`
// after each one. Returns true when every category was refreshed (written or
// unchanged); false when at least one failed altogether. When the state
// could not be kept, a last report without a file name (outcome kFailed)
// says so; it does not change the result.
//
// Per feed: fetched (and read), unchanged (304, its last copy read), or
// failed (network, HTTP status, size, or a document that cannot be read). A
// failed feed gives the items of its last good copy when one is kept. A
// category whose feeds all failed keeps its previous file untouched.
bool RefreshAll(const Config& config, Fetcher& fetcher, const RunOptions& options,
                const std::function<void(const CategoryReport&)>& on_category);

}  // namespace gazette::feeds
