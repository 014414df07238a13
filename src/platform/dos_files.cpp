#include "platform/dos_files.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <initializer_list>
#include <map>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/error_codes.h"
#include "base/text.h"
#include "platform/signals.h"

namespace gazette {

namespace {

// A DOS line is at most a BASIC string; anything longer is a damaged file,
// and refusing it keeps a file without line ends from eating all memory.
constexpr std::size_t kMaxLineLength = 32767;

using error::kBadFileNumber;
using error::kBadRecordNumber;
using error::kFieldOverflow;
using error::kFileNotFound;
using error::kInputPastEnd;
using error::kOutOfStringSpace;
constexpr int kPathFileAccess = error::kPathFileAccessError;

[[noreturn]] void Fail(int code, std::string detail) { throw FileError{code, std::move(detail), false}; }

// The door will not use the file: `why` is for the sysop's log.
[[noreturn]] void Refuse(int code, std::string why) { throw FileError{code, std::move(why), true}; }

[[noreturn]] void FailErrno(int error, std::string_view what, std::string_view path) {
  std::string detail(what);
  detail += " ";
  detail += path;
  detail += ": ";
  detail += std::strerror(error);
  Fail(DosErrorFromErrno(error), std::move(detail));
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

std::string Join(const std::string& directory, std::string_view name) {
  if (directory.empty()) return std::string(name);
  if (directory.back() == '/') return directory + std::string(name);
  return directory + "/" + std::string(name);
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The entry of `directory` whose name equals `name` without regard to case;
// of several, the first in byte order, so the choice never depends on the
// order the file system happens to list them in.
std::optional<std::string> FindIgnoringCase(const std::string& directory, std::string_view name) {
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return std::nullopt;
  std::optional<std::string> best;
  while (const dirent* entry = ::readdir(dir)) {
    std::string_view candidate(entry->d_name);
    if (SameIgnoringCase(candidate, name) && (!best || candidate < *best)) {
      best = std::string(candidate);
    }
  }
  ::closedir(dir);
  return best;
}

// "\" as "/", a leading drive letter dropped.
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

std::string CurrentDirectory() {
  std::string buffer(256, '\0');
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) return std::string(buffer.c_str());
    if (errno != ERANGE) return ".";
    buffer.resize(buffer.size() * 2);
  }
}

std::string Absolute(const std::string& path) {
  if (!path.empty() && path.front() == '/') return path;
  return Join(CurrentDirectory(), path);
}

// A file as it was when read: where it was found and what it was.
struct ReadFile {
  std::string path;       // absolute, as resolved when read
  dev_t dirDevice = 0;    // the folder it was found in
  ino_t dirInode = 0;
  dev_t device = 0;       // the file itself
  ino_t inode = 0;
};

struct HostFiles {
  std::mutex lock;
  // Keyed by the absolute DOS path in capitals, so that every spelling of a
  // name the door uses finds the file that was read under it.
  std::map<std::string, ReadFile> read;
  struct Spelling {
    bool absolute;
    std::vector<std::string> parts;
  };
  std::vector<Spelling> spellings;
};

HostFiles& Files() {
  static HostFiles files;
  return files;
}

std::string KeyOf(std::string_view dosPath) {
  std::string key = Absolute(NormalDosPath(dosPath));
  for (char& c : key) c = Upper(c);
  std::string collapsed;
  for (char c : key) {
    if (c == '/' && !collapsed.empty() && collapsed.back() == '/') continue;
    collapsed.push_back(c);
  }
  return collapsed;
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

void Remember(std::string_view dosPath, const std::string& resolved, const struct stat& file) {
  ReadFile entry;
  entry.path = Absolute(resolved);
  struct stat dir;
  if (::stat(DirectoryOf(entry.path).c_str(), &dir) != 0) return;
  entry.dirDevice = dir.st_dev;
  entry.dirInode = dir.st_ino;
  entry.device = file.st_dev;
  entry.inode = file.st_ino;
  HostFiles& files = Files();
  std::lock_guard<std::mutex> hold(files.lock);
  files.read[KeyOf(dosPath)] = std::move(entry);
}

std::optional<ReadFile> Recalled(std::string_view dosPath) {
  HostFiles& files = Files();
  std::lock_guard<std::mutex> hold(files.lock);
  const auto found = files.read.find(KeyOf(dosPath));
  if (found == files.read.end()) return std::nullopt;
  return found->second;
}

// For each component of `parts`, the host's own spelling of it where a
// noted host path agrees with `parts` from the start but for case.
std::vector<std::string> HostSpellingOf(bool absolute, const std::vector<std::string>& parts) {
  std::vector<std::string> best;
  HostFiles& files = Files();
  std::lock_guard<std::mutex> hold(files.lock);
  for (const HostFiles::Spelling& spelling : files.spellings) {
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

bool SameFile(const struct stat& st, dev_t device, ino_t inode) {
  return st.st_dev == device && st.st_ino == inode;
}

// Opens `path` for reading without ever blocking (a FIFO planted where a
// drop file should be must not hang the door) and only as a regular file.
int OpenRegularForRead(const std::string& path, std::string_view shownPath) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) FailErrno(errno, "open", shownPath);
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    FailErrno(error, "stat", shownPath);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    Fail(kPathFileAccess, "not a regular file: " + std::string(shownPath));
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }
  int get() const { return fd_; }
  // Closes now, so that a failing close (NFS, quota) is seen and reported.
  int Close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

void WriteAll(int fd, std::string_view bytes, std::string_view shownPath) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      FailErrno(errno, "write", shownPath);
    }
    if (n == 0) FailErrno(ENOSPC, "write", shownPath);
    done += std::size_t(n);
  }
}

