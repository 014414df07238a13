#include "screen/local_write.h"

#include <cstdint>

#include "pcscreen/banner.h"
#include "session/door.h"

namespace gazette {

void LocalWrite(Door& door, std::string_view text, int attribute) {
  if (attribute >= 0 && attribute <= 255) door.screen.SetAttribute(static_cast<std::uint8_t>(attribute));
  door.screen.Write(text);
}

void LocalWriteAt(Door& door, int row, int column, int attribute, std::string_view text) {
  door.screen.SetCursor(row, column);
  LocalWrite(door, text, attribute);
}

void ErrorScreen(Door& door, std::string_view message) {
  door.screen.SetAttribute(0x07);
  door.screen.ClearWindow();
  door.screen.Write("\a");
  BigBanner(door.screen, "ERROR!", "#", 8, 20, 0xCF);
  if (!message.empty()) LocalWriteAt(door, 20, 20, 0x0F, message);
}

}  // namespace gazette
