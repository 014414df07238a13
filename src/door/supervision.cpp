// The three watchers of a call: the caller's inactivity, the caller's time
// and the carrier. They run from the input loop's turns and from the serial
// link's carrier-loss notification; there is no timer of their own.
#include "door/supervision.h"

#include <algorithm>
#include <string>

#include "base/text.h"
#include "door/caller_link.h"
#include "door/exit.h"
#include "door/key_code.h"
#include "door/local_switches.h"
#include "door/orderly_exit.h"
#include "door/sysop_log.h"
#include "door/waits.h"
#include "screen/clear.h"
#include "screen/display.h"
#include "screen/local_write.h"
#include "screen/status_line.h"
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
    SetCallEnding(door, "keyboard timeout");
    ExitDoor(door, "Y");
  }
  if (r.MinutesRemaining < 2) TimeExpired(door);
  door.screen.SetCursor(r.CursorRow, r.CursorColumn);
  if (InReopenWindow(idle) && r.LocalMode == 0) ReopenIdlePort(door);
}

constexpr std::int64_t kMsPerDay = 86400000;
constexpr unsigned char kCan = 0x18;

std::int64_t MsOfDay(Door& door) {
  const LocalTime now = door.os.clock.Now();
  return static_cast<std::int64_t>(now.SecondOfDay()) * 1000 + now.millisecond;
}

std::int64_t MsSince(Door& door, std::int64_t start) {
  std::int64_t elapsed = MsOfDay(door) - start;
  if (elapsed < 0) elapsed += kMsPerDay;
  return elapsed;
}

bool CarrierGone(Door& door) {
  if (door.rec.LocalMode == 0) return door.serial.SerialCarrier() != 0;
  // A local session still ends on the host's hang-up signal.
  return !door.os.link.IsOpen() && !door.os.link.Carrier();
}

// What the door checks while an outside program runs; see RunSupervised.
class ProgramWatcher {
 public:
  ProgramWatcher(Door& door, bool transfer)
      : door_(door), transfer_(transfer), last_traffic_(MsOfDay(door)) {}

  ProgramVerdict verdict() const { return verdict_; }

  std::string operator()(const ProgramTraffic& traffic) {
    if (CarrierGone(door_)) return End(ProgramVerdict::kCarrierLost, "the caller's carrier was lost");
    if (SecondsOfDay(door_) % 30 == 0) {
      if (!refreshed_) {
        StatusLine(door_);
        refreshed_ = true;
      }
    } else {
      refreshed_ = false;
    }
    if (std::string reason = SysopKeys(); !reason.empty()) return reason;
    if (door_.rec.MinutesRemaining < 2) return End(ProgramVerdict::kTimeUp, "the caller's time ran out");
    door_.FlushOutput();
    if (!transfer_) return {};
    if (!traffic.fromCaller.empty() || traffic.toCaller > 0) last_traffic_ = MsOfDay(door_);
    for (const char c : traffic.fromCaller) {
      cancels_ = static_cast<unsigned char>(c) == kCan ? cancels_ + 1 : 0;
      // All the door knows is that the receiver sent the cancel sequence:
      // the caller may have asked for it, or the caller's program gave up
      // on data that the line between them damaged.
      if (cancels_ >= kCancelRun) return std::string(kReceiverCancelled);
    }
    if (MsSince(door_, last_traffic_) >= kTransferStallSeconds * 1000) {
      return "no data moved for " + std::to_string(kTransferStallSeconds) + " seconds";
    }
    return {};
  }

 private:
  std::string End(ProgramVerdict verdict, std::string reason) {
    verdict_ = verdict;
    return reason;
  }

  // The keys that touch only the record and the local screen work as
  // always; F8 ends the program and then the call; the shell and the chat
  // would talk to the caller in the middle of the transfer and wait.
  std::string SysopKeys() {
    for (std::string key = door_.os.console.ReadKey(); !key.empty(); key = door_.os.console.ReadKey()) {
      const std::int16_t code = KeyCode(door_, key);
      door_.rec.LastKeyTime = SecondsOfDay(door_);
      if (!SysopKeysOffered(door_)) continue;
      if (code == kKeyF8) return End(ProgramVerdict::kThrownOut, "the sysop threw the caller out");
      if (code == kKeyF5 || code == kKeyF10) continue;
      DispatchSwitchKey(door_, code);
    }
    return {};
  }

