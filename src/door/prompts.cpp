// The pause prompts. For an ANSI caller the prompt sits on the bottom text
// row and is erased again, so the screen above it stays as it was; a plain
// terminal gets it as an ordinary line.
#include "door/prompts.h"

#include <string>

#include "door/exit.h"
#include "door/input.h"
#include "screen/clear.h"
#include "screen/display.h"
#include "session/door.h"

namespace gazette {

namespace {

constexpr int kPressEnterPlace = 9904;
constexpr int kPressEnterOrExitPlace = 9908;
constexpr int kPromptRow = 23;

// One key, not shown; the prompt routines have already asked for no line end.
void WaitForOneKey(Door& door) {
  door.rec.PromptPending = 1;
  GetInput(door, 1, 0, 10, 0, 1, "", 11, 0, 0, 0, 0);
}

void EraseAndRestore(Door& door, std::int16_t row, std::int16_t column) {
  ClearToEol(door, kPromptRow, 1, 0);
  door.rec.CursorRow = row;
  door.rec.CursorColumn = column;
}

}  // namespace

void PressEnter(Door& door) {
  AtPlace(door, kPressEnterPlace, [&] {
    SessionRecord& r = door.rec;
    if (r.CursorRow == kPromptRow) PromptLineEnd(door);
    const bool ansi = r.AnsiTerminal == kYes;
    const std::int16_t row = r.CursorRow;
    const std::int16_t column = r.CursorColumn;
    if (ansi) {
      ClearToEol(door, kPromptRow, 1, 0);
      DisplayText(door, " Press (%}ENTER}) to Continue ", 12, 0, 0, 0, kPromptRow, 1, 0, 1, 0, 1);
    } else {
      if (r.CursorRow < kPromptRow) NewLines(door, 1);
      DisplayText(door, std::string(27, ' ') + " Press (ENTER) to Continue ", 15, 0);
    }
    WaitForOneKey(door);
    if (ansi) EraseAndRestore(door, row, column);
  });
}

void PressEnterOrExit(Door& door) {
  AtPlace(door, kPressEnterOrExitPlace, [&] {
    SessionRecord& r = door.rec;
    const bool ansi = r.AnsiTerminal == kYes;
    if (r.CursorRow == kPromptRow) {
      PromptLineEnd(door);
    } else {
      // Clearing the row moves the shared position onto it; the prompt must
      // still follow, and afterwards return to, the text above.
      const std::int16_t row = r.CursorRow;
      const std::int16_t column = r.CursorColumn;
      ClearToEol(door, kPromptRow, 1, 0);
      r.CursorRow = row;
      r.CursorColumn = column;
    }
    const std::int16_t row = r.CursorRow;
    const std::int16_t column = r.CursorColumn;
    if (ansi) {
      DisplayText(door, " Press (%}ENTER}) to Continue or (%}E}) to Exit ", 12, 0, 0, 0,
                  kPromptRow, 1, 0, 1, 0, 1);
    } else {
      if (r.CursorRow < kPromptRow) NewLines(door, 1);
      DisplayText(door, std::string(20, ' ') + "Press (ENTER) to Continue or (E) to Exit", 15, 0);
      PromptLineEnd(door);
    }
    WaitForOneKey(door);
    if (ansi) EraseAndRestore(door, row, column);
  });
}

}  // namespace gazette
