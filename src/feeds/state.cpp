/*
 * Keeps validators and document copies in one folder, which Open checks once and then holds open
 * as dir_; the other calls work from that descriptor. Load fills entries_, and Remember and Forget
 * change it in memory. A copy reaches the disk at once in Remember, but its validators only in
 * Save, so a run must end with Save for the next one to use them.
 */
#include "feeds/state.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace gazette::feeds {

namespace {

constexpr const char* kStateName = "state";
constexpr const char* kLockName = "lock";
constexpr std::size_t kMaxStateBytes = 4u << 20;

// Drops control bytes, so a tab or line end in a header value cannot split a line of the state
// file: "a", tab, "b" becomes "ab". The cast keeps bytes from 0x80 up, which would be negative
// where char is signed.
std::string Clean(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) out += c;
  }
  return out;
}

// Without its trailing slashes, which would make the kernel follow a link
// that O_NOFOLLOW is there to refuse.
std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

int OpenOwnFolder(const std::string& path) {
  return open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

}  // namespace

std::string StateStore::CopyName(const std::string& url) {
  // FNV-1a: a stable short name; the state file holds the full address.
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : url) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char name[32];
  std::snprintf(name, sizeof name, "feed-%016llx.xml", static_cast<unsigned long long>(hash));
  return name;
}

// True does not promise a folder: when it is missing and create is not set, dir_ stays invalid, so
// a caller passing false must test dir_.valid() afterwards.
bool StateStore::Open(bool create, std::string& error) {
  if (dir_.valid()) return true;
  const std::string path = WithoutTrailingSlash(folder_);
  int fd = OpenOwnFolder(path);
  if (fd < 0 && errno == ENOENT) {
    if (!create) return true;
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
      error = "cannot make the state folder " + folder_ + ": " + std::strerror(errno);
      return false;
    }
    fd = OpenOwnFolder(path);
  }
  if (fd < 0) {
    // Saved before lstat can overwrite it. The link test comes first because opening a link with
    // these flags can also report ENOTDIR, which would give the wrong message.
    const int saved = errno;
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      error = "the state folder " + folder_ + " is a symbolic link (refused: name a folder of its own)";
    } else if (saved == ENOTDIR) {
      error = "the state folder " + folder_ + " is not a folder";
    } else {
      error = "cannot open the state folder " + folder_ + ": " + std::strerror(saved);
    }
    return false;
  }
  UniqueFd dir(fd);
  struct stat st {};
  // Asks the open descriptor, not the path, so the owner checked is that of the very folder used
  // from here on, even if the path is changed meanwhile.
  if (fstat(dir.get(), &st) != 0) {
    error = "cannot open the state folder " + folder_ + ": " + std::strerror(errno);
    return false;
  }
  if (st.st_uid != geteuid()) {
    error = "the state folder " + folder_ + " belongs to another account (user " + std::to_string(st.st_uid) +
            "; refused)";
    return false;
  }
  // Made by an older version or by hand: what is kept there is no one
  // else's business either. (A dry run, which writes nothing, leaves it.)
  if (create && (st.st_mode & 077) != 0 && fchmod(dir.get(), 0700) != 0) {
    error = "cannot make the state folder " + folder_ + " private: " + std::strerror(errno);
    return false;
  }
  dir_ = std::move(dir);
  return true;
}

bool StateStore::Lock(bool& held, std::string& error) {
  held = false;
  if (!Open(true, error)) return false;
  UniqueFd fd(openat(dir_.get(), kLockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600));
  if (!fd.valid()) {
    error = "cannot open " + folder_ + "/" + kLockName + ": " + std::strerror(errno);
    return false;
  }
  // Does not wait for another run; only an interrupted call is tried again. The lock belongs to
  // the open file, not to its name, so a leftover lock file blocks nobody.
  while (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) {
      held = true;
    } else {
      error = "cannot lock " + folder_ + "/" + kLockName + ": " + std::strerror(errno);
    }
    return false;
  }
  lock_ = std::move(fd);
  return true;
}

void StateStore::Load() {
  entries_.clear();
  std::string ignored;
  if (!Open(false, ignored) || !dir_.valid()) return;
  std::string text;
  if (!ReadSmallFileAt(dir_.get(), kStateName, kMaxStateBytes, text)) return;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t tab1 = line.find('\t');
    if (tab1 == std::string::npos) continue;
    const std::size_t tab2 = line.find('\t', tab1 + 1);
    if (tab2 == std::string::npos) continue;
    Validators v;
    // For "u", tab, "e", tab, "m" the tabs are at 1 and 3: the etag is one character from 2, the
    // date starts at 4.
    v.etag = line.substr(tab1 + 1, tab2 - tab1 - 1);
    v.last_modified = line.substr(tab2 + 1);
    entries_[line.substr(0, tab1)] = v;
  }
}

Validators StateStore::ValidatorsFor(const std::string& url) const {
  const auto it = entries_.find(url);
  if (it == entries_.end() || !dir_.valid()) return {};
  struct stat st {};
  // Without a copy, a "not modified" answer would leave no items to show, so no validators are
  // given and the feed is fetched in full.
  if (fstatat(dir_.get(), CopyName(url).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return {};
  return it->second;
}

std::optional<std::string> StateStore::LastCopy(const std::string& url, std::size_t max_bytes) const {
  std::string bytes;
  if (!dir_.valid() || !ReadSmallFileAt(dir_.get(), CopyName(url), max_bytes, bytes)) return std::nullopt;
  return bytes;
}

bool StateStore::Remember(const std::string& url, const std::string& body,
                          const Validators& validators, std::string& error) {
  if (!Open(true, error)) return false;
  if (!ReplaceFileAt(dir_.get(), folder_, CopyName(url), body, error)) return false;
  // Set only after the copy is written: new validators beside an old copy would make the server
  // confirm a document that is not the one kept.
  entries_[url] = Validators{Clean(validators.etag), Clean(validators.last_modified)};
  return true;
}

// The copy itself stays in the folder, where LastCopy can still find it, until Remember replaces
// it.
void StateStore::Forget(const std::string& url) { entries_.erase(url); }

bool StateStore::Save(std::string& error) {
  std::string text = "# gazette-feeds: validators of the last good copy of each feed\n";
  for (const auto& [url, v] : entries_) {
    // Such an address would break the line format, so it is left out and its feed is fetched in
    // full next time.
    if (url.find('\t') != std::string::npos || url.find('\n') != std::string::npos) continue;
    text += url + "\t" + v.etag + "\t" + v.last_modified + "\n";
  }
  if (!Open(true, error)) return false;
  return ReplaceFileAt(dir_.get(), folder_, kStateName, text, error);
}

}  // namespace gazette::feeds
