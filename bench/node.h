// One node of the board as the benchmark sets it up: a folder with the
// door's configuration file and a DOOR.SYS for one caller, a pseudo-terminal
// for the caller's line, the door process, and the scripted steps of a call.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "caller.h"
#include "pty.h"

namespace bench {

struct Settings {
  std::string door;      // the gazette binary
  std::string echo;      // the minimal echo program
  std::string news;      // folder with the sample *.usa files
  std::string contrib;   // folder with the PKZIP and dsz adapters
  std::string work;      // scratch folder of this run
  bool quick = false;    // shorter runs, for trying the suite out
};

// Writes gazette.cfg and DOOR.SYS for caller `userName` on node `node` into
// `dir` (created), and stamps the drop file with an old date so that its
// write-back can be seen. Returns the configuration file's path.
std::string PrepareNode(const std::string& dir, int node, const std::string& userName,
                        bool allowDownload = true);

// True when the drop file in `dir` was rewritten after `since` (wall
// seconds) and still names `userName` on its line 10.
bool DropFileWrittenBack(const std::string& dir, const std::string& userName, double since);

// A running door on its own pseudo-terminal.
struct DoorRun {
  std::unique_ptr<Pty> line;
  std::unique_ptr<Pty> console;  // when the sysop console is a pseudo-terminal
  std::unique_ptr<Caller> caller;
  std::unique_ptr<Caller> consoleReader;
  pid_t pid = -1;
};

struct DoorOptions {
  std::string config;           // configuration file path
  std::string newsDir;          // the door's working folder
  std::string logPath;          // the door's stdout/stderr
  bool sysopConsole = false;    // draw the local screen on a pseudo-terminal
  std::vector<std::string> wrapper;  // e.g. strace and its options
};

DoorRun StartDoor(const Settings& settings, const DoorOptions& options);

// Scripted steps of a call; each throws Failure when the door does not
// answer as expected.
void AnswerProbe(Caller& caller);
void PassOpeningScreen(Caller& caller);  // Enter at the greeting, up to the menu prompt
// Opens category `number` and pages with Enter to the end (or leaves with E
// after `pages` screens when `pages` > 0). Returns the screens shown.
// `atEnd` runs while the end-of-chapter prompt waits.
int ReadCategory(Caller& caller, int number, int pages = 0, int pageTimeoutMs = 15000,
                 const std::function<void()>& atEnd = {});
// D, Zmodem, and receives the archive into `receiveDir` with lrzsz's rz.
void Download(Caller& caller, const std::string& receiveDir, const std::string& logPath);
// Q, then waits for the door to end while keeping its output flowing.
void Quit(Caller& caller);
// Keeps reading the line until `pid` has ended (at most `timeoutMs`).
void PumpUntilEnded(Caller& caller, pid_t pid, int timeoutMs);

// Checks that `archive` is a valid zip holding every file of `newsDir`
// byte for byte; returns an empty text or what is wrong.
std::string CheckArchive(const std::string& archive, const std::string& newsDir,
                         const std::string& scratch);

}  // namespace bench
