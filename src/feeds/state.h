// What gazette-feeds remembers between runs, in its state folder: a small
// text file "state" with the validators (ETag, Last-Modified) of each feed's
// last good copy, and that copy itself, so that a feed answering 304 still
// gives its items when another feed of its category has changed.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace gazette::feeds {

struct Validators {
  std::string etag;
  std::string last_modified;
};

class StateStore {
 public:
  explicit StateStore(std::string folder) : folder_(std::move(folder)) {}

  // Reads the state file; a missing file is an empty state, unreadable lines
  // are skipped (the feeds concerned are simply fetched in full).
  void Load();
  // The validators to send for `url`: only when its last copy is still there.
  Validators ValidatorsFor(const std::string& url) const;
  // The last good copy of `url`'s document, if one is kept.
  std::optional<std::string> LastCopy(const std::string& url, std::size_t max_bytes) const;
  // Keeps `body` as the last good copy of `url` with its validators.
  bool Remember(const std::string& url, const std::string& body, const Validators& validators,
                std::string& error);
  // Drops what is known of `url` (its copy proved unreadable).
  void Forget(const std::string& url);
  // Writes the state file (atomically) and makes the folder if needed.
  bool Save(std::string& error) const;

  // The name of `url`'s copy inside the folder.
  static std::string CopyName(const std::string& url);

 private:
  std::string folder_;
  std::map<std::string, Validators> entries_;
};

}  // namespace gazette::feeds
