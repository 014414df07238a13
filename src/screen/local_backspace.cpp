#include "screen/local_backspace.h"

#include "pcscreen/screen_model.h"

namespace gazette {

void LocalBackspace(ScreenModel& screen, int& row, int& column) {
  int r = screen.CursorRow();
  int c = screen.CursorColumn();
  if (c > 1) {
    --c;
  } else if (r > 1) {
    --r;
    c = ScreenModel::kColumns;
  }
  // The blank keeps the cell's colour. The cursor stays on the erased cell:
  // moving on from column 80 would wrap and scroll the window.
  const Cell old = screen.At(r, c);
  screen.PutCell(r, c, Cell{' ', old.attr});
  screen.SetCursor(r, c);
  row = r;
  column = c;
}

}  // namespace gazette