bool ValidDosChar(unsigned char c) {
  if (c >= 128) return true;
  if (c <= 32) return false;
  static constexpr std::string_view kForbidden = "\"*+,/:;<=>?[\\]|.";
  return kForbidden.find(char(c)) == std::string_view::npos && c != 127;
}

// NAME.EXT with a name of 1-8 and an extension of 0-3 valid characters.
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

// The eleven-character directory-entry form of a name or pattern: the name
// padded to 8, the extension to 3; a "*" fills the rest of its part with "?".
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
      form[starts[p] + k++] = Upper(c);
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

}  // namespace

int DosErrorFromErrno(int error) {
  switch (error) {
    case ENOENT:
      return error::kFileNotFound;
    case ENOTDIR:
    case ELOOP:
      return error::kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
    case EAGAIN:
    case EBUSY:
      return error::kPermissionDenied;  // DOS reports sharing and write-protect faults so
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return error::kDiskFull;
    case EEXIST:
      return error::kFileAlreadyExists;
    case EISDIR:
      return error::kPathFileAccessError;
    case ENAMETOOLONG:
    case EINVAL:
      return error::kBadFileName;
    case ENXIO:
    case ENODEV:
      return error::kDeviceUnavailable;
    case EMFILE:
    case ENFILE:
      return error::kTooManyFiles;
    case EBADF:
      return error::kBadFileNumber;
    case ENOMEM:
      return error::kOutOfMemory;
    default:
      return error::kDeviceIoError;
  }
}

namespace {

struct Spelling {
  std::string name;
  uid_t owner = 0;
};

// Every entry of `directory` equal to `name` but for case, in byte order,
// with the account that owns the entry itself (a link's own owner).
std::vector<Spelling> SpellingsIgnoringCase(const std::string& directory, std::string_view name) {
  std::vector<Spelling> found;
  const std::string where = directory.empty() ? "." : directory;
  DIR* dir = ::opendir(where.c_str());
  if (dir == nullptr) return found;
  while (const dirent* entry = ::readdir(dir)) {
    if (!SameIgnoringCase(entry->d_name, name)) continue;
    struct stat st;
    if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    found.push_back(Spelling{entry->d_name, st.st_uid});
  }
  ::closedir(dir);
  std::sort(found.begin(), found.end(), [](const Spelling& a, const Spelling& b) { return a.name < b.name; });
  return found;
}

// The spelling of `part` to take in `directory`, which accounts besides its
// owner may write to (`folder`); empty when there is none. See
// ResolveDosPath for the rule.
std::string TrustedSpelling(const std::string& directory, const struct stat& folder, const std::string& part,
                            const std::string& hostSpelling, std::string_view dosPath) {
  std::vector<Spelling> spellings = SpellingsIgnoringCase(directory, part);
  if (spellings.size() > 1) {
    std::vector<Spelling> trusted;
    for (const Spelling& s : spellings) {
      if (s.owner == ::geteuid() || s.owner == folder.st_uid || s.owner == 0) trusted.push_back(s);
    }
    if (trusted.empty()) {
      std::string names;
      for (const Spelling& s : spellings) {
        names += names.empty() ? "" : " and ";
        names += "\"" + Join(directory, s.name) + "\" (account " + std::to_string(s.owner) + ")";
      }
      FileError refusal{kPathFileAccess,
                        names + " are one name but for case, and none belongs to the door's account or the "
                                "folder's owner: \"" + std::string(dosPath) + "\" is not used",
                        true};
      throw refusal;
    }
    spellings = std::move(trusted);
  }
  for (const std::string& wanted : {hostSpelling, part}) {
    for (const Spelling& s : spellings) {
      if (s.name == wanted) return s.name;
    }
  }
  return spellings.empty() ? std::string() : spellings.front().name;
}

bool OthersMayWrite(const std::string& directory, struct stat& folder) {
  return ::stat(directory.empty() ? "." : directory.c_str(), &folder) == 0 && (folder.st_mode & 022) != 0;
}

}  // namespace

