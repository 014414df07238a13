#include "door/chat.h"

#include "door/input.h"
#include "door/interruption.h"
#include "door/prompts.h"
#include "screen/clear.h"
#include "screen/display.h"
#include "screen/status_line.h"
#include "session/door.h"
#include "session/time_accounting.h"

namespace gazette {

namespace {

constexpr int kMinutesPerDay = 1440;
constexpr std::uint8_t kWhiteOnBlack = 0x07;

}  // namespace

void Chat(Door& door) {
  SessionRecord& r = door.rec;
  // Kept before the chat is shown locally, so that what is kept is the
  // caller's screen even while the local screen is off.
  const Interrupted kept = Interrupt(door);
  const std::int16_t keptDisplay = r.LocalDisplay;
  r.LocalDisplay = kYes;

  ClearScreen(door, 0);
  const LocalTime start = door.os.clock.Now();
  DisplayText(door, "Sysop CHAT active at " + start.HourMinute(), 15, 0, 0, 0, 0, 0, 1);

  r.ChatMode = 1;
  r.CursorRow = 3;
  r.CursorColumn = 1;
  r.InputLine.clear();
  for (;;) {
    door.screen.SetCursor(r.CursorRow, r.CursorColumn);
    if (r.InputLine == kChatEndText) break;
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
  AdjustTime(door.rec, -minutes);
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

}  // namespace gazette
