#include "platform/posix_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <linux/close_range.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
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
// What goes to the caller in one send follows the line: it starts small, so
// that a slow line never keeps the watch waiting for long, doubles while the
// line takes a whole chunk at once, and once a send keeps the line busy for
// long it drops at once to what the line moved in kRelayAimMs. The largest
// is what a line of about 1 Mbit/s, its buffers full, moves in the watch's
// interval.
constexpr std::size_t kRelayChunkMin = 1024;
constexpr std::size_t kRelayChunkMax = 32768;
constexpr std::int64_t kRelayQuickMs = 10;
constexpr std::int64_t kRelayAimMs = 50;
constexpr std::int64_t kRelaySlowMs = 100;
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

// The children of `pid`, from the kernel's list per thread. Read with
// plain system calls: the door links no stream library.
std::vector<pid_t> ChildrenOf(pid_t pid) {
  std::vector<pid_t> children;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (dir == nullptr) return children;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const std::string path = tasks + "/" + entry->d_name + "/children";
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    std::string list;
    char buffer[512];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) list.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    pid_t child = 0;
    bool digits = false;
    for (const char c : list) {
      if (c >= '0' && c <= '9') {
        child = child * 10 + (c - '0');
        digits = true;
      } else {
        if (digits) children.push_back(child);
        child = 0;
        digits = false;
      }
    }
    if (digits) children.push_back(child);
  }
  closedir(dir);
  return children;
}


// Whether process `pid` (not necessarily the door's child) is gone or a
// zombie.
bool Gone(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;
  char buffer[512];
  const ssize_t n = read(fd, buffer, sizeof buffer);
  close(fd);
  if (n <= 0) return true;
  const std::string_view text(buffer, static_cast<std::size_t>(n));
  const std::size_t paren = text.rfind(')');
  return paren != std::string_view::npos && paren + 2 < text.size() && text[paren + 2] == 'Z';
}

// Adds to `tree` what its processes have started since it was taken; an
// orphan's children are no longer below the leader, but still below their
// own parent in the list.
void AddDescendants(std::vector<pid_t>& tree) {
  for (std::size_t i = 0; i < tree.size() && tree.size() < 4096; ++i) {
    for (pid_t child : ChildrenOf(tree[i])) {
      if (std::find(tree.begin(), tree.end(), child) == tree.end()) tree.push_back(child);
    }
  }
}

// `pid` and everything descended from it now.
std::vector<pid_t> ProcessTree(pid_t pid) {
  std::vector<pid_t> tree = {pid};
  AddDescendants(tree);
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

// The last lines a program wrote to its standard error, one a line (a
// carriage return ends one too: progress lines overwrite themselves), each
// with its control characters left out and cut to kDiagnosticsShown.
std::string Diagnostics(const std::string& tail) {
  std::string text;
  std::string line;
  const auto end_line = [&] {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (line.size() > kDiagnosticsShown) line = "..." + line.substr(line.size() - kDiagnosticsShown);
    if (!line.empty()) text += line + "\n";
    line.clear();
  };
  for (char c : tail) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\n' || c == '\r') {
      end_line();
    } else if (c == '\t') {
      line.push_back(' ');
    } else if (u >= 32 && u != 127) {
      line.push_back(c);
    }
  }
  end_line();
  if (!text.empty()) text.pop_back();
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
    if (pid_ > 0) {
      SetRunningProgramGroup(pid_);
      // Readable once the program has ended, so that the door asks about
      // its end only then; without it (a kernel before 5.3) the SIGCHLD
      // wake and the watch's turns are the times to ask.
      end_.Reset(static_cast<int>(syscall(SYS_pidfd_open, pid_, 0)));
    }
  }
  ~RunningProgram() {
    if (pid_ > 0 && !reaped_) Finish(EndProgramTree(pid_, *deadlines_));
  }
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  bool started() const { return pid_ > 0; }
  void set_deadlines(Deadlines& deadlines) { deadlines_ = &deadlines; }
  int ErrorsFd() const { return errors_.get(); }
  // Polled for the program's end; -1 when the system has no such descriptor.
  int EndFd() const { return reaped_ ? -1 : end_.get(); }

  void ReadErrors() {
    if (errors_.get() < 0) return;
    char buffer[1024];
    ssize_t n;
    // A short read has emptied the pipe (see DrainSignalWakes).
    while ((n = read(errors_.get(), buffer, sizeof buffer)) > 0) {
      tail_.append(buffer, static_cast<std::size_t>(n));
      if (tail_.size() > kDiagnosticsKept) tail_.erase(0, tail_.size() - kDiagnosticsKept);
      if (n < static_cast<ssize_t>(sizeof buffer)) return;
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
    // What it said before the door stopped it; what it says on its way out
    // ("Terminated", "caught signal 15") is the stop's echo, not its story.
    ReadErrors();
    const std::string before = tail_;
    if (!reaped_) Finish(EndProgramTree(pid_, *deadlines_));
    ProgramResult result;
    result.end = ProgramResult::End::kStopped;
    result.reason = reason;
    result.diagnostics = Diagnostics(before);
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
    end_.Reset();
    SetRunningProgramGroup(0);
    ReadErrors();
  }

  bool interactive_;
  pid_t pid_ = -1;
  bool reaped_ = false;
  Deadlines* deadlines_ = &SystemDeadlines();
  int status_ = 0;
  ProgramResult result_;
  Descriptor errors_;
  Descriptor end_;
  std::string tail_;
};