  Door& door_;
  bool transfer_;
  std::int64_t last_traffic_;
  int cancels_ = 0;
  bool refreshed_ = false;
  ProgramVerdict verdict_ = ProgramVerdict::kRan;
};

}  // namespace

void TimeExpired(Door& door) {
  NewLines(door, 1);
  DisplayText(door, "Sorry, but your time has expired!", 12, 0, 0, 1, 0, 0, 1, 1, 0, 0);
  SetCallEnding(door, "time used up");
  ExitDoor(door, "Y");
}

SupervisedRun RunSupervised(Door& door, const std::string& command, bool onCallerLink) {
  // No program starts while the caller's output is still held back.
  door.FlushOutput();
  // The notification would end the door from inside the watch, with the
  // program still on the line; the watch reports the loss instead.
  const bool notify = door.serial.CarrierLossNotification();
  door.serial.SetCarrierLossNotification(false);
  ProgramWatcher watcher(door, onCallerLink);
  ProgramWatch watch = [&watcher](const ProgramTraffic& traffic) { return watcher(traffic); };
  SupervisedRun run;
  run.result = onCallerLink ? door.os.processes.RunOnCallerLink(command, watch)
                            : door.os.processes.RunQuiet(command, watch);
  run.verdict = watcher.verdict();
  door.serial.SetCarrierLossNotification(notify);
  // A hang-up the platform acted on before the watch saw it.
  if (run.verdict == ProgramVerdict::kRan && CarrierGone(door)) run.verdict = ProgramVerdict::kCarrierLost;
  return run;
}

void ActOnVerdict(Door& door, ProgramVerdict verdict) {
  switch (verdict) {
    case ProgramVerdict::kRan:
      return;
    case ProgramVerdict::kCarrierLost:
      HandleCarrierLoss(door);
    case ProgramVerdict::kTimeUp:
      TimeExpired(door);
    case ProgramVerdict::kThrownOut:
      SetCallEnding(door, "thrown out by the sysop");
      ExitDoor(door, "Y");
  }
}

void DiscardUntilQuiet(Door& door) {
  if (door.rec.LocalMode != 0) return;
  const std::int64_t start = MsOfDay(door);
  std::int64_t last_byte = start;
  for (;;) {
    if (door.serial.SerialCarrier() != 0) HandleCarrierLoss(door);
    while (door.serial.SerialCharReady() != 0) {
      door.serial.SerialReadChar();
      last_byte = MsOfDay(door);
    }
    const std::int64_t quiet = MsSince(door, last_byte);
    const std::int64_t total = MsSince(door, start);
    if (quiet >= kQuietMs || total >= kQuietLimitMs) break;
    door.FlushOutput();
    door.os.waiter.WaitForInput(std::min<std::int64_t>(kQuietMs - quiet, kQuietLimitMs - total));
  }
  door.serial.SerialFlushInput();
}

void CheckLimits(Door& door, std::int32_t& lastKeyTime) {
  AtPlace(door, kCheckLimitsPlace, [&] { CheckLimitsSteps(door, lastKeyTime); });
}

void HandleCarrierLoss(Door& door) {
  // The call is over: nothing said from here on reaches a caller, so the
  // notification must not run this again from inside the output below.
  door.serial.SetCarrierLossNotification(false);
  SetCallEnding(door, "carrier lost");
  AtPlace(door, kCarrierLossPlace, [&] {
    SessionRecord& r = door.rec;
    if (r.LocalDisplay == kYes) {
      ClearScreen(door, 0);
      LocalWriteAt(door.screen, 10, 20, 0x0C, "Carrier lost ...");
      LocalWrite(door.screen, " Loading ", 0x0B);
      LocalWrite(door.screen, r.BoardName + "\r\n");
    }
  });
  ExitDoor(door, "N");
}

}  // namespace gazette
