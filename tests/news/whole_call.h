// One whole remote call through the door's entry, on the in-memory doubles:
// the door reads NEWS.CFG and DOOR.SYS, greets, reads a category over two
// pages, toggles the layout, downloads, makes a wrong choice and quits.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "news/gazette.h"
#include "platform/posix_file_system.h"
#include "platform/program_exit.h"
#include "support/door_sys_text.h"
#include "support/fakes.h"

namespace gazette::testing {

// A link that notes the fake time at which the carrier went away.
class TimedLink : public MemoryLink {
 public:
  explicit TimedLink(FakeClock& clock) : MemoryLink(clock), clock_(clock) {}
  bool Send(std::string_view bytes) override { return Noted(MemoryLink::Send(bytes)); }
  bool Flush() override { return Noted(MemoryLink::Flush()); }
  std::optional<std::int64_t> dropped_at;

 private:
  bool Noted(bool written) {
    if (!written && !dropped_at) dropped_at = clock_.NowMs();
    return written;
  }
  FakeClock& clock_;
};

struct Call {
  // `hold`: the link holds output back as the real links do.
  explicit Call(std::optional<std::size_t> dropAfter, bool hold = false) {
    link.hold_output = hold;
    dir.Write("NEWS.CFG", "DOOR.SYS\r\nRobust Board\r\nSam\r\nSysop\r\n\r\nY\r\n");
    dir.Write("DOOR.SYS", DoorSysText());
    std::string legal;
    for (int i = 1; i <= 30; ++i) legal += "Legal line " + std::to_string(i) + "\r\n";
    dir.Write("legal.usa", legal);
    dir.Write("news.usa", "Daily news\r\n");
    door.commandTail = "NEWS.CFG";
    // The terminal answers the probe; every later key comes 3 seconds after
    // the one before, longer than any pause of the door.
    link.QueueInput("\x1b[1;1R", 500);
    std::int64_t at = 4000;
    for (const char* answer : {"\r", "1\r", "\r", "\r", "G\r", "D\r", "Z\r", "7\r", "Q\r"}) {
      link.QueueInput(answer, at - 500);
      at += 3000;
    }
    if (dropAfter) link.DropCarrierAfterBytes(*dropAfter);
    start_ms = clock.NowMs();
  }

  std::optional<int> Run() {
    try {
      RunGazette(door);
    } catch (const ProgramExit& exit) {
      return exit.code;
    }
    return std::nullopt;
  }

  ScopedTempDir dir;
  FakeClock clock;
  TimedLink link{clock};
  FakeConsole console{clock};
  FakeWaiter waiter{clock, link, console};
  FakeProcessRunner processes;
  FakeEnvironment environment;
  PosixFileSystem files;
  Door door{Platform{clock, waiter, link, console, processes, environment, files}};
  std::int64_t start_ms = 0;
};

}  // namespace gazette::testing
