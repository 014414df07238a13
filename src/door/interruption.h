// What a sysop's shell or chat interrupts: both screens, the cursor and the
// pending answer are kept, and handed back untouched so the interrupted input
// carries on where it stood.
#pragma once

#include <cstdint>
#include <string>

#include "pcscreen/attributes.h"

namespace gazette {

struct Door;

// What a shell or chat interrupts and must hand back untouched.
struct Interrupted {
  SavedScreen screen;
  std::int16_t row;
  std::int16_t column;
  std::string answer;
};

Interrupted Interrupt(Door& door);
// Puts both screens back as they were and the pending answer with them.
void Resume(Door& door, const Interrupted& kept);

// Replays a saved screen (rows 1-23) to the caller and the local screen, run
// by run through DisplayText, in the colours the sysop saw.
void RedrawScreen(Door& door, const SavedScreen& saved);

}  // namespace gazette
