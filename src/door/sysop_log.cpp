#include "door/sysop_log.h"

#include <cstdio>

#include "base/text.h"
#include "platform/file_system.h"
#include "session/door.h"

namespace gazette {

std::string LogField(std::string_view text) { return MaskControls(text, '?'); }

std::string LogTimestamp(const LocalTime& at) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", at.year, at.month, at.day,
                at.hour, at.minute, at.second);
  return text;
}

namespace {

std::string Head(const LocalTime& at, int node) {
  return LogTimestamp(at) + " node " + std::to_string(node) + " ";
}

// With no sink the record is dropped, yet the callers have already marked it as said, so a sink
// attached later does not get it.
void Write(Door& door, const std::string& record) {
  if (door.sysopLog.sink != nullptr) door.sysopLog.sink->Write(record);
}

}  // namespace

std::string CallRecord(const LocalTime& at, const CallSummary& call) {
  return Head(at, call.node) + "call: caller \"" + LogField(TrimBlanks(call.caller)) + "\", link " +
         LogField(call.link) + ", ended " + LogField(call.ending) + ", " +
         std::to_string(call.minutes) + (call.minutes == 1 ? " minute" : " minutes");
}

std::string FailureRecord(const LocalTime& at, int node, std::string_view subject,
                          std::string_view cause) {
  return Head(at, node) + "failure: " + LogField(subject) + ": " + LogField(cause);
}

// The name goes in as it is; control characters are replaced later, when the record is built.
std::string Named(std::string_view kind, std::string_view name) {
  return std::string(kind) + " \"" + std::string(name) + "\"";
}

std::string ShownPath(FileSystem& files, std::string_view dosPath, std::string_view asWritten) {
  if (const std::optional<std::string> found = files.FoundPath(dosPath)) return *found;
  if (!asWritten.empty() && ToUpperAscii(asWritten) == ToUpperAscii(dosPath)) return std::string(asWritten);
  // A path the door made itself (the DOOR.SYS beside a USERINFO.DAT): its
  // folders as found, the name as made.
  try {
    const std::string resolved = files.ResolveDosPath(dosPath);
    return resolved.empty() ? std::string(dosPath) : resolved;
  } catch (const FileError&) {
    return std::string(dosPath);  // refused: its spellings are named in the cause
  }
}

std::string DropFileSubject(const Door& door) {
  return Named("drop file", ShownPath(door.os.files, door.rec.DropFilePath, door.sysopLog.dropFileAsWritten));
}

std::string DownloadLogPort(const Door& door) {
  // A local session runs its programs on port 1, as it always did.
  const bool local = door.sysopLog.linkKind == "local";
  const bool serialPort = door.sysopLog.linkKind == "serial" && !(door.host.handedOver && !door.host.linkExplicit);
  if ((serialPort || local) && door.rec.ComPort >= 1) return std::to_string(door.rec.ComPort);
  return door.sysopLog.linkKind;
}

