// The error report: ReportError (error screen, WICKET.ERR line, no
// write-back); the orderly way out is ExitDoor (orderly_exit.h).
#pragma once

#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace gazette {

struct Door;

// Where every failure is written down for the host, one line each.
inline constexpr char kErrorLog[] = "WICKET.ERR";
// The place of a failure while the configuration file is read.
inline constexpr int kConfigPlace = 10;

// Shows error `code` on the local screen, appends its line to WICKET.ERR and
// ends the program without a write-back. Never returns.
[[noreturn]] void ReportError(Door& door, int code, int place);

// The same for a caller's link that cannot be opened when the call starts:
// nobody is waiting on a line that never opened, so the door ends without
// the report's pause, with exit status kCannotStartExitCode.
[[noreturn]] void ReportLinkFailure(Door& door, int code, int place);

// The text of error `code` ("File not found" for 53, "Undefined error" for
// codes outside the table).
const char* ErrorText(int code);

// The WICKET.ERR line for `code` at `place` at the given date and time texts
// (MM-DD-YYYY, HH:MM:SS), without the line end.
std::string ErrorLogLine(int code, int place, std::string_view date, std::string_view time);

// The caller's cursor at the start of a fresh line for whatever the caller's
// terminal shows after the door; every way out passes here before the link
// is released. Switches the carrier-loss notification off.
void LeaveCallerOnAFreshLine(Door& door);

// Runs `step`, routing a FileError it throws to ReportError with `place`.
template <typename Step>
void AtPlace(Door& door, int place, Step&& step) {
  try {
    step();
  } catch (const FileError& error) {
    ReportError(door, error.code, place);
  }
}

}  // namespace gazette
