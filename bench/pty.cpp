/*
 * Opens pseudo-terminal pairs and starts the programs that run on them. A Pty owns two
 * descriptors, the master and a spare one for the slave, and gives both up together on hang-up or
 * destruction. Spawn forks, wires up the standard streams and execs, and learns through a
 * close-on-exec pipe whether the exec worked before it returns.
 */
#include "pty.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common.h"

extern char** environ;

namespace bench {

Pty::Pty(int cols, int rows) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
    throw Failure(std::string("cannot open a pseudo-terminal: ") + std::strerror(errno));
  char name[128];
  if (ptsname_r(master_, name, sizeof name) != 0) throw Failure("ptsname failed");
  slave_ = name;
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  winsize size{};
  size.ws_col = static_cast<unsigned short>(cols);
  size.ws_row = static_cast<unsigned short>(rows);
  ioctl(master_, TIOCSWINSZ, &size);
  // O_CLOEXEC keeps this spare descriptor out of the spawned programs, which would otherwise hold
  // the slave open after HangUp.
  heldSlave_ = open(slave_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
}

Pty::~Pty() { HangUp(); }

// Resetting both to -1 makes a second call, such as the destructor's, do nothing.
void Pty::HangUp() {
  if (master_ >= 0) close(master_);
  if (heldSlave_ >= 0) close(heldSlave_);
  master_ = heldSlave_ = -1;
}

pid_t Spawn(const SpawnOptions& options) {
  // Everything the child needs is prepared before fork, so that the child
  // only calls async-signal-safe functions.
  std::vector<std::string> envStrings;
  // Inherited entries that are replaced or unset are skipped here, so a name from options.env does
  // not appear twice.
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    bool drop = options.env.count(name) > 0;
    for (const auto& u : options.unsetEnv) drop = drop || u == name;
    if (!drop) envStrings.push_back(entry);
  }
  for (const auto& [name, value] : options.env) envStrings.push_back(name + "=" + value);
  std::vector<char*> envp, argv;
  // These pointers lead into envStrings, which must not grow from here on.
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = options.argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string out = options.outputPath.empty() ? "/dev/null" : options.outputPath;

  int errorPipe[2];
  if (pipe2(errorPipe, O_CLOEXEC) != 0) throw Failure("pipe failed");
  pid_t pid = fork();
  if (pid < 0) throw Failure("fork failed");
  if (pid == 0) {
    if (options.newSession) setsid();
    // An ignored SIGPIPE would stay ignored across exec, so the default is restored for the new
    // program.
    signal(SIGPIPE, SIG_DFL);
    int in = options.stdinFd >= 0 ? options.stdinFd : open("/dev/null", O_RDONLY);
    int outFd = options.stdoutFd >= 0
                    ? options.stdoutFd
                    : open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    int errFd = options.stdoutFd >= 0 ? open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644)
                                      : outFd;
    // Nothing goes into the pipe here, so the parent gets a pid and sees this failure as exit
    // status 126.
    if (in < 0 || outFd < 0 || errFd < 0) _exit(126);
    dup2(in, 0);
    dup2(outFd, 1);
    dup2(errFd, 2);
    // The output file is already open, so a relative outputPath counts from the parent's folder,
    // but a relative argv[0] from cwd.
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) {
      int e = errno;
      (void)!write(errorPipe[1], &e, sizeof e);
      _exit(127);
    }
    execve(argv[0], argv.data(), envp.data());
    int e = errno;
    (void)!write(errorPipe[1], &e, sizeof e);
    _exit(127);
  }
  // The parent's write end must be closed first, or the read would never see the end of the pipe.
  // A successful exec closes the child's end and the read returns 0; a failed one delivers errno.
  close(errorPipe[1]);
  int childErrno = 0;
  ssize_t got = read(errorPipe[0], &childErrno, sizeof childErrno);
  close(errorPipe[0]);
  if (got == sizeof childErrno) {
    waitpid(pid, nullptr, 0);
    throw Failure("cannot start " + options.argv[0] + ": " + std::strerror(childErrno));
  }
  return pid;
}

}  // namespace bench
