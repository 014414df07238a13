/*
 * Keeps a tree of files and folders in one sorted map from canonical path to node, and answers the
 * door's file calls from it. A DOS name is resolved to a host path, Open walks that path folder by
 * folder, and the operation makes its checks before it changes any bytes. A node has an id that is
 * new whenever Make puts one in place. OpenText and ReadRecordFrom remember the path and ids under
 * the DOS name, and WriteRecord and ReplaceTextFile compare them, so a write after a read reaches
 * the file that was read or fails.
 */
#include "support/memory_file_system.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <stdexcept>

#include "base/error_codes.h"
#include "support/string_source.h"

namespace gazette::testing {

namespace {

using dosnames::Join;

[[noreturn]] void Fail(int code, std::string detail) { throw FileError{code, std::move(detail), false}; }
// Differs from Fail only in the last field of FileError: true marks a file turned down for its
// owner or kind, false an ordinary failure of the operation.
[[noreturn]] void Refuse(int code, std::string why) { throw FileError{code, std::move(why), true}; }

std::string Account(unsigned uid) { return "account " + std::to_string(uid); }

}  // namespace

// The root is entered by hand because Make creates the folders between the root and its target but
// not the root itself. When the current folder is "/", AddFolder finds it there and changes
// nothing.
MemoryFileSystem::MemoryFileSystem(std::string currentFolder) : current_(std::move(currentFolder)) {
  if (current_.empty() || current_.front() != '/') throw std::invalid_argument("the current folder is absolute");
  current_ = Canonical(current_);
  nodes_["/"] = Node{true, {}, 0, true, next_id_++, now_seconds};
  AddFolder(current_);
}

// Works on the text alone, so the path need not exist. With "/w" as the current folder, "x/../y"
// becomes "/w/y"; a ".." at the root is dropped, so "/../a" becomes "/a". Keys of nodes_ must have
// this form, or lookups miss them.
std::string MemoryFileSystem::Canonical(const std::string& path) const {
  const std::string absolute = !path.empty() && path.front() == '/' ? path : Join(current_, path);
  std::vector<std::string> parts;
  for (std::string& part : dosnames::Components(absolute)) {
    if (part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(std::move(part));
  }
  std::string canonical;
  for (const std::string& part : parts) canonical += "/" + part;
  return canonical.empty() ? "/" : canonical;
}

const MemoryFileSystem::Node* MemoryFileSystem::Find(const std::string& path) const {
  const auto found = nodes_.find(Canonical(path));
  return found == nodes_.end() ? nullptr : &found->second;
}

MemoryFileSystem::Node* MemoryFileSystem::Find(const std::string& path) {
  const auto found = nodes_.find(Canonical(path));
  return found == nodes_.end() ? nullptr : &found->second;
}

// Fills in missing parents first, owned like the node itself: "/a/b/c" brings "/a" and "/a/b" when
// they are absent. A node already at the path is overwritten and the new one gets a fresh id, so a
// file added over one that was read counts as a different file.
void MemoryFileSystem::Make(const std::string& path, Node node) {
  const std::string canonical = Canonical(path);
  std::string folder;
  const std::vector<std::string> parts = dosnames::Components(canonical);
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    folder += "/" + parts[i];
    Node& above = nodes_[folder];
    // operator[] has just made the entry when its id is 0, so ids handed out must not be 0.
    // Folders already there keep their id and owner.
    if (above.id == 0) above = Node{true, {}, node.owner, true, next_id_++, now_seconds};
    if (!above.folder) throw std::invalid_argument("a file stands where a folder is wanted: " + folder);
  }
  node.id = next_id_++;
  node.modified = now_seconds;
  nodes_[canonical] = std::move(node);
}

void MemoryFileSystem::Add(const std::string& path, std::string bytes) { Add(path, std::move(bytes), account); }

void MemoryFileSystem::Add(const std::string& path, std::string bytes, unsigned owner) {
  Make(path, Node{false, std::move(bytes), owner, true, 0, 0});
}

void MemoryFileSystem::AddFolder(const std::string& path) { AddFolder(path, account); }

// A folder that is already there is left as it is, and `owner` is then not applied to it.
void MemoryFileSystem::AddFolder(const std::string& path, unsigned owner) {
  if (const Node* node = Find(path); node != nullptr && node->folder) return;
  Make(path, Node{true, {}, owner, true, 0, 0});
}

// nullopt stands for a missing path or a folder, while an empty file gives an empty string.
// DenyReading has no effect here, so a test can still inspect the bytes.
std::optional<std::string> MemoryFileSystem::Contents(const std::string& path) const {
  const Node* node = Find(path);
  if (node == nullptr || node->folder) return std::nullopt;
  return node->bytes;
}

bool MemoryFileSystem::Has(const std::string& path) const { return Find(path) != nullptr; }

void MemoryFileSystem::Remove(const std::string& path) {
  const std::string canonical = Canonical(path);
  // The closing slash keeps neighbours apart: removing "/a/b" takes "/a/b/c" with it but leaves
  // "/a/bc".
  const std::string below = canonical == "/" ? "/" : canonical + "/";
  std::erase_if(nodes_, [&](const auto& entry) {
    return entry.first == canonical || entry.first.compare(0, below.size(), below) == 0;
  });
}

// The owner is copied before Remove destroys the node that `old` points to. The new node has a new
// id and is readable again, even if DenyReading was used on the old one.
void MemoryFileSystem::Replace(const std::string& path, std::string bytes) {
  const Node* old = Find(path);
  const unsigned owner = old != nullptr ? old->owner : account;
  Remove(path);
  Add(path, std::move(bytes), owner);
}

// Moves a file, or a folder with what is below it, keeping ids, owners and times. From "/a" to
// "/b", the entry "/a/x" loses its first two characters and becomes "/b/x".
void MemoryFileSystem::Rename(const std::string& from, const std::string& to) {
  const std::string source = Canonical(from);
  const std::string target = Canonical(to);
  const std::string below = source + "/";
  std::map<std::string, Node> moved;
  for (auto it = nodes_.begin(); it != nodes_.end();) {
    if (it->first == source || it->first.compare(0, below.size(), below) == 0) {
      moved[target + it->first.substr(source.size())] = std::move(it->second);
      it = nodes_.erase(it);
    } else {
      ++it;
    }
  }
  // The moved nodes are held outside the map at this point, so clearing the target cannot take
  // them too. It has to come before merge, which leaves a key that is already present untouched.
  Remove(target);
  nodes_.merge(moved);
}

// Only OpenForReading looks at this flag; writing and appending to the file still work.
void MemoryFileSystem::DenyReading(const std::string& path) {
  if (Node* node = Find(path)) node->readable = false;
}

std::vector<std::string> MemoryFileSystem::Names(const std::string& path) const {
  const std::string canonical = Canonical(path);
  const std::string below = canonical == "/" ? "/" : canonical + "/";
  std::vector<std::string> names;
  // Paths with the same prefix lie together in the sorted map, so the scan can stop at the first
  // one without it. Below "/a/", "x" is kept and "x/y" skipped as deeper; the empty rest is the
  // root meeting its own prefix.
  for (auto it = nodes_.lower_bound(below); it != nodes_.end(); ++it) {
    if (it->first.compare(0, below.size(), below) != 0) break;
    const std::string rest = it->first.substr(below.size());
    if (!rest.empty() && rest.find('/') == std::string::npos) names.push_back(rest);
  }
  return names;
}

void MemoryFileSystem::SetModified(const std::string& path, long long seconds) {
  if (Node* node = Find(path)) node->modified = seconds;
}

// Leaves the naming rules to dosnames and supplies just the two lookups they need from this tree:
// whether a path is there, and which entry of a folder matches a name regardless of case.
std::string MemoryFileSystem::ResolveDosPath(std::string_view dosPath) {
  dosnames::ResolveSteps steps;
  steps.exists = [this](const std::string& path) { return Has(path); };
  steps.findIgnoringCase = [this](const std::string& folder, std::string_view name) -> std::optional<std::string> {
    const Node* node = Find(folder);
    if (node == nullptr || !node->folder) return std::nullopt;
    // Names() is in byte order: the first match is the one the real search takes.
    for (const std::string& entry : Names(folder)) {
      if (dosnames::SameIgnoringCase(entry, name)) return entry;
    }
    return std::nullopt;
  };
  return dosnames::ResolveDosPath(dosPath, spellings_, steps);
}

void MemoryFileSystem::NoteHostSpelling(std::string_view asWritten) { spellings_.Note(asWritten); }

// Walks from the root so that the error tells what is wrong: a missing step is kFileNotFound,
// while a file in the middle, as in "/a/file/x", is kPathNotFound. Messages show the name as the
// caller wrote it, not the resolved path. The reference stays good until the node is removed.
MemoryFileSystem::Node& MemoryFileSystem::Open(const std::string& resolved, std::string_view shownPath, Want want) {
  const std::vector<std::string> parts = dosnames::Components(Canonical(resolved));
  std::string walked;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    walked += "/" + parts[i];
    Node* node = Find(walked);
    if (node == nullptr) Fail(error::kFileNotFound, "open " + std::string(shownPath) + ": No such file or directory");
    const bool last = i + 1 == parts.size();
    if (!node->folder && !last) Fail(error::kPathNotFound, "open " + std::string(shownPath) + ": Not a directory");
    if (last) {
      if (want == Want::kFile && node->folder) {
        Fail(error::kPathFileAccessError, "not a regular file: " + std::string(shownPath));
      }
      if (want == Want::kFolder && !node->folder) {
        Fail(error::kPathNotFound, "open " + std::string(shownPath) + ": Not a directory");
      }
      return *node;
    }
  }
  // Reached only for the root, which has no components to walk and can be had as a folder but not
  // as a file.
  if (want == Want::kFile) Fail(error::kPathFileAccessError, "not a regular file: " + std::string(shownPath));
  return nodes_.at("/");
}

