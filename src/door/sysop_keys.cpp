// The sysop's hot keys. They reach this file only from the input routine's
// local-keyboard path: nothing the caller sends can land here, whatever
// escape sequence it imitates.
#include "door/sysop_keys.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "door/exit.h"
#include "door/input.h"
#include "door/prompts.h"
#include "door/supervision.h"
#include "pcscreen/attributes.h"
#include "screen/clear.h"
#include "screen/display.h"
#include "screen/status_line.h"
#include "session/door.h"

namespace gazette {

namespace {

constexpr int kSysopKeysPlace = 9906;
constexpr int kRedrawClearPlace = 9912;
constexpr int kRedrawCellsPlace = 9955;
constexpr int kRedrawRunPlace = 9967;
constexpr int kRedrawRowEndPlace = 9970;
constexpr int kFileNotFound = 53;

constexpr int kTextRows = 23;
constexpr int kColumns = ScreenModel::kColumns;
constexpr int kMinutesPerDay = 1440;
constexpr std::int16_t kMinutesPerArrow = 5;

constexpr std::uint8_t kStatusBarAttribute = 0x70;  // black on white
constexpr std::uint8_t kWhiteOnBlack = 0x07;
constexpr int kWhite = 7;

constexpr char kEscapeText[] = "\x1b";

std::int16_t ClampedInt16(long value) {
  return static_cast<std::int16_t>(std::clamp<long>(value, std::numeric_limits<std::int16_t>::min(),
                                                    std::numeric_limits<std::int16_t>::max()));
}

// The sysop gives minutes with a negative change and takes them with a
// positive one; held at the field's range so a long press never wraps a
// gift into a theft.
void AdjustTime(Door& door, long change) {
  door.rec.TimeAdjust = ClampedInt16(static_cast<long>(door.rec.TimeAdjust) + change);
}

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
  door.rec.LocalDisplay = 0;
  screen.SetWindow(1, 25);
  screen.SetAttribute(kWhiteOnBlack);
  screen.SetCursor(1, 1);
  screen.SetCursorVisible(false);
  screen.ClearAll();
}

// What a shell or chat interrupts and must hand back untouched.
struct Interrupted {
  SavedScreen screen;
  std::int16_t row;
  std::int16_t column;
  std::string answer;
};

Interrupted Interrupt(Door& door) {
  return Interrupted{SaveScreen(door.screen), door.rec.CursorRow, door.rec.CursorColumn,
                     door.rec.InputLine};
}

// Puts both screens back as they were and the pending answer with them, so
// the interrupted input carries on where it stood.
void Resume(Door& door, const Interrupted& kept) {
  RedrawScreen(door, kept.screen);
  door.rec.CursorRow = kept.row;
  door.rec.CursorColumn = kept.column;
  DisplayText(door, "", kWhite, 0, 0, 0, kept.row, kept.column);
  door.rec.InputLine = kept.answer;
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
  door.PresentConsole();
  door.os.console.Suspend();
  const bool started = door.os.processes.RunInteractive(ShellProgram(door));
  door.os.console.Resume();
  screen.ClearAll();
  screen.SetWindow(windowTop, windowBottom);
  if (!started) ReportError(door, kFileNotFound, kSysopKeysPlace);

  // Time at the shell is the sysop's, not the caller's idleness.
  door.rec.LastKeyTime = SecondsOfDay(door);

  ClearScreen(door, 0);
  NewLines(door, 2);
  DisplayText(door, "I'm back. Thanks for waiting!", 11, 0, 0, 0, 0, 0, 1, 1);
  PressEnter(door);

  Resume(door, kept);
}

void Chat(Door& door) {
  SessionRecord& r = door.rec;
  const std::int16_t keptDisplay = r.LocalDisplay;
  r.LocalDisplay = kYes;
  const Interrupted kept = Interrupt(door);

  ClearScreen(door, 0);
  const LocalTime start = door.os.clock.Now();
  DisplayText(door, "Sysop CHAT active at " + start.HourMinute(), 15, 0, 0, 0, 0, 0, 1);

  r.ChatMode = 1;
  r.CursorRow = 3;
  r.CursorColumn = 1;
  r.InputLine.clear();
  for (;;) {
    door.screen.SetCursor(r.CursorRow, r.CursorColumn);
    if (r.InputLine == kEscapeText) break;
    GetInput(door, 0, 0, 10, 0, 1, "", 11, 0, 0, 0, 1);
    door.screen.SetCursor(r.CursorRow, r.CursorColumn);
  }

  r.InputLine.clear();
  NewLines(door, 2);
  const LocalTime end = door.os.clock.Now();
  DisplayText(door, "Sysop CHAT ended at " + end.HourMinute(), 15, 0, 0, 0, 0, 0, 1);

  // The chat is the sysop's doing: its minutes go back to the caller.
  int minutes = end.MinuteOfDay() - start.MinuteOfDay();
  if (minutes < 0) minutes += kMinutesPerDay;
  AdjustTime(door, -minutes);
  StatusLine(door);

  r.ChatMode = 0;
  r.LocalDisplay = keptDisplay;
  if (keptDisplay == 0) {
    door.screen.SetAttribute(kWhiteOnBlack);
    door.screen.SetWindow(1, 25);
    door.screen.ClearAll();
  }

  PressEnter(door);
  Resume(door, kept);
}

// A saved cell as the output routine may send it: codes that would move the
// cursor or open an escape sequence on either screen become blanks, so the
// replay cannot be knocked off its row.
char Replayable(std::uint16_t cell) {
  const auto ch = static_cast<unsigned char>(cell & 0xFF);
  switch (ch) {
    case 0:
    case 7:
    case 8:
    case 9:
    case 10:
    case 12:
    case 13:
    case 27:
      return ' ';
    default:
      return static_cast<char>(ch);
  }
}

struct CellColours {
  int foreground = 0;
  int background = 0;
  int blink = 0;
  bool operator==(const CellColours&) const = default;
};

CellColours ColoursOf(std::uint16_t cell) {
  int foreground = 0;
  int background = 0;
  UnpackAttribute(foreground, background, cell >> 8);
  return CellColours{foreground & 15, background, foreground >= 16 ? 1 : 0};
}

void SendRun(Door& door, const std::string& run, const CellColours& colours, int lineEnd) {
  DisplayText(door, run, colours.foreground, colours.background, colours.blink, 0, 0, 0, lineEnd);
}

}  // namespace

