#include "platform/dos_files.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/error_codes.h"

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

[[noreturn]] void Fail(int code, std::string detail) { throw FileError{code, std::move(detail)}; }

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

std::string ResolveDosPath(std::string_view dosPath) {
  std::string path(dosPath);
  std::replace(path.begin(), path.end(), '\\', '/');
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    path.erase(0, 2);
  }
  if (path.empty()) return path;

  std::vector<std::string_view> parts;
  std::string_view rest(path);
  const bool absolute = rest.front() == '/';
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    if (!part.empty()) parts.push_back(part);
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }

  std::string resolved = absolute ? "/" : "";
  bool found = true;  // whether every component so far exists
  for (const std::string_view part : parts) {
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

bool FileReadable(std::string_view dosPath) {
  const std::string path = ResolveDosPath(dosPath);
  if (path.empty()) return false;
  try {
    Descriptor fd(OpenRegularForRead(path, dosPath));
    return true;
  } catch (const FileError&) {
    return false;
  }
}

struct TextFileReader::Impl {
  std::string path;
  int fd = -1;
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

TextFileReader::TextFileReader(std::string_view dosPath) : impl_(std::make_unique<Impl>()) {
  impl_->path = std::string(dosPath);
  const std::string path = ResolveDosPath(dosPath);
  if (path.empty()) Fail(kFileNotFound, "empty file name");
  impl_->fd = OpenRegularForRead(path, dosPath);
}

TextFileReader::~TextFileReader() = default;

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
    const char* stop = from;
    while (stop != to && *stop != '\n' && *stop != '\r' && *stop != '\x1a') ++stop;
    const auto run = static_cast<std::size_t>(stop - from);
    if (line.size() + run > kMaxLineLength) Fail(kOutOfStringSpace, "line too long in " + in.path);
    line.append(from, run);
    in.start += run;
    if (stop == to || *stop == '\x1a') continue;  // refill, or Peek ends the file
    ++in.start;
    if (*stop == '\r' && in.Peek() == '\n') ++in.start;
    return line;
  }
  return line;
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

void TextFileReader::Close() {
  if (impl_->fd >= 0) ::close(impl_->fd);
  impl_->fd = -1;
}

std::vector<std::string> ReadTextLines(std::string_view dosPath, std::size_t maxLines) {
  TextFileReader reader(dosPath);
  std::vector<std::string> lines;
  while (lines.size() < maxLines) {
    std::optional<std::string> line = reader.ReadLine();
    if (!line) break;
    lines.push_back(std::move(*line));
  }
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

std::vector<std::uint8_t> ReadRecord(std::string_view dosPath, std::size_t recordSize,
                                     std::size_t recordNumber) {
  const off_t offset = RecordOffset(recordSize, recordNumber, dosPath);
  const std::string path = ResolveDosPath(dosPath);
  if (path.empty()) Fail(kFileNotFound, "empty file name");
  Descriptor fd(OpenRegularForRead(path, dosPath));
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

void WriteRecord(std::string_view dosPath, std::size_t recordSize, std::size_t recordNumber,
                 const std::vector<std::uint8_t>& bytes) {
  const off_t offset = RecordOffset(recordSize, recordNumber, dosPath);
  if (bytes.size() != recordSize) Fail(kFieldOverflow, "record of the wrong size for " + std::string(dosPath));
  const std::string path = ResolveDosPath(dosPath);
  if (path.empty()) Fail(kFileNotFound, "empty file name");
  // The record goes back into the file it came from; a file that has gone
  // away is not recreated as a sparse file of zeros around one record.
  const int raw = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (raw < 0) FailErrno(errno, "open", dosPath);
  Descriptor fd(raw);
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) FailErrno(errno, "stat", dosPath);
  if (!S_ISREG(st.st_mode)) Fail(kPathFileAccess, "not a regular file: " + std::string(dosPath));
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

void ReplaceTextFile(std::string_view dosPath, const std::vector<std::string>& lines) {
  std::string target = ResolveDosPath(dosPath);
  if (target.empty()) Fail(kFileNotFound, "empty file name");
  // A drop file that is a link to the host's real file is replaced at its
  // target, so the link keeps pointing at the new contents.
  struct stat st;
  bool existed = ::lstat(target.c_str(), &st) == 0;
  if (existed && S_ISLNK(st.st_mode)) {
    char* real = ::realpath(target.c_str(), nullptr);
    if (real == nullptr) FailErrno(errno, "resolve", dosPath);
    target = real;
    std::free(real);
    existed = ::lstat(target.c_str(), &st) == 0;
  }
  if (existed && !S_ISREG(st.st_mode)) Fail(kPathFileAccess, "not a regular file: " + std::string(dosPath));

  const std::size_t slash = target.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string temp = directory + "." + name + ".XXXXXX";
  const int raw = ::mkstemp(temp.data());
  if (raw < 0) FailErrno(errno, "create a temporary file beside", dosPath);
  Descriptor fd(raw);
  try {
    std::string content;
    for (const std::string& line : lines) {
      content += line;
      content += "\r\n";
    }
    WriteAll(fd.get(), content, dosPath);
    if (existed) {
      // Best effort for the owner: a door not run as the file's owner may
      // not give it away, and the group alone is still worth keeping.
      if (::fchown(fd.get(), st.st_uid, st.st_gid) != 0) {
        [[maybe_unused]] int ignored = ::fchown(fd.get(), uid_t(-1), st.st_gid);
      }
      if (::fchmod(fd.get(), st.st_mode & 07777) != 0) FailErrno(errno, "chmod", dosPath);
    } else {
      const mode_t mask = ::umask(0);
      ::umask(mask);
      if (::fchmod(fd.get(), 0666 & ~mask) != 0) FailErrno(errno, "chmod", dosPath);
    }
    if (::fsync(fd.get()) != 0) FailErrno(errno, "sync", dosPath);
    if (fd.Close() != 0) FailErrno(errno, "close", dosPath);
    if (::rename(temp.c_str(), target.c_str()) != 0) FailErrno(errno, "rename over", dosPath);
  } catch (const FileError&) {
    ::unlink(temp.c_str());
    throw;
  }
  // Make the rename itself durable; a failure here no longer risks the file.
  const int dirFd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
}

void AppendLine(std::string_view dosPath, std::string_view line) {
  const std::string path = ResolveDosPath(dosPath);
  if (path.empty()) Fail(kFileNotFound, "empty file name");
  // Non-blocking, so a FIFO without a reader fails instead of hanging.
  const int raw = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  if (raw < 0) FailErrno(errno, "open", dosPath);
  Descriptor fd(raw);
  std::string whole(line);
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
  std::string resolved = dirText.empty() ? "." : ResolveDosPath(dirText);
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

namespace {
constexpr std::size_t kMaxFileName = 79;
}  // namespace

int FileExists(std::string_view fileName) {
  if (fileName.empty()) return 0;
  std::string_view name = fileName.substr(0, fileName.find('\0'));
  name = name.substr(0, std::min(name.size(), kMaxFileName));
  if (name.empty()) return 0;
  return FileReadable(name) ? -1 : 0;
}

void DosVersion(int& major, int& minor) {
  major = 6;
  minor = 22;
}

}  // namespace gazette