namespace {

std::string EndInWords(const ProgramResult& end, std::string_view who) {
  switch (end.end) {
    case ProgramResult::End::kNotStarted:
      return "could not be started";
    case ProgramResult::End::kSignalled:
      return "killed by signal " + std::to_string(end.code);
    case ProgramResult::End::kStopped:
      return "the door stopped the " + std::string(who) + ": " + end.reason;
    case ProgramResult::End::kExited:
      break;
  }
  // What /bin/sh answers for a command it did not find or could not run.
  if (end.code == 127) return "not found (exit status 127)";
  if (end.code == 126) return "cannot be run (exit status 126)";
  // The shell's way of passing on that its program was killed.
  if (end.code > 128 && end.code < 128 + 65) {
    return "killed by signal " + std::to_string(end.code - 128) + " (exit status " + std::to_string(end.code) + ")";
  }
  return "exit status " + std::to_string(end.code);
}

// What a program writes that says nothing about why it failed: its shell's
// word for a signal, a sender's prompt to a receiver, progress, the echo of
// a signal it caught on its way out.
bool IsNoise(std::string_view line) {
  for (std::string_view word : {"Terminated", "Killed", "Hangup", "Interrupt", "Broken pipe", "Quit", "Aborted",
                                "Transfer incomplete"}) {
    if (line == word) return true;
  }
  for (std::string_view start :
       {"Give your local", "Bytes Sent:", "Bytes received:", "Sending:", "Receiving:", "dsz: sending from "}) {
    if (line.substr(0, start.size()) == start) return true;
  }
  return line.find("caught signal") != std::string_view::npos;
}

// The last line of `said` that is not noise; empty when there is none.
std::string_view LastMeaningfulLine(std::string_view said) {
  while (!said.empty()) {
    std::size_t end = said.size();
    while (end > 0 && (said[end - 1] == '\n' || said[end - 1] == '\r' || said[end - 1] == ' ')) --end;
    said = said.substr(0, end);
    const std::size_t start = said.find_last_of("\r\n");
    const std::string_view line = start == std::string_view::npos ? said : said.substr(start + 1);
    std::string_view trimmed = line;
    while (!trimmed.empty() && trimmed.front() == ' ') trimmed.remove_prefix(1);
    if (!trimmed.empty() && !IsNoise(trimmed)) return trimmed;
    said = start == std::string_view::npos ? std::string_view() : said.substr(0, start);
  }
  return {};
}

}  // namespace

std::string DescribeProgramEnd(const ProgramResult& end, std::string_view who) {
  std::string words = EndInWords(end, who);
  // The program's own last word on it, when it left one.
  if (const std::string_view said = LastMeaningfulLine(end.diagnostics); !said.empty()) {
    words += ": " + std::string(said);
  }
  return words;
}

bool LogProgramEnd(Door& door, std::string_view role, std::string_view command, const ProgramResult& end) {
  if (end.Succeeded()) return true;
  const std::string_view who = role == "transfer program" ? "sender" : role;
  LogFailure(door, Named(role, command.substr(0, command.find(' '))), DescribeProgramEnd(end, who));
  return false;
}

void LogFailure(Door& door, std::string_view subject, std::string_view cause) {
  // The newline keeps the two parts apart, so "ab" with "c" and "a" with "bc" are different keys.
  // The time is left out, or no repeat would ever match.
  std::string key(subject);
  key += '\n';
  key += cause;
  if (!door.sysopLog.failures.insert(key).second) return;
  Write(door, FailureRecord(door.os.clock.Now(), door.rec.NodeNumber, subject, cause));
}

void ExplainError(Door& door, std::string_view subject, std::string_view cause) {
  LogFailure(door, subject, cause);
  // Set even when the line above was left out as a repeat, since the log already holds the
  // explanation.
  door.sysopLog.errorExplained = true;
}

void SetCallEnding(Door& door, std::string_view ending) {
  if (door.sysopLog.ending.empty()) door.sysopLog.ending = ending;
}

void SetCallEndedByError(Door& door, int code) {
  door.sysopLog.ending = "by error " + std::to_string(code);
}

void LogCallEnd(Door& door) {
  SysopLogState& log = door.sysopLog;
  if (log.callWritten) return;
  // Marked before the record is built, so later calls return at once.
  log.callWritten = true;
  const LocalTime now = door.os.clock.Now();
  CallSummary call;
  call.node = door.rec.NodeNumber;
  call.caller = door.rec.UserName;
  call.link = log.linkKind;
  call.ending = log.ending.empty() ? "by the door" : log.ending;
  // The added day carries a call over midnight: from minute 1430 to minute 5 is 5 - 1430 + 1440 =
  // 15. The remainder takes it off again on the same day, where 600 to 603 gives 1443 and then 3.
  // A full 24 hours counts as 0.
  call.minutes = (now.MinuteOfDay() - door.rec.DoorStartMinute + 24 * 60) % (24 * 60);
  Write(door, CallRecord(now, call));
}

}  // namespace gazette
