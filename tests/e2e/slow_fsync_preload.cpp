// Loaded into the door with LD_PRELOAD by the end-to-end tests: fsync(2)
// and fdatasync(2) of a regular file take GAZETTE_TEST_FSYNC_SECONDS
// seconds before doing their work, as on a disk or network file system that
// has stopped answering. An alarm due within the stall is not sat through:
// the stall lets that much time pass at once and the alarm goes off there,
// as it would have in the middle of the stall, so that a test of the
// door's hang-up watchdog does not wait out the watchdog's seconds.
#include <dlfcn.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace {

void Stall(int fd) {
  const char* text = std::getenv("GAZETTE_TEST_FSYNC_SECONDS");
  if (text == nullptr) return;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
  long seconds = std::atol(text);
  const unsigned pending = alarm(0);
  if (pending != 0 && long(pending) <= seconds) {
    seconds -= long(pending);
    raise(SIGALRM);
  } else if (pending != 0) {
    alarm(pending);
  }
  timespec left{seconds, 0};
  // A signal handler that returns must not cut the stall short.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fsync(int fd) {
  static const auto next = Next<int (*)(int)>("fsync");
  Stall(fd);
  return next(fd);
}

extern "C" int fdatasync(int fd) {
  static const auto next = Next<int (*)(int)>("fdatasync");
  Stall(fd);
  return next(fd);
}
