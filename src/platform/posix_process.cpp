#include "platform/posix_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <linux/close_range.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <optional>
#include <set>

#include "platform/child_environment.h"
#include "platform/console.h"
#include "platform/posix_clock.h"
#include "platform/signals.h"
#include "platform/posix_link.h"

namespace gazette {

namespace {

// Once the transfer program ended, output it left is still relayed, but not
// forever if a grandchild keeps the socket open.
constexpr int kRelayDrainMs = 1000;
// What goes to the caller in one send: small enough that a slow line never
// keeps the watch waiting for long.
constexpr std::size_t kRelayChunk = 1024;
// The caller's bytes held for a program that does not read them.
constexpr std::size_t kToChildMax = 65536;
// The tail of a program's standard error kept for the host's log.
constexpr std::size_t kDiagnosticsKept = 2048;
constexpr std::size_t kDiagnosticsShown = 300;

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

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { Reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  void Reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// Marks every descriptor from `first` on close-on-exec.
void CloseOnExecFrom(int first) {
#ifdef CLOSE_RANGE_CLOEXEC
  if (syscall(SYS_close_range, first, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
#endif
  // Without close_range(2): every descriptor below the limit, one by one.
  long limit = sysconf(_SC_OPEN_MAX);
  if (limit < 0 || limit > 65536) limit = 65536;
  for (int fd = first; fd < limit; ++fd) {
    const int flags = fcntl(fd, F_GETFD);
    if (flags >= 0 && !(flags & FD_CLOEXEC)) fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  }
}

[[noreturn]] void ExecChild(const std::vector<std::string>& argv, char* const* envp, const int (&fds)[3], int foreground,
                            pid_t parent, int errorPipe) {
  // Nothing of the door's may outlive it, this program included.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(127);
  setpgid(0, 0);
  if (foreground >= 0) {
    // Still with the door's dispositions: SIGTTOU is ignored or blocked
    // here, so a background group may take the terminal.
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGTTOU);
    sigprocmask(SIG_BLOCK, &block, nullptr);
    tcsetpgrp(foreground, getpgrp());
  }
  // Dispositions the door set must not reach the program: an ignored
  // SIGPIPE or SIGXFSZ would survive exec, and so would a pending alarm.
  alarm(0);
  for (int s : {SIGPIPE, SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGCHLD, SIGWINCH, SIGALRM, SIGTSTP,
                SIGTTIN, SIGTTOU, SIGXFSZ}) {
    signal(s, SIG_DFL);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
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
  // Whatever else is open reaches no program: a host may leave its
  // listening socket or a node lock open in the door, and the door's own
  // descriptors are not the program's business either. Marked rather than
  // closed, so the report pipe still tells a failed exec.
  CloseOnExecFrom(3);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execvpe(args[0], args.data(), envp);
  const int error = errno;
  [[maybe_unused]] ssize_t ignored = write(errorPipe, &error, sizeof error);
  _exit(127);
}

std::vector<std::string> ShellCommand(const std::string& command) {
  return {"/bin/sh", "-c", command};
}

// The children of `pid`, from the kernel's list per thread.
std::vector<pid_t> ChildrenOf(pid_t pid) {
  std::vector<pid_t> children;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (dir == nullptr) return children;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream list(tasks + "/" + entry->d_name + "/children");
    pid_t child = 0;
    while (list >> child) children.push_back(child);
  }
  closedir(dir);
  return children;
}

// `pid` and everything descended from it now.
std::vector<pid_t> ProcessTree(pid_t pid) {
  std::vector<pid_t> tree = {pid};
  for (std::size_t i = 0; i < tree.size() && tree.size() < 4096; ++i) {
    for (pid_t child : ChildrenOf(tree[i])) {
      if (std::find(tree.begin(), tree.end(), child) == tree.end()) tree.push_back(child);
    }
  }
  return tree;
}

// Sends `signal_number` to every group of `tree` (never the door's own) and
// to every process of it, and wakes stopped ones so that they can act on it.
void SignalTree(const std::vector<pid_t>& tree, std::set<pid_t>& groups, int signal_number) {
  const pid_t own = getpgrp();
  for (pid_t p : tree) {
    const pid_t group = getpgid(p);
    if (group > 0 && group != own) groups.insert(group);
  }
  for (pid_t group : groups) {
    kill(-group, signal_number);
    kill(-group, SIGCONT);
  }
  for (pid_t p : tree) {
    kill(p, signal_number);
    kill(p, SIGCONT);
  }
}

// Whether `pid` has ended, without reaping it: a zombie keeps its number,
// and so its group's, from being used again while the group is signalled.
bool HasEnded(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid;
}

int Reap(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// The last lines a program wrote to its standard error, in one line.
std::string Diagnostics(const std::string& tail) {
  std::string text;
  for (char c : tail) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\n' || c == '\r' || c == '\t') {
      if (!text.empty() && text.back() != ' ') text.push_back(' ');
    } else if (u >= 32 && u != 127) {
      text.push_back(c);
    }
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  if (text.size() > kDiagnosticsShown) text = "..." + text.substr(text.size() - kDiagnosticsShown);
  return text;
}

ProgramResult FromStatus(int status) {
  ProgramResult result;
  if (WIFSIGNALED(status)) {
    result.end = ProgramResult::End::kSignalled;
    result.code = WTERMSIG(status);
  } else {
    result.end = ProgramResult::End::kExited;
    result.code = WEXITSTATUS(status);
  }
  return result;
}

// A started program and its standard error. Whatever way the door leaves
// the scope, the program and everything it started end with it.
class RunningProgram {
 public:
  // `interactive`: the sysop's own program, whose standard error is the
  // terminal and whose background jobs are the sysop's to keep.
  RunningProgram(const std::vector<std::string>& argv, int in, int out, int foreground = -1,
                 bool interactive = false)
      : interactive_(interactive) {
    const bool captureErrors = !interactive;
    int err[2] = {-1, -1};
    NullDevice null;
    if (captureErrors && pipe2(err, O_CLOEXEC | O_NONBLOCK) == 0) {
      errors_.Reset(err[0]);
    }
    pid_ = SpawnProgram(argv, in, out, err[1] >= 0 ? err[1] : (captureErrors ? null.fd() : out),
                        foreground);
    if (err[1] >= 0) close(err[1]);
    if (pid_ > 0) SetRunningProgramGroup(pid_);
  }
  ~RunningProgram() {
    if (pid_ > 0 && !reaped_) Finish(EndProgramTree(pid_));
  }
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  bool started() const { return pid_ > 0; }
  int ErrorsFd() const { return errors_.get(); }

  void ReadErrors() {
    if (errors_.get() < 0) return;
    char buffer[1024];
    ssize_t n;
    while ((n = read(errors_.get(), buffer, sizeof buffer)) > 0) {
      tail_.append(buffer, static_cast<std::size_t>(n));
      if (tail_.size() > kDiagnosticsKept) tail_.erase(0, tail_.size() - kDiagnosticsKept);
    }
    if (n == 0) errors_.Reset();
  }

  // True once the program has ended by itself; it is then reaped, and what
  // is left of its group is killed.
  bool Ended() {
    if (reaped_ || !HasEnded(pid_)) return reaped_;
    if (!interactive_) {
      std::set<pid_t> groups;
      SignalTree(ProcessTree(pid_), groups, SIGKILL);
    }
    Finish(Reap(pid_));
    result_ = FromStatus(status_);
    return true;
  }

  ProgramResult Stop(const std::string& reason) {
    if (!reaped_) Finish(EndProgramTree(pid_));
    ProgramResult result;
    result.end = ProgramResult::End::kStopped;
    result.reason = reason;
    result.diagnostics = Diagnostics(tail_);
    return result;
  }

  ProgramResult Result() {
    ReadErrors();
    result_.diagnostics = Diagnostics(tail_);
    return result_;
  }

 private:
  void Finish(int status) {
    status_ = status;
    reaped_ = true;
    SetRunningProgramGroup(0);
    ReadErrors();
  }

  bool interactive_;
  pid_t pid_ = -1;
  bool reaped_ = false;
  int status_ = 0;
  ProgramResult result_;
  Descriptor errors_;
  std::string tail_;
};

ProgramResult NotStarted() { return ProgramResult{}; }

// Why the door ends a program the watch has not stopped.
constexpr const char kHangup[] = "the door was told to end (hang-up or termination signal)";
constexpr const char kCallerGone[] = "the caller's line is gone";

}  // namespace

pid_t SpawnProgram(const std::vector<std::string>& argv, int in, int out, int err, int foreground) {
  if (argv.empty() || argv[0].empty()) return -1;
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return -1;
  const int fds[3] = {in, out, err};
  const pid_t parent = getpid();
  // Built before the fork: the child only execs.
  std::vector<std::string> environment = ChildEnvironment(environ, AdapterFolder());
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) ExecChild(argv, envp.data(), fds, foreground, parent, report[1]);
  close(report[1]);
  if (pid < 0) {
    close(report[0]);
    return -1;
  }
  // Also done here, so that a signal to the group cannot miss a child that
  // has not got as far yet.
  setpgid(pid, pid);
  int error = 0;
  ssize_t n;
  do {
    n = read(report[0], &error, sizeof error);
  } while (n < 0 && errno == EINTR);
  close(report[0]);
  if (n > 0) {
    Reap(pid);
    return -1;
  }
  return pid;
}

int EndProgramTree(pid_t pid) {
  std::set<pid_t> groups;
  // The tree is taken before anything is signalled: once the program ends,
  // what it started is no longer found below it.
  std::vector<pid_t> tree = ProcessTree(pid);
  SignalTree(tree, groups, SIGTERM);
  const std::int64_t kill_at = MonotonicMs() + PosixProcessRunner::kGraceMs;
  pollfd wake{SignalWakeFd(), POLLIN, 0};
  while (!HasEnded(pid)) {
    const std::int64_t left = kill_at - MonotonicMs();
    if (left <= 0) break;
    if (poll(&wake, wake.fd >= 0 ? 1 : 0, static_cast<int>(std::min<std::int64_t>(left, 50))) > 0) {
      DrainSignalWakes();
    }
  }
  for (pid_t p : ProcessTree(pid)) {
    if (std::find(tree.begin(), tree.end(), p) == tree.end()) tree.push_back(p);
  }
  SignalTree(tree, groups, SIGKILL);
  return Reap(pid);
}

// A program off the caller's line: waits for it, calling the watch.
ProgramResult PosixProcessRunner::Watched(const std::vector<std::string>& argv,
                                          const ProgramWatch& watch) {
  NullDevice null;
  RunningProgram program(argv, null.fd(), null.fd());
  if (!program.started()) return NotStarted();
  std::int64_t next_watch = MonotonicMs() + kWatchIntervalMs;
  for (;;) {
    program.ReadErrors();
    if (program.Ended()) return program.Result();
    if (HangupSignalled()) return program.Stop(kHangup);
    if (MonotonicMs() >= next_watch) {
      next_watch = MonotonicMs() + kWatchIntervalMs;
      if (watch) {
        if (std::string reason = watch(ProgramTraffic{}); !reason.empty()) return program.Stop(reason);
      }
    }
    pollfd fds[3] = {{SignalWakeFd(), POLLIN, 0},
                     {program.ErrorsFd(), POLLIN, 0},
                     {console_.KeyboardFd(), POLLIN, 0}};
    const int timeout = static_cast<int>(std::clamp<std::int64_t>(next_watch - MonotonicMs(), 0, kWatchIntervalMs));
    const int ready = poll(fds, 3, timeout);
    if (ready > 0 && fds[0].revents) DrainSignalWakes();
    // A key for the door: the watch reads it at once.
    if (ready > 0 && fds[2].revents) next_watch = 0;
  }
}

ProgramResult PosixProcessRunner::RunQuiet(const std::string& command, const ProgramWatch& watch) {
  return Watched(ShellCommand(WithAdapterPath(command, AdapterFolder())), watch);
}

ProgramResult PosixProcessRunner::RunOnCallerLink(const std::string& command, const ProgramWatch& watch) {
  const std::vector<std::string> argv = ShellCommand(WithAdapterPath(command, AdapterFolder()));
  if (!link_.IsOpen()) return Watched(argv, watch);
  return Relayed(argv, watch);
}

// The program talks to a socket, the door to the caller: caller to program,
// the link's telnet layer (if any) takes its protocol out; program to
// caller, the link's Send encodes. The program never holds the caller's
// line, so nothing it leaves behind can reach the caller after the door.
ProgramResult PosixProcessRunner::Relayed(const std::vector<std::string>& argv, const ProgramWatch& watch) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return NotStarted();
  Descriptor socket(pair[0]);
  std::optional<RunningProgram> program;
  program.emplace(argv, pair[1], pair[1]);
  close(pair[1]);
  if (!program->started()) return NotStarted();
  fcntl(socket.get(), F_SETFL, fcntl(socket.get(), F_GETFL) | O_NONBLOCK);

