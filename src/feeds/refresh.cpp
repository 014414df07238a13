/*
 * Turns the configured feeds into category files in one pass. RefreshAll opens, locks and loads
 * the state, FetchFeeds fills runs_ with one result per address, Category reads those results for
 * each category in turn, and Finish saves the state last. Documents from the network, from files
 * and from kept copies all pass through Read, so one set of limits and the no-items rule cover
 * them. The order matters: Category looks addresses up with at(), which throws for one that
 * FetchFeeds has not entered.
 */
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

// The outcome and the feed are independent: a failed run can still carry the items of an older
// copy, so test feed itself, not the outcome, before using it.
struct FeedRun {
  FeedOutcome outcome = FeedOutcome::kFailed;
  std::string error;
  std::optional<Feed> feed;  // what it gave: fresh, unchanged, or the last good copy
};

std::vector<Story> StoriesOf(const Feed& feed, const FeedSource& source) {
  const std::string name = source.name.empty() ? feed.title : source.name;
  std::vector<Story> stories;
  stories.reserve(feed.items.size());
  for (const FeedItem& item : feed.items) stories.push_back(Story{item, name, source.address});
  return stories;
}

class Run {
 public:
  Run(const Config& config, Fetcher& fetcher, const RunOptions& options, StateStore& state)
      : config_(config), fetcher_(fetcher), options_(options), state_(state) {
    limits_.max_document = config.max_feed_bytes;
  }

  // Every feed of the run, the network ones all at once.
  void FetchFeeds() {
    std::vector<FetchRequest> requests;
    std::vector<const FeedSource*> sources;
    for (const feeds::Category& category : config_.categories) {
      for (const FeedSource& source : category.feeds) {
        if (runs_.count(source.address) > 0) continue;
        // Entering a failed run first marks the address as taken, so a second category naming it
        // sends no second request. It also lets Category find an entry, counted as failed, if no
        // answer ever arrives.
        runs_[source.address] = FeedRun{};
        if (source.is_file) {
          runs_[source.address] = Digest(source, ReadFeedFile(source.address, config_.max_feed_bytes));
          continue;
        }
        const Validators validators = state_.ValidatorsFor(source.address);
        requests.push_back(FetchRequest{source.address, validators.etag, validators.last_modified});
        // Kept in step with requests: the index FetchAll hands back finds the source here. The
        // pointers stay good because the configuration is not changed during the run.
        sources.push_back(&source);
      }
    }
    // The callback uses locals of this method and changes runs_ and the state without a lock, so
    // its calls must come one at a time and end before FetchAll returns.
    fetcher_.FetchAll(requests, [&](std::size_t index, FetchResult result) {
      const FeedSource& source = *sources.at(index);
      runs_[source.address] = Digest(source, std::move(result));
    });
  }

