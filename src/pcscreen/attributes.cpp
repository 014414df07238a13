/*
 * Converts between colour numbers and attribute bytes, and flattens the screen model's cells into
 * 16-bit words.
 */
#include "pcscreen/attributes.h"

#include "pcscreen/screen_model.h"

namespace gazette {

int PackAttribute(int foreground, int background) {
  // Background bit 3 and foreground bit 4 both land in bit 7: 14 on 9 gives 0x9E, which unpacks as
  // 30 on 1.
  return ((foreground & 16) * 8) | ((background & 15) * 16) | (foreground & 15);
}

void UnpackAttribute(int& foreground, int& background, int attribute) {
  attribute &= 0xFF;
  foreground = (attribute & 15) + ((attribute & 0x80) != 0 ? 16 : 0);
  background = (attribute / 16) & 7;
}

SavedScreen SaveScreen(const ScreenModel& screen) {
  SavedScreen saved{};
  const auto& cells = screen.Cells();
  for (std::size_t i = 0; i < saved.size(); ++i) {
    saved[i] = static_cast<std::uint16_t>(cells[i].ch | (cells[i].attr << 8));
  }
  return saved;
}

}  // namespace gazette
