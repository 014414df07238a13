// The in-memory doubles of the platform layer wired into one Door, for the
// tests of the session layer and above.
#pragma once

#include <functional>
#include <optional>

#include "session/door.h"
#include "support/platform_fakes.h"

namespace gazette::testing {

// Every fake wired into one Door, in a fresh working directory, at
// 1994-03-14 12:00:00 unless the test moves the clock.
struct DoorHarness {
  DoorHarness();
  ScopedTempDir dir;
  FakeClock clock;
  MemoryLink link{clock};
  FakeConsole console{clock};
  FakeWaiter waiter{clock, link, console};
  FakeProcessRunner processes;
  FakeEnvironment environment;
  Door door;

  // Runs `body`; returns the exit code when it ended the program.
  std::optional<int> RunToExit(const std::function<void()>& body);
  // A remote ANSI caller with colour, on COM1, link open, carrier watched.
  void MakeRemoteAnsiCaller();
};

}  // namespace gazette::testing