  CategoryReport Category(const feeds::Category& category) {
    std::vector<Story> stories;
    std::size_t fetched = 0, unchanged = 0, failed = 0;
    std::string failures, notes;
    for (const FeedSource& source : category.feeds) {
      const FeedRun& run = runs_.at(source.address);
      switch (run.outcome) {
        case FeedOutcome::kFetched: ++fetched; break;
        case FeedOutcome::kUnchanged: ++unchanged; break;
        case FeedOutcome::kFailed:
          ++failed;
          failures += (failures.empty() ? "" : "; ") + source.address + ": " + run.error;
          break;
      }
      // Not tied to the outcome, so a failed feed adds the stories of its kept copy beside the
      // fresh ones.
      if (run.feed) {
        for (Story& story : StoriesOf(*run.feed, source)) stories.push_back(std::move(story));
        for (const std::string& note : run.feed->notes) {
          notes += (notes.empty() ? "" : "; ") + source.address + ": " + note;
        }
      }
    }

    CategoryReport report;
    report.file_name = category.file_name;
    report.failed_feeds = failed;
    std::string summary;
    const std::size_t feeds = category.feeds.size();
    if (fetched == feeds) {
      summary = "fetched";
    } else if (unchanged == feeds) {
      summary = "unchanged";
    } else if (failed == feeds) {
      summary = "failed";
    } else {
      // Mixed results are counted: three feeds with one of each give "1 fetched, 1 unchanged, 1
      // failed", followed by the address and reason of the failed one.
      summary = std::to_string(fetched) + " fetched, " + std::to_string(unchanged) + " unchanged, " +
                std::to_string(failed) + " failed";
    }
    if (failed > 0) summary += " (" + failures + ")";
    if (!notes.empty()) summary += " (" + notes + ")";

    const bool exists = CategoryFileExists(config_.output_dir, category.file_name);
    // Kept copies may have supplied stories even here, but when every feed failed they are dropped
    // and the file on disk stays.
    if (failed == feeds) {
      report.outcome = CategoryOutcome::kFailed;
      report.line = category.file_name + ": " + summary +
                    (exists ? ", previous file kept" : ", no file written");
      return report;
    }
    // If the file has been removed, unchanged feeds are no reason to stop: the code goes on and
    // builds it again from the kept copies.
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
    // A failure here makes the category failed even when every feed was read, so failed_feeds can
    // be 0 in such a report.
    if (!ReplaceCategoryFile(config_.output_dir, category.file_name, report.content, error)) {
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
    // Only one message is returned: a failed save wins over an earlier error from Remember.
    if (state_changed_ && !state_.Save(error)) return what + error;
    if (!state_error_.empty()) return what + state_error_;
    return {};
  }

 private:
  // A document with items, or the reason there is none to use.
  std::optional<Feed> Read(const std::string& document, std::string& error,
                           std::string_view content_type = {}) const {
    ParseResult parsed = ParseFeed(document, limits_, content_type);
    if (!parsed.feed) {
      error = parsed.error;
      return std::nullopt;
    }
    // A feed that answers with no item at all is a server having a bad
    // moment far more often than a newsroom with nothing to say: it must not
    // empty yesterday's file.
    if (parsed.feed->items.empty()) {
      error = "no items in the feed";
      return std::nullopt;
    }
    // The move is needed: returning a member of a local object would otherwise copy the whole
    // feed.
    return std::move(parsed.feed);
  }

  FeedRun Digest(const FeedSource& source, FetchResult fetched) {
    FeedRun run;
    if (fetched.status == FetchResult::Status::kFetched) {
      // A document Read turns down leaves this branch with run.error set and goes on to the last
      // copy below. Remember is reached only for one that has items, so a bad answer cannot
      // replace a good copy.
      if (std::optional<Feed> feed = Read(fetched.body, run.error, fetched.content_type)) {
        run.outcome = FeedOutcome::kFetched;
        run.feed = std::move(feed);
        if (!source.is_file && !options_.dry_run) {
          // The copy goes through DocumentNamingItsEncoding because the content type is not kept
          // with it: LastCopy's text is later read without one.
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
    } else if (fetched.status == FetchResult::Status::kUnchanged) {
      std::string ignored;
      if (auto copy = state_.LastCopy(source.address, config_.max_feed_bytes)) {
        if (std::optional<Feed> feed = Read(*copy, ignored)) {
          run.outcome = FeedOutcome::kUnchanged;
          run.feed = std::move(feed);
          return run;
        }
      }
      run.error = "not modified, but the last copy cannot be read";
      // Without validators the next run asks for the full document; if they stayed, the server
      // could answer "not modified" again with still nothing to read.
      state_.Forget(source.address);
      state_changed_ = true;
      return run;
    } else {
      run.error = fetched.error;
    }
    // Failed: the last good copy, when there is one, still gives its items.
    if (!source.is_file) {
      std::string ignored;
      if (auto copy = state_.LastCopy(source.address, config_.max_feed_bytes)) run.feed = Read(*copy, ignored);
    }
    return run;
  }

  const Config& config_;
  Fetcher& fetcher_;
  const RunOptions& options_;
  StateStore& state_;
  ParseLimits limits_;
  bool state_changed_ = false;
  std::string state_error_;
  std::map<std::string, FeedRun> runs_;
};

}  // namespace

RunTotals RefreshAll(const Config& config, Fetcher& fetcher, const RunOptions& options,
                     const std::function<void(const CategoryReport&)>& on_category) {
  RunTotals totals;
  StateStore state(config.state_dir);
  std::string error;
  if (!state.Open(!options.dry_run, error)) {
    totals.refused = error + "; nothing done";
    return totals;
  }
  bool held = false;
  if (!options.dry_run && !state.Lock(held, error)) {
    totals.refused = held ? "another run is still going (it holds " + config.state_dir + "/lock); nothing done"
                          : error + "; nothing done";
    return totals;
  }
  // A writing run loads only once it holds the lock, so another one cannot save between this
  // reading and the save in Finish.
  state.Load();
  Run run(config, fetcher, options, state);
  run.FetchFeeds();
  for (const Category& category : config.categories) {
    CategoryReport report = run.Category(category);
    (report.outcome == CategoryOutcome::kFailed ? totals.failed : totals.refreshed) += 1;
    // Counted per category: one dead feed named in two categories adds 2.
    totals.failed_feeds += report.failed_feeds;
    on_category(report);
  }
  if (const std::string problem = run.Finish(); !problem.empty()) {
    CategoryReport report;  // no file name: about the run, not a category
    report.outcome = CategoryOutcome::kFailed;
    report.line = problem;
    on_category(report);
  }
  return totals;
}

}  // namespace gazette::feeds
