/*
 * Decides where the sysop's screen goes and falls back to a headless console whenever a terminal
 * cannot or must not be used. MakeConsole picks a terminal from the setting, or the controlling
 * one when nothing is set, checks that it is not the caller's link, and hands an open descriptor
 * to OnTerminal. The result holds a console on each path.
 */
#include "platform/console_setup.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/console_library.h"
#include "platform/headless_console.h"
#include "platform/posix_link.h"
#include "platform/terminal_identity.h"

namespace gazette {

namespace {

// Compares the open file itself, not its name, so another path to the same device is still
// recognised. A descriptor that cannot be identified counts as not the link.
bool IsLink(const PosixLink& link, int fd) {
  struct stat st {};
  return IdentifyOpenFile(fd, st) && link.Uses(st);
}

ConsoleChoice Headless(std::string problem = {}) {
  ConsoleChoice choice;
  choice.console = std::make_unique<HeadlessConsole>();
  choice.problem = std::move(problem);
  return choice;
}

ConsoleChoice OnTerminal(int fd, const std::string& name, const std::function<void()>& beforeDrawing) {
  if (beforeDrawing) beforeDrawing();
  std::string problem;
  // The descriptor is given away here, and a failed creation closes it, so neither this function
  // nor its callers close it.
  auto terminal = CreateTerminalConsole(fd, "", problem);
  if (!terminal) return Headless(name + ": " + problem);
  ConsoleChoice choice;
  // Taken before the move, which leaves the local pointer null.
  choice.terminal = terminal.get();
  choice.console = std::move(terminal);
  return choice;
}

// A descriptor of our own for the controlling terminal, so that ncurses and
// anything on standard input and output never share one.
int OpenControllingTerminal() {
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0) return fd;
  if (const char* name = ttyname(STDOUT_FILENO)) fd = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  return fd;
}

}  // namespace

ConsoleChoice MakeConsole(const std::optional<std::string>& setting, const PosixLink& link,
                          bool linkIsStdio, const std::function<void()>& beforeDrawing) {
  if (setting && *setting == "none") return Headless();
  if (!setting || setting->empty()) {
    // Both ends must be terminals: with output redirected to a file, say, the door stays headless.
    if (linkIsStdio || !isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return Headless();
    if (IsLink(link, STDIN_FILENO) || IsLink(link, STDOUT_FILENO)) return Headless();
    const int fd = OpenControllingTerminal();
    if (fd < 0) return Headless(std::string("the terminal: ") + std::strerror(errno));
    ConsoleChoice choice = OnTerminal(fd, "the terminal", beforeDrawing);
    // Set only when drawing succeeded; a headless fallback here is not an implied console.
    choice.implied = choice.terminal != nullptr;
    return choice;
  }
  const std::string& path = *setting;
  const auto unusable = [](ConsoleChoice choice) {
    choice.unusable = true;
    return choice;
  };
  // O_NOCTTY keeps the opened device from becoming the door's controlling terminal, and O_CLOEXEC
  // keeps it out of programs the door runs.
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return unusable(Headless("GAZETTE_CONSOLE=" + path + ": " + std::strerror(errno)));
  if (!isatty(fd)) {
    close(fd);
    return unusable(Headless("GAZETTE_CONSOLE=" + path + ": not a terminal"));
  }
  if (IsLink(link, fd)) {
    close(fd);
    return Headless("GAZETTE_CONSOLE=" + path + ": that is the caller's line");
  }
  // A terminal that is there but cannot be drawn on (an unknown terminal
  // type, no console library) leaves the call headless, with the reason.
  return OnTerminal(fd, "GAZETTE_CONSOLE=" + path, beforeDrawing);
}

}  // namespace gazette
