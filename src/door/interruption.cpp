#include "door/interruption.h"

#include "door/exit.h"
#include "pcscreen/screen_model.h"
#include "platform/file_system.h"
#include "screen/clear.h"
#include "screen/display.h"
#include "session/door.h"

namespace gazette {

namespace {

constexpr int kRedrawClearPlace = 9912;
constexpr int kRedrawCellsPlace = 9955;
constexpr int kRedrawRunPlace = 9967;
constexpr int kRedrawRowEndPlace = 9970;

constexpr int kTextRows = 23;
constexpr int kColumns = ScreenModel::kColumns;
constexpr int kWhite = 7;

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

Interrupted Interrupt(Door& door) {
  // The caller's screen, whether or not the sysop sees it.
  return Interrupted{SaveScreen(door.CallerScreen()), door.rec.CursorRow, door.rec.CursorColumn,
                     door.rec.InputLine};
}

void Resume(Door& door, const Interrupted& kept) {
  RedrawScreen(door, kept.screen);
  door.rec.CursorRow = kept.row;
  door.rec.CursorColumn = kept.column;
  DisplayText(door, "", kWhite, 0, 0, 0, kept.row, kept.column);
  door.rec.InputLine = kept.answer;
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
