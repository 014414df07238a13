/*
 * Drives a private tmux server by running the tmux client once per request and collecting what it
 * prints. Each request goes through Tmux, which puts the socket and configuration paths in front
 * of the arguments, so the constructor sets both before it creates the session, and the
 * destructor's kill-server reaches that same server. Waiting is done by polling the captured
 * screen. The client's exit status is discarded, so a failed request shows only in its output.
 */
#include "tmux_support.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

#include "pty_support.h"

namespace gazette::e2e {

namespace {

// Runs tmux with `arguments` and returns its standard output.
std::string RunTmux(const std::vector<std::string>& arguments) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDERR_FILENO);
    std::vector<char*> argv = {const_cast<char*>("tmux")};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp("tmux", argv.data());
    _exit(127);
  }
  // The parent's copy of the write end has to be closed first: while it is open, read never
  // reports end of file and the loop below would hang.
  close(out[1]);
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  // Waiting comes after the pipe is drained, because a child blocked on a full pipe would never
  // exit.
  waitpid(pid, nullptr, 0);
  return text;
}

// A final newline adds no empty row, but inner ones do: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

}  // namespace

// The lead byte gives each character's length, so the row must be valid UTF-8 without escape
// sequences. Columns("ab", 1, 3) skips a, takes b and adds two blanks.
std::string Columns(const std::string& row, std::size_t from, std::size_t count) {
  std::string out;
  std::size_t column = 0;
  for (std::size_t i = 0; i < row.size();) {
    std::size_t length = 1;
    const unsigned char lead = static_cast<unsigned char>(row[i]);
    if (lead >= 0xF0) length = 4;
    else if (lead >= 0xE0) length = 3;
    else if (lead >= 0xC0) length = 2;
    if (column >= from && column < from + count) out += row.substr(i, length);
    i += length;
    ++column;
  }
  // capture-pane leaves trailing blanks out.
  while (column < from + count) {
    if (column >= from) out += ' ';
    ++column;
  }
  return out;
}

TmuxPane::TmuxPane(const std::string& directory, const std::string& command, int columns, int rows) {
  socket_ = directory + "/tmux.sock";
  config_ = directory + "/tmux.conf";
  // The temporary stream closes at the end of this statement, so the file is complete before tmux
  // reads it. remain-on-exit keeps the pane after the command ends, so Screen and Dead can still
  // be asked.
  std::ofstream(config_) << "set -g status off\n"
                            "set -g default-terminal tmux-256color\n"
                            "set -g remain-on-exit on\n"
                            "set -g history-limit 0\n";
  Tmux({"new-session", "-d", "-x", std::to_string(columns), "-y", std::to_string(rows), "-c", directory,
        command});
}

TmuxPane::~TmuxPane() { Tmux({"kill-server"}); }

std::string TmuxPane::Tmux(const std::vector<std::string>& arguments) const {
  std::vector<std::string> all = {"-S", socket_, "-f", config_};
  all.insert(all.end(), arguments.begin(), arguments.end());
  return RunTmux(all);
}

std::vector<std::string> TmuxPane::Screen(bool escapes) const {
  std::vector<std::string> arguments = {"capture-pane", "-p"};
  if (escapes) arguments.push_back("-e");
  return SplitLines(Tmux(arguments));
}

bool TmuxPane::WaitFor(const std::function<bool(const std::vector<std::string>&)>& holds,
                       int timeoutMs) const {
  const long long deadline = NowMs() + timeoutMs;
  for (;;) {
    // Checked before the deadline, so the predicate runs at least once, even with a timeout of 0.
    if (holds(Screen())) return true;
    if (NowMs() >= deadline) return false;
    usleep(20000);  // tmux has no way to wait for a change; look again soon
  }
}

bool TmuxPane::WaitForText(const std::string& text, int timeoutMs) const {
  return WaitFor(
      [&](const std::vector<std::string>& rows) {
        for (const std::string& row : rows) {
          if (row.find(text) != std::string::npos) return true;
        }
        return false;
      },
      timeoutMs);
}

void TmuxPane::Keys(const std::vector<std::string>& keys) const {
  std::vector<std::string> arguments = {"send-keys"};
  arguments.insert(arguments.end(), keys.begin(), keys.end());
  Tmux(arguments);
}

void TmuxPane::Resize(int columns, int rows) const {
  Tmux({"resize-window", "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

std::string TmuxPane::Query(const std::string& format) const {
  // The newline that ends the output must go, or comparisons such as Dead's with "1" would fail.
  std::string value = Tmux({"display-message", "-p", format});
  while (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

std::string TmuxPane::Dump() const {
  std::string all;
  int number = 1;
  for (const std::string& row : Screen()) all += std::to_string(number++) + "|" + row + "\n";
  return all;
}

}  // namespace gazette::e2e