// `canonical` is set only on success, ready to be passed to Remember. The caller decides whether
// to do that, because remembering ties later writes to this file.
MemoryFileSystem::Node& MemoryFileSystem::OpenForReading(std::string_view dosPath, std::string& canonical) {
  const std::string path = ResolveDosPath(dosPath);
  if (path.empty()) Fail(error::kFileNotFound, "empty file name");
  Node& file = Open(path, dosPath, Want::kFile);
  if (!file.readable) Fail(error::kPermissionDenied, "open " + std::string(dosPath) + ": Permission denied");
  canonical = Canonical(path);
  return file;
}

// Keyed by the DOS name together with the current folder, so a later write under that name finds
// the entry without resolving the name again. The folder's id is kept as well, because replacing a
// text file puts a new node into that folder.
void MemoryFileSystem::Remember(std::string_view dosPath, const std::string& canonical, const Node& file) {
  const Node* folder = Find(dosnames::DirectoryOf(canonical));
  read_[dosnames::IdentityKey(dosPath, current_)] = ReadFile{canonical, file.id, folder != nullptr ? folder->id : 0};
}

std::optional<MemoryFileSystem::ReadFile> MemoryFileSystem::Recalled(std::string_view dosPath) const {
  const auto found = read_.find(dosnames::IdentityKey(dosPath, current_));
  if (found == read_.end()) return std::nullopt;
  return found->second;
}

