// The one output routine: every visible character the door produces goes
// through DisplayText and every line end through NewLines, to the caller over
// the serial link and mirrored on the local screen model.
#pragma once

#include <string>
#include <string_view>

namespace gazette {

struct Door;
struct SessionRecord;

// The two halves of one ANSI select-graphic-rendition sequence for a PC
// colour pair: ESC "[1;33;" and "44m" for yellow on blue. With GraphicsOn 0
// the halves are always bright white on black.
struct ColorHalves {
  std::string foreground;
  std::string background;
  std::string Joined() const { return foreground + background; }
};
ColorHalves ColorSequence(const SessionRecord& rec, int foreground, int background);

// Shows `text` to the caller and on the local screen. Arguments as in the
// door's classic output routine: colours 0-15 on 0-7, blink and beep
// switches, row/column (0 keeps the current position), a line end after the
// text, centring (1), letter case (1 upper, -1 lower) and interpretation of
// the in-text colour codes. Keeps Door::rec.CursorRow/CursorColumn in 1-23 /
// 1-80. Returns the text after the letter-case conversion.
std::string DisplayText(Door& door, std::string_view text, int foreground, int background = 0,
                        int blink = 0, int beep = 0, int row = 0, int column = 0,
                        int lineEnd = 0, int center = 0, int letterCase = 0,
                        int colorCodes = 0);

// DisplayText without the returned copy: for output shown many times over,
// such as every row of the article reader.
void ShowText(Door& door, std::string_view text, int foreground, int background = 0,
              int blink = 0, int beep = 0, int row = 0, int column = 0, int lineEnd = 0,
              int center = 0, int letterCase = 0, int colorCodes = 0);

// `count` line ends on both screens; below 1 does nothing at all.
void NewLines(Door& door, int count);

// One line end for a pause prompt on the bottom row of the text window. The
// caller gets exactly what NewLines(door, 1) sends; on the bottom row the
// local window is not scrolled (its cursor only goes back to column 1), so a
// full page of 22 rows stays whole above the prompt, as on the caller's
// 25-row screen, which does not scroll there either.
void PromptLineEnd(Door& door);

}  // namespace gazette
