#include "screen/local_write.h"

#include <cstdint>

#include "pcscreen/banner.h"
#include "pcscreen/screen_model.h"

namespace gazette {

void LocalWrite(ScreenModel& local, std::string_view text, int attribute) {
  if (attribute >= 0 && attribute <= 255) local.SetAttribute(static_cast<std::uint8_t>(attribute));
  local.Write(text);
}

void LocalWriteAt(ScreenModel& local, int row, int column, int attribute, std::string_view text) {
  local.SetCursor(row, column);
  LocalWrite(local, text, attribute);
}

void ErrorScreen(ScreenModel& local, std::string_view message) {
  local.SetAttribute(0x07);
  local.ClearWindow();
  local.Write("\a");
  BigBanner(local, "ERROR!", "#", 8, 20, 0xCF);
  if (!message.empty()) LocalWriteAt(local, 20, 20, 0x0F, message);
}

}  // namespace gazette
