/*
 * Puts fakes and a prepared caller into one Door and runs test bodies so that their leaving the
 * program can be observed. A body ends the program by throwing ProgramExit, which RunToExit
 * catches in this process and RunInChild turns into a child's exit status. The two restricted runs
 * hand their set-up and the body to RunInChild together, so a lowered limit or a changed account
 * ends with the child.
 */
#include "support/fakes.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "platform/program_exit.h"
#include "support/other_account.h"

namespace gazette::testing {

// The cast gives both arms of the choice the common type FileSystem&. `files` must be declared
// before `door`, since members are built in declaration order and the door is given that
// reference.
DoorHarness::DoorHarness(FilesIn where)
    : files(where == FilesIn::kMemory ? static_cast<FileSystem&>(memory_files) : disk_files),
      door(Platform{clock, waiter, link, console, processes, environment, files}) {}

std::optional<int> DoorHarness::RunToExit(const std::function<void()>& body) {
  try {
    body();
  } catch (const ProgramExit& exit) {
    return exit.code;
  }
  return std::nullopt;
}

void DoorHarness::SetRemoteCaller(bool ansi) {
  SessionRecord& r = door.rec;
  r.LineEnd = "\r\n";
  r.EscText = "\x1b";
  r.SpaceText = " ";
  r.BackspaceText = "\b";
  r.ConnectSpeed = "2400";
  r.PortSpeed = "2400";
  r.ComPort = 1;
  r.LocalMode = 0;
  r.LocalDisplay = kYes;
  r.AnsiTerminal = ansi ? kYes : 0;
  r.GraphicsOn = ansi ? kYes : 0;
  r.CursorRow = 1;
  r.CursorColumn = 1;
  r.MinutesLeft = 60;
  r.MinutesRemaining = 60;
}

void DoorHarness::MakeRemoteAnsiCaller() {
  SetRemoteCaller(true);
  SessionRecord& r = door.rec;
  // The call starts now: without this the status line would count every
  // minute since midnight against the caller's hour.
  const LocalTime now = clock.Now();
  r.DoorStartMinute = static_cast<std::int16_t>(now.MinuteOfDay());
  r.LogonMinute = r.DoorStartMinute;
  r.TimeOn = now.HourMinute();
  r.LastKeyTime = now.SecondOfDay();
  r.NodeNumber = 1;
  std::int16_t irq = 0;
  door.serial.SerialOpen(1, irq, 0, 0, 0, 3, 0);
}

int RunInChild(const std::function<void()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    int status = 1;
    try {
      body();
    } catch (const ProgramExit&) {
      status = 0;
    } catch (...) {
      status = 2;
    }
    // _exit skips the exit handlers and stdio buffers copied from the parent, which would
    // otherwise run or be flushed twice.
    _exit(status);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunUnderFileSizeLimit(rlim_t limitBytes, const std::function<void()>& body) {
  return RunInChild([&] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{limitBytes, limitBytes};
    setrlimit(RLIMIT_FSIZE, &limit);
    body();
  });
}

int RunWithoutWriteAccess(const std::string& directory, const std::function<void()>& body) {
  namespace fs = std::filesystem;
  const int status = RunInChild([&] {
    if (geteuid() == 0) {
      if (!BecomeOtherAccount()) _exit(5);
    } else {
      fs::permissions(directory, fs::perms::owner_read | fs::perms::owner_exec);
    }
    body();
  });
  // Unlike a limit, the permissions belong to the directory itself and outlive the child, which
  // RunInChild has waited for by now.
  fs::permissions(directory, fs::perms::owner_all);
  return status;
}

}  // namespace gazette::testing
