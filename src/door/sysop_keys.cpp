// The sysop's hot keys. They reach this file only from the input routine's
// local-keyboard path: nothing the caller sends can land here, whatever
// escape sequence it imitates.
#include "door/sysop_keys.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "base/error_codes.h"
#include "door/chat.h"
#include "door/exit.h"
#include "door/interruption.h"
#include "door/prompts.h"
#include "door/supervision.h"
#include "door/sysop_log.h"
#include "screen/clear.h"
#include "screen/display.h"
#include "screen/status_line.h"
#include "session/door.h"
#include "session/time_accounting.h"

namespace gazette {

namespace {

constexpr int kSysopKeysPlace = 9906;
constexpr std::int16_t kMinutesPerArrow = 5;
constexpr int kTextRows = 23;
constexpr int kColumns = ScreenModel::kColumns;
constexpr std::uint8_t kStatusBarAttribute = 0x70;  // black on white
constexpr std::uint8_t kWhiteOnBlack = 0x07;

void AdjustLevel(Door& door, int change) {
  const long long level = static_cast<long long>(door.rec.SecurityLevel) + change;
  door.rec.SecurityLevel = static_cast<std::int32_t>(std::clamp<long long>(
      level, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::int16_t Toggled(std::int16_t flag) { return flag == kYes ? std::int16_t{0} : kYes; }

// A switch the host reads back: the help page is drawn afresh so the sysop
// sees its new state at once.
void ToggleSwitch(Door& door, std::int16_t& flag) {
  flag = Toggled(flag);
  door.rec.StatusLineState = 0;
  StatusHelpToggle(door);
}

// The host's sysop-next and exit-to-DOS flags share one character, so
// setting one clears the other.
void ToggleSysopFlag(Door& door, const char* letter) {
  SessionRecord& r = door.rec;
  if (r.DropFileType != kDropPcboardSys && r.DropFileType != kDropUsersSys) return;
  r.SysopFlagChar = r.SysopFlagChar == letter ? " " : letter;
  if (r.LocalDisplay == kYes) StatusLine(door);
}

void LocalDisplayOn(Door& door) {
  ScreenModel& screen = door.screen;
  door.rec.LocalDisplay = kYes;
  screen.SetWindow(1, 25);
  const std::string blanks(kColumns, ' ');
  screen.PutText(24, 1, blanks, kStatusBarAttribute);
  screen.PutText(25, 1, blanks, kStatusBarAttribute);
  screen.SetAttribute(kWhiteOnBlack);
  screen.SetWindow(1, kTextRows);
  screen.SetCursor(1, 1);
  screen.SetCursorVisible(true);
  StatusLine(door);
}

void LocalDisplayOff(Door& door) {
  ScreenModel& screen = door.screen;
  // From here the caller's screen is drawn where the sysop does not see it.
  door.hiddenScreen = door.screen;
  door.rec.LocalDisplay = 0;
  screen.SetWindow(1, 25);
  screen.SetAttribute(kWhiteOnBlack);
  screen.SetCursor(1, 1);
  screen.SetCursorVisible(false);
  screen.ClearAll();
}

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

bool SysopKeysOffered(const Door& door) {
  return !(door.host.consoleImplied && door.rec.LocalMode != 1 && !door.host.linkExplicit);
}

bool ShellOffered(const Door& door) { return !(door.host.consoleImplied && door.rec.LocalMode != 1); }

bool DispatchSysopKey(Door& door, std::int16_t key) {
  SessionRecord& r = door.rec;
  if (!SysopKeysOffered(door)) return false;
  switch (key) {
    case kKeyUp:
      AdjustTime(door.rec, -kMinutesPerArrow);
      StatusLine(door);
      break;
    case kKeyDown:
      AdjustTime(door.rec, kMinutesPerArrow);
      StatusLine(door);
      break;
    case kKeyLeft:
      AdjustLevel(door, -1);
      StatusLine(door);
      break;
    case kKeyRight:
      AdjustLevel(door, 1);
      StatusLine(door);
      break;
    case kKeyEscape:
      if (r.ChatMode == 1) {
        r.InputLine = kChatEndText;
        return true;
      }
      break;
    case kKeyHome:
      StatusHelpToggle(door);
      break;
    case kKeyF3:
      ToggleSwitch(door, r.PrinterOn);
      break;
    case kKeyF4:
      ToggleSwitch(door, r.PageBell);
      break;
    case kKeyF5:
      if (ShellOffered(door)) DosShell(door);
      break;
    case kKeyF7:
      ToggleSwitch(door, r.CallerAlarm);
      break;
    case kKeyF8:
      SetCallEnding(door, "thrown out by the sysop");
      ExitDoor(door, "Y");
    case kKeyF9:
      if (r.LocalDisplay == 0) {
        LocalDisplayOn(door);
      } else {
        LocalDisplayOff(door);
      }
      break;
    case kKeyF10:
      if (r.ChatMode == 0) Chat(door);
      break;
    case kKeyAltX:
      ToggleSysopFlag(door, "X");
      break;
    case kKeyAltN:
      ToggleSysopFlag(door, "N");
      break;
    default:
      break;
  }
  return false;
}

}  // namespace gazette
