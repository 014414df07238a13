#include "platform/signals.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gazette {

namespace {

std::atomic<int> g_wake_read{-1};
std::atomic<int> g_wake_write{-1};
std::atomic<bool> g_hangup{false};
std::atomic<bool> g_resized{false};
std::atomic<int> g_keyboard_ignored{0};
std::atomic<int> g_program_group{0};
std::once_flag g_pipe_once;
std::once_flag g_install_once;

// Terminals to put back from a signal handler: plain data, written before
// `used` is set and read only after it is seen set.
struct RestoreSlot {
  std::atomic<bool> used{false};
  int fd = -1;
  termios attributes{};
  char reset[96] = {};
  std::size_t reset_length = 0;
};
std::array<RestoreSlot, 8> g_restore;

// What the watchdog tidies and reports: plain data, filled before the flag
// is set and read by the handler only after it sees the flag set. The text
// is allocated when it is first filled (a write-back, at the end of a call)
// rather than kept in fixed buffers of the program's static data, where
// 13 KB between the small flags above and below would spread those over
// one more page in every node.
constexpr std::size_t kPendingTextLimit = 4352;
struct PendingText {
  std::atomic<bool> used{false};
  char* text = nullptr;
  std::size_t capacity = 0;
};
PendingText g_remove_path;
PendingText g_report_path;
PendingText g_report_line;

bool Fill(PendingText& pending, std::string_view text) {
  pending.used.store(false, std::memory_order_release);
  if (text.size() >= kPendingTextLimit) return false;
  if (pending.capacity < text.size() + 1) {
    // Not in use (the flag is down), and a handler runs only between the
    // door's own steps, never beside them: the old text may go.
    char* const larger = new (std::nothrow) char[text.size() + 1];
    if (larger == nullptr) return false;
    delete[] pending.text;
    pending.text = larger;
    pending.capacity = text.size() + 1;
  }
  std::memcpy(pending.text, text.data(), text.size());
  pending.text[text.size()] = '\0';
  pending.used.store(true, std::memory_order_release);
  return true;
}

// Async-signal-safe: open(2), fstat(2), write(2), close(2) only.
void AppendReport() {
  if (!g_report_path.used.load(std::memory_order_acquire) ||
      !g_report_line.used.load(std::memory_order_acquire)) {
    return;
  }
  const int fd = open(g_report_path.text,
                      O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    char line[kPendingTextLimit + 2];
    std::size_t length = 0;
    while (g_report_line.text[length] != '\0') {
      line[length] = g_report_line.text[length];
      ++length;
    }
    line[length++] = '\r';
    line[length++] = '\n';
    [[maybe_unused]] ssize_t ignored = write(fd, line, length);
  }
  close(fd);
}

constexpr std::array<int, 5> kFatalSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
std::array<struct sigaction, kFatalSignals.size()> g_previous_fatal{};

void CreatePipe() {
  int fds[2];
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
    g_wake_read = fds[0];
    g_wake_write = fds[1];
  }
}

void Wake() {
  const int fd = g_wake_write.load();
  if (fd < 0) return;
  const int saved = errno;
  const char byte = 1;
  // A full pipe already guarantees a wake-up; the result does not matter.
  [[maybe_unused]] ssize_t ignored = write(fd, &byte, 1);
  errno = saved;
}

// Async-signal-safe: kill(2) only.
void KillRunningProgram() {
  const int group = g_program_group.load();
  if (group > 0) kill(-group, SIGKILL);
}

// Async-signal-safe: write(2) and tcsetattr(3) only.
void RestoreTerminals() {
  for (auto& slot : g_restore) {
    if (!slot.used.load(std::memory_order_acquire)) continue;
    if (slot.reset_length > 0) {
      [[maybe_unused]] ssize_t ignored = write(slot.fd, slot.reset, slot.reset_length);
    }
    tcsetattr(slot.fd, TCSANOW, &slot.attributes);
  }
}

void OnHangup(int signal_number) {
  if ((signal_number == SIGINT || signal_number == SIGQUIT) && g_keyboard_ignored.load() > 0) {
    return;
  }
  if (!g_hangup.exchange(true)) alarm(kHangupWatchdogSeconds);
  Wake();
}

void OnWake(int signal_number) {
  if (signal_number == SIGWINCH) g_resized = true;
  Wake();
}

