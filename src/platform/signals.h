// The door's signal handling. Handlers only set flags and write one byte to a
// self-pipe; everything else happens in the ordinary flow of the door, which
// sleeps in poll(2) on that pipe and so wakes at once.
//
//  - SIGHUP, SIGTERM, SIGINT and SIGQUIT mean the caller is gone (the host
//    hung up or wants the node back): every caller link then reports a lost
//    carrier and the door takes its carrier-loss path, writing the caller's
//    record back. Hosts follow SIGHUP with SIGKILL within seconds, so a
//    watchdog ends the process if that path has not finished in time.
//  - SIGPIPE is ignored: a vanished reader is found by EPIPE instead.
//  - SIGXFSZ is ignored: a file-size limit then fails the write with EFBIG,
//    which the door handles as it handles a full disk.
//  - SIGCHLD and SIGWINCH only wake the door.
//  - Fatal signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) put every
//    registered terminal back in its original mode before the process dies,
//    and kill the outside program running then (as the watchdog does).
#pragma once

#include <string_view>
#include <termios.h>

namespace gazette {

// Installs the handlers above. Safe to call more than once.
void InstallSignalHandlers();

// True once a hang-up or termination signal has arrived.
bool HangupSignalled();

// Marks the caller gone as the hang-up signals do (also used by tests).
void NoteHangup();

// Forgets a hang-up, for tests that raise the signals in-process.
void ClearHangupForTesting();

// The read end of the self-pipe: readable after any handled signal.
int SignalWakeFd();

// Empties the self-pipe. The flags above are kept.
void DrainSignalWakes();

// True once after each SIGWINCH.
bool TakeWindowResized();

// While held, SIGINT and SIGQUIT are ignored by the door, so that the
// sysop's Ctrl-C in an interactive shell reaches only the shell.
class KeyboardSignalsIgnored {
 public:
  KeyboardSignalsIgnored();
  ~KeyboardSignalsIgnored();
  KeyboardSignalsIgnored(const KeyboardSignalsIgnored&) = delete;
  KeyboardSignalsIgnored& operator=(const KeyboardSignalsIgnored&) = delete;
};

// A terminal to put back into `attributes` (and to send `resetBytes` to) if
// the process is killed by a fatal signal or by the hang-up watchdog. The
// registration ends with the object. Up to eight at a time.
class EmergencyTerminalRestore {
 public:
  EmergencyTerminalRestore(int fd, const termios& attributes, std::string_view resetBytes = {});
  ~EmergencyTerminalRestore();
  EmergencyTerminalRestore(const EmergencyTerminalRestore&) = delete;
  EmergencyTerminalRestore& operator=(const EmergencyTerminalRestore&) = delete;

 private:
  int slot_ = -1;
};

// The process group of the outside program running now (0: none). Should
// the process die by a fatal signal or the hang-up watchdog, that group is
// killed first, so that no program of the door's outlives it.
void SetRunningProgramGroup(int processGroup);

// Seconds the carrier-loss path has after a hang-up signal before the
// watchdog restores the terminals and ends the process with exit code 0
// (kWriteBackCutShortExitCode when it interrupts a write-back).
inline constexpr unsigned kHangupWatchdogSeconds = 10;

// The exit code of a process that the watchdog ended while a write-back of
// the caller's record was under way, so the host can tell that the record
// did not reach its file.
inline constexpr int kWriteBackCutShortExitCode = 1;

// While held, the watchdog removes the file at `absolutePath` (a temporary
// file of a write-back) if it ends the process. One at a time.
class WatchdogRemovesFile {
 public:
  explicit WatchdogRemovesFile(std::string_view absolutePath);
  ~WatchdogRemovesFile();
  WatchdogRemovesFile(const WatchdogRemovesFile&) = delete;
  WatchdogRemovesFile& operator=(const WatchdogRemovesFile&) = delete;
};

// While held, a write-back is under way: should the watchdog end the
// process now, it appends `logLine` and CR LF to the log file `logPath`
// (never through a link, only to a regular file) and exits with
// kWriteBackCutShortExitCode instead of 0.
class WatchdogReportsWriteBack {
 public:
  WatchdogReportsWriteBack(std::string_view logPath, std::string_view logLine);
  ~WatchdogReportsWriteBack();
  WatchdogReportsWriteBack(const WatchdogReportsWriteBack&) = delete;
  WatchdogReportsWriteBack& operator=(const WatchdogReportsWriteBack&) = delete;
};

}  // namespace gazette
