/*
 * Drives terminal programs from end-to-end tests: it opens a pseudo-terminal, starts children on
 * chosen descriptors and carries bytes between the two. A test waits for prompts on the master
 * side and answers them, and the text read so far stays in the terminal object. RunOnLine then
 * starts a transfer program on a socket pair and relays between it and the same master until the
 * program exits or time runs out. Reading for prompts must stop exactly at the awaited text,
 * because the relay takes over the stream from there.
 */
#include "download_support.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace gazette::download_e2e {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

// Raw mode turns off echo and line-end translation, so binary frames and a bare "\r" cross the
// terminal unchanged. Holding the slave open here as well keeps the master from reporting a
// hang-up when another process closes its own copy.
PseudoTerminal::PseudoTerminal() {
  char name[256] = {};
  struct termios raw {};
  cfmakeraw(&raw);
  if (openpty(&master_, &slave_, name, &raw, nullptr) != 0) {
    throw std::runtime_error("openpty failed");
  }
  // Programs started later must not inherit either end; one that did would keep the terminal alive
  // after this object closes it.
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  slave_path_ = name;
}

PseudoTerminal::~PseudoTerminal() {
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
}

// Searches everything gathered in received_, so text that arrived during an earlier call can match
// without any new read. False means the time ran out or the terminal failed; the bytes read up to
// then are kept.
bool PseudoTerminal::ReadUntil(const std::string& text, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (received_.find(text) == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    struct pollfd p {master_, POLLIN, 0};
    const int ready = poll(&p, 1, int(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    // One byte at a time: what follows the text belongs to whoever reads
    // the line next (the transfer program's first frames, for instance).
    char c;
    const ssize_t n = read(master_, &c, 1);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    received_.push_back(c);
  }
  return true;
}

// Loops because write may accept only part of the bytes; done marks where the next attempt
// resumes.
void PseudoTerminal::Write(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("write to the pseudo-terminal failed");
    done += std::size_t(n);
  }
}

// The argument and environment arrays and the program path are prepared before fork, leaving the
// child little but system calls. The new program sees only setup.environment, and its PATH is also
// the one searched. An empty argv throws from at(0) before any process exists.
Child::Child(const ChildSetup& setup) {
  std::vector<std::string> env_strings;
  for (const auto& [name, value] : setup.environment) env_strings.push_back(name + "=" + value);
  std::vector<char*> argv, envp;
  for (const auto& a : setup.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // Pointers are taken only once env_strings is complete, since growing the vector could move the
  // strings.
  for (auto& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string path = setup.environment.count("PATH") ? setup.environment.at("PATH") : "";
  const std::string program = setup.argv.at(0).find('/') != std::string::npos
                                  ? setup.argv.at(0)
                                  : FindProgram({setup.argv.at(0)}, path);

  pid_ = fork();
  if (pid_ != 0) return;
  // The child: its own process group, so that everything it starts can be
  // ended together.
  setpgid(0, 0);
  const int null = open("/dev/null", O_RDWR);
  const int log = open(setup.log_path.empty() ? "/dev/null" : setup.log_path.c_str(),
                       O_WRONLY | O_CREAT | O_APPEND, 0644);
  // dup2 clears close-on-exec on the copy, so a descriptor marked that way still reaches the
  // program as 0 or 1.
  dup2(setup.stdin_fd >= 0 ? setup.stdin_fd : null, 0);
  dup2(setup.stdout_fd >= 0 ? setup.stdout_fd : log, 1);
  dup2(log, 2);
  // Exit status 126 means the directory could not be entered, 127 that the program was not found
  // or could not be executed. _exit skips the exit handlers and stream buffers copied from the
  // parent.
  if (!setup.directory.empty() && chdir(setup.directory.c_str()) != 0) _exit(126);
  if (program.empty()) _exit(127);
  execve(program.c_str(), argv.data(), envp.data());
  _exit(127);
}

Child::~Child() {
  if (pid_ > 0 && !reaped_) {
    kill(-pid_, SIGKILL);
    // The group may not exist yet if the child has not reached setpgid, so the process is also
    // killed by its own pid.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

// Checks the child before the deadline, so a zero timeout is a single non-blocking poll. A signal
// death is reported as 128 plus its number: SIGKILL, 9, gives 137. Once a status has been
// returned, later calls give nullopt, the same as a timeout.
std::optional<int> Child::Wait(std::chrono::milliseconds timeout) {
  if (pid_ <= 0 || reaped_) return std::nullopt;
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      reaped_ = true;
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      return 128 + WTERMSIG(status);
    }
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::optional<int> RunOnLine(ChildSetup setup, PseudoTerminal& line,
                             std::chrono::milliseconds timeout, bool host_rewrites_line_ends) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return std::nullopt;
  setup.stdin_fd = pair[1];
  setup.stdout_fd = pair[1];
  Child child(setup);
  // With the parent's copy closed, the relay end sees end-of-file once the program side has no
  // holders left.
  close(pair[1]);
  const int relay = pair[0];
  // Only this end becomes non-blocking; the program keeps ordinary blocking input and output.
  fcntl(relay, F_SETFL, fcntl(relay, F_GETFL) | O_NONBLOCK);
  const auto deadline = Clock::now() + timeout;
  std::optional<int> status;
  bool socket_open = true;
  char buffer[4096];
  std::string out;
  // Writes to the socket must not raise SIGPIPE once the program is gone.
  auto forward = [&](int from, int to) {
    const ssize_t got = read(from, buffer, sizeof buffer);
    if (got <= 0) return false;
    out.clear();
    for (ssize_t i = 0; i < got; ++i) {
      // Applies in both directions: "a\nb" becomes "a\r\nb", and an existing "\r\n" becomes
      // "\r\r\n". The result can be twice the size of what was read.
      if (host_rewrites_line_ends && buffer[i] == '\n') out += '\r';
      out += buffer[i];
    }
    const ssize_t n = static_cast<ssize_t>(out.size());
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = to == relay ? send(to, out.data() + done, std::size_t(n - done), MSG_NOSIGNAL)
                                    : write(to, out.data() + done, std::size_t(n - done));
      if (w < 0 && errno == EINTR) continue;
      // A full receiver is given 100 ms at a time to drain, until the overall deadline.
      if (w < 0 && errno == EAGAIN && Clock::now() < deadline) {
        struct pollfd room {to, POLLOUT, 0};
        poll(&room, 1, 100);
        continue;
      }
      if (w <= 0) return false;
      done += w;
    }
    return true;
  };
  while (!status && Clock::now() < deadline) {
    struct pollfd p[2] = {{line.master(), POLLIN, 0}, {relay, POLLIN, 0}};
    // The 20 ms limit bounds how long an exit goes unnoticed on a quiet line. A closed socket is
    // left out of the poll, as its constant hang-up would make every call return at once.
    if (poll(p, socket_open ? 2 : 1, 20) > 0) {
      if (p[0].revents & POLLIN) forward(line.master(), relay);
      if (socket_open && (p[1].revents & (POLLIN | POLLHUP))) socket_open = forward(relay, line.master());
    }
    status = child.Wait(std::chrono::milliseconds(0));
  }
  // What the program wrote last still goes out to the line.
  while (socket_open && forward(relay, line.master())) {
  }
  close(relay);
  return status;
}

// Name order outranks directory order: for names a, b and path "/x:/y" it tries /x/a, /y/a, /x/b,
// /y/b. Empty path entries are skipped, and no match gives an empty string.
std::string FindProgram(const std::vector<std::string>& names, const std::string& path) {
  for (const std::string& name : names) {
    std::stringstream dirs(path);
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
      if (dir.empty()) continue;
      const std::string candidate = dir + "/" + name;
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
  }
  return {};
}

// A file that cannot be opened yields an empty string, just like an empty file.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// Each answer is sent only after its prompt has appeared, and the first missing prompt ends the
// dialogue with false. The step limit is handed to each prompt separately, while the final wait
// has its own 60 seconds.
bool ToTheDownloadStart(PseudoTerminal& line, const std::string& letter, std::chrono::milliseconds step,
                        const Expect& expect) {
  if (!expect("Press (ENTER) to Continue", step)) return false;
  line.Write("\r");
  if (!expect("  Your Selection? ", step)) return false;
  line.Write("D\r");
  if (!expect(" Your Selection? ", step)) return false;
  line.Write(letter + "\r");
  return expect("Starting transfer of usatoday.zip\r\n", std::chrono::seconds(60));
}

}  // namespace gazette::download_e2e
