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

#include <set>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/log_sink.h"

namespace gazette {

// `text` with every control character (codes 0-31 and 127) replaced by "?",
// so that a caller's name or a path cannot break a record into two lines or
// send escape sequences to the sysop's terminal.
std::string LogField(std::string_view text);

// "YYYY-MM-DD HH:MM:SS".
std::string LogTimestamp(const LocalTime& at);

struct CallSummary {
  int node = 0;
  std::string caller;  // the caller's name from the drop file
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

// `kind` followed by `name` in double quotes, cleaned: `drop file "X"`.
std::string Named(std::string_view kind, std::string_view name);

// The door's side of the log: stamps records with the clock, says each
// failure once however many ways it is noticed, and the call once.
class SysopLogger {
 public:
  explicit SysopLogger(Clock& clock) : clock_(clock) {}
  // Where records go from now on (nowhere until this is called).
  void Connect(LogSink& sink) { sink_ = &sink; }

  // A failure of `subject` for `cause` on `node`; a second report of the
  // same subject and cause is left out.
  void Failure(int node, std::string_view subject, std::string_view cause);
  // The call's record; only the first call of this is written.
  void CallEnded(const CallSummary& call);
  bool CallLogged() const { return call_logged_; }

 private:
  Clock& clock_;
  NoLogSink nowhere_;
  LogSink* sink_ = &nowhere_;
  std::set<std::string> failures_;
  bool call_logged_ = false;
};

}  // namespace gazette