// Asks without remembering, so a mere check, like FileLength, does not bind later writes to the
// file found now.
bool MemoryFileSystem::FileReadable(std::string_view dosPath) {
  try {
    std::string canonical;
    OpenForReading(dosPath, canonical);
    return true;
  } catch (const FileError&) {
    return false;
  }
}

// Folders count as found too, since Has does not look at the kind of node.
std::optional<std::string> MemoryFileSystem::FoundPath(std::string_view dosPath) {
  const std::string path = ResolveDosPath(dosPath);
  if (path.empty() || !Has(path)) return std::nullopt;
  return path;
}

std::uint64_t MemoryFileSystem::FileLength(std::string_view dosPath) {
  std::string canonical;
  return OpenForReading(dosPath, canonical).bytes.size();
}

TextFileReader MemoryFileSystem::OpenText(std::string_view dosPath, TextFileReader::Trust trust) {
  // Comes before the opening and Remember, so a file refused here is never recorded as one that
  // was read.
  if (trust == TextFileReader::Trust::kHostsOwn) RefuseUnlessHostsOwn(dosPath);
  std::string canonical;
  const Node& file = OpenForReading(dosPath, canonical);
  Remember(dosPath, canonical, file);
  return TextFileReader(std::make_unique<StringSource>(file.bytes), std::string(dosPath), file.owner);
}

std::string MemoryFileSystem::HostsOwnFileRefusal(std::string_view dosPath) {
  try {
    RefuseUnlessHostsOwn(dosPath);
  } catch (const FileError& refusal) {
    return refusal.detail;
  }
  return {};
}

// Accepts a file of the door's account, of the owner of its folder, or of account 0. With the door
// as 1000, a file of 1001 is refused in a folder of 1000 but accepted in a folder of 1001. A
// missing file or folder passes here, and opening it then reports the error.
void MemoryFileSystem::RefuseUnlessHostsOwn(std::string_view dosPath) {
  const std::string path = ResolveDosPath(dosPath);
  if (path.empty()) return;
  const Node* file = Find(path);
  const Node* folder = Find(dosnames::DirectoryOf(Canonical(path)));
  if (file == nullptr || folder == nullptr) return;
  const std::string shown = "\"" + std::string(dosPath) + "\"";
  if (file->folder) Refuse(error::kPathFileAccessError, shown + " is not a regular file: not used");
  if (file->owner != account && file->owner != folder->owner && file->owner != 0) {
    Refuse(error::kPermissionDenied,
           shown + " is a file of " + Account(file->owner) + ", neither the door's nor the folder's owner: not used");
  }
}

