/*
 * Builds the scene for one end-to-end call: a scratch directory with the files the door reads, a
 * link whose far end the test plays, and the door itself as a child process. Call ties these
 * together: it opens a pseudo-terminal or socket pair, keeps the caller's end in a CallerEnd and
 * hands the other end to DoorProcess through LaunchOptions. DoorProcess prepares argument,
 * environment and descriptor tables before it forks, and StartChild applies them in the child up
 * to execve. From then on the test sends keys, waits for text after a mark in the received bytes,
 * and collects the exit status. Waits here poll against a steady-clock deadline, and descriptors,
 * child and directory are released by destructors.
 */
#include "pty_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "support/other_account.h"

namespace gazette::e2e {

namespace fs = std::filesystem;

long long NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

NodeDir::NodeDir() {
  // mkdtemp writes the chosen name over the X's in place, so the pattern has to be a writable
  // string of our own.
  std::string pattern = (fs::temp_directory_path() / "gazette-e2e-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

NodeDir::~NodeDir() {
  // The error_code overload keeps a failed removal from throwing out of a destructor.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

void NodeDir::Write(const std::string& name, std::string_view bytes) const {
  // Truncating an existing file keeps its inode, so Inode() changes when a file is replaced, not
  // when it is rewritten through here.
  std::ofstream out(path_ + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string NodeDir::Read(const std::string& name) const {
  std::ifstream in(path_ + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// 0 stands for a file that cannot be looked up.
ino_t NodeDir::Inode(const std::string& name) const {
  struct stat st {};
  return stat((path_ + "/" + name).c_str(), &st) == 0 ? st.st_ino : 0;
}

std::string DoorSys() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char logon[6];
  std::snprintf(logon, sizeof logon, "%02d:%02d", local.tm_hour, local.tm_min);
  const std::vector<std::string> lines = {
      "COM1:", "9600", "8", "1", "19200", "Y", "N", "N", "N", "JOHN DOE", "ANYTOWN, USA",
      "555-1212", "555-1313", "SECRET", "10", "42", "03/14/94", "3600", "60", "GR", "23", "N",
      "1", "1", "12/31/99", "5", "Z", "0", "0", "0", "9999", "01/01/70", "C:\\GAZ", "C:\\GAZ",
      "SYSOP PERSON", "JD", "00:00", "Y", "Y", "Y", "7", "0", "03/14/94", logon, "10:00",
      "9999", "0", "0", "0", "Hello", "0", "0"};
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

std::string LineOf(const std::string& text, int number) {
  std::size_t start = 0;
  for (int i = 1; i < number; ++i) {
    start = text.find('\n', start);
    if (start == std::string::npos) return {};
    ++start;
  }
  // On a last line without a line feed, find gives npos; the count is then larger than what is
  // left, and substr stops at the end of the text.
  std::string line = text.substr(start, text.find('\n', start) - start);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

void WriteNode(const NodeDir& dir) {
  dir.Write("gazette.cfg", "DOOR.SYS\r\nTest Board\r\nSysop\r\nPerson\r\n\r\nY\r\n");
  dir.Write("DOOR.SYS", DoorSys());
  std::string legal;
  for (int i = 1; i <= 30; ++i) {
    char line[32];
    std::snprintf(line, sizeof line, "Legal line %02d", i);
    legal += line;
    if (i == 5) legal += " \xff";
    legal += "\r\n";
  }
  dir.Write("legal.usa", legal);
  dir.Write("advertis.usa", "Ad line 1\r\nAd line 2\r\n");
  dir.Write("energy.usa", "Energy line 1\r\n");
}

void WritePcboardBoardFiles(const NodeDir& dir) {
  std::string dat;
  // 119 lines, empty but for 29 and 78, since a reader finds each value by its line number.
  for (int line = 1; line <= 119; ++line) dat += (line == 29 ? "USERS" : line == 78 ? "0" : "") + std::string("\r\n");
  dir.Write("PCBOARD.DAT", dat);
  // One record of 400 bytes, blank filled. Offsets count from 0, so the first date fills bytes 87
  // to 92; the level at 107 is the binary value 10, not digits.
  std::string user(400, ' ');
  user.replace(87, 6, "940314");
  user[107] = 10;
  user.replace(185, 6, "991231");
  dir.Write("USERS", user);
}

CallerEnd::~CallerEnd() { Close(); }

// The source is left with -1, so one object alone closes the descriptor.
CallerEnd::CallerEnd(CallerEnd&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), received_(std::move(other.received_)), mark_(other.mark_) {}

CallerEnd& CallerEnd::operator=(CallerEnd&& other) noexcept {
  if (this != &other) {
    // Our own descriptor goes first, or it would leak when the new one overwrites it.
    Close();
    fd_ = std::exchange(other.fd_, -1);
    received_ = std::move(other.received_);
    mark_ = other.mark_;
  }
  return *this;
}

void CallerEnd::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

// A write may take part of the bytes, so the rest is sent in further rounds. Errors end it
// silently; the test notices through a later wait.
void CallerEnd::Send(std::string_view bytes) {
  while (!bytes.empty() && fd_ >= 0) {
    const ssize_t n = write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// True means the line is still open, not that bytes came: a timeout or an interrupted call also
// gives true, and the callers check their own deadline.
bool CallerEnd::ReadSome(int timeoutMs) {
  if (fd_ < 0) return false;
  pollfd p{fd_, POLLIN, 0};
  const int ready = poll(&p, 1, timeoutMs);
  if (ready <= 0) return ready == 0 || errno == EINTR;
  char buffer[8192];
  const ssize_t n = read(fd_, buffer, sizeof buffer);
  if (n > 0) {
    received_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  return false;  // end of file, or EIO on a pseudo-terminal whose door is gone
}

// The buffer is searched before any read, so text that arrived during an earlier wait counts at
// once. Each search starts again at the mark, which finds text split over two reads.
bool CallerEnd::WaitFor(std::string_view text, int timeoutMs) {
  const long long deadline = NowMs() + timeoutMs;
  for (;;) {
    if (received_.find(text, mark_) != std::string::npos) return true;
    const long long left = deadline - NowMs();
    if (left <= 0) return false;
    if (!ReadSome(static_cast<int>(left))) return received_.find(text, mark_) != std::string::npos;
  }
}

bool CallerEnd::ToTheOpeningScreen() {
  if (!WaitFor("\x1b[6n")) return false;
  Send("\x1b[12;40R");
  return WaitFor("to Continue");
}

bool CallerEnd::ToTheMenu() {
  if (!ToTheOpeningScreen()) return false;
  // Marking before Enter puts what was read of the opening screen out of reach of the next wait.
  Mark();
  Send("\r");
  return WaitFor("  Your Selection? ");
}

bool CallerEnd::WaitForEnd(int timeoutMs) {
  const long long deadline = NowMs() + timeoutMs;
  while (NowMs() < deadline) {
    if (!ReadSome(static_cast<int>(deadline - NowMs()))) return true;
  }
  return false;
}

// The master is returned as a bare descriptor, and closing it is up to whoever takes it; Call
// gives it to a CallerEnd.
Pty OpenPty() {
  Pty pty;
  pty.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (pty.master < 0 || grantpt(pty.master) != 0 || unlockpt(pty.master) != 0) {
    throw std::runtime_error("no pseudo-terminal");
  }
  char name[128] = {};
  ptsname_r(pty.master, name, sizeof name);
  pty.slave_path = name;
  // Set on the master before any door opens the slave, so the door finds 25 rows by 80 columns
  // from the start.
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  ioctl(pty.master, TIOCSWINSZ, &size);
  return pty;
}

namespace {

// Everything the child needs, made before the fork: a test may start doors
// from several threads, and a child forked while another thread holds the
// allocator's lock must not allocate.
struct ChildPlan {
  std::vector<std::pair<int, int>> moves;  // child fd <- our fd, later ones winning
  std::vector<int> high;                   // room for the sources moved out of the way
  std::vector<char*> argv;
  std::vector<char*> envp;
};

// Runs between fork and execve on the child's own copy of the plan, so filling in moves and high
// does not reach the parent. Leaving through _exit skips the parent's exit handlers and buffered
// output. The codes tell the steps apart: 124 account, 125 size limit, 126 directory, 127 program.
[[noreturn]] void StartChild(const LaunchOptions& options, ChildPlan& plan) {
  // A new session has no controlling terminal yet, which TIOCSCTTY needs; the terminal stays the
  // session's after its descriptor is closed.
  setsid();
  if (!options.controlling_terminal.empty()) {
    const int tty = open(options.controlling_terminal.c_str(), O_RDWR);
    if (tty >= 0) {
      ioctl(tty, TIOCSCTTY, 0);
      close(tty);
    }
  }
  // Standard descriptors default to /dev/null; then the mapping, done in two
  // steps because a source may be one of the targets.
  const int null = open("/dev/null", O_RDWR);
  // The first three entries are the placeholders for 0, 1 and 2. A caller's mapping for the same
  // number stands later in the list and replaces them: with 0 and 1 given, only 2 stays on
  // /dev/null.
  for (std::size_t i = 0; i < 3; ++i) plan.moves[i].second = null;
  // Copies land at 100 or above, out of the way of low targets. Swapping 3 and 4 directly would
  // overwrite one source before it was copied.
  for (std::size_t i = 0; i < plan.moves.size(); ++i) plan.high[i] = fcntl(plan.moves[i].second, F_DUPFD_CLOEXEC, 100);
  // dup2 clears close-on-exec on the target, so it survives execve even when its source was
  // marked.
  for (std::size_t i = 0; i < plan.moves.size(); ++i) dup2(plan.high[i], plan.moves[i].first);
  // Whatever is not a target goes, the high copies and the parent's other open files included.
  for (int fd = 3; fd < 1024; ++fd) {
    bool kept = false;
    for (const auto& move : plan.moves) kept = kept || move.first == fd;
    if (!kept) close(fd);
  }
  if (chdir(options.directory.c_str()) != 0) _exit(126);
  // An ignored signal stays ignored across execve, so the door would inherit that from the test
  // process.
  signal(SIGPIPE, SIG_DFL);
  signal(SIGXFSZ, SIG_DFL);
  if (options.file_size_limit) {
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = *options.file_size_limit;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
  }
  if (options.account) {
    // Groups and group id come before the user id, because after setuid the process no longer has
    // the right to change them.
    if (setgroups(0, nullptr) != 0 || setgid(options.account->second) != 0 ||
        setuid(options.account->first) != 0) {
      _exit(124);
    }
  }
  execve(plan.argv[0], plan.argv.data(), plan.envp.data());
  _exit(127);
}

}  // namespace

DoorProcess::DoorProcess(const LaunchOptions& options) {
  std::map<std::string, std::string> environment = {
      {"PATH", std::string(GAZETTE_SOURCE_DIR) + "/contrib:/usr/local/bin:/usr/bin:/bin"},
      {"HOME", options.directory},
      {"LANG", "C.UTF-8"},
      {"TERM", "xterm-256color"},
      {"GAZETTE_CONSOLE", "none"},
  };
  // Cleared before the options are laid over, so the defaults above vanish too; otherwise an
  // option of the same name replaces its default.
  if (options.whole_environment) environment.clear();
  for (const auto& [name, value] : options.environment) environment[name] = value;
  // Owns the text envp points into. The pointers are taken once the vector is complete, as growing
  // it could move the strings.
  std::vector<std::string> flat;
  for (const auto& [name, value] : environment) flat.push_back(name + "=" + value);
  ChildPlan plan;
  // These must stay the first three entries: StartChild fills in their sources by index.
  plan.moves = {{0, -1}, {1, -1}, {2, -1}};
  for (const auto& mapping : options.descriptors) plan.moves.push_back(mapping);
  plan.high.resize(plan.moves.size());
  const char* program = options.program.empty() ? GAZETTE_BINARY : options.program.c_str();
  plan.argv = {const_cast<char*>(program)};
  for (const std::string& a : options.arguments) plan.argv.push_back(const_cast<char*>(a.c_str()));
  plan.argv.push_back(nullptr);
  for (std::string& e : flat) plan.envp.push_back(e.data());
  plan.envp.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) StartChild(options, plan);
  if (pid_ < 0) throw std::runtime_error("fork failed");
}

DoorProcess::~DoorProcess() {
  // With a status the child is already reaped and its number may belong to another process, so
  // nothing is sent. Otherwise it is killed and waited for, leaving no zombie.
  if (!status_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

// Asks every 5 ms without blocking. The status is kept because a child can be reaped once; later
// calls return it straight away, and a timeout of 0 still looks once.
std::optional<int> DoorProcess::WaitExit(int timeoutMs) {
  const long long deadline = NowMs() + timeoutMs;
  while (!status_) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      // SIGKILL (9) gives -1009, which no exit code from 0 to 255 can equal.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1000 - WTERMSIG(status);
      break;
    }
    if (NowMs() >= deadline) return std::nullopt;
    usleep(5000);
  }
  return status_;
}

void DoorProcess::Signal(int signal_number) const {
  if (!status_) kill(pid_, signal_number);
}

DoorCopy::DoorCopy(const std::map<std::string, std::string>& adapters) {
  std::filesystem::create_directories(root_.path() + "/bin");
  std::filesystem::copy_file(GAZETTE_BINARY, root_.path() + "/bin/gazette");
  std::filesystem::create_directories(root_.path() + "/libexec/gazette");
  for (const auto& [name, script] : adapters) {
    root_.Write("libexec/gazette/" + name, script);
    // Write creates a plain file without execute permission, so the script could not be run as a
    // program yet.
    chmod((root_.path() + "/libexec/gazette/" + name).c_str(), 0755);
  }
}

namespace {

// The adapters as the source tree has them, for a copy of the door.
std::map<std::string, std::string> SourceAdapters() {
  std::map<std::string, std::string> adapters;
  for (const char* name : {"PKZIP", "dsz"}) {
    std::ifstream in(std::string(GAZETTE_SOURCE_DIR) + "/contrib/" + name, std::ios::binary);
    adapters[name] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return adapters;
}

}  // namespace

DoorForOtherAccount::DoorForOtherAccount() : copy_(SourceAdapters()) {
  const fs::path built = fs::path(GAZETTE_BINARY).parent_path() / "gazette-console.so";
  if (fs::exists(built)) fs::copy_file(built, copy_.root() + "/bin/gazette-console.so");
  // mkdtemp makes the root for its owner alone, so each folder on the way down is opened,
  // beginning with the root (the empty string).
  for (const std::string& folder : {std::string(), std::string("/bin"), std::string("/libexec"),
                                    std::string("/libexec/gazette")}) {
    chmod((copy_.root() + folder).c_str(), 0755);
  }
  chmod(copy_.binary().c_str(), 0755);
  // Asked last, once the permissions are in place, or the answer would be about the closed folder.
  unusable_ = testing::WhyOtherAccountCannot(copy_.binary(), X_OK);
}

// The program path lies inside this object's folder, so the object has to outlive the doors
// started with these options. The directory is left for the caller to set.
LaunchOptions DoorForOtherAccount::Options() const {
  LaunchOptions options;
  options.program = copy_.binary();
  options.account = std::make_pair(testing::kOtherUser, testing::kOtherGroup);
  return options;
}

// Looks on this process's PATH, not on the one DoorProcess gives the door.
bool HaveProgram(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

std::string Name(Via via) {
  switch (via) {
    case Via::kDevice: return "TerminalDevice";
    case Via::kStdio: return "Stdio";
    case Via::kDescriptor: return "Descriptor";
    case Via::kTelnet: return "Telnet";
  }
  return "?";
}

Call::Call(Via via, const NodeDir& dir, const LaunchOptions& extra) : via_(via) {
  LaunchOptions options = extra;
  // Replaces any directory in `extra`; its arguments are kept unless empty.
  options.directory = dir.path();
  if (options.arguments.empty()) options.arguments = {"gazette.cfg"};
  int door_end = -1;
  if (via == Via::kDevice || via == Via::kStdio) {
    const Pty pty = OpenPty();
    line_ = CallerEnd(pty.master);
    // Held so the terminal exists before the door opens it, and so the
    // test can look at its mode.
    slave_ = open(pty.slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (via == Via::kDevice) {
      options.environment["GAZETTE_LINK"] = pty.slave_path;
    } else {
      options.environment["GAZETTE_LINK"] = "stdio";
      options.descriptors.push_back({0, slave_});
      options.descriptors.push_back({1, slave_});
      options.controlling_terminal = pty.slave_path;
    }
  } else {
    int pair[2];
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
    line_ = CallerEnd(pair[1]);
    door_end = pair[0];
    options.environment["GAZETTE_LINK"] = (via == Via::kTelnet ? "telnet:5" : "fd:5");
    options.descriptors.push_back({5, door_end});
  }
  door_ = std::make_unique<DoorProcess>(options);
  // Without closing our copy, the caller's end would see no end of file when the door goes, and
  // WaitForEnd would run to its timeout.
  if (door_end >= 0) close(door_end);
}

Call::~Call() {
  // The door ends first, while its terminal is still open; line_ closes after this body, with the
  // members.
  door_.reset();
  if (slave_ >= 0) close(slave_);
}

// `problem` is written on failure alone.
bool Call::ToTheMenu(std::string* problem) {
  const bool reached = line_.ToTheMenu();
  if (!reached && problem != nullptr) *problem = line_.received();
  return reached;
}

std::vector<pid_t> ProcessesIn(const std::string& directory) {
  std::vector<pid_t> found;
  char resolved[PATH_MAX];
  // The cwd links in /proc hold resolved paths, so a directory reached through a symbolic link has
  // to be resolved before comparing.
  if (realpath(directory.c_str(), resolved) == nullptr) return found;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return found;
  while (const dirent* entry = readdir(proc)) {
    const std::string name = entry->d_name;
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    char cwd[PATH_MAX];
    // readlink adds no null, hence the byte kept free for it. A process that has ended meanwhile,
    // or whose link may not be read, is passed over.
    const ssize_t n = readlink(("/proc/" + name + "/cwd").c_str(), cwd, sizeof cwd - 1);
    if (n <= 0) continue;
    cwd[n] = '\0';
    const std::string where = cwd;
    // The added slash keeps /tmp/ab from counting as inside /tmp/a.
    if (where != resolved && where.rfind(std::string(resolved) + "/", 0) != 0) continue;
    std::ifstream stat("/proc/" + name + "/stat");
    std::string text;
    std::getline(stat, text);
    // The program name stands in parentheses and may itself hold spaces or a ")", so the last one
    // is taken: in "12 (a) b) Z 1" the state is two characters after it. Z is a process that has
    // ended but is not yet reaped.
    const std::size_t close_paren = text.rfind(')');
    if (close_paren != std::string::npos && close_paren + 2 < text.size() && text[close_paren + 2] == 'Z') continue;
    found.push_back(static_cast<pid_t>(std::stol(name)));
  }
  closedir(proc);
  return found;
}

}  // namespace gazette::e2e