// Whether a turn that woke with `revents` on the program's end descriptor
// (or on the signal pipe, or at a watch) should ask whether it has ended.
bool MayHaveEnded(const RunningProgram& program, short endEvents, bool signalled, bool watched) {
  return endEvents != 0 || ((signalled || watched) && program.EndFd() < 0);
}

ProgramResult NotStarted() { return ProgramResult{}; }

// Makes the relayed program's writes to the caller fail at once.
void CutRelay(Descriptor& socket, Descriptor& output) {
  shutdown(socket.get(), SHUT_RDWR);
  output.Reset();
}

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

int EndProgramTree(pid_t pid, Deadlines& deadlines) {
  std::set<pid_t> groups;
  // The tree is taken before anything is signalled: once the program ends,
  // what it started is no longer found below it.
  std::vector<pid_t> tree = ProcessTree(pid);
  SignalTree(tree, groups, SIGTERM);
  const std::int64_t kill_at = deadlines.NowMs() + PosixProcessRunner::kGraceMs;
  pollfd wake{SignalWakeFd(), POLLIN, 0};
  // A shell that dies of the signal at once may leave its script running
  // its trap: the leader's end alone is not the end of the program.
  for (;;) {
    AddDescendants(tree);
    if (HasEnded(pid) && std::all_of(tree.begin() + 1, tree.end(), Gone)) break;
    const std::int64_t left = kill_at - deadlines.NowMs();
    if (left <= 0) break;
    if (deadlines.Poll(&wake, wake.fd >= 0 ? 1 : 0, static_cast<int>(std::min<std::int64_t>(left, 20))) > 0) {
      DrainSignalWakes();
    }
  }
  AddDescendants(tree);
  SignalTree(tree, groups, SIGKILL);
  return Reap(pid);
}

