#include "platform/posix_process.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "platform/console.h"
#include "platform/posix_clock.h"
#include "platform/posix_link.h"
#include "platform/signals.h"

namespace gazette {

namespace {

// A safety net: the self-pipe wakes the wait at once when SIGCHLD arrives.
constexpr int kWaitSliceMs = 250;
// Once the transfer program ended, output it left is still relayed, but not
// forever if a grandchild keeps the socket open.
constexpr int kRelayDrainMs = 1000;

class NullDevice {
 public:
  NullDevice() : fd_(open("/dev/null", O_RDWR | O_CLOEXEC)) {}
  ~NullDevice() {
    if (fd_ >= 0) close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

[[noreturn]] void ExecChild(const std::vector<std::string>& argv, const int (&fds)[3], bool ownGroup,
                            int errorPipe) {
  // Dispositions the door set must not reach the program: an ignored
  // SIGPIPE or SIGXFSZ would survive exec, and so would a pending alarm.
  alarm(0);
  for (int s : {SIGPIPE, SIGXFSZ, SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGCHLD, SIGWINCH, SIGALRM,
                SIGTSTP, SIGTTIN, SIGTTOU}) {
    signal(s, SIG_DFL);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (ownGroup) setpgid(0, 0);
  // Move the sources out of the way first: one of them may be 0, 1 or 2.
  int high[3];
  for (int i = 0; i < 3; ++i) high[i] = fcntl(fds[i], F_DUPFD_CLOEXEC, 10);
  for (int i = 0; i < 3; ++i) {
    if (high[i] < 0 || dup2(high[i], i) < 0) {
      const int error = errno;
      [[maybe_unused]] ssize_t ignored = write(errorPipe, &error, sizeof error);
      _exit(127);
    }
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  const int error = errno;
  [[maybe_unused]] ssize_t ignored = write(errorPipe, &error, sizeof error);
  _exit(127);
}

void Stop(pid_t target, int signal_number) {
  kill(target, signal_number);
  kill(target, SIGCONT);
}

std::vector<std::string> ShellCommand(const std::string& command) {
  return {"/bin/sh", "-c", command};
}

}  // namespace

pid_t SpawnProgram(const std::vector<std::string>& argv, int in, int out, int err, bool ownGroup) {
  if (argv.empty() || argv[0].empty()) return -1;
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return -1;
  const int fds[3] = {in, out, err};
  const pid_t pid = fork();
  if (pid == 0) ExecChild(argv, fds, ownGroup, report[1]);
  close(report[1]);
  if (pid < 0) {
    close(report[0]);
    return -1;
  }
  // Also done here, so that a signal to the group cannot miss a child that
  // has not got as far yet.
  if (ownGroup) setpgid(pid, pid);
  int error = 0;
  ssize_t n;
  do {
    n = read(report[0], &error, sizeof error);
  } while (n < 0 && errno == EINTR);
  close(report[0]);
  if (n > 0) {
    waitpid(pid, nullptr, 0);
    return -1;
  }
  return pid;
}

int WaitForChild(pid_t pid, pid_t target) {
  std::int64_t kill_at = -1;
  bool asked = false;
  pollfd wake{SignalWakeFd(), POLLIN, 0};
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid || (done < 0 && errno == ECHILD)) return status;
    if (HangupSignalled() && !asked) {
      asked = true;
      Stop(target, SIGTERM);
      kill_at = MonotonicMs() + PosixProcessRunner::kGraceMs;
    }
    int timeout = kWaitSliceMs;
    if (asked) {
      const std::int64_t left = kill_at - MonotonicMs();
      if (left <= 0) {
        Stop(target, SIGKILL);
        waitpid(pid, &status, 0);
        return status;
      }
      timeout = static_cast<int>(std::min<std::int64_t>(left, timeout));
    }
    if (poll(&wake, wake.fd >= 0 ? 1 : 0, timeout) > 0) DrainSignalWakes();
  }
}

void PosixProcessRunner::RunQuiet(const std::string& command) {
  NullDevice null;
  const pid_t pid = SpawnProgram(ShellCommand(command), null.fd(), null.fd(), null.fd(), true);
  if (pid > 0) WaitForChild(pid, -pid);
}

void PosixProcessRunner::RunOnCallerLink(const std::string& command) {
  NullDevice null;
  if (!link_.IsOpen()) {
    const pid_t pid = SpawnProgram(ShellCommand(command), null.fd(), null.fd(), null.fd(), true);
    if (pid > 0) WaitForChild(pid, -pid);
    return;
  }
  if (link_.SpeaksTelnet()) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
    const pid_t pid = SpawnProgram(ShellCommand(command), pair[1], pair[1], null.fd(), true);
    close(pair[1]);
    if (pid > 0) RelayTelnet(pid, pair[0]);
    close(pair[0]);
    return;
  }
  // The program talks to the caller itself. It stays in the door's process
  // group: the link may be the controlling terminal, which a background
  // group could not read. Its diagnostics would corrupt the transfer.
  const PosixLink::ChildEnds ends = link_.BeginChildUse();
  const pid_t pid = SpawnProgram(ShellCommand(command), ends.input, ends.output, null.fd(), false);
  if (pid > 0) WaitForChild(pid, pid);
  link_.EndChildUse();
}

// Caller to program: the telnet layer takes its protocol out; program to
// caller: byte 255 is doubled by the link's Send.
void PosixProcessRunner::RelayTelnet(pid_t child, int childSocket) {
  std::string to_child;
  bool child_done = false;
  bool socket_open = true;
  bool caller_gone = false;
  std::int64_t drain_until = -1;
  int status = 0;
  fcntl(childSocket, F_SETFL, fcntl(childSocket, F_GETFL) | O_NONBLOCK);
  while (socket_open) {
    if (!child_done && waitpid(child, &status, WNOHANG) == child) {
      child_done = true;
      drain_until = MonotonicMs() + kRelayDrainMs;
    }
    if (child_done && MonotonicMs() >= drain_until) break;
    if (HangupSignalled() || caller_gone) break;
    pollfd fds[3] = {{SignalWakeFd(), POLLIN, 0},
                     {childSocket, static_cast<short>(POLLIN | (to_child.empty() ? 0 : POLLOUT)), 0},
                     {to_child.size() < 65536 ? link_.PollFd() : -1, POLLIN, 0}};
    if (poll(fds, 3, kWaitSliceMs) < 0 && errno != EINTR) break;
    if (fds[0].revents) DrainSignalWakes();
    if (fds[2].revents) {
      if (!link_.ReceiveAvailable(to_child)) caller_gone = true;
    }
    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
      char buffer[8192];
      const ssize_t n = read(childSocket, buffer, sizeof buffer);
      if (n > 0) {
        if (!link_.Send(std::string_view(buffer, static_cast<std::size_t>(n)))) caller_gone = true;
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        socket_open = false;
      }
    }
    // The program's bytes and the telnet layer's replies go out now: the
    // relay waits in poll(2) next, and the link must hold nothing then.
    if (!link_.Flush()) caller_gone = true;
    if (!to_child.empty() && (fds[1].revents & POLLOUT)) {
      const ssize_t n = send(childSocket, to_child.data(), to_child.size(), MSG_NOSIGNAL);
      if (n > 0) to_child.erase(0, static_cast<std::size_t>(n));
      if (n < 0 && errno == EPIPE) to_child.clear();
    }
  }
  if (!child_done) {
    if (caller_gone || HangupSignalled()) {
      Stop(-child, SIGHUP);
      Stop(-child, SIGTERM);
    }
    shutdown(childSocket, SHUT_RDWR);
    WaitForChild(child, -child);
  }
}

bool PosixProcessRunner::RunInteractive(const std::string& program) {
  if (terminal_ == nullptr || !terminal_->alive() || program.empty()) return false;
  const int tty = terminal_->TerminalFd();
  const std::vector<std::string> argv =
      program.find(' ') == std::string::npos ? std::vector<std::string>{program} : ShellCommand(program);
  console_.Suspend();
  bool started = false;
  {
    // The sysop's Ctrl-C belongs to the shell, not to the door.
    KeyboardSignalsIgnored keyboard;
    const pid_t pid = SpawnProgram(argv, tty, tty, tty, false);
    if (pid > 0) {
      started = true;
      WaitForChild(pid, pid);
    }
    // A job-control shell took the terminal's foreground; take it back
    // (SIGTTOU would stop a background process doing so).
    if (tcgetsid(tty) == getsid(0) && tcgetpgrp(tty) != getpgrp()) {
      sigset_t block, previous;
      sigemptyset(&block);
      sigaddset(&block, SIGTTOU);
      sigprocmask(SIG_BLOCK, &block, &previous);
      tcsetpgrp(tty, getpgrp());
      sigprocmask(SIG_SETMASK, &previous, nullptr);
    }
  }
  console_.Resume();
  return started;
}

}  // namespace gazette
