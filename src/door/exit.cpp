// The error report: a failure logged and shown, the door stopped at once.
#include "door/exit.h"

#include <string>

#include "base/error_codes.h"
#include "base/text.h"
#include "door/sysop_log.h"
#include "door/waits.h"
#include "platform/program_exit.h"
#include "screen/local_write.h"
#include "session/door.h"
#include "session/drop_file_formats.h"

namespace gazette {

namespace {

struct ErrorEntry {
  int code;
  const char* text;
};

constexpr ErrorEntry kErrorTexts[] = {
    {error::kNextWithoutFor, "NEXT without FOR"},
    {error::kSyntaxError, "Syntax Error"},
    {error::kReturnWithoutGosub, "RETURN without GOSUB"},
    {error::kOutOfData, "Out of DATA"},
    {error::kIllegalFunctionCall, "Illegal Function Call"},
    {error::kOverflow, "Overflow"},
    {error::kOutOfMemory, "Out of Memory"},
    {error::kSubscriptOutOfRange, "Subscript out of range"},
    {error::kDuplicateDefinition, "Duplicate Definition"},
    {error::kDivisionByZero, "Division by Zero"},
    {error::kTypeMismatch, "Type Mismatch"},
    {error::kOutOfStringSpace, "Out of String Space"},
    {error::kDeviceTimeout, "Device Timeout"},
    {error::kForWithoutNext, "FOR without NEXT"},
    {error::kWhileWithoutWend, "WHILE without WEND"},
    {error::kWendWithoutWhile, "WEND without WHILE"},
    {error::kFieldOverflow, "FIELD overflow"},
    {error::kBadFileNumber, "Bad File Number"},
    {error::kFileNotFound, "File not found"},
    {error::kBadFileMode, "Bad File Mode"},
    {error::kFileAlreadyOpen, "File already OPEN"},
    {error::kDeviceIoError, "Device I/O Error"},
    {error::kFileAlreadyExists, "File Already Exists"},
    {error::kDiskFull, "Disk Full"},
    {error::kInputPastEnd, "Input Past End"},
    {error::kBadRecordNumber, "Bad record number"},
    {error::kBadFileName, "Bad file name"},
    {error::kDeviceUnavailable, "Device unavailable"},
    {error::kPermissionDenied, "Permission denied"},
    {error::kPathFileAccessError, "Path/File access error"},
    {error::kPathNotFound, "Path not found"},
};

// Failures at these places happen before the serial link is opened, so the
// report must not try to talk to a caller: the configuration file's and
// those the format list marks so.
bool BeforeSerialOpen(int place) {
  if (place == kConfigPlace) return true;
  const std::optional<DropPlace> drop = FindDropPlace(place);
  return drop && drop->beforeLink;
}

// What a failure at `place` was about, for the sysop's log: the file the
// numbered step was reading or writing where the place says so.
std::string ErrorSubject(const Door& door, int place) {
  const SessionRecord& r = door.rec;
  if (place == kConfigPlace) {
    return Named("configuration file",
                 ShownPath(door.os.files, r.CommandLine.substr(0, r.CommandLine.find(' ')), door.sysopLog.configAsWritten));
  }
  // Start-up's session step (21) covers a drop file no format names.
  if (place == 21) return DropFileSubject(door);
  if (const std::optional<DropPlace> drop = FindDropPlace(place)) {
    return drop->subject.empty() ? DropFileSubject(door) : std::string(drop->subject);
  }
  return "the door at place " + std::to_string(place);
}

}  // namespace

void LeaveCallerOnAFreshLine(Door& door) {
  // The write-back is done: a caller found gone here changes nothing.
  door.serial.SetCarrierLossNotification(false);
  door.serial.SerialEndLine();
}

const char* ErrorText(int code) {
  for (const ErrorEntry& entry : kErrorTexts) {
    if (entry.code == code) return entry.text;
  }
  return "Undefined error";
}

std::string ErrorLogLine(int code, int place, std::string_view date, std::string_view time) {
  return "Wicket: ERROR # " + PrintedNumber(code) + " in Line" + PrintedNumber(place) + " ON " +
         std::string(date) + " AT " + std::string(time);
}

namespace {

[[noreturn]] void Report(Door& door, int code, int place, bool pause, int exitCode) {
  SessionRecord& r = door.rec;
  if (BeforeSerialOpen(place)) {
    r.LocalMode = 1;
    r.LocalDisplay = kYes;
  }
  const std::string text = ErrorText(code);
  // The sysop's log first, as it happens: the screen below waits.
  if (!door.sysopLog.errorExplained && !door.host.note.empty()) {
    // A reader that refused the drop file said why.
    ExplainError(door, DropFileSubject(door), door.host.note);
  }
  if (!door.sysopLog.errorExplained) {
    LogFailure(door, ErrorSubject(door, place),
               text + " (error " + std::to_string(code) + " at place " + std::to_string(place) + ")");
  }
  SetCallEndedByError(door, code);
  ErrorScreen(door.screen, "");
  LocalWriteAt(door.screen, 20, 20, 0x8C, text);
  LocalWrite(door.screen, "  Aborting.......\r\n", 0x0F);
  if (pause) WaitSecondsOrKey(door, 2);
  const LocalTime now = door.os.clock.Now();
  try {
    door.os.files.AppendLine(kErrorLog, ErrorLogLine(code, place, now.DateText(), now.TimeText()));
  } catch (const FileError&) {
    // A log that cannot be written is not reported a second time.
  }
  // The link may hold the line and hardware; it must not outlive the door.
  LeaveCallerOnAFreshLine(door);
  if (door.serial.IsOpen()) door.serial.SerialClose();
  door.config.reset();
  door.FlushOutput();
  EndProgram(exitCode);
}

}  // namespace

void ReportError(Door& door, int code, int place) { Report(door, code, place, true, 0); }

void ReportLinkFailure(Door& door, int code, int place) { Report(door, code, place, false, kCannotStartExitCode); }

}  // namespace gazette