// A program off the caller's line: waits for it, calling the watch.
ProgramResult PosixProcessRunner::Watched(const std::vector<std::string>& argv,
                                          const ProgramWatch& watch) {
  NullDevice null;
  RunningProgram program(argv, null.fd(), null.fd());
  if (!program.started()) return NotStarted();
  program.set_deadlines(*deadlines_);
  std::int64_t next_watch = deadlines_->NowMs() + kWatchIntervalMs;
  bool ask = true;  // whether the program may have ended since the last look
  for (;;) {
    if (ask && program.Ended()) return program.Result();
    if (HangupSignalled()) return program.Stop(kHangup);
    bool watched = false;
    if (deadlines_->NowMs() >= next_watch) {
      next_watch = deadlines_->NowMs() + kWatchIntervalMs;
      watched = true;
      if (watch) {
        if (std::string reason = watch(ProgramTraffic{}); !reason.empty()) return program.Stop(reason);
      }
    }
    pollfd fds[4] = {{SignalWakeFd(), POLLIN, 0},
                     {program.ErrorsFd(), POLLIN, 0},
                     {console_.KeyboardFd(), POLLIN, 0},
                     {program.EndFd(), POLLIN, 0}};
    const int timeout = static_cast<int>(std::clamp<std::int64_t>(next_watch - deadlines_->NowMs(), 0, kWatchIntervalMs));
    const int ready = deadlines_->Poll(fds, 4, timeout);
    if (ready > 0 && fds[0].revents) DrainSignalWakes();
    if (ready > 0 && fds[1].revents) program.ReadErrors();
    // A key for the door: the watch reads it at once.
    if (ready > 0 && fds[2].revents) next_watch = 0;
    ask = MayHaveEnded(program, ready > 0 ? fds[3].revents : 0, ready > 0 && fds[0].revents, watched);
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

// The program reads the caller from a socket and writes to the caller
// through a pipe; the door stands between: caller to program, the link's
// telnet layer (if any) takes its protocol out; program to caller, the
// link's Send encodes. The program never holds the caller's line, so
// nothing it leaves behind can reach the caller after the door.
//
// Its standard output is a pipe because a sender writes a block at a time
// (about 1 KiB for Zmodem), and a pipe takes such a write into the page it
// is filling where a socket allocates and accounts a buffer for each: the
// sender spends a tenth less of its own time per megabyte. Its standard
// input is a socket, both ways, so that a program that writes to the
// caller on descriptor 0, as programs made for a serial line may, still
// reaches the caller.
ProgramResult PosixProcessRunner::Relayed(const std::vector<std::string>& argv, const ProgramWatch& watch) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return NotStarted();
  Descriptor socket(pair[0]);
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    close(pair[1]);
    return NotStarted();
  }
  Descriptor output(ends[0]);
  std::optional<RunningProgram> program;
  program.emplace(argv, pair[1], ends[1]);
  close(pair[1]);
  close(ends[1]);
  if (!program->started()) return NotStarted();
  program->set_deadlines(*deadlines_);
  fcntl(socket.get(), F_SETFL, fcntl(socket.get(), F_GETFL) | O_NONBLOCK);
  fcntl(output.get(), F_SETFL, fcntl(output.get(), F_GETFL) | O_NONBLOCK);
  // A sender blocked on a full socket or pipe (the caller's line is slower
  // than it) could not act on SIGTERM; once the socket is shut and the
  // pipe's reading end closed it fails its writes at once and ends, its
  // script's trap included.
  const auto stop = [&](const std::string& reason) {
    CutRelay(socket, output);
    return program->Stop(reason);
  };
  // The same when the door unwinds past the relay: destroyed before the
  // program, whose end it thus makes quick.
  struct CutOnUnwind {
    Descriptor& socket;
    Descriptor& output;
    ~CutOnUnwind() {
      if (std::uncaught_exceptions() > 0) CutRelay(socket, output);
    }
  } cutOnUnwind{socket, output};

  std::string to_child;
  std::string from_caller;  // for the watch
  std::size_t to_caller = 0;
  std::string chunk_buffer(kRelayChunkMax, '\0');
  std::size_t chunk = kRelayChunkMin;
  bool socket_open = true;
  bool output_open = true;
  bool child_done = false;
  bool ask = true;  // whether the program may have ended since the last look
  // Whether the last poll looked at the caller's line: it then reported
  // both the caller's bytes and a hang-up, and the watch's carrier check
  // needs no read of its own.
  bool line_looked_at = false;
  std::int64_t drain_until = -1;
  std::int64_t next_watch = deadlines_->NowMs() + kWatchIntervalMs;
  // One chunk of what the program wrote on `fd` goes to the caller; `open`
  // turns false at its end. False when the caller's line is gone.
  const auto pass_on = [&](int fd, bool& open) {
    const ssize_t n = read(fd, chunk_buffer.data(), chunk);
    if (n > 0) {
      const std::int64_t started = deadlines_->NowMs();
      if (!link_.Send(std::string_view(chunk_buffer.data(), static_cast<std::size_t>(n))) || !link_.Flush()) {
        return false;
      }
      to_caller += static_cast<std::size_t>(n);
      const std::int64_t took = deadlines_->NowMs() - started;
      if (took >= kRelaySlowMs) {
        chunk = std::clamp(static_cast<std::size_t>(n) * kRelayAimMs / static_cast<std::size_t>(took),
                           kRelayChunkMin, chunk);
      } else if (static_cast<std::size_t>(n) == chunk && took <= kRelayQuickMs) {
        chunk = std::min(kRelayChunkMax, chunk * 2);
      }
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      open = false;
    }
    return true;
  };
  for (;;) {
    if (!child_done && ask && program->Ended()) {
      child_done = true;
      drain_until = deadlines_->NowMs() + kRelayDrainMs;
      to_child.clear();
    }
    if (child_done && ((!socket_open && !output_open) || deadlines_->NowMs() >= drain_until)) {
      return program->Result();
    }
    if (HangupSignalled()) return stop(kHangup);
    bool watched = false;
    if (!child_done && (deadlines_->NowMs() >= next_watch || !from_caller.empty())) {
      next_watch = deadlines_->NowMs() + kWatchIntervalMs;
      watched = true;
      if (watch) {
        if (line_looked_at) link_.NoteLineLookedAt();
        const std::string reason = watch(ProgramTraffic{from_caller, to_caller});
        if (!reason.empty()) return stop(reason);
      }
      from_caller.clear();
      to_caller = 0;
      // A carrier check that did read the line keeps what it read in the
      // link's buffer, where poll(2) no longer sees it.
      const std::size_t before = to_child.size();
      link_.TakeBuffered(to_child);
      from_caller.append(to_child, before, std::string::npos);
    }
    const bool want_caller = !child_done && to_child.size() < kToChildMax;
    pollfd fds[7] = {
        {SignalWakeFd(), POLLIN, 0},
        {socket_open ? socket.get() : -1,
         static_cast<short>(POLLIN | (to_child.empty() ? 0 : POLLOUT)), 0},
        {want_caller ? link_.PollFd() : -1, POLLIN, 0},
        {program->ErrorsFd(), POLLIN, 0},
        {child_done ? -1 : console_.KeyboardFd(), POLLIN, 0},
        {child_done ? -1 : program->EndFd(), POLLIN, 0},
        {output_open ? output.get() : -1, POLLIN, 0},
    };
    const std::int64_t until = child_done ? drain_until : next_watch;
    const int timeout = static_cast<int>(std::clamp<std::int64_t>(until - deadlines_->NowMs(), 0, kWatchIntervalMs));
    const int ready = deadlines_->Poll(fds, 7, timeout);
    if (ready < 0 && errno != EINTR) return stop(kCallerGone);
    line_looked_at = ready >= 0 && fds[2].fd >= 0;
    ask = MayHaveEnded(*program, ready > 0 ? fds[5].revents : 0, ready > 0 && fds[0].revents, watched);
    if (ready <= 0) continue;
    if (fds[0].revents) DrainSignalWakes();
    if (fds[3].revents) program->ReadErrors();
    if (fds[4].revents) next_watch = 0;
    if (fds[2].revents) {
      const std::size_t before = to_child.size();
      if (!link_.ReceiveAvailable(to_child)) return stop(kCallerGone);
      from_caller.append(to_child, before, std::string::npos);
    }
    constexpr short kReadable = POLLIN | POLLHUP | POLLERR;
    if ((fds[6].revents & kReadable) && !pass_on(output.get(), output_open)) return stop(kCallerGone);
    if ((fds[1].revents & kReadable) && !pass_on(socket.get(), socket_open)) return stop(kCallerGone);
    // The telnet layer's replies go out now: the relay waits in poll(2)
    // next, and the link must hold nothing then.
    if (!link_.Flush()) return stop(kCallerGone);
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