  std::string to_child;
  std::string from_caller;  // for the watch
  std::size_t to_caller = 0;
  bool socket_open = true;
  bool child_done = false;
  std::int64_t drain_until = -1;
  std::int64_t next_watch = MonotonicMs() + kWatchIntervalMs;
  // A carrier check (the watch's, or the link's own after a read) may read
  // the caller's bytes into the link's buffer, where poll(2) no longer sees
  // them: they are collected from there after every watch and after every
  // read that brought something.
  bool collect = false;
  for (;;) {
    program->ReadErrors();
    if (!child_done && program->Ended()) {
      child_done = true;
      drain_until = MonotonicMs() + kRelayDrainMs;
      to_child.clear();
    }
    if (child_done && (!socket_open || MonotonicMs() >= drain_until)) return program->Result();
    if (HangupSignalled()) return program->Stop(kHangup);
    if (!child_done && (MonotonicMs() >= next_watch || !from_caller.empty())) {
      next_watch = MonotonicMs() + kWatchIntervalMs;
      if (watch) {
        const std::string reason = watch(ProgramTraffic{from_caller, to_caller});
        if (!reason.empty()) return program->Stop(reason);
      }
      from_caller.clear();
      to_caller = 0;
      collect = true;
    }
    const bool want_caller = !child_done && to_child.size() < kToChildMax;
    pollfd fds[5] = {
        {SignalWakeFd(), POLLIN, 0},
        {socket_open ? socket.get() : -1,
         static_cast<short>(POLLIN | (to_child.empty() ? 0 : POLLOUT)), 0},
        {want_caller ? link_.PollFd() : -1, POLLIN, 0},
        {program->ErrorsFd(), POLLIN, 0},
        {child_done ? -1 : console_.KeyboardFd(), POLLIN, 0},
    };
    const std::int64_t until = child_done ? drain_until : next_watch;
    const int timeout = static_cast<int>(std::clamp<std::int64_t>(until - MonotonicMs(), 0, kWatchIntervalMs));
    const int ready = collect && want_caller ? poll(fds, 5, 0) : poll(fds, 5, timeout);
    if (ready < 0 && errno != EINTR) return program->Stop(kCallerGone);
    if (ready <= 0 && !(collect && want_caller)) continue;
    if (ready > 0 && fds[0].revents) DrainSignalWakes();
    if (ready > 0 && fds[4].revents) next_watch = 0;
    if ((ready > 0 && fds[2].revents) || (collect && want_caller)) {
      const std::size_t before = to_child.size();
      if (!link_.ReceiveAvailable(to_child)) return program->Stop(kCallerGone);
      from_caller.append(to_child, before, std::string::npos);
      // Its own carrier check may have buffered more: look again at once
      // while bytes keep coming (and after the next watch at the latest).
      collect = to_child.size() > before;
    }
    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
      char buffer[kRelayChunk];
      const ssize_t n = read(socket.get(), buffer, sizeof buffer);
      if (n > 0) {
        if (!link_.Send(std::string_view(buffer, static_cast<std::size_t>(n)))) {
          return program->Stop(kCallerGone);
        }
        to_caller += static_cast<std::size_t>(n);
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        socket_open = false;
      }
    }
    // The program's bytes and the telnet layer's replies go out now: the
    // relay waits in poll(2) next, and the link must hold nothing then.
    if (!link_.Flush()) return program->Stop(kCallerGone);
    if (!to_child.empty() && (fds[1].revents & POLLOUT)) {
      const ssize_t n = send(socket.get(), to_child.data(), to_child.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) to_child.erase(0, static_cast<std::size_t>(n));
      if (n < 0 && errno == EPIPE) to_child.clear();
    }
  }
}

