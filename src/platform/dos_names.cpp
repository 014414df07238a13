#include "platform/dos_names.h"

#include <algorithm>
#include <climits>

#include "base/error_codes.h"
#include "base/text.h"
#include "platform/file_system.h"

namespace gazette::dosnames {

std::uint64_t RecordOffset(std::size_t recordSize, std::size_t recordNumber, std::string_view path) {
  if (recordSize == 0 || recordNumber == 0 || recordNumber - 1 > std::size_t(LLONG_MAX) / 2 / recordSize) {
    throw FileError{error::kBadRecordNumber, "bad record number in " + std::string(path)};
  }
  return std::uint64_t(recordNumber - 1) * recordSize;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ToUpperAscii(a[i]) != ToUpperAscii(b[i])) return false;
  }
  return true;
}

std::string Join(const std::string& directory, std::string_view name) {
  if (directory.empty()) return std::string(name);
  if (directory.back() == '/') return directory + std::string(name);
  return directory + "/" + std::string(name);
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string NormalDosPath(std::string_view dosPath) {
  std::string path(dosPath);
  std::replace(path.begin(), path.end(), '\\', '/');
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    path.erase(0, 2);
  }
  return path;
}

std::vector<std::string> Components(std::string_view path) {
  std::vector<std::string> parts;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    if (!part.empty()) parts.emplace_back(part);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return parts;
}

std::string IdentityKey(std::string_view dosPath, const std::string& currentFolder) {
  std::string path = NormalDosPath(dosPath);
  if (path.empty() || path.front() != '/') path = Join(currentFolder, path);
  std::string key;
  for (char c : path) {
    if (c == '/' && !key.empty() && key.back() == '/') continue;
    key.push_back(ToUpperAscii(c));
  }
  return key;
}

namespace {

bool ValidDosChar(unsigned char c) {
  if (c >= 128) return true;
  if (c <= 32) return false;
  static constexpr std::string_view kForbidden = "\"*+,/:;<=>?[\\]|.";
  return kForbidden.find(char(c)) == std::string_view::npos && c != 127;
}

}  // namespace

bool ValidDosName(std::string_view name) {
  const std::size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string_view::npos && ext.empty()) return false;
  for (unsigned char c : base) {
    if (!ValidDosChar(c)) return false;
  }
  for (unsigned char c : ext) {
    if (!ValidDosChar(c)) return false;
  }
  return true;
}

std::array<char, 11> PaddedForm(std::string_view text) {
  std::array<char, 11> form;
  form.fill(' ');
  const std::size_t dot = text.find('.');
  const std::string_view parts[2] = {
      text.substr(0, dot),
      dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1)};
  const std::size_t starts[2] = {0, 8};
  const std::size_t widths[2] = {8, 3};
  for (int p = 0; p < 2; ++p) {
    std::size_t k = 0;
    for (char c : parts[p]) {
      if (k >= widths[p]) break;
      if (c == '*') {
        while (k < widths[p]) form[starts[p] + k++] = '?';
        break;
      }
      form[starts[p] + k++] = ToUpperAscii(c);
    }
  }
  return form;
}

bool WildcardMatch(const std::array<char, 11>& pattern, std::string_view name) {
  const std::array<char, 11> form = PaddedForm(name);
  for (std::size_t i = 0; i < form.size(); ++i) {
    if (pattern[i] != '?' && pattern[i] != form[i]) return false;
  }
  return true;
}

Listing SplitListing(std::string_view directory, std::string_view pattern) {
  std::string_view wanted = pattern.substr(0, pattern.find('\0'));
  Listing listing{std::string(directory), {}};
  const std::size_t slash = wanted.find_last_of("\\/");
  if (slash != std::string_view::npos) {
    listing.directory = Join(listing.directory, wanted.substr(0, slash + 1));
    wanted.remove_prefix(slash + 1);
  }
  listing.pattern = std::string(wanted);
  return listing;
}

bool IsTempNameOf(std::string_view candidate, const std::string& name, std::size_t suffixLength) {
  const std::size_t stem = name.size() + 2;
  if (candidate.size() != stem + suffixLength) return false;
  if (candidate[0] != '.' || candidate.substr(1, name.size()) != name || candidate[stem - 1] != '.') {
    return false;
  }
  for (char c : candidate.substr(stem)) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!letter) return false;
  }
  return true;
}

void HostSpellings::Note(std::string_view asWritten) {
  const std::string path = NormalDosPath(asWritten);
  if (path.empty()) return;
  spellings_.push_back(Spelling{path.front() == '/', Components(path)});
}

std::vector<std::string> HostSpellings::SpellingOf(bool absolute, const std::vector<std::string>& parts) const {
  std::vector<std::string> best;
  for (const Spelling& spelling : spellings_) {
    if (spelling.absolute != absolute) continue;
    std::vector<std::string> agreed;
    for (std::size_t i = 0; i < parts.size() && i < spelling.parts.size(); ++i) {
      if (!SameIgnoringCase(parts[i], spelling.parts[i])) break;
      agreed.push_back(spelling.parts[i]);
    }
    if (agreed.size() > best.size()) best = std::move(agreed);
  }
  return best;
}

std::string ResolveDosPath(std::string_view dosPath, const HostSpellings& spellings, const ResolveSteps& steps) {
  const std::string path = NormalDosPath(dosPath);
  if (path.empty()) return path;

  const bool absolute = path.front() == '/';
  const std::vector<std::string> parts = Components(path);
  const std::vector<std::string> host = spellings.SpellingOf(absolute, parts);

  std::string resolved = absolute ? "/" : "";
  bool found = true;  // whether every component so far exists
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    const std::string& hostPart = i < host.size() ? host[i] : part;
    if (found && part != "." && part != ".." && steps.sharedFolderSpelling) {
      // Another account may have made a look-alike of the name here.
      if (const std::optional<std::string> taken = steps.sharedFolderSpelling(resolved, part, hostPart)) {
        found = !taken->empty();
        resolved = Join(resolved, found ? *taken : part);
        continue;
      }
    }
    if (found && hostPart != part) {
      // The host's own spelling, when it exists, is the host's file.
      const std::string spelled = Join(resolved, hostPart);
      if (steps.exists(spelled)) {
        resolved = spelled;
        continue;
      }
    }
    const std::string exact = Join(resolved, part);
    if (!found || part == "." || part == "..") {
      found = found && steps.exists(exact);
      resolved = exact;
      continue;
    }
    if (steps.exists(exact)) {
      resolved = exact;
      continue;
    }
    const std::optional<std::string> match = steps.findIgnoringCase(resolved, part);
    found = match.has_value();
    resolved = Join(resolved, match.value_or(part));
  }
  return resolved;
}

std::string JoinLines(const std::vector<std::string>& lines, std::string_view lineEnd) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += lineEnd;
  }
  return text;
}

}  // namespace gazette::dosnames