bool DispatchSysopKey(Door& door, std::int16_t key) {
  SessionRecord& r = door.rec;
  switch (key) {
    case kKeyUp:
      AdjustTime(door, -kMinutesPerArrow);
      StatusLine(door);
      break;
    case kKeyDown:
      AdjustTime(door, kMinutesPerArrow);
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
        r.InputLine = kEscapeText;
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
      DosShell(door);
      break;
    case kKeyF7:
      ToggleSwitch(door, r.CallerAlarm);
      break;
    case kKeyF8:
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

void RedrawScreen(Door& door, const SavedScreen& saved) {
  int place = kRedrawClearPlace;
  try {
    ClearScreen(door, 0);
    place = kRedrawCellsPlace;
    // Every row is replayed in full, and a character in column 80 moves the
    // local cursor on to the next row before the line end does: inside the
    // text window that would scroll the bottom rows away. The status rows
    // take those wraps instead; nothing is written there.
    ScreenModel& screen = door.screen;
    const int windowTop = screen.WindowTop();
    const int windowBottom = screen.WindowBottom();
    screen.SetWindow(1, ScreenModel::kRows);
    std::string run;
    CellColours previous = ColoursOf(saved[0]);
    for (int row = 1; row <= kTextRows; ++row) {
      for (int column = 1; column <= kColumns; ++column) {
        const std::uint16_t cell =
            saved[static_cast<std::size_t>((row - 1) * kColumns + column - 1)];
        const CellColours colours = ColoursOf(cell);
        if (colours == previous) {
          run.push_back(Replayable(cell));
          continue;
        }
        place = kRedrawRunPlace;
        SendRun(door, run, previous, 0);
        SendRun(door, std::string(1, Replayable(cell)), colours, 0);
        run.clear();
        previous = colours;
        place = kRedrawCellsPlace;
      }
      place = kRedrawRowEndPlace;
      SendRun(door, run, previous, row < kTextRows ? 1 : 0);
      run.clear();
      place = kRedrawCellsPlace;
    }
    screen.SetWindow(windowTop, windowBottom);
    screen.SetCursor(door.rec.CursorRow, door.rec.CursorColumn);
  } catch (const FileError& error) {
    ReportError(door, error.code, place);
  }
}

}  // namespace gazette
