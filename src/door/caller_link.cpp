#include "door/caller_link.h"

#include <string>

#include "base/error_codes.h"
#include "door/exit.h"
#include "door/orderly_exit.h"
#include "door/sysop_log.h"
#include "door/waits.h"
#include "screen/clear.h"
#include "screen/display.h"
#include "session/door.h"

namespace gazette {

namespace {

[[noreturn]] void FossilMissing(Door& door) {
  ClearScreen(door, 0);
  DisplayText(door, "Fossil driver not initialized!", 12, 0, 1, 0, 10, 0, 1, 1, 0, 0);
  WaitSeconds(door, 5);
  SetCallEnding(door, "no FOSSIL driver");
  ExitDoor(door, "Y");
}

// The connection a DOOR32.SYS host handed over by its handle. A handle that
// names nothing is the host's mistake and ends the door with the reason,
// instead of a door that waits for a caller who cannot reach it.
// A link that cannot be opened when the call starts ends it at once; one
// that will not open again in the middle of a call is an error of the call.
[[noreturn]] void LinkFails(Door& door, int place) {
  if (place == kSessionPlace) ReportLinkFailure(door, error::kDeviceUnavailable, place);
  ReportError(door, error::kDeviceUnavailable, place);
}

void TakeHandedOverLine(Door& door, int place) {
  const HandedOverLine& line = *door.host.handedOver;
  const std::string kind = line.kind == HandedOverLine::Kind::kTelnet ? "socket" : "comm";
  if (line.handle < 0) {
    ExplainError(door, DropFileSubject(door),
                 "hands over " + kind + " handle " + std::to_string(line.handle) + ", which is no connection");
    LinkFails(door, place);
  }
  if (!door.os.link.TakeHandOver(line)) {
    ExplainError(door, DropFileSubject(door),
                 "hands over " + kind + " handle " + std::to_string(line.handle) +
                     ", and this link cannot take it over");
    LinkFails(door, place);
  }
  door.sysopLog.linkKind = line.kind == HandedOverLine::Kind::kTelnet ? "telnet" : "serial";
  door.sysopLog.linkName = "handle " + std::to_string(line.handle);
}

}  // namespace

void OpenCallerLink(Door& door, int place) {
  SessionRecord& r = door.rec;
  // A drop file that names no port (COM0) still gets the link the host set:
  // port 0 would open nothing.
  const int port = door.host.linkExplicit && r.ComPort < 1 ? 1 : r.ComPort;
  if (door.host.handedOver && !door.host.linkExplicit) TakeHandedOverLine(door, place);
  bool open = false;
  if (r.UseFossil == 1) {
    open = door.serial.SerialOpen(port, r.FossilStatus, 0, 0, 0, 3, 1);
    if (r.FossilStatus != kFossilPresent) FossilMissing(door);
  } else {
    open = door.serial.SerialOpen(port, r.ComIrq, 0, 0, 0, 3, 0);
  }
  // Going on without a link would leave the door talking to nobody until
  // the keyboard timeout.
  if (!open) {
    const std::string& name = door.sysopLog.linkName;
    std::string problem = door.os.link.Problem();
    // The problem may repeat the setting ("GAZETTE_LINK=fd:x: ..."), which
    // the subject names already.
    if (const std::size_t at = problem.find("=" + name + ": "); !name.empty() && at != std::string::npos) {
      problem.erase(0, at + name.size() + 3);
    }
    if (problem.empty()) problem = "cannot be opened";
    if (door.host.handedOver && !door.host.linkExplicit) {
      ExplainError(door, DropFileSubject(door),
                   "hands over handle " + std::to_string(door.host.handedOver->handle) +
                       ", which cannot be used: " + problem);
    } else {
      ExplainError(door, Named("link", name.empty() ? "COM" + std::to_string(port) : name), problem);
    }
    LinkFails(door, place);
  }
}

}  // namespace gazette
