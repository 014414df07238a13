#include "screen/clear.h"

#include "screen/display.h"
#include "screen/status_line.h"
#include "session/door.h"

namespace gazette {

namespace {

constexpr char kEraseDisplay[] = "\x1b[2J";
constexpr char kEraseToEndOfLine[] = "\x1b[0K";
constexpr char kFormFeed[] = "\f";

// Folds the colour numbers the door may pass (bright and blinking forms)
// onto the eight backgrounds; anything from 32 up is black.
int NormaliseBackground(int background) {
  if (background >= 32) return 0;
  if (background >= 24) return background - 24;
  if (background >= 16) return background - 16;
  if (background >= 8) return background - 8;
  return background;
}

}  // namespace

int ClearScreen(Door& door, int background) {
  SessionRecord& rec = door.rec;
  rec.CursorRow = 1;
  rec.CursorColumn = 1;
  background = NormaliseBackground(background);

  const std::string erase = ColorSequence(door.rec, 15, background).Joined() + kEraseDisplay;
  if (rec.LocalMode == 0) {
    door.serial.SerialSendText(rec.AnsiTerminal == kYes ? erase : std::string(kFormFeed));
  }
  ScreenModel& local = door.CallerScreen();
  local.SetCursor(1, 1);
  if (rec.AnsiTerminal == kYes) {
    // The erase takes the colour of the sequence before it, as on the
    // caller's terminal; it wipes the status rows too.
    local.Write(erase + "\r\n");
  } else {
    local.SetAttribute(0x0F);
    local.ClearWindow();
  }
  if (rec.LocalDisplay == kYes) StatusLine(door);
  return background;
}

void ClearToEol(Door& door, int row, int column, int background) {
  if (row < 1 || row > 23 || column < 1 || column > 80) return;
  SessionRecord& rec = door.rec;
  const std::string erase = ColorSequence(door.rec, 15, background).Joined() + kEraseToEndOfLine;

  // No line end after the erase: on the bottom row it would scroll the
  // local window, which the caller's screen does not do.
  ScreenModel& local = door.CallerScreen();
  local.SetCursor(row, column);
  local.Write(erase);
  if (rec.LocalMode == 0) {
    DisplayText(door, "", 0, 0, 0, 0, row, column);
    if (rec.AnsiTerminal == kYes) door.serial.SerialSendText(erase);
  }
  DisplayText(door, "", 0, 0, 0, 0, rec.CursorRow, rec.CursorColumn);
  door.screen.SetCursor(rec.CursorRow, rec.CursorColumn);
}

}  // namespace gazette
