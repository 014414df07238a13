// The smallest sensible program on a caller's line: it opens the terminal
// device it is given, puts it into raw mode and sends back every byte as
// soon as it arrives, sleeping in read() in between. Key-to-echo latency of
// the door is measured against it, over the same kind of link.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s TERMINAL-DEVICE\n", argv[0]);
    return 2;
  }
  int fd = open(argv[1], O_RDWR | O_NOCTTY);
  if (fd < 0) {
    std::perror(argv[1]);
    return 1;
  }
  termios mode{};
  if (tcgetattr(fd, &mode) == 0) {
    cfmakeraw(&mode);
    tcsetattr(fd, TCSANOW, &mode);
  }
  // Tells the benchmark that raw mode is on, so that no byte it types is
  // echoed by the terminal driver instead of by this program.
  static const char ready[] = "READY\r\n";
  if (write(fd, ready, sizeof ready - 1) < 0) return 1;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 0;  // hang-up
    for (ssize_t sent = 0; sent < n;) {
      ssize_t w = write(fd, buffer + sent, static_cast<size_t>(n - sent));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return 0;
      sent += w;
    }
  }
}
