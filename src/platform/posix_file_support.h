// What the parts of PosixFileSystem share: failures as FileError, a
// descriptor closed on every way out, opening a regular file for reading
// without blocking, and the process's current folder.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace gazette::posixfiles {

[[noreturn]] void Fail(int code, std::string detail);
// The door will not use the file: `why` is for the sysop's log.
[[noreturn]] void Refuse(int code, std::string why);
// `what` of `path` failed with `error`: its DOS code, the reason in words.
[[noreturn]] void FailErrno(int error, std::string_view what, std::string_view path);

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor();
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor& operator=(Descriptor&& other) noexcept;
  int get() const { return fd_; }
  // Closes now, so that a failing close (NFS, quota) is seen and reported.
  int Close();

 private:
  int fd_;
};

// Whether anything (a dangling link too) has the name `path`.
bool Exists(const std::string& path);
bool SameFile(const struct stat& st, std::uint64_t device, std::uint64_t inode);

// Opens `path` for reading without ever blocking (a FIFO planted where a
// drop file should be must not hang the door) and only as a regular file
// (FileError 75 otherwise).
int OpenRegularForRead(const std::string& path, std::string_view shownPath);

// Opens `path` for reading as HostsOwnFileRefusal describes: every
// symbolic link on the way and the regular file at the end belong to the
// door's account, the folder's owner or root (FileError 75 or 70, `refused`,
// saying why).
int OpenHostsOwn(const std::string& path, std::string_view shownPath);
// Opens the file a host's file named, as ReadRecordOwnedBy describes: no
// link as its own name, and links and a file of `owners` alone.
int OpenOwnedForRead(const std::string& path, std::string_view shownPath, const std::vector<unsigned>& owners);

// Writes all of `bytes`; a write that makes no progress is a full disk.
void WriteAll(int fd, std::string_view bytes, std::string_view shownPath);

// The process's current folder, and `path` made absolute from it.
std::string CurrentFolder();
std::string Absolute(const std::string& path);

}  // namespace gazette::posixfiles