std::string ResolveDosPath(std::string_view dosPath) {
  const std::string path = NormalDosPath(dosPath);
  if (path.empty()) return path;

  const bool absolute = path.front() == '/';
  const std::vector<std::string> parts = Components(path);
  const std::vector<std::string> host = HostSpellingOf(absolute, parts);

  std::string resolved = absolute ? "/" : "";
  bool found = true;  // whether every component so far exists
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    struct stat folder;
    if (found && part != "." && part != ".." && OthersMayWrite(resolved, folder)) {
      // Another account may have made a look-alike of the name here.
      const std::string taken = TrustedSpelling(resolved, folder, part, i < host.size() ? host[i] : part, dosPath);
      found = !taken.empty();
      resolved = Join(resolved, found ? taken : part);
      continue;
    }
    if (found && i < host.size() && host[i] != part) {
      // The host's own spelling, when it exists, is the host's file.
      const std::string spelled = Join(resolved, host[i]);
      if (Exists(spelled)) {
        resolved = spelled;
        continue;
      }
    }
    const std::string exact = Join(resolved, part);
    if (!found || part == "." || part == ".." || Exists(exact)) {
      resolved = exact;
      found = found && Exists(exact);
      continue;
    }
    if (std::optional<std::string> match = FindIgnoringCase(resolved, part)) {
      resolved = Join(resolved, *match);
    } else {
      resolved = exact;
      found = false;
    }
  }
  return resolved;
}

void NoteHostSpelling(std::string_view asWritten) {
  const std::string path = NormalDosPath(asWritten);
  if (path.empty()) return;
  HostFiles::Spelling spelling{path.front() == '/', Components(path)};
  HostFiles& files = Files();
  std::lock_guard<std::mutex> hold(files.lock);
  files.spellings.push_back(std::move(spelling));
}

void ForgetHostFilesForTesting() {
  HostFiles& files = Files();
  std::lock_guard<std::mutex> hold(files.lock);
  files.read.clear();
  files.spellings.clear();
}

bool FileReadable(std::string_view dosPath) {
  try {
    const std::string path = ResolveDosPath(dosPath);
    if (path.empty()) return false;
    Descriptor fd(OpenRegularForRead(path, dosPath));
    return true;
  } catch (const FileError&) {
    return false;
  }
}

std::optional<std::string> FoundPath(std::string_view dosPath) {
  try {
    const std::string path = ResolveDosPath(dosPath);
    if (path.empty() || !Exists(path)) return std::nullopt;
    return path;
  } catch (const FileError&) {
    return std::nullopt;  // a path the door refuses to resolve names nothing
  }
}

std::uint64_t FileLength(std::string_view dosPath) {
  const std::string path = ResolveDosPath(dosPath);
  if (path.empty()) Fail(kFileNotFound, "empty file name");
  Descriptor fd(OpenRegularForRead(path, dosPath));
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) FailErrno(errno, "stat", dosPath);
  return std::uint64_t(st.st_size);
}

struct TextFileReader::Impl {
  std::string path;
  std::string firstLineEnd;
  int fd = -1;
  unsigned owner = 0;
  std::array<char, 4096> buffer{};
  std::size_t start = 0;
  std::size_t end = 0;
  bool eof = false;  // the descriptor is exhausted or a Ctrl-Z was seen

  ~Impl() {
    if (fd >= 0) ::close(fd);
  }

  // The next byte without taking it; empty at the end of the file.
  std::optional<char> Peek() {
    if (start == end && !eof) Fill();
    if (start == end) return std::nullopt;
    if (buffer[start] == '\x1a') {
      eof = true;
      start = end;
      return std::nullopt;
    }
    return buffer[start];
  }

  void Fill() {
    if (fd < 0) Fail(kBadFileNumber, "read after close: " + path);
    for (;;) {
      const ssize_t n = ::read(fd, buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) FailErrno(errno, "read", path);
      start = 0;
      end = std::size_t(n);
      if (n == 0) eof = true;
      return;
    }
  }
};

