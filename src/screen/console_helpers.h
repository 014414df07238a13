// Small machine-level helpers: timed waits, the directory search, the file
// existence test, the large-letter banner, the destructive local backspace,
// attribute packing and the copy of the local screen.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace gazette {

struct Door;
class ScreenModel;

// Waits `count` seconds of the door's clock; 0 returns at once. The console
// is brought up to date first, so the sysop sees what the door waits on.
void WaitSeconds(Door& door, unsigned count);
// The same, ended early by a key on the local keyboard (the key is consumed).
void WaitSecondsOrKey(Door& door, unsigned count);

// Directory search in the door's working directory. `pattern` must end in a
// zero character ("*.USA\0"); 65535 without searching otherwise or when it is
// empty. 0 when a match was found (it becomes the current match), else the
// DOS error code (18 no more files).
int FindFirst(Door& door, std::string_view pattern, int attributes);
int FindNext(Door& door);
// Copies the current match's name over the first characters of `name` (at
// most 12); with fewer than 12 characters in `name` nothing is copied.
void FoundName(Door& door, std::string& name);

// -1 when the file can be opened for reading, 0 otherwise; never fails.
int FileExists(std::string_view fileName);

// The DOS version this platform reports for the version test (6.22).
void DosVersion(int& major, int& minor);

// Draws `text` in 8x8 letters on the local screen with the first character
// of `fill` (code 219 when empty) in `attribute`; clear bits leave cells as
// they were. No clipping beyond the screen's edges.
void BigBanner(ScreenModel& screen, std::string_view text, std::string_view fill, int row,
               int column, int attribute);
// The 8x8 bitmap of a character (codes 0-127; others give an empty glyph),
// top line first, most significant bit leftmost.
const std::array<std::uint8_t, 8>& FontGlyph(unsigned char ch);

// Erases the local cell before the cursor and returns its 1-based position.
void LocalBackspace(Door& door, int& row, int& column);

// attribute = ((fg AND 16) x 8) OR ((bg AND 15) x 16) OR (fg AND 15).
int PackAttribute(int foreground, int background);
// foreground = (attr AND 15) + 16 when bit 7 is set; background = (attr/16) AND 7.
void UnpackAttribute(int& foreground, int& background, int attribute);

// 2000 cells in reading order: low byte the character, high byte the attribute.
using SavedScreen = std::array<std::uint16_t, 2000>;
SavedScreen SaveScreen(const ScreenModel& screen);

}  // namespace gazette
