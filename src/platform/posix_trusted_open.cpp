// PosixFileSystem: opening a file for reading only where every name on the
// way to it belongs to accounts the door trusts, and the text files read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <functional>

#include "base/error_codes.h"
#include "platform/posix_file_support.h"
#include "platform/posix_file_system.h"

namespace gazette {

using namespace posixfiles;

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
  constexpr int kPathFileAccess = error::kPathFileAccessError;
  const auto account = [](uid_t uid) { return "account " + std::to_string(uid); };
  const std::string shown = "\"" + std::string(shownPath) + "\"";
  std::vector<std::string> todo = dosnames::Components(path);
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
    const std::string here = dosnames::Join(walked, name);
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
      std::vector<std::string> parts = dosnames::Components(target);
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
  Fail(error::kFileNotFound, "empty file name");
}

// The bytes of an open descriptor, which it closes.
class DescriptorSource : public ByteSource {
 public:
  DescriptorSource(int fd, std::string shownPath) : fd_(fd), path_(std::move(shownPath)) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    for (;;) {
      const ssize_t n = ::read(fd_.get(), buffer, size);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) FailErrno(errno, "read", path_);
      return std::size_t(n);
    }
  }

 private:
  Descriptor fd_;
  std::string path_;
};

}  // namespace

namespace posixfiles {

int OpenHostsOwn(const std::string& path, std::string_view shownPath) {
  struct stat folder;
  if (::stat(dosnames::DirectoryOf(path).c_str(), &folder) != 0) FailErrno(errno, "stat the folder of", shownPath);
  WalkRule rule;
  // Root could change the file anyway.
  rule.trusted = [owner = folder.st_uid](uid_t uid) { return uid == ::geteuid() || uid == owner || uid == 0; };
  rule.others = "neither the door's nor the folder's owner";
  return OpenThroughTrustedLinks(path, shownPath, rule);
}

int OpenOwnedForRead(const std::string& path, std::string_view shownPath, const std::vector<unsigned>& owners) {
  WalkRule rule;
  rule.trusted = [&owners](uid_t uid) { return std::find(owners.begin(), owners.end(), unsigned(uid)) != owners.end(); };
  for (unsigned owner : owners) rule.others += (rule.others.empty() ? "not " : " or ") + std::to_string(owner);
  rule.lastMayBeLink = false;
  return OpenThroughTrustedLinks(path, shownPath, rule);
}

}  // namespace posixfiles

std::string PosixFileSystem::HostsOwnFileRefusal(std::string_view dosPath) {
  try {
    const std::string path = ResolveDosPath(dosPath);
    if (path.empty()) return {};
    Descriptor fd(OpenHostsOwn(path, dosPath));
  } catch (const FileError& failure) {
    if (failure.refused) return failure.detail;
  }
  return {};
}

TextFileReader PosixFileSystem::OpenText(std::string_view dosPath, TextFileReader::Trust trust) {
  const std::string path = ResolveDosPath(dosPath);
  if (path.empty()) Fail(error::kFileNotFound, "empty file name");
  const int fd =
      trust == TextFileReader::Trust::kHostsOwn ? OpenHostsOwn(path, dosPath) : OpenRegularForRead(path, dosPath);
  auto source = std::make_unique<DescriptorSource>(fd, std::string(dosPath));
  unsigned owner = 0;
  struct stat st;
  if (::fstat(fd, &st) == 0) {
    Remember(dosPath, path, st.st_dev, st.st_ino);
    owner = st.st_uid;
  }
  struct stat name;
  if (::lstat(path.c_str(), &name) == 0 && S_ISLNK(name.st_mode)) owner = name.st_uid;
  return TextFileReader(std::move(source), std::string(dosPath), owner);
}

}  // namespace gazette
