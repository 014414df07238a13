// Stands in for a library another account puts where a door might load its
// console library from: loading it is enough to leave a line in the file
// GAZETTE_PLANTED_MARK names, which the test then looks for.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

__attribute__((constructor)) static void LeaveMark() {
  const char* mark = std::getenv("GAZETTE_PLANTED_MARK");
  if (mark == nullptr) return;
  const int fd = open(mark, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const char line[] = "planted library loaded\n";
  if (write(fd, line, sizeof line - 1) < 0) {
  }
  close(fd);
}
