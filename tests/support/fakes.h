// The in-memory doubles of the platform layer wired into one Door, for the
// tests of the session layer and above.
#pragma once

#include <sys/resource.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/posix_file_system.h"
#include "session/door.h"
#include "support/memory_file_system.h"
#include "support/platform_fakes.h"

namespace gazette::testing {

// Where a harness's door keeps its files: on disk, in the fresh working
// directory, or in memory (memory_files, whose current folder has the same
// name).
enum class FilesIn { kDisk, kMemory };

// Every fake wired into one Door, in a fresh working directory, at
// 1994-03-14 12:00:00 unless the test moves the clock.
struct DoorHarness {
  explicit DoorHarness(FilesIn where = FilesIn::kDisk);
  ScopedTempDir dir;
  FakeClock clock;
  MemoryLink link{clock};
  FakeConsole console{clock};
  FakeWaiter waiter{clock, link, console};
  FakeProcessRunner processes;
  FakeEnvironment environment;
  PosixFileSystem disk_files;
  MemoryFileSystem memory_files{dir.path()};
  FileSystem& files;  // the one of the two the door uses
  Door door;

  // Runs `body`; returns the exit code when it ended the program.
  std::optional<int> RunToExit(const std::function<void()>& body);
  // The record of a remote caller on COM1 at 2400 with an hour left, the
  // cursor at home; an ANSI terminal with colour when `ansi`.
  void SetRemoteCaller(bool ansi);
  // A remote ANSI caller with colour, on COM1, link open, carrier watched.
  void MakeRemoteAnsiCaller();
};

// Runs `body` in a forked child process and returns the child's exit status:
// 0 when `body` ended the program, 1 when it returned, 2 when it threw
// anything else; -1 when the child did not exit normally.
int RunInChild(const std::function<void()>& body);

// The same in a child whose files may not grow past `limitBytes` (SIGXFSZ
// ignored, so a write past the limit fails like a full disk).
int RunUnderFileSizeLimit(rlim_t limitBytes, const std::function<void()>& body);

// The same in a child that may not write into `directory`: a superuser
// writes anywhere, so it runs as nobody (status 5 when it cannot become
// nobody); anyone else finds the directory read-only. The directory's
// permissions are given back afterwards.
int RunWithoutWriteAccess(const std::string& directory, const std::function<void()>& body);

}  // namespace gazette::testing
