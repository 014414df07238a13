/*
 * Sets up a door process on a pseudo-terminal and walks a scripted caller through it. PrepareNode
 * writes the files whose configuration path StartDoor passes to the door, and the returned DoorRun
 * holds the line, its reader and the process id. The step functions then depend on the screen
 * position: PassOpeningScreen stops at the menu prompt, where ReadCategory and Download begin and
 * to which they return. After Quit, PumpUntilEnded keeps reading until the process is gone, and
 * the remaining checks look at the files left behind.
 */
#include "node.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>

#include "common.h"
#include "proc_stats.h"

namespace bench {
namespace {

std::string ClockText(const char* format) {
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  char text[32];
  strftime(text, sizeof text, format, &local);
  return text;
}

std::string Lower(std::string text) {
  // tolower is undefined for negative values, which a plain char above 127 can be, hence the cast
  // to unsigned char.
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

std::string PrepareNode(const std::string& dir, int node, const std::string& userName,
                        bool allowDownload) {
  MakeDirs(dir);
  const std::string nodeText = std::to_string(node);
  // An entry's position is its line number in DOOR.SYS, so inserting or removing one shifts
  // everything after it. The user name is the tenth, where DropFileWrittenBack looks for it.
  const std::vector<std::string> door = {
      "COM1:", "38400", "8", nodeText, "38400", "Y", "N", "N", "N", userName,
      "BENCH CITY, ST", "555-000-0000", "555-000-0001", "SECRET", "100", "12",
      ClockText("%m/%d/%y"), "7200", "120", "GR", "23", "N", "1", "1", "12/31/99", "5", "Z",
      "0", "0", "0", "9999", "01/01/70", "C:\\BBS\\", "C:\\BBS\\GEN\\", "Sam Sysop",
      "Bench", "00:00", "Y", "N", "Y", "7", "0", ClockText("%m/%d/%y"), ClockText("%H:%M"),
      "08:00", "999", "0", "0", "0", "Benchmark caller", "0", "0"};
  std::string doorSys;
  for (const auto& line : door) doorSys += line + "\r\n";
  const std::string dropPath = dir + "/DOOR.SYS";
  WriteFile(dropPath, doorSys);
  timeval old[2] = {{946684800, 0}, {946684800, 0}};  // 2000-01-01
  // Done after the write, which would set the current time again. The old date lets
  // DropFileWrittenBack tell a file the door rewrote from the one prepared here.
  utimes(dropPath.c_str(), old);

  const std::string config = dir + "/gazette.cfg";
  WriteFile(config, dropPath + "\r\nBench BBS\r\nSam\r\nSysop\r\nreserved\r\n" +
                        (allowDownload ? "Y" : "N") + "\r\n");
  return config;
}

// Takes since in wall-clock seconds, as file times are, not from NowNs.
bool DropFileWrittenBack(const std::string& dir, const std::string& userName, double since) {
  const std::string path = dir + "/DOOR.SYS";
  struct stat st{};
  if (stat(path.c_str(), &st) != 0) return false;
  double modified = static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9;
  // One second of slack allows for coarse file times: with since at 1000.4, a file stamped 999.6
  // passes and one stamped 999.3 does not.
  if (modified + 1 < since) return false;
  auto lines = SplitLines(ReadFile(path));
  if (lines.size() < 10) return false;
  std::string line10 = lines[9];
  // SplitLines keeps the carriage return, which would make the comparison below fail.
  if (!line10.empty() && line10.back() == '\r') line10.pop_back();
  return line10 == userName;
}

// The pseudo-terminals are created before Spawn because the door learns their slave paths from its
// environment. The console reader is not made the caller's companion here; whoever uses the run
// has to connect or read it.
DoorRun StartDoor(const Settings& settings, const DoorOptions& options) {
  DoorRun run;
  run.line = std::make_unique<Pty>();
  // The caller is given the descriptor of the line's master side, so the line has to stay open as
  // long as the caller is used.
  run.caller = std::make_unique<Caller>(run.line->Master(), "door");
  SpawnOptions spawn;
  spawn.argv = options.wrapper;
  // GAZETTE_BENCH_WRAPPER (words split at blanks) runs every door under a
  // profiler or tracer, for finding where a figure comes from.
  if (spawn.argv.empty()) {
    if (const char* wrapper = std::getenv("GAZETTE_BENCH_WRAPPER")) {
      std::string word;
      // The loop also handles the terminating zero, so the last word is stored as well. Several
      // blanks in a row add no empty words.
      for (const char* c = wrapper;; ++c) {
        if (*c == ' ' || *c == '\0') {
          if (!word.empty()) spawn.argv.push_back(word);
          word.clear();
          if (*c == '\0') break;
        } else {
          word += *c;
        }
      }
    }
  }
  // The door and its configuration follow the wrapper's words, so a wrapper receives them as the
  // command to run.
  spawn.argv.push_back(settings.door);
  spawn.argv.push_back(options.config);
  spawn.cwd = options.newsDir;
  spawn.outputPath = options.logPath;
  spawn.env["GAZETTE_LINK"] = run.line->SlavePath();
  // The contrib folder comes first, so a program there is found before a system one of the same
  // name.
  spawn.env["PATH"] = settings.contrib + ":/usr/local/bin:/usr/bin:/bin";
  spawn.env["TERM"] = "xterm";
  spawn.unsetEnv = {"PCBDRIVE", "PCBDIR", "PCBNODE", "WCNODEID", "IRQ", "PCBDAT", "COMSPEC"};
  if (options.sysopConsole) {
    run.console = std::make_unique<Pty>(80, 25);
    run.consoleReader = std::make_unique<Caller>(run.console->Master(), "console");
    spawn.env["GAZETTE_CONSOLE"] = run.console->SlavePath();
  } else {
    spawn.env["GAZETTE_CONSOLE"] = "none";
  }
  run.pid = Spawn(spawn);
  return run;
}

void AnswerProbe(Caller& caller) {
  // ESC[6n asks a terminal for its cursor position. The reply claims row 12, column 40, as an ANSI
  // terminal would answer.
  caller.Expect("\x1b[6n", 20000);
  caller.Send("\x1b[12;40R");
}

void PassOpeningScreen(Caller& caller) {
  caller.Expect("to Continue", 20000);
  caller.Send("\r");
  caller.Expect("Your Selection? ", 20000);
}

// Returns the number of screens shown. With pages = 3 it presses Enter after two screens and E
// after the third; a chapter that ends on the second returns 2. Zero or less reads to the end.
int ReadCategory(Caller& caller, int number, int pages, int pageTimeoutMs,
                 const std::function<void()>& atEnd) {
  caller.Send(std::to_string(number) + "\r");
  int shown = 0;
  for (;;) {
    std::size_t which = caller.ExpectAny({"to Exit", "<end of chapter>"}, pageTimeoutMs);
    ++shown;
    if (which == 1) {
      caller.Expect("to Continue", pageTimeoutMs);
      // Called while the door still waits for Enter on the last screen, so the callback sees it at
      // rest with the chapter loaded.
      if (atEnd) atEnd();
      caller.Send("\r");
      break;
    }
    if (pages > 0 && shown >= pages) {
      caller.Send("E");
      break;
    }
    caller.Send("\r");
  }
  caller.Expect("Your Selection? ", pageTimeoutMs);
  return shown;
}

void Download(Caller& caller, const std::string& receiveDir, const std::string& logPath) {
  MakeDirs(receiveDir);
  caller.Send("D\r");
  caller.Expect("Your Selection? ", 20000);
  caller.Send("Z\r");
  // Under load the archiver may take a while before the transfer starts.
  caller.Expect("Starting transfer of usatoday.zip", 120000);
  int fd = caller.Fd();
  int flags = fcntl(fd, F_GETFL);
  // The flag belongs to the open file description, which rz shares through the inherited
  // descriptor, so changing it here changes it for rz too. The caller must not read the line until
  // rz has ended, or it would take bytes of the transfer.
  fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);  // rz reads the line blocking
  SpawnOptions rz;
  rz.argv = {"/usr/bin/rz", "-y", "-q"};
  if (!FileExists(rz.argv[0])) rz.argv[0] = "/usr/bin/lrz";
  rz.cwd = receiveDir;
  rz.stdinFd = fd;
  rz.stdoutFd = fd;
  rz.outputPath = logPath;
  rz.newSession = true;
  pid_t pid = Spawn(rz);
  ExitRecord done = WaitForExit(pid, 180000);
  // Restored before the result is checked, so the line is non-blocking again even when the timeout
  // throws.
  fcntl(fd, F_SETFL, flags);
  if (!done.exited) throw Failure("rz did not finish within 180 s");
  caller.SkipAll();  // the transfer's own bytes are not screens
  // rz reads the line in blocks and may have swallowed the menu the door
  // drew right after the transfer, as a caller's terminal program can. The
  // door then waits at the menu prompt: Enter brings the menu again, after
  // "Invalid Menu Selection!".
  try {
    caller.Expect("Your Selection? ", 15000);
  } catch (const Failure&) {
    // A failed Expect leaves the cursor where it was, so the second wait still covers text that
    // arrived during the first.
    caller.Send("\r");
    caller.Expect("Your Selection? ", 60000);
  }
}

// Reading on keeps the door from blocking on a full line while it closes down. A timeout is not
// reported, so the caller has to check whether the process ended.
void PumpUntilEnded(Caller& caller, pid_t pid, int timeoutMs) {
  std::int64_t deadline = NowNs() + static_cast<std::int64_t>(timeoutMs) * 1000000;
  while (!HasEnded(pid) && NowNs() < deadline) caller.Pump(10);
}

void Quit(Caller& caller) {
  caller.Send("Q\r");
}

// Returns an empty string when the archive matches, otherwise the first difference found. The
// scratch folder should hold no files beforehand, since leftovers would be counted as unpacked
// ones.
std::string CheckArchive(const std::string& archive, const std::string& newsDir,
                         const std::string& scratch) {
  if (!FileExists(archive)) return "no archive received";
  if (Shell("unzip -tqq '" + archive + "' >/dev/null 2>&1") != 0) return "unzip -t fails";
  MakeDirs(scratch);
  if (Shell("unzip -qq -o '" + archive + "' -d '" + scratch + "' >/dev/null 2>&1") != 0)
    return "cannot unpack";
  auto expected = ListFiles(newsDir);
  expected.erase(std::remove_if(expected.begin(), expected.end(),
                                [](const std::string& n) {
                                  auto l = Lower(n);
                                  // The length test comes first because size() - 4 would wrap
                                  // around for a shorter name and make substr throw.
                                  return l.size() < 4 || l.substr(l.size() - 4) != ".usa";
                                }),
                 expected.end());
  auto got = ListFiles(scratch);
  if (got.size() != expected.size())
    return Format("%zu files in the archive, %zu news files", got.size(), expected.size());
  for (const auto& name : expected) {
    // Names are compared without regard to case, so CAT01.USA matches cat01.usa; the contents must
    // agree byte for byte.
    auto match = std::find_if(got.begin(), got.end(),
                              [&](const std::string& g) { return Lower(g) == Lower(name); });
    if (match == got.end()) return name + " missing from the archive";
    if (ReadFile(scratch + "/" + *match) != ReadFile(newsDir + "/" + name))
      return name + " differs from the news file";
  }
  return {};
}

}  // namespace bench
