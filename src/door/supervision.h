// Time, inactivity and carrier supervision.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/process.h"

namespace gazette {

struct Door;

// Seconds since midnight of the door's clock.
std::int32_t SecondsOfDay(Door& door);

// Keyboard timeout, expired time and the idle re-open of the serial port;
// returns normally or ends the program through ExitDoor.
void CheckLimits(Door& door, std::int32_t& lastKeyTime);

// The carrier is gone: local message, then ExitDoor "N". Never returns.
[[noreturn]] void HandleCarrierLoss(Door& door);

// The caller's time is used up: the message, then ExitDoor "Y".
[[noreturn]] void TimeExpired(Door& door);

// An outside program run while the call stays supervised. The door waits
// for the program but goes on watching the carrier and the caller's time,
// takes the sysop's keys that only touch the local screen and the record,
// and ends the program (with everything it started) when the caller is
// gone, the time is up, the sysop throws the caller out (F8), or, for a
// transfer, when no byte has moved either way for kTransferStallSeconds or
// the caller sent the cancel sequence (five CAN characters in a row).
enum class ProgramVerdict { kRan, kCarrierLost, kTimeUp, kThrownOut };

struct SupervisedRun {
  ProgramResult result;
  ProgramVerdict verdict = ProgramVerdict::kRan;
};

inline constexpr int kTransferStallSeconds = 45;
inline constexpr std::string_view kReceiverCancelled =
    "the receiver cancelled the transfer (the caller, or a receiver giving up on data the line damaged)";
inline constexpr int kCancelRun = 5;

// `onCallerLink`: the file-transfer program, on the caller's line; else a
// quiet program (the archiver).
SupervisedRun RunSupervised(Door& door, const std::string& command, bool onCallerLink);

// Ends the door as `verdict` requires: HandleCarrierLoss, TimeExpired or
// ExitDoor "Y"; returns only for kRan.
void ActOnVerdict(Door& door, ProgramVerdict verdict);

// After a transfer: the caller's bytes are read and dropped until the line
// has been quiet for kQuietMs, or for kQuietLimitMs at most, so that what a
// receiver still sends after the sender has ended never reaches a menu.
inline constexpr int kQuietMs = 1500;
inline constexpr int kQuietLimitMs = 15000;
void DiscardUntilQuiet(Door& door);

}  // namespace gazette