bool PosixProcessRunner::RunInteractive(const std::string& program) {
  if (terminal_ == nullptr || !terminal_->alive() || program.empty()) return false;
  const int tty = terminal_->TerminalFd();
  const std::vector<std::string> argv =
      program.find(' ') == std::string::npos ? std::vector<std::string>{program} : ShellCommand(program);
  // On the door's controlling terminal the shell's group must be the
  // foreground one, or the terminal would stop it at its first read.
  const bool controlling = tcgetsid(tty) == getsid(0);
  console_.Suspend();
  bool started = false;
  {
    // The sysop's Ctrl-C belongs to the shell, not to the door.
    KeyboardSignalsIgnored keyboard;
    RunningProgram shell(argv, tty, tty, controlling ? tty : -1, true);
    if (shell.started()) {
      started = true;
      pollfd wake{SignalWakeFd(), POLLIN, 0};
      while (!HangupSignalled()) {
        if (shell.Ended()) break;
        if (poll(&wake, wake.fd >= 0 ? 1 : 0, kWatchIntervalMs) > 0) DrainSignalWakes();
      }
      // A hang-up: the scope's end takes the shell and its jobs with it.
    }
  }
  // Take the terminal's foreground back (SIGTTOU would stop a background
  // process doing so).
  if (controlling && tcgetpgrp(tty) != getpgrp()) {
    sigset_t block, previous;
    sigemptyset(&block);
    sigaddset(&block, SIGTTOU);
    sigprocmask(SIG_BLOCK, &block, &previous);
    tcsetpgrp(tty, getpgrp());
    sigprocmask(SIG_SETMASK, &previous, nullptr);
  }
  console_.Resume();
  return started;
}

}  // namespace gazette
