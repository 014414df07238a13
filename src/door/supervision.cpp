// The three watchers of a call: the caller's inactivity, the caller's time
// and the carrier. They run from the input loop's turns and from the serial
// link's carrier-loss notification; there is no timer of their own.
#include "door/supervision.h"

#include <string>

#include "base/text.h"
#include "door/exit.h"
#include "door/startup.h"
#include "door/waits.h"
#include "screen/clear.h"
#include "screen/display.h"
#include "session/door.h"

namespace gazette {

namespace {

constexpr int kCheckLimitsPlace = 9908;
constexpr int kCarrierLossPlace = 9901;
constexpr std::int32_t kSecondsPerDay = 86400;

bool InReopenWindow(std::int32_t idle) {
  return (idle >= 50 && idle <= 55) || (idle >= 110 && idle <= 115);
}

// Some modems and FOSSIL drivers wedge on a line left quiet for long; closing
// and opening the port again while the caller is idle clears that. Only a
// port that comes back with the carrier present keeps the call going.
void ReopenIdlePort(Door& door) {
  door.serial.SetCarrierLossNotification(false);
  door.serial.SerialClose();
  WaitSeconds(door, 2);
  OpenCallerLink(door, kCheckLimitsPlace);
  if (door.serial.SerialCarrier() == 0) {
    door.serial.SetCarrierLossNotification(true);
  } else {
    HandleCarrierLoss(door);
  }
}

void CheckLimitsSteps(Door& door, std::int32_t& lastKeyTime) {
  SessionRecord& r = door.rec;
  if (lastKeyTime < 1) lastKeyTime = SecondsOfDay(door);
  std::int32_t idle = SecondsOfDay(door) - lastKeyTime;
  if (idle < 0) idle += kSecondsPerDay;
  if (r.KeyboardTimeout < 60) r.KeyboardTimeout = 300;

  if (idle > r.KeyboardTimeout) {
    NewLines(door, 2);
    const int minutes = r.KeyboardTimeout / 60;
    const int fraction = (r.KeyboardTimeout % 60) * 100 / 60;
    DisplayText(door,
                "Keyboard timeout after" + JoinedNumber(minutes) + "." + PlainNumber(fraction) +
                    " minutes . . .",
                12, 0, 0, 1, 0, 0, 1, 1, 0, 0);
    WaitSeconds(door, 3);
    ExitDoor(door, "Y");
  }
  if (r.MinutesRemaining < 2) {
    NewLines(door, 1);
    DisplayText(door, "Sorry, but your time has expired!", 12, 0, 0, 1, 0, 0, 1, 1, 0, 0);
    ExitDoor(door, "Y");
  }
  door.screen.SetCursor(r.CursorRow, r.CursorColumn);
  if (InReopenWindow(idle) && r.LocalMode == 0) ReopenIdlePort(door);
}

}  // namespace

std::int32_t SecondsOfDay(Door& door) { return door.os.clock.Now().SecondOfDay(); }

void CheckLimits(Door& door, std::int32_t& lastKeyTime) {
  AtPlace(door, kCheckLimitsPlace, [&] { CheckLimitsSteps(door, lastKeyTime); });
}

void HandleCarrierLoss(Door& door) {
  // The call is over: nothing said from here on reaches a caller, so the
  // notification must not run this again from inside the output below.
  door.serial.SetCarrierLossNotification(false);
  AtPlace(door, kCarrierLossPlace, [&] {
    SessionRecord& r = door.rec;
    if (r.LocalDisplay == kYes) {
      ClearScreen(door, 0);
      LocalWriteAt(door, 10, 20, 0x0C, "Carrier lost ...");
      LocalWrite(door, " Loading ", 0x0B);
      LocalWrite(door, r.BoardName + "\r\n");
    }
  });
  ExitDoor(door, "N");
}

}  // namespace gazette
