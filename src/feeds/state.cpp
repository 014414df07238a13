/*
 * Keeps the validators of each feed address in a map in memory, and the document itself in a file
 * of its own. Load fills the map from disk and has to run before earlier validators can be found.
 * Remember writes the document at once, but the map reaches the disk only when Save is called.
 */
#include "feeds/state.h"

#include <cstdint>
#include <cstdio>
#include <sstream>

#include "feeds/files.h"

namespace gazette::feeds {

namespace {

constexpr const char* kStateName = "state";
constexpr std::size_t kMaxStateBytes = 4u << 20;

// Control bytes would break the state file's one-line, tab-separated records. The unsigned cast
// keeps bytes of 0x80 and above, which would be negative where char is signed.
std::string Clean(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) out += c;
  }
  return out;
}

}  // namespace

std::string StateStore::CopyName(const std::string& url) {
  // FNV-1a: a stable short name; the state file holds the full address.
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : url) {
    hash ^= c;
    // Unsigned overflow wraps modulo 2^64, as the hash needs.
    hash *= 1099511628211ull;
  }
  char name[32];
  std::snprintf(name, sizeof name, "feed-%016llx.xml", static_cast<unsigned long long>(hash));
  return name;
}

void StateStore::Load() {
  entries_.clear();
  std::string text;
  if (!ReadSmallFile(folder_ + "/" + kStateName, kMaxStateBytes, text)) return;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t tab1 = line.find('\t');
    if (tab1 == std::string::npos) continue;
    const std::size_t tab2 = line.find('\t', tab1 + 1);
    if (tab2 == std::string::npos) continue;
    Validators v;
    v.etag = line.substr(tab1 + 1, tab2 - tab1 - 1);
    v.last_modified = line.substr(tab2 + 1);
    entries_[line.substr(0, tab1)] = v;
  }
}

Validators StateStore::ValidatorsFor(const std::string& url) const {
  const auto it = entries_.find(url);
  // An entry without its copy gives no validators, since a 304 would then leave nothing to read.
  if (it == entries_.end() || !FileExists(folder_ + "/" + CopyName(url))) return {};
  return it->second;
}

std::optional<std::string> StateStore::LastCopy(const std::string& url, std::size_t max_bytes) const {
  std::string bytes;
  if (!ReadSmallFile(folder_ + "/" + CopyName(url), max_bytes, bytes)) return std::nullopt;
  return bytes;
}

bool StateStore::Remember(const std::string& url, const std::string& body,
                          const Validators& validators, std::string& error) {
  if (!MakeFolders(folder_, error)) return false;
  // The copy goes first: if it cannot be written, the map keeps the old validators, and new ones
  // are not paired with an old document.
  if (!ReplaceFile(folder_, CopyName(url), body, error)) return false;
  entries_[url] = Validators{Clean(validators.etag), Clean(validators.last_modified)};
  return true;
}

void StateStore::Forget(const std::string& url) { entries_.erase(url); }

bool StateStore::Save(std::string& error) const {
  std::string text = "# gazette-feeds: validators of the last good copy of each feed\n";
  for (const auto& [url, v] : entries_) {
    if (url.find('\t') != std::string::npos || url.find('\n') != std::string::npos) continue;
    text += url + "\t" + v.etag + "\t" + v.last_modified + "\n";
  }
  if (!MakeFolders(folder_, error)) return false;
  return ReplaceFile(folder_, kStateName, text, error);
}

}  // namespace gazette::feeds