namespace {

// The descriptor for reading of the file the O_PATH descriptor `fd` holds,
// without going through a name again.
int ReopenForRead(int fd, std::string_view shownPath) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  const int raw = ::open(self.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (raw < 0) FailErrno(errno, "open", shownPath);
  const int flags = ::fcntl(raw, F_GETFL);
  if (flags >= 0) ::fcntl(raw, F_SETFL, flags & ~O_NONBLOCK);
  return raw;
}

// Who may own the links on the way to a file and the file itself.
struct WalkRule {
  std::function<bool(uid_t)> trusted;
  std::string others;           // the accounts that are not, in words for the log
  bool lastMayBeLink = true;    // else a link as the last name is refused
};

// Opens `path` for reading, following each symbolic link itself, so that
// what is checked is what is opened: every link on the way and the regular
// file at the end must pass `rule`.
int OpenThroughTrustedLinks(const std::string& path, std::string_view shownPath, const WalkRule& rule) {
  const auto account = [](uid_t uid) { return "account " + std::to_string(uid); };
  const std::string shown = "\"" + std::string(shownPath) + "\"";
  std::vector<std::string> todo = Components(path);
  std::reverse(todo.begin(), todo.end());  // the next component last
  const std::size_t last = todo.empty() ? 0 : 1;
  Descriptor at(::open(path.front() == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (at.get() < 0) FailErrno(errno, "open", shownPath);
  int links = 0;
  bool following = false;  // inside a link's target, no longer the name as given
  std::string walked = path.front() == '/' ? "/" : "";
  while (!todo.empty()) {
    const bool lastGiven = !following && todo.size() == last;
    const std::string name = std::move(todo.back());
    todo.pop_back();
    Descriptor next(::openat(at.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() < 0) FailErrno(errno, "open", shownPath);
    struct stat st;
    if (::fstat(next.get(), &st) != 0) FailErrno(errno, "stat", shownPath);
    const std::string here = Join(walked, name);
    if (S_ISLNK(st.st_mode)) {
      if (lastGiven && !rule.lastMayBeLink) Refuse(kPathFileAccess, shown + " is a symbolic link, not followed: not used");
      if (!rule.trusted(st.st_uid)) {
        Refuse(kPathFileAccess, shown + " leads through the link \"" + here + "\" of " + account(st.st_uid) + ", " +
                                    rule.others + ": not used");
      }
      if (++links > 40) FailErrno(ELOOP, "open", shownPath);
      std::string target(PATH_MAX, '\0');
      const ssize_t n = ::readlinkat(next.get(), "", target.data(), target.size());
      if (n < 0) FailErrno(errno, "read the link", shownPath);
      target.resize(std::size_t(n));
      std::vector<std::string> parts = Components(target);
      for (auto part = parts.rbegin(); part != parts.rend(); ++part) todo.push_back(*part);
      if (lastGiven) following = true;
      if (!target.empty() && target.front() == '/') {
        at = Descriptor(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (at.get() < 0) FailErrno(errno, "open", shownPath);
        walked = "/";
      }
      continue;
    }
    if (todo.empty()) {
      if (!S_ISREG(st.st_mode)) Refuse(kPathFileAccess, shown + " is not a regular file: not used");
      if (!rule.trusted(st.st_uid)) {
        Refuse(error::kPermissionDenied, shown + " is a file of " + account(st.st_uid) + ", " + rule.others +
                                             ": not used");
      }
      return ReopenForRead(next.get(), shownPath);
    }
    walked = here;
    at = std::move(next);
  }
  Fail(kFileNotFound, "empty file name");
}

// Opens `path` for reading as HostsOwnFileRefusal describes.
int OpenHostsOwn(const std::string& path, std::string_view shownPath) {
  struct stat folder;
  if (::stat(DirectoryOf(path).c_str(), &folder) != 0) FailErrno(errno, "stat the folder of", shownPath);
  WalkRule rule;
  // Root could change the file anyway.
  rule.trusted = [owner = folder.st_uid](uid_t uid) { return uid == ::geteuid() || uid == owner || uid == 0; };
  rule.others = "neither the door's nor the folder's owner";
  return OpenThroughTrustedLinks(path, shownPath, rule);
}

}  // namespace

std::string HostsOwnFileRefusal(std::string_view dosPath) {
  try {
    const std::string path = ResolveDosPath(dosPath);
    if (path.empty()) return {};
    Descriptor fd(OpenHostsOwn(path, dosPath));
  } catch (const FileError& failure) {
    if (failure.refused) return failure.detail;
  }
  return {};
}

TextFileReader::TextFileReader(std::string_view dosPath, Trust trust) : impl_(std::make_unique<Impl>()) {
  impl_->path = std::string(dosPath);
  const std::string path = ResolveDosPath(dosPath);
  if (path.empty()) Fail(kFileNotFound, "empty file name");
  impl_->fd = trust == Trust::kHostsOwn ? OpenHostsOwn(path, dosPath) : OpenRegularForRead(path, dosPath);
  struct stat st;
  if (::fstat(impl_->fd, &st) == 0) {
    Remember(dosPath, path, st);
    impl_->owner = st.st_uid;
  }
  struct stat name;
  if (::lstat(path.c_str(), &name) == 0 && S_ISLNK(name.st_mode)) impl_->owner = name.st_uid;
}

unsigned TextFileReader::Owner() const { return impl_->owner; }

TextFileReader::~TextFileReader() = default;

namespace {

// The first CR, LF or Ctrl-Z in [from, to), or `to`.
const char* LineMarkIn(const char* from, const char* to) {
  const char* stop = to;
  for (const char mark : {'\r', '\n', '\x1a'}) {
    if (const void* hit = std::memchr(from, mark, static_cast<std::size_t>(stop - from))) {
      stop = static_cast<const char*>(hit);
    }
  }
  return stop;
}

}  // namespace

std::optional<std::string> TextFileReader::ReadLine() {
  Impl& in = *impl_;
  if (in.fd < 0) Fail(kBadFileNumber, "read after close: " + in.path);
  if (!in.Peek()) return std::nullopt;
  std::string line;
  // The buffer is taken a run at a time, up to the next CR, LF or Ctrl-Z:
  // a long category is read line after line for every screen.
  while (in.Peek()) {
    const char* from = in.buffer.data() + in.start;
    const char* to = in.buffer.data() + in.end;
    const char* stop = LineMarkIn(from, to);
    const auto run = static_cast<std::size_t>(stop - from);
    if (line.size() + run > kMaxLineLength) Fail(kOutOfStringSpace, "line too long in " + in.path);
    line.append(from, run);
    in.start += run;
    if (stop == to || *stop == '\x1a') continue;  // refill, or Peek ends the file
    ++in.start;
    const char end = *stop;
    const bool crLf = end == '\r' && in.Peek() == '\n';
    if (crLf) ++in.start;
    if (in.firstLineEnd.empty()) in.firstLineEnd = crLf ? "\r\n" : std::string(1, end);
    return line;
  }
  return line;
}

std::optional<std::string> TextFileReader::ReadLinePart(std::size_t maxLength, bool& ended) {
  std::string part;
  if (!ReadLinePart(maxLength, ended, part)) return std::nullopt;
  return part;
}

bool TextFileReader::ReadLinePart(std::size_t maxLength, bool& ended, std::string& part) {
  Impl& in = *impl_;
  if (in.fd < 0) Fail(kBadFileNumber, "read after close: " + in.path);
  ended = false;
  part.clear();
  if (!in.Peek()) return false;
  if (maxLength == 0) maxLength = 1;
  while (std::optional<char> c = in.Peek()) {
    if (*c == '\n' || *c == '\r') {
      const char end = *c;
      ++in.start;
      const bool crLf = end == '\r' && in.Peek() == '\n';
      if (crLf) ++in.start;
      if (in.firstLineEnd.empty()) in.firstLineEnd = crLf ? "\r\n" : std::string(1, end);
      ended = true;
      return true;
    }
    if (part.size() == maxLength) return true;
    // A run up to the next CR, LF or Ctrl-Z, the part's end or the buffer's
    // end, taken at once; *c itself is none of them.
    const char* from = in.buffer.data() + in.start;
    const char* to = from + std::min(in.end - in.start, maxLength - part.size());
    const char* stop = LineMarkIn(from, to);
    part.append(from, static_cast<std::size_t>(stop - from));
    in.start += static_cast<std::size_t>(stop - from);
  }
  // The file (or a Ctrl-Z) ends the last line.
  ended = true;
  return true;
}

std::string TextFileReader::ReadLineOrFail() {
  std::optional<std::string> line = ReadLine();
  if (!line) Fail(kInputPastEnd, "input past end of " + impl_->path);
  return std::move(*line);
}

bool TextFileReader::AtEnd() {
  if (impl_->fd < 0) return true;
  return !impl_->Peek();
}

const std::string& TextFileReader::FirstLineEnd() const { return impl_->firstLineEnd; }

void TextFileReader::Close() {
  if (impl_->fd >= 0) ::close(impl_->fd);
  impl_->fd = -1;
}

std::vector<std::string> ReadTextLines(std::string_view dosPath, std::size_t maxLines,
                                       std::string* lineEnd) {
  TextFileReader reader(dosPath);
  std::vector<std::string> lines;
  while (lines.size() < maxLines) {
    std::optional<std::string> line = reader.ReadLine();
    if (!line) break;
    lines.push_back(std::move(*line));
  }
  if (lineEnd != nullptr) *lineEnd = reader.FirstLineEnd();
  return lines;
}

namespace {

off_t RecordOffset(std::size_t recordSize, std::size_t recordNumber, std::string_view path) {
  if (recordSize == 0 || recordNumber == 0 ||
      recordNumber - 1 > std::size_t(LLONG_MAX) / 2 / recordSize) {
    Fail(kBadRecordNumber, "bad record number in " + std::string(path));
  }
  return off_t((recordNumber - 1) * recordSize);
}

}  // namespace

namespace {

// Opens the file a host's file named, as ReadRecordOwnedBy describes: no
// link as its own name, and links of `owners` alone on the way to it.
int OpenOwnedForRead(const std::string& path, std::string_view shownPath, const std::vector<unsigned>& owners) {
  WalkRule rule;
  rule.trusted = [&owners](uid_t uid) { return std::find(owners.begin(), owners.end(), unsigned(uid)) != owners.end(); };
  for (unsigned owner : owners) rule.others += (rule.others.empty() ? "not " : " or ") + std::to_string(owner);
  rule.lastMayBeLink = false;
  return OpenThroughTrustedLinks(path, shownPath, rule);
}

std::vector<std::uint8_t> ReadRecordFrom(std::string_view dosPath, std::size_t recordSize, std::size_t recordNumber,
                                         const std::vector<unsigned>* owners) {
  const off_t offset = RecordOffset(recordSize, recordNumber, dosPath);
  const std::string path = ResolveDosPath(dosPath);
  if (path.empty()) Fail(kFileNotFound, "empty file name");
  Descriptor fd(owners != nullptr ? OpenOwnedForRead(path, dosPath, *owners) : OpenRegularForRead(path, dosPath));
  struct stat st;
  if (::fstat(fd.get(), &st) == 0) Remember(dosPath, path, st);
  std::vector<std::uint8_t> bytes(recordSize);
  std::size_t done = 0;
  while (done < recordSize) {
    const ssize_t n = ::pread(fd.get(), bytes.data() + done, recordSize - done, offset + off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) FailErrno(errno, "read", dosPath);
    if (n == 0) Fail(kInputPastEnd, "record past end of " + std::string(dosPath));
    done += std::size_t(n);
  }
  return bytes;
}

}  // namespace

std::vector<std::uint8_t> ReadRecord(std::string_view dosPath, std::size_t recordSize,
                                     std::size_t recordNumber) {
  return ReadRecordFrom(dosPath, recordSize, recordNumber, nullptr);
}

std::vector<std::uint8_t> ReadRecordOwnedBy(std::string_view dosPath, std::size_t recordSize,
                                            std::size_t recordNumber, const std::vector<unsigned>& owners) {
  return ReadRecordFrom(dosPath, recordSize, recordNumber, &owners);
}

void WriteRecord(std::string_view dosPath, std::size_t recordSize, std::size_t recordNumber,
                 const std::vector<std::uint8_t>& bytes) {
  const off_t offset = RecordOffset(recordSize, recordNumber, dosPath);
  if (bytes.size() != recordSize) Fail(kFieldOverflow, "record of the wrong size for " + std::string(dosPath));
  const std::optional<ReadFile> known = Recalled(dosPath);
  const std::string path = known ? known->path : ResolveDosPath(dosPath);
  if (path.empty()) Fail(kFileNotFound, "empty file name");
  // The record goes back into the file it came from; a file that has gone
  // away is not recreated as a sparse file of zeros around one record. The
  // kernel's own rules for following links apply to the open, and what it
  // opened must be the file that was read.
  const int raw = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (raw < 0) FailErrno(errno, "open", dosPath);
  Descriptor fd(raw);
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) FailErrno(errno, "stat", dosPath);
  if (!S_ISREG(st.st_mode)) Fail(kPathFileAccess, "not a regular file: " + std::string(dosPath));
  if (known && !SameFile(st, known->device, known->inode)) {
    Fail(kPathFileAccess, "no longer the file that was read: " + std::string(dosPath));
  }
  // Nor is a record put past the end of a file that shrank since it was
  // read: the gap would read as records of zeros that nobody wrote.
  if (offset > st.st_size) Fail(kBadRecordNumber, "record past end of " + std::string(dosPath));
  std::size_t done = 0;
  while (done < recordSize) {
    const ssize_t n = ::pwrite(fd.get(), bytes.data() + done, recordSize - done, offset + off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) FailErrno(errno, "write", dosPath);
    if (n == 0) FailErrno(ENOSPC, "write", dosPath);
    done += std::size_t(n);
  }
  if (::fsync(fd.get()) != 0 && errno != EINVAL) FailErrno(errno, "sync", dosPath);
  if (fd.Close() != 0) FailErrno(errno, "close", dosPath);
}

namespace {

std::string TempNameFor(const std::string& name) { return "." + name + "." + RandomLetters(kTempSuffixLength); }

bool IsTempNameOf(std::string_view candidate, const std::string& name) {
  const std::size_t stem = name.size() + 2;
  if (candidate.size() != stem + kTempSuffixLength) return false;
  if (candidate[0] != '.' || candidate.substr(1, name.size()) != name || candidate[stem - 1] != '.') {
    return false;
  }
  for (char c : candidate.substr(stem)) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!letter) return false;
  }
  return true;
}

bool IsOneOf(int error, std::initializer_list<int> errors) {
  return std::find(errors.begin(), errors.end(), error) != errors.end();
}

// The folder a file to be written lies in, opened, and checked to be the
// folder the file was read from.
int OpenFolderOf(const std::string& target, const std::optional<ReadFile>& known,
                 std::string_view dosPath) {
  const std::string directory = DirectoryOf(target);
  const int raw = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (raw < 0) FailErrno(errno, "open the folder of", dosPath);
  struct stat st;
  if (::fstat(raw, &st) != 0) {
    const int error = errno;
    ::close(raw);
    FailErrno(error, "stat the folder of", dosPath);
  }
  if (known && !SameFile(st, known->dirDevice, known->dirInode)) {
    ::close(raw);
    Fail(kPathFileAccess, "no longer the folder that was read from: " + std::string(dosPath));
  }
  return raw;
}

// Writes `content` through a new file beside `name` that is renamed over
// it. False, with nothing changed, where that cannot keep the file as the
// host had it (no new file may be made in the folder, the owner or group
// cannot be given to it, the folder refuses the rename); a failure that
// would hit a rewrite in place as well is thrown. `existing` is the file
// replaced (null when there is none yet); `made` receives the new file.
bool ReplaceByRename(int dir, const std::string& directory, const std::string& name,
                     const struct stat* existing, const std::string& content,
                     std::string_view dosPath, struct stat* made) {
  std::string temp;
  int raw = -1;
  for (int attempt = 0; attempt < 100 && raw < 0; ++attempt) {
    temp = TempNameFor(name);
    raw = ::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (raw < 0 && errno != EEXIST) break;
  }
  if (raw < 0) {
    if (existing != nullptr && IsOneOf(errno, {EACCES, EPERM, EROFS, ENOSPC, EDQUOT, EEXIST})) return false;
    FailErrno(errno, "create a temporary file beside", dosPath);
  }
  // Should the hang-up watchdog end the process in the middle, it takes
  // this file away rather than leave it for nobody to remove.
  std::optional<WatchdogRemovesFile> removal;
  removal.emplace(Join(Absolute(directory), temp));
  Descriptor fd(raw);
  auto discard = [&] { ::unlinkat(dir, temp.c_str(), 0); };
  try {
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) FailErrno(errno, "stat", dosPath);
    if (existing != nullptr) {
      if ((st.st_uid != existing->st_uid || st.st_gid != existing->st_gid) &&
          ::fchown(fd.get(), existing->st_uid, existing->st_gid) != 0) {
        // The new file would belong to the door, not to the host.
        discard();
        return false;
      }
      if (::fchmod(fd.get(), existing->st_mode & 07777) != 0) FailErrno(errno, "chmod", dosPath);
    } else {
      const mode_t mask = ::umask(0);
      ::umask(mask);
      if (::fchmod(fd.get(), 0666 & ~mask) != 0) FailErrno(errno, "chmod", dosPath);
    }
    WriteAll(fd.get(), content, dosPath);
    if (::fsync(fd.get()) != 0) FailErrno(errno, "sync", dosPath);
    if (::fstat(fd.get(), made) != 0) FailErrno(errno, "stat", dosPath);
    if (fd.Close() != 0) FailErrno(errno, "close", dosPath);
    if (::renameat(dir, temp.c_str(), dir, name.c_str()) != 0) {
      const int error = errno;
      if (existing != nullptr && IsOneOf(error, {EACCES, EPERM, EBUSY})) {
        discard();
        return false;
      }
      FailErrno(error, "rename over", dosPath);
    }
    // The name is the drop file's now, not a temporary file's.
    removal.reset();
  } catch (const FileError&) {
    discard();
    throw;
  }
  // Make the rename itself durable; a failure here no longer risks the file.
  ::fsync(dir);
  return true;
}

// Rewrites the file `name` in `dir`, which must still be `expected`, in
// place: its owner, mode and every name it has are kept.
void RewriteInPlace(int dir, const std::string& name, const struct stat& expected,
                    const std::string& content, std::string_view dosPath) {
  const int raw = ::openat(dir, name.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (raw < 0) FailErrno(errno, "open", dosPath);
  Descriptor fd(raw);
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) FailErrno(errno, "stat", dosPath);
  if (!S_ISREG(st.st_mode) || !SameFile(st, expected.st_dev, expected.st_ino)) {
    Fail(kPathFileAccess, "no longer the file that was read: " + std::string(dosPath));
  }
  // Room first: a disk that fills, or a file-size limit reached, halfway
  // through must not leave the host a file cut short.
  rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      content.size() > limit.rlim_cur) {
    FailErrno(EFBIG, "write", dosPath);
  }
#ifdef FALLOC_FL_KEEP_SIZE
  if (off_t(content.size()) > st.st_size &&
      ::fallocate(fd.get(), FALLOC_FL_KEEP_SIZE, 0, off_t(content.size())) != 0 &&
      !IsOneOf(errno, {EOPNOTSUPP, ENOSYS, EINVAL})) {
    FailErrno(errno, "make room in", dosPath);
  }
#endif
  std::size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = ::pwrite(fd.get(), content.data() + done, content.size() - done, off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) FailErrno(errno, "write", dosPath);
    if (n == 0) FailErrno(ENOSPC, "write", dosPath);
    done += std::size_t(n);
  }
  if (::ftruncate(fd.get(), off_t(content.size())) != 0) FailErrno(errno, "truncate", dosPath);
  if (::fsync(fd.get()) != 0) FailErrno(errno, "sync", dosPath);
  if (fd.Close() != 0) FailErrno(errno, "close", dosPath);
}

}  // namespace

