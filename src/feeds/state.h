// What gazette-feeds remembers between runs, in its state folder: a small
// text file "state" with the validators (ETag, Last-Modified) of each feed's
// last good copy, that copy itself, so that a feed answering 304 still
// gives its items when another feed of its category has changed, and the
// file "lock" that keeps two runs apart.
//
// The folder is the running account's own: one that is a symbolic link or
// belongs to another account is refused (whoever could plant it would
// choose where the copies are written, and what the next run reads back),
// and one this program makes is 0700.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "feeds/files.h"

namespace gazette::feeds {

struct Validators {
  std::string etag;
  std::string last_modified;
};

class StateStore {
 public:
  explicit StateStore(std::string folder) : folder_(std::move(folder)) {}

  // Opens the folder, making it (0700, its parent must exist) when it is
  // missing and `create` is set, and closing up one open to others; a
  // missing folder without `create` is an empty state. False, with `error`, when the folder is refused or cannot
  // be made. The other calls open it themselves when this was not called.
  bool Open(bool create, std::string& error);
  // Takes the run's lock, held until the object goes. False when another
  // run holds it (`held` set) or it cannot be taken (`error`).
  bool Lock(bool& held, std::string& error);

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
  // Writes the state file (atomically), making the folder if needed.
  bool Save(std::string& error);

  const std::string& folder() const { return folder_; }

  // The name of `url`'s copy inside the folder.
  static std::string CopyName(const std::string& url);

 private:
  std::string folder_;
  UniqueFd dir_;
  UniqueFd lock_;
  std::map<std::string, Validators> entries_;
};

}  // namespace gazette::feeds
