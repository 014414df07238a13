// Clearing both screens at once, with the display routine's bookkeeping.
#pragma once

namespace gazette {

struct Door;

// Clears both screens in `background` (normalised: 8-15 minus 8, 16-23 minus
// 16, 24-31 minus 24, 32 and above 0) and homes the cursor. Returns the
// normalised background.
int ClearScreen(Door& door, int background = 0);

// Clears row `row` from `column` to its end in `background` on both screens;
// does nothing for a row outside 1-23 or a column outside 1-80.
void ClearToEol(Door& door, int row, int column, int background);

}  // namespace gazette
