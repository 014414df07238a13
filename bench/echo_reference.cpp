// The smallest sensible programs on a caller's line, which the door is
// measured against over the same kind of link:
//
//   bench_echo TERMINAL                 sends back every byte as soon as it
//                                       arrives, sleeping in read() between
//   bench_echo --replay FILE TERMINAL   answers every carriage return the
//                                       caller types with the next recorded
//                                       screen, each in one write, over and
//                                       over (FILE: decimal length, newline,
//                                       the bytes; screen after screen)
//
// Both open the terminal device, put it into raw mode and say READY.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

bool WriteAll(int fd, const char* data, std::size_t size) {
  for (std::size_t sent = 0; sent < size;) {
    const ssize_t w = write(fd, data + sent, size - sent);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    sent += static_cast<std::size_t>(w);
  }
  return true;
}

std::vector<std::string> ReadScreens(const char* path) {
  std::ifstream in(path, std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> screens;
  for (std::size_t at = 0; at < all.size();) {
    const std::size_t newline = all.find('\n', at);
    if (newline == std::string::npos) break;
    const std::size_t length = std::strtoul(all.c_str() + at, nullptr, 10);
    screens.push_back(all.substr(newline + 1, length));
    at = newline + 1 + length;
  }
  return screens;
}

}  // namespace

int main(int argc, char** argv) {
  const bool replay = argc == 4 && std::strcmp(argv[1], "--replay") == 0;
  if (argc != 2 && !replay) {
    std::fprintf(stderr, "usage: %s [--replay FILE] TERMINAL-DEVICE\n", argv[0]);
    return 2;
  }
  const char* device = argv[argc - 1];
  std::vector<std::string> screens;
  if (replay) {
    screens = ReadScreens(argv[2]);
    if (screens.empty()) {
      std::fprintf(stderr, "%s: no screens\n", argv[2]);
      return 1;
    }
  }
  int fd = open(device, O_RDWR | O_NOCTTY);
  if (fd < 0) {
    std::perror(device);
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
  std::size_t next = 0;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 0;  // hang-up
    if (!replay) {
      if (!WriteAll(fd, buffer, static_cast<std::size_t>(n))) return 0;
      continue;
    }
    for (ssize_t i = 0; i < n; ++i) {
      if (buffer[i] != '\r') continue;
      const std::string& screen = screens[next];
      next = (next + 1) % screens.size();
      if (!WriteAll(fd, screen.data(), screen.size())) return 0;
    }
  }
}
