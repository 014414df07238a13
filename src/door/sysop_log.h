// The sysop's log: one line for every call and one for every failure, in
// words a sysop reads at a glance, appended by every node to one file
// (gazette.log in the door's folder unless the command line names another)
// and shown on standard error as it happens. WICKET.ERR stays the error log
// of its own format; this log says which file or program failed and why,
// including the failures that do not end the door.
//
//   2026-12-24 09:41:07 node 1 call: caller "JOHN DOE", link telnet, ended quit, 3 minutes
//   2026-12-24 09:41:07 node 1 failure: drop file "/BBS/NODE1/DOOR.SYS": File not found
#pragma once

#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/process.h"

namespace gazette {

class FileSystem;
struct Door;

// `text` with every control character (C0, DEL and C1, raw or UTF-8; see
// MaskControls) replaced by "?", so that a caller's name or a path cannot
// break a record into two lines or send escape sequences to the sysop's
// terminal.
std::string LogField(std::string_view text);

// "YYYY-MM-DD HH:MM:SS".
std::string LogTimestamp(const LocalTime& at);

struct CallSummary {
  int node = 0;
  std::string caller;  // the caller's name from the drop file (logged without blanks at its ends)
  std::string link;    // what the caller was on: "telnet", "serial", "local", ...
  std::string ending;  // how the call ended: "quit", "carrier lost", ...
  int minutes = 0;     // minutes in the door
};

// The record of a whole call.
std::string CallRecord(const LocalTime& at, const CallSummary& call);

// The record of a failure of `subject` (what failed, with its name: `drop
// file "/BBS/DOOR.SYS"`, `archiver "PKZIP"`) for `cause`.
std::string FailureRecord(const LocalTime& at, int node, std::string_view subject,
                          std::string_view cause);

// `kind` followed by `name` in double quotes: `drop file "X"`.
std::string Named(std::string_view kind, std::string_view name);

// How to name the file `dosPath` (a path the door keeps in capitals): as it
// is found on disk, or as the sysop wrote it (`asWritten`, when that is the
// same path but for case) where nothing is found.
std::string ShownPath(FileSystem& files, std::string_view dosPath, std::string_view asWritten);

// `drop file "PATH"` for the drop file in DropFilePath, named as ShownPath
// says.
std::string DropFileSubject(const Door& door);

// What the caller's link was, as the port of the transfer command in the
// download log: the port number where the caller is on the drop file's
// serial port (or in a local session), else the link's word of the call
// record ("telnet", "stdio", "descriptor").
std::string DownloadLogPort(const Door& door);

// How a program failed, in a few words: "not found (exit status 127)",
// "exit status 3", "killed by signal 9", "could not be started", "the door
// stopped the <who>: <why>", and after a colon the last line it wrote to its
// standard error that says something (not its shell's "Terminated", a
// prompt to the receiver, progress, or "caught signal 15").
std::string DescribeProgramEnd(const ProgramResult& end, std::string_view who = "program");

// Logs `end` of the program run by `command` as a failure of `role`
// (`archiver "PKZIP"`) unless it succeeded. True when it succeeded.
bool LogProgramEnd(Door& door, std::string_view role, std::string_view command, const ProgramResult& end);

// Writes a failure record for the call's node; a failure with the same
// subject and cause said before in this run is left out.
void LogFailure(Door& door, std::string_view subject, std::string_view cause);

// The same for the failure that ReportError is about to report, so that its
// own, vaguer line is left out.
void ExplainError(Door& door, std::string_view subject, std::string_view cause);

// Notes how the call ended; the first reason given stands (a carrier lost
// during the farewell does not undo "quit").
void SetCallEnding(Door& door, std::string_view ending);

// Notes that error `code`, which goes into the error log, ended the call:
// this stands over any ending noted before, since the call was not over
// until then (a write-back that fails after "quit" ends it by that error).
void SetCallEndedByError(Door& door, int code);

// The call's record, written once: the caller, the link, the ending and the
// minutes since the door started. Every way out passes here.
void LogCallEnd(Door& door);

}  // namespace gazette
