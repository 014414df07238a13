// The PC's colour attribute byte packed from and into the door's colour
// numbers, and the copy of the local screen in the PC's cell layout.
#pragma once

#include <array>
#include <cstdint>

namespace gazette {

class ScreenModel;

// attribute = ((fg AND 16) x 8) OR ((bg AND 15) x 16) OR (fg AND 15).
int PackAttribute(int foreground, int background);
// foreground = (attr AND 15) + 16 when bit 7 is set; background = (attr/16) AND 7.
void UnpackAttribute(int& foreground, int& background, int attribute);

// 2000 cells in reading order: low byte the character, high byte the attribute.
using SavedScreen = std::array<std::uint16_t, 2000>;
SavedScreen SaveScreen(const ScreenModel& screen);

}  // namespace gazette