// The carrier-loss path did not finish in time: leave as the door always
// does, with the terminals put back and exit code 0; but a write-back cut
// short is neither left behind as a temporary file nor kept quiet.
void OnWatchdog(int) {
  KillRunningProgram();
  RestoreTerminals();
  if (g_remove_path.used.load(std::memory_order_acquire)) unlink(g_remove_path.text);
  if (g_report_line.used.load(std::memory_order_acquire)) {
    AppendReport();
    _exit(kWriteBackCutShortExitCode);
  }
  _exit(0);
}

void OnFatal(int signal_number) {
  KillRunningProgram();
  RestoreTerminals();
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
    if (kFatalSignals[i] == signal_number) sigaction(signal_number, &g_previous_fatal[i], nullptr);
  }
  // The previous disposition (the default, or a sanitizer's reporter) takes
  // it from here: a fault re-executes, an explicit signal is raised again.
  raise(signal_number);
}

void Install(int signal_number, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(signal_number, &action, nullptr);
}

}  // namespace

void InstallSignalHandlers() {
  std::call_once(g_pipe_once, CreatePipe);
  std::call_once(g_install_once, [] {
    // No SA_RESTART: a blocking call interrupted by a hang-up must return.
    for (int s : {SIGHUP, SIGTERM, SIGINT, SIGQUIT}) Install(s, OnHangup, 0);
    Install(SIGCHLD, OnWake, SA_NOCLDSTOP);
    Install(SIGWINCH, OnWake, 0);
    Install(SIGALRM, OnWatchdog, 0);
    Install(SIGPIPE, SIG_IGN, 0);
    Install(SIGXFSZ, SIG_IGN, 0);
    for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
      struct sigaction action {};
      action.sa_handler = OnFatal;
      sigemptyset(&action.sa_mask);
      action.sa_flags = SA_NODEFER;
      sigaction(kFatalSignals[i], &action, &g_previous_fatal[i]);
    }
  });
}

bool HangupSignalled() { return g_hangup.load(); }

void NoteHangup() {
  g_hangup = true;
  Wake();
}

void ClearHangupForTesting() {
  alarm(0);
  g_hangup = false;
  DrainSignalWakes();
}

int SignalWakeFd() {
  std::call_once(g_pipe_once, CreatePipe);
  return g_wake_read.load();
}

void DrainSignalWakes() {
  const int fd = SignalWakeFd();
  if (fd < 0) return;
  char buffer[64];
  // A pipe's read takes all it holds up to the buffer's size: a short read
  // has emptied it, and one more would only fail with EAGAIN.
  while (read(fd, buffer, sizeof buffer) == static_cast<ssize_t>(sizeof buffer)) {
  }
}

bool TakeWindowResized() { return g_resized.exchange(false); }

void SetRunningProgramGroup(int processGroup) { g_program_group = processGroup; }

KeyboardSignalsIgnored::KeyboardSignalsIgnored() { ++g_keyboard_ignored; }
KeyboardSignalsIgnored::~KeyboardSignalsIgnored() { --g_keyboard_ignored; }

EmergencyTerminalRestore::EmergencyTerminalRestore(int fd, const termios& attributes,
                                                   std::string_view resetBytes) {
  for (std::size_t i = 0; i < g_restore.size(); ++i) {
    RestoreSlot& slot = g_restore[i];
    if (slot.used.load()) continue;
    slot.fd = fd;
    slot.attributes = attributes;
    slot.reset_length = std::min(resetBytes.size(), sizeof slot.reset);
    if (slot.reset_length > 0) std::memcpy(slot.reset, resetBytes.data(), slot.reset_length);
    slot.used.store(true, std::memory_order_release);
    slot_ = static_cast<int>(i);
    return;
  }
}

EmergencyTerminalRestore::~EmergencyTerminalRestore() {
  if (slot_ >= 0) g_restore[slot_].used.store(false, std::memory_order_release);
}

WatchdogRemovesFile::WatchdogRemovesFile(std::string_view absolutePath) {
  Fill(g_remove_path, absolutePath);
}

WatchdogRemovesFile::~WatchdogRemovesFile() { g_remove_path.used.store(false, std::memory_order_release); }

WatchdogReportsWriteBack::WatchdogReportsWriteBack(std::string_view logPath, std::string_view logLine) {
  Fill(g_report_path, logPath);
  Fill(g_report_line, logLine);
}

WatchdogReportsWriteBack::~WatchdogReportsWriteBack() {
  g_report_line.used.store(false, std::memory_order_release);
  g_report_path.used.store(false, std::memory_order_release);
}

}  // namespace gazette
