// A caller ready for the news screens: the harness's remote caller, with
// the door's start-time bookkeeping done as start-up would do it, so that the
// input routine's supervision sees a fresh call with an hour left.
#pragma once

#include "support/fakes.h"

namespace gazette::testing {

inline void MakeNewsCaller(DoorHarness& h, bool ansi) {
  h.MakeRemoteAnsiCaller();
  SessionRecord& r = h.door.rec;
  const int minute = h.clock.Now().MinuteOfDay();
  r.DoorStartMinute = std::int16_t(minute);
  r.LogonMinute = std::int16_t(minute);
  r.ClockMinute = std::int16_t(minute);
  r.KeyboardTimeout = 300;
  r.AnsiTerminal = ansi ? kYes : 0;
  h.link.sent.clear();
  h.link.sends.clear();
}

}  // namespace gazette::testing