// `owners` lists the accounts whose file may be read; null lets any owner through. The owner is
// checked before Remember, but the length after it, so a read past the end still binds later
// writes to this file.
std::vector<std::uint8_t> MemoryFileSystem::ReadRecordFrom(std::string_view dosPath, std::size_t recordSize,
                                                           std::size_t recordNumber,
                                                           const std::vector<unsigned>* owners) {
  const std::size_t offset = dosnames::RecordOffset(recordSize, recordNumber, dosPath);
  std::string canonical;
  const Node& file = OpenForReading(dosPath, canonical);
  if (owners != nullptr && std::find(owners->begin(), owners->end(), file.owner) == owners->end()) {
    std::string others;
    // For owners 1000 and 1001 this builds "not 1000 or 1001".
    for (unsigned owner : *owners) others += (others.empty() ? "not " : " or ") + std::to_string(owner);
    Refuse(error::kPermissionDenied,
           "\"" + std::string(dosPath) + "\" is a file of " + Account(file.owner) + ", " + others + ": not used");
  }
  Remember(dosPath, canonical, file);
  if (offset + recordSize > file.bytes.size()) {
    Fail(error::kInputPastEnd, "record past end of " + std::string(dosPath));
  }
  return std::vector<std::uint8_t>(file.bytes.begin() + std::ptrdiff_t(offset),
                                   file.bytes.begin() + std::ptrdiff_t(offset + recordSize));
}

// `length` is the size of the whole file after the write, not the bytes added. A file exactly at
// the limit still fits, and without a limit everything does.
void MemoryFileSystem::CheckRoom(std::uint64_t length, std::string_view shownPath) const {
  if (file_size_limit && length > *file_size_limit) {
    Fail(error::kDiskFull, "write " + std::string(shownPath) + ": File too large");
  }
}

// Writes to the path remembered from the read, if there was one, and requires the same node to be
// there still. The checks come before the first change, so a failed write leaves the file as it
// was.
void MemoryFileSystem::WriteRecord(std::string_view dosPath, std::size_t recordSize, std::size_t recordNumber,
                                   const std::vector<std::uint8_t>& bytes) {
  const std::size_t offset = dosnames::RecordOffset(recordSize, recordNumber, dosPath);
  if (bytes.size() != recordSize) Fail(error::kFieldOverflow, "record of the wrong size for " + std::string(dosPath));
  const std::optional<ReadFile> known = Recalled(dosPath);
  const std::string path = known ? known->path : ResolveDosPath(dosPath);
  if (path.empty()) Fail(error::kFileNotFound, "empty file name");
  Node& file = Open(path, dosPath, Want::kFile);
  if (known && file.id != known->id) {
    Fail(error::kPathFileAccessError, "no longer the file that was read: " + std::string(dosPath));
  }
  // A record may start right at the end but not beyond it, so no gap arises. With 128-byte records
  // and a file of 256 bytes, offset 256 extends it to 384 bytes, while offset 384 is refused.
  if (offset > file.bytes.size()) Fail(error::kBadRecordNumber, "record past end of " + std::string(dosPath));
  // A record inside the file does not shorten it: 128 bytes at offset 0 of a 256-byte file still
  // count as 256.
  CheckRoom(std::max<std::uint64_t>(file.bytes.size(), offset + recordSize), dosPath);
  if (file.bytes.size() < offset + recordSize) file.bytes.resize(offset + recordSize);
  std::copy(bytes.begin(), bytes.end(), file.bytes.begin() + std::ptrdiff_t(offset));
  file.modified = now_seconds;
}

