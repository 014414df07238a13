// The few file operations gazette-feeds needs, done so that a reader of the
// old file never sees a half-written new one, and so that names another
// account plants in a shared folder are replaced, never followed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace gazette::feeds {

// A descriptor closed with the object.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = other.Release();
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset();

 private:
  int fd_ = -1;
};

// Replaces (or creates) `name` in the folder open as `folder_fd` (shown as
// `folder` in messages) with `bytes`: written to a temporary file
// ".<name>.XXXXXX" in the same folder (a name the door's *.USA listing never
// matches), flushed to disk, then renamed over the old name. Whatever stood
// there is replaced, never followed: a link is not read through, nor its
// target's mode copied. The new file is 0644 less the umask; only a plain
// file of the running account with no other name hands on its read and
// write bits (a sysop's chmod survives). On failure the old file is
// untouched, the temporary file removed, and `error` says why.
bool ReplaceFileAt(int folder_fd, const std::string& folder, const std::string& name, std::string_view bytes,
                   std::string& error);

// The same with the folder given by its path.
bool ReplaceFile(const std::string& folder, const std::string& name, std::string_view bytes,
                 std::string& error);

// A category file written into `folder` under the configured `name`, or,
// when the folder already holds that name in another spelling of case
// (news.usa for NEWS.USA), into that spelling, so that the door never sees
// two files of one category; further spellings (plain files or links) are
// removed once the new file is in place.
bool ReplaceCategoryFile(const std::string& folder, const std::string& name, std::string_view bytes,
                         std::string& error);

// Whether `folder` holds `name` in any spelling of case, as anything but a folder.
bool CategoryFileExists(const std::string& folder, const std::string& name);

// The names in `folder` (not "." and ".."); empty when it cannot be read.
std::vector<std::string> FolderNames(const std::string& folder);

// Makes `folder` and any missing parents (0755). False, with `error`, when it
// cannot be made or exists as something else.
bool MakeFolders(const std::string& folder, std::string& error);

// Reads the open regular file `fd` to its end, at most `max_bytes` of it;
// false, with `error` ("not a regular file", "larger than the limit of N
// bytes", or the system's reason), when that cannot be done.
bool ReadOpenFile(int fd, std::size_t max_bytes, std::string& bytes, std::string& error);

// The whole of a small file; false when it cannot be read.
bool ReadSmallFile(const std::string& path, std::size_t max_bytes, std::string& bytes);

// The same for `name` in the folder open as `folder_fd`, never through a link.
bool ReadSmallFileAt(int folder_fd, const std::string& name, std::size_t max_bytes, std::string& bytes);

bool FileExists(const std::string& path);

// Whether `path` is a folder (after links).
bool IsFolder(const std::string& path);

}  // namespace gazette::feeds
