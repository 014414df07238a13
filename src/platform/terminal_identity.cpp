#include "platform/terminal_identity.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace gazette {

namespace {

// Device numbers that name another terminal rather than one of their own.
bool IsAlias(const struct stat& st) {
  if (!S_ISCHR(st.st_mode)) return false;
  const unsigned major_number = major(st.st_rdev);
  const unsigned minor_number = minor(st.st_rdev);
  return (major_number == 5 && (minor_number == 0 || minor_number == 1)) ||
         (major_number == 4 && minor_number == 0);
}

}  // namespace

bool IdentifyOpenFile(int fd, struct stat& st) {
  if (fstat(fd, &st) != 0) return false;
  if (!S_ISCHR(st.st_mode) || !isatty(fd)) return true;
#ifdef TIOCGDEV
  // The kernel's answer is the device of the terminal behind the
  // descriptor, in its own 32-bit encoding.
  unsigned int encoded = 0;
  if (ioctl(fd, TIOCGDEV, &encoded) == 0) {
    const unsigned major_number = (encoded & 0xfff00u) >> 8;
    const unsigned minor_number = (encoded & 0xffu) | ((encoded >> 12) & 0xfff00u);
    st.st_rdev = makedev(major_number, minor_number);
  }
#endif
  return true;
}

bool IdentifyPath(const std::string& path, struct stat& st) {
  if (stat(path.c_str(), &st) != 0) return false;
  if (!IsAlias(st)) return true;
  const int fd = open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return true;
  struct stat behind {};
  if (IdentifyOpenFile(fd, behind)) st = behind;
  close(fd);
  return true;
}

bool SameTerminalOrFile(const struct stat& a, const struct stat& b) {
  if (S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode)) return a.st_rdev == b.st_rdev;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace gazette
