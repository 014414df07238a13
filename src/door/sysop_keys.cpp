#include "door/sysop_keys.h"

#include "door/door.h"

namespace gazette {

bool DispatchSysopKey(Door& door, std::int16_t key) {
  (void)door;
  (void)key;
  return false;
}

void RedrawScreen(Door& door, const SavedScreen& saved) {
  (void)door;
  (void)saved;
}

}  // namespace gazette
