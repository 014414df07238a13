// Small helpers shared by the door-core tests.
#pragma once

#include <string>

#include "support/fakes.h"

namespace gazette::testing {

// A remote caller whose terminal takes no ANSI and gets no colour: every
// byte the door sends is the bare text, so tests can compare it exactly.
inline void MakeRemotePlainCaller(DoorHarness& h) {
  h.MakeRemoteAnsiCaller();
  h.door.rec.AnsiTerminal = 0;
  h.door.rec.GraphicsOn = 0;
}

// The door's clock stands at the start of the session and the status line
// has the minutes it needs, so supervision finds nothing to act on.
inline void StartClockAt(DoorHarness& h, int hour, int minute, int second) {
  h.clock.Set(1994, 3, 14, hour, minute, second);
  h.door.rec.DoorStartMinute = static_cast<std::int16_t>(hour * 60 + minute);
  h.door.rec.LogonMinute = h.door.rec.DoorStartMinute;
  h.door.rec.LastKeyTime = hour * 3600 + minute * 60 + second;
}

// The text of `count` cells of local row `row` from `column` on.
inline std::string LocalCells(DoorHarness& h, int row, int column, int count) {
  return h.door.screen.RowText(row).substr(static_cast<std::size_t>(column - 1),
                                           static_cast<std::size_t>(count));
}

inline int CountOf(const std::string& text, char ch) {
  int n = 0;
  for (char c : text) n += c == ch;
  return n;
}

}  // namespace gazette::testing
