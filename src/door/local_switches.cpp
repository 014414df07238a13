// The sysop's keys that touch only the record and the local screen: they
// work the same whatever the door is doing, a transfer included.
#include "door/local_switches.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "door/key_code.h"
#include "screen/status_line.h"
#include "session/door.h"
#include "session/time_accounting.h"

namespace gazette {

namespace {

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
  door.HiddenScreen() = door.screen;
  door.rec.LocalDisplay = 0;
  screen.SetWindow(1, 25);
  screen.SetAttribute(kWhiteOnBlack);
  screen.SetCursor(1, 1);
  screen.SetCursorVisible(false);
  screen.ClearAll();
}

}  // namespace

bool SysopKeysOffered(const Door& door) {
  return !(door.host.consoleImplied && door.rec.LocalMode != 1 && !door.host.linkExplicit);
}

bool DispatchSwitchKey(Door& door, std::int16_t key) {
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
    case kKeyF7:
      ToggleSwitch(door, r.CallerAlarm);
      break;
    case kKeyF9:
      if (r.LocalDisplay == 0) {
        LocalDisplayOn(door);
      } else {
        LocalDisplayOff(door);
      }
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
