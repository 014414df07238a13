#include "feeds/refresh.h"

#include <map>
#include <optional>

#include "feeds/category_file.h"
#include "feeds/encoding.h"
#include "feeds/feed_parser.h"
#include "feeds/files.h"
#include "feeds/state.h"

namespace gazette::feeds {

namespace {

enum class FeedOutcome { kFetched, kUnchanged, kFailed };

struct FeedRun {
  FeedOutcome outcome = FeedOutcome::kFailed;
  std::string error;
  std::optional<Feed> feed;  // what it gave: fresh, unchanged, or the last good copy
};

std::vector<Story> StoriesOf(const Feed& feed, const FeedSource& source) {
  const std::string name = source.name.empty() ? feed.title : source.name;
  std::vector<Story> stories;
  stories.reserve(feed.items.size());
  for (const FeedItem& item : feed.items) stories.push_back(Story{item, name});
  return stories;
}

class Run {
 public:
  Run(const Config& config, Fetcher& fetcher, const RunOptions& options)
      : config_(config), fetcher_(fetcher), options_(options), state_(config.state_dir) {
    limits_.max_document = config.max_feed_bytes;
    state_.Load();
  }

  CategoryReport Category(const feeds::Category& category) {
    std::vector<Story> stories;
    std::size_t fetched = 0, unchanged = 0, failed = 0;
    std::string failures, notes;
    for (const FeedSource& source : category.feeds) {
      // A feed named in several categories is fetched once a run.
      auto known = runs_.find(source.address);
      if (known == runs_.end()) known = runs_.emplace(source.address, OneFeed(source)).first;
      const FeedRun& run = known->second;
      switch (run.outcome) {
        case FeedOutcome::kFetched: ++fetched; break;
        case FeedOutcome::kUnchanged: ++unchanged; break;
        case FeedOutcome::kFailed:
          ++failed;
          failures += (failures.empty() ? "" : "; ") + source.address + ": " + run.error;
          break;
      }
      if (run.feed) {
        for (Story& story : StoriesOf(*run.feed, source)) stories.push_back(std::move(story));
        for (const std::string& note : run.feed->notes) {
          notes += (notes.empty() ? "" : "; ") + source.address + ": " + note;
        }
      }
    }

    CategoryReport report;
    report.file_name = category.file_name;
    std::string summary;
    const std::size_t feeds = category.feeds.size();
    if (fetched == feeds) {
      summary = "fetched";
    } else if (unchanged == feeds) {
      summary = "unchanged";
    } else if (failed == feeds) {
      summary = "failed";
    } else {
      summary = std::to_string(fetched) + " fetched, " + std::to_string(unchanged) + " unchanged, " +
                std::to_string(failed) + " failed";
    }
    if (failed > 0) summary += " (" + failures + ")";
    if (!notes.empty()) summary += " (" + notes + ")";

    const std::string path = config_.output_dir + "/" + category.file_name;
    const bool exists = FileExists(path);
    if (failed == feeds) {
      report.outcome = CategoryOutcome::kFailed;
      report.line = category.file_name + ": " + summary +
                    (exists ? ", previous file kept" : ", no file written");
      return report;
    }
    if (unchanged == feeds && exists) {
      report.outcome = CategoryOutcome::kUnchanged;
      report.line = category.file_name + ": " + summary + ", file kept";
      return report;
    }
    const std::vector<Story> merged = MergeStories(std::move(stories), category.keep);
    report.items = merged.size();
    report.content = BuildCategoryFile(category.title, options_.now, merged, config_.max_text);
    const std::string items = std::to_string(merged.size()) + (merged.size() == 1 ? " item" : " items");
    if (options_.dry_run) {
      report.outcome = CategoryOutcome::kWritten;
      report.line = category.file_name + ": " + summary + ", " + items + " would be written";
      return report;
    }
    std::string error;
    if (!ReplaceFile(config_.output_dir, category.file_name, report.content, error)) {
      report.outcome = CategoryOutcome::kFailed;
      report.line = category.file_name + ": " + summary + ", but " + error +
                    (exists ? "; previous file kept" : "");
      return report;
    }
    report.outcome = CategoryOutcome::kWritten;
    report.line = category.file_name + ": " + summary + ", " + items + " written";
    return report;
  }

  // Writes the state at the end of the run; a message when that failed.
  std::string Finish() {
    if (options_.dry_run) return {};
    const std::string what = "state not saved (the next run fetches every feed in full): ";
    std::string error;
    if (state_changed_ && !state_.Save(error)) return what + error;
    if (!state_error_.empty()) return what + state_error_;
    return {};
  }

 private:
  FeedRun OneFeed(const FeedSource& source) {
    FeedRun run;
    FetchResult fetched;
    const Validators validators = source.is_file ? Validators{} : state_.ValidatorsFor(source.address);
    if (source.is_file) {
      fetched = ReadFeedFile(source.address, config_.max_feed_bytes);
    } else {
      fetched = fetcher_.Fetch(FetchRequest{source.address, validators.etag, validators.last_modified});
    }
    if (fetched.status == FetchResult::Status::kFetched) {
      ParseResult parsed = ParseFeed(fetched.body, limits_, fetched.content_type);
      if (parsed.feed) {
        run.outcome = FeedOutcome::kFetched;
        run.feed = std::move(parsed.feed);
        if (!source.is_file && !options_.dry_run) {
          std::string error;
          // A copy that cannot be kept only costs a full fetch next time;
          // it is said once, at the end of the run.
          if (state_.Remember(source.address, DocumentNamingItsEncoding(fetched.body, fetched.content_type),
                              Validators{fetched.etag, fetched.last_modified}, error)) {
            state_changed_ = true;
          } else if (state_error_.empty()) {
            state_error_ = error;
          }
        }
        return run;
      }
      run.error = parsed.error;
    } else if (fetched.status == FetchResult::Status::kUnchanged) {
      if (auto copy = state_.LastCopy(source.address, config_.max_feed_bytes)) {
        ParseResult parsed = ParseFeed(*copy, limits_);
        if (parsed.feed) {
          run.outcome = FeedOutcome::kUnchanged;
          run.feed = std::move(parsed.feed);
          return run;
        }
      }
      run.error = "not modified, but the last copy cannot be read";
      state_.Forget(source.address);
      state_changed_ = true;
      return run;
    } else {
      run.error = fetched.error;
    }
    // Failed: the last good copy, when there is one, still gives its items.
    if (!source.is_file) {
      if (auto copy = state_.LastCopy(source.address, config_.max_feed_bytes)) {
        ParseResult parsed = ParseFeed(*copy, limits_);
        if (parsed.feed) run.feed = std::move(parsed.feed);
      }
    }
    return run;
  }

  const Config& config_;
  Fetcher& fetcher_;
  const RunOptions& options_;
  StateStore state_;
  ParseLimits limits_;
  bool state_changed_ = false;
  std::string state_error_;
  std::map<std::string, FeedRun> runs_;
};

}  // namespace

bool RefreshAll(const Config& config, Fetcher& fetcher, const RunOptions& options,
                const std::function<void(const CategoryReport&)>& on_category) {
  Run run(config, fetcher, options);
  bool all = true;
  for (const Category& category : config.categories) {
    CategoryReport report = run.Category(category);
    if (report.outcome == CategoryOutcome::kFailed) all = false;
    on_category(report);
  }
  if (const std::string problem = run.Finish(); !problem.empty()) {
    CategoryReport report;  // no file name: about the run, not a category
    report.outcome = CategoryOutcome::kFailed;
    report.line = problem;
    on_category(report);
  }
  return all;
}

}  // namespace gazette::feeds