// A name that was not read before may create a new file, but its folder must exist. After a read,
// the folder and the file must both be the ones seen then; one that has vanished is an error and
// is not created anew.
void MemoryFileSystem::ReplaceTextFile(std::string_view dosPath, const std::vector<std::string>& lines,
                                       std::string_view lineEnd) {
  std::string content = dosnames::JoinLines(lines, lineEnd);
  const std::optional<ReadFile> known = Recalled(dosPath);
  const std::string target = known ? known->path : ResolveDosPath(dosPath);
  if (target.empty()) Fail(error::kFileNotFound, "empty file name");
  const std::string canonical = Canonical(target);
  const Node& folder = Open(dosnames::DirectoryOf(canonical), dosPath, Want::kFolder);
  // Another folder put in the same place has the same path but another id, which only this
  // comparison notices.
  if (known && folder.id != known->folderId) {
    Fail(error::kPathFileAccessError, "no longer the folder that was read from: " + std::string(dosPath));
  }
  const Node* present = Find(canonical);
  if (present == nullptr && known) Fail(error::kFileNotFound, "the file that was read is gone: " + std::string(dosPath));
  if (present != nullptr && present->folder) Fail(error::kPathFileAccessError, "not a regular file: " + std::string(dosPath));
  if (present != nullptr && known && present->id != known->id) {
    Fail(error::kPathFileAccessError, "no longer the file that was read: " + std::string(dosPath));
  }
  CheckRoom(content.size(), dosPath);
  // As a rename over the original: a new file in its place, owned as it was.
  Replace(canonical, std::move(content));
  // Replace has given the file a new id; without remembering it, the next write under this name
  // would be taken for one to a different file.
  Remember(dosPath, canonical, *Find(canonical));
}

// Returns how many files were removed. A name that cannot be resolved counts as nothing to clean
// up, so the caller gets 0 and no exception.
int MemoryFileSystem::RemoveStaleTempFiles(std::string_view dosPath, long long minimumAgeSeconds) {
  const std::optional<ReadFile> known = Recalled(dosPath);
  std::string target;
  try {
    target = known ? known->path : ResolveDosPath(dosPath);
  } catch (const FileError&) {
    return 0;
  }
  if (target.empty()) return 0;
  const std::string folder = dosnames::DirectoryOf(Canonical(target));
  const std::string name = dosnames::NameOf(target);
  int removed = 0;
  // Names returns a list of its own, so removing nodes inside the loop does not disturb it.
  for (const std::string& entry : Names(folder)) {
    if (!dosnames::IsTempNameOf(entry, name, kTempSuffixLength)) continue;
    const std::string path = Join(folder, entry);
    const Node* node = Find(path);
    // Leaves folders, files of other accounts and files that are too young. At time 1000 with a
    // minimum age of 600, a file modified at 400 goes and one modified at 401 stays.
    if (node->folder || node->owner != account || now_seconds - node->modified < minimumAgeSeconds) continue;
    Remove(path);
    ++removed;
  }
  return removed;
}

// Resolves the name afresh and does not consult what was read earlier. An existing file grows in
// place and keeps its id, so a remembered read of it stays valid.
void MemoryFileSystem::AppendLine(std::string_view dosPath, std::string_view line) {
  const std::string path = ResolveDosPath(dosPath);
  if (path.empty()) Fail(error::kFileNotFound, "empty file name");
  // Called for its errors alone: without it, Add would quietly create the missing folders of a new
  // file.
  Open(dosnames::DirectoryOf(Canonical(path)), dosPath, Want::kFolder);
  const std::string whole = LogRecordText(line) + "\r\n";
  Node* file = Find(path);
  if (file != nullptr && file->folder) Fail(error::kPathFileAccessError, "not a regular file: " + std::string(dosPath));
  CheckRoom((file != nullptr ? file->bytes.size() : 0) + whole.size(), dosPath);
  if (file == nullptr) {
    Add(path, whole);
    return;
  }
  file->bytes += whole;
  file->modified = now_seconds;
}

// A missing directory or an empty pattern gives an empty list, not an error. An empty directory
// part means the current folder, and names come back in the byte order of Names.
std::vector<std::string> MemoryFileSystem::ListDosNames(std::string_view directory, std::string_view pattern) {
  const dosnames::Listing listing = dosnames::SplitListing(directory, pattern);
  std::vector<std::string> names;
  if (listing.pattern.empty()) return names;
  std::string resolved = ".";
  if (!listing.directory.empty()) resolved = ResolveDosPath(listing.directory);
  if (resolved.empty()) resolved = ".";
  const Node* folder = Find(resolved);
  if (folder == nullptr || !folder->folder) return names;
  const std::array<char, 11> form = dosnames::PaddedForm(listing.pattern);
  for (const std::string& name : Names(resolved)) {
    if (!dosnames::ValidDosName(name) || !dosnames::WildcardMatch(form, name)) continue;
    // The name comes from this same folder, so Find cannot return null here; subfolders are left
    // out even when their names match.
    if (Find(Join(resolved, name))->folder) continue;
    names.push_back(name);
  }
  return names;
}

std::string MemoryFileSystem::InCurrentFolder(const std::string& name) { return Join(current_, name); }

}  // namespace gazette::testing
