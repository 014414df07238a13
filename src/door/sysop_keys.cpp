// The sysop's hot keys. They reach this file only from the input routine's
// local-keyboard path: nothing the caller sends can land here, whatever
// escape sequence it imitates.
#include "door/sysop_keys.h"

#include <cstdint>
#include <string>

#include "base/error_codes.h"
#include "door/chat.h"
#include "door/exit.h"
#include "door/interruption.h"
#include "door/orderly_exit.h"
#include "door/prompts.h"
#include "door/sysop_log.h"
#include "door/waits.h"
#include "screen/clear.h"
#include "screen/display.h"
#include "session/door.h"

namespace gazette {

namespace {

constexpr int kSysopKeysPlace = 9906;
// COMSPEC names the interpreter on systems that set it; otherwise the
// sysop's own login shell, and the POSIX one as the last resort.
std::string ShellProgram(Door& door) {
  for (const char* name : {"COMSPEC", "SHELL"}) {
    if (const auto value = door.os.environment.Get(name); value && !value->empty()) return *value;
  }
  return "/bin/sh";
}

void DosShell(Door& door) {
  const Interrupted kept = Interrupt(door);

  NewLines(door, 1);
  DisplayText(door, "Sysop has exited to DOS ...", 12, 0, 0, 0, 0, 0, 1);
  NewLines(door, 1);

  ScreenModel& screen = door.screen;
  const int windowTop = screen.WindowTop();
  const int windowBottom = screen.WindowBottom();
  screen.SetWindow(1, 25);
  screen.ClearAll();
  door.FlushOutput();
  door.os.console.Suspend();
  const bool started = door.os.processes.RunInteractive(ShellProgram(door));
  door.os.console.Resume();
  screen.ClearAll();
  screen.SetWindow(windowTop, windowBottom);
  if (!started) ReportError(door, error::kFileNotFound, kSysopKeysPlace);

  // Time at the shell is the sysop's, not the caller's idleness.
  door.rec.LastKeyTime = SecondsOfDay(door);

  ClearScreen(door, 0);
  NewLines(door, 2);
  DisplayText(door, "I'm back. Thanks for waiting!", 11, 0, 0, 0, 0, 0, 1, 1);
  PressEnter(door);

  Resume(door, kept);
}

}  // namespace

bool ShellOffered(const Door& door) { return !(door.host.consoleImplied && door.rec.LocalMode != 1); }

bool DispatchSysopKey(Door& door, std::int16_t key) {
  SessionRecord& r = door.rec;
  if (!SysopKeysOffered(door)) return false;
  switch (key) {
    case kKeyF5:
      if (ShellOffered(door)) DosShell(door);
      return false;
    case kKeyF8:
      SetCallEnding(door, "thrown out by the sysop");
      ExitDoor(door, "Y");
    case kKeyF10:
      if (r.ChatMode == 0) Chat(door);
      return false;
    default:
      return DispatchSwitchKey(door, key);
  }
}

}  // namespace gazette