void ReplaceTextFile(std::string_view dosPath, const std::vector<std::string>& lines,
                     std::string_view lineEnd) {
  std::string content;
  for (const std::string& line : lines) {
    content += line;
    content += lineEnd;
  }
  const std::optional<ReadFile> known = Recalled(dosPath);
  const std::string target = known ? known->path : ResolveDosPath(dosPath);
  if (target.empty()) Fail(kFileNotFound, "empty file name");
  const std::string directory = DirectoryOf(target);
  const std::string name = NameOf(target);
  Descriptor dir(OpenFolderOf(target, known, dosPath));

  struct stat entry;
  const bool present = ::fstatat(dir.get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0;
  if (!present && errno != ENOENT) FailErrno(errno, "stat", dosPath);
  if (!present && known) Fail(kFileNotFound, "the file that was read is gone: " + std::string(dosPath));
  struct stat st{};
  if (present) {
    // Opened as the kernel allows (its protection of links in shared
    // folders applies), then checked to be the file that was read.
    const int raw = ::openat(dir.get(), name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (raw < 0) FailErrno(errno, "open", dosPath);
    Descriptor file(raw);
    if (::fstat(file.get(), &st) != 0) FailErrno(errno, "stat", dosPath);
    if (!S_ISREG(st.st_mode)) Fail(kPathFileAccess, "not a regular file: " + std::string(dosPath));
    if (known && !SameFile(st, known->device, known->inode)) {
      Fail(kPathFileAccess, "no longer the file that was read: " + std::string(dosPath));
    }
  }

  // A rename would put a regular file in the place of a link, and would
  // take the text away from the file's other names.
  const bool renameKeepsLinks = !present || (!S_ISLNK(entry.st_mode) && st.st_nlink == 1);
  struct stat written{};
  if (renameKeepsLinks &&
      ReplaceByRename(dir.get(), directory, name, present ? &st : nullptr, content, dosPath, &written)) {
  } else {
    RewriteInPlace(dir.get(), name, st, content, dosPath);
    written = st;
  }
  // A second write-back in the same run goes to the file written now.
  Remember(dosPath, target, written);
}

int RemoveStaleTempFiles(std::string_view dosPath, long long minimumAgeSeconds) {
  const std::optional<ReadFile> known = Recalled(dosPath);
  std::string target;
  try {
    target = known ? known->path : ResolveDosPath(dosPath);
  } catch (const FileError&) {
    return 0;
  }
  if (target.empty()) return 0;
  const std::string name = NameOf(target);
  const int raw = ::open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (raw < 0) return 0;
  Descriptor dir(raw);
  const int listing = ::dup(dir.get());
  if (listing < 0) return 0;
  DIR* entries = ::fdopendir(listing);
  if (entries == nullptr) {
    ::close(listing);
    return 0;
  }
  std::vector<std::string> stale;
  const long long now = ::time(nullptr);
  while (const dirent* entry = ::readdir(entries)) {
    if (!IsTempNameOf(entry->d_name, name)) continue;
    struct stat st;
    if (::fstatat(dir.get(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    // Every write of a write-back moves the time of last change on.
    if (now - (long long)st.st_mtime >= minimumAgeSeconds) stale.emplace_back(entry->d_name);
  }
  ::closedir(entries);
  int removed = 0;
  for (const std::string& temp : stale) {
    if (::unlinkat(dir.get(), temp.c_str(), 0) == 0) ++removed;
  }
  return removed;
}

std::string LogRecordText(std::string_view text) { return MaskControls(text, ' '); }

void AppendLine(std::string_view dosPath, std::string_view line) {
  const std::string path = ResolveDosPath(dosPath);
  if (path.empty()) Fail(kFileNotFound, "empty file name");
  // Non-blocking, so a FIFO without a reader fails instead of hanging; never
  // through a link, so a log planted as one cannot carry the line elsewhere.
  const int raw = ::open(path.c_str(),
                         O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
  if (raw < 0) FailErrno(errno, "open", dosPath);
  Descriptor fd(raw);
  struct stat info;
  if (::fstat(fd.get(), &info) != 0) FailErrno(errno, "stat", dosPath);
  if (!S_ISREG(info.st_mode)) Fail(kPathFileAccess, "not a regular file: " + std::string(dosPath));
  std::string whole = LogRecordText(line);
  whole += "\r\n";
  // One write(2): with O_APPEND the kernel places it at the end as a unit.
  for (;;) {
    const ssize_t n = ::write(fd.get(), whole.data(), whole.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) FailErrno(errno, "append to", dosPath);
    if (std::size_t(n) != whole.size()) {
      // The disk filled inside the line. Left there, the part would have
      // the next node's line glued to it; it is taken back while it is
      // still the end of the file (never cutting a line appended since).
      const off_t end = ::lseek(fd.get(), 0, SEEK_CUR);
      struct stat st;
      if (end >= n && ::fstat(fd.get(), &st) == 0 && st.st_size == end) {
        [[maybe_unused]] const int ignored = ::ftruncate(fd.get(), end - n);
      }
      FailErrno(ENOSPC, "append to", dosPath);
    }
    break;
  }
  if (fd.Close() != 0) FailErrno(errno, "close", dosPath);
}

std::vector<std::string> ListDosNames(std::string_view directory, std::string_view pattern) {
  std::string_view wanted = pattern.substr(0, pattern.find('\0'));
  std::string dirText(directory);
  // A pattern that carries its own directory ("NEWS\*.USA") searches there.
  const std::size_t slash = wanted.find_last_of("\\/");
  if (slash != std::string_view::npos) {
    dirText = Join(dirText, wanted.substr(0, slash + 1));
    wanted.remove_prefix(slash + 1);
  }
  std::vector<std::string> names;
  if (wanted.empty()) return names;
  std::string resolved = ".";
  try {
    if (!dirText.empty()) resolved = ResolveDosPath(dirText);
  } catch (const FileError&) {
    return names;
  }
  if (resolved.empty()) resolved = ".";
  const std::array<char, 11> form = PaddedForm(wanted);
  DIR* dir = ::opendir(resolved.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (!ValidDosName(name) || !WildcardMatch(form, name)) continue;
    // Only files: a directory that happens to be called NEWS.USA is no news.
    struct stat st;
    if (::stat(Join(resolved, name).c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

int FileExists(std::string_view fileName) {
  if (fileName.empty()) return 0;
  // The whole path: DOS names were short, but a path on this system is as
  // long as the system allows, and a cut one would name some other file.
  const std::string_view name = fileName.substr(0, fileName.find('\0'));
  if (name.empty()) return 0;
  return FileReadable(name) ? -1 : 0;
}

unsigned DoorAccount() { return ::geteuid(); }

void DosVersion(int& major, int& minor) {
  major = 6;
  minor = 22;
}

std::string InCurrentFolder(const std::string& name) { return Absolute(name); }

}  // namespace gazette
