#include "session/door.h"


namespace gazette {

Door::Door(Platform platform) : os(platform), serial(platform.link) {}

Door::~Door() = default;

void Door::FlushOutput() {
  serial.SerialFlushOutput();
  for (int bells = screen.TakeBells(); bells > 0; --bells) os.console.Bell();
  // A bell on a screen nobody sees rings nowhere.
  hiddenScreen.TakeBells();
  os.console.Present(screen);
}

}  // namespace gazette
