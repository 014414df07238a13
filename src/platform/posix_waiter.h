// The idle wait of the input loop: poll(2) on the caller link, the sysop's
// keyboard and the signal self-pipe, so an idle door uses no processor time.
#pragma once

#include "platform/clock.h"

namespace gazette {

class LinkBackend;
class LocalConsole;

class PosixWaiter : public Waiter {
 public:
  PosixWaiter(LinkBackend& link, LocalConsole& console) : link_(link), console_(console) {}
  void WaitForInput(std::int64_t milliseconds) override;

 private:
  LinkBackend& link_;
  LocalConsole& console_;
  // Whether anything came since the memory was last given back; the door's
  // start-up counts.
  bool busy_ = true;
};

}  // namespace gazette
