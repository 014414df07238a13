// A caller ready for the news screens: the harness's remote caller, with
// the door's start-time bookkeeping done as start-up would do it, so that the
// input routine's supervision sees a fresh call with an hour left; and a
// waiter that watches the heap while the door shows a file.
#pragma once

#include <malloc.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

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

// Heap in use, small blocks and mapped ones alike.
inline std::size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// Records the heap in use every time the door waits for the caller.
class HeapSamplingWaiter : public Waiter {
 public:
  explicit HeapSamplingWaiter(Waiter& inner) : inner_(inner) {}
  void WaitForInput(std::int64_t milliseconds) override {
    peak = std::max(peak, HeapInUse());
    inner_.WaitForInput(milliseconds);
  }
  std::size_t peak = 0;

 private:
  Waiter& inner_;
};

}  // namespace gazette::testing
