// The two ways out of the door: the orderly exit with farewell and
// write-back, and the error report that logs a failure and stops at once.
#include "door/exit.h"

#include <string>

#include "base/error_codes.h"
#include "base/text.h"
#include "door/drop_file_report.h"
#include "door/startup.h"
#include "door/sysop_log.h"
#include "door/waits.h"
#include "pcscreen/banner.h"
#include "platform/program_exit.h"
#include "platform/signals.h"
#include "screen/display.h"
#include "session/door.h"
#include "session/drop_files.h"

namespace gazette {

namespace {

constexpr int kExitPlace = 9905;
constexpr const char* kErrorLog = "WICKET.ERR";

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
// report must not try to talk to a caller.
bool BeforeSerialOpen(int place) {
  switch (place) {
    case 10: case 20: case 30: case 40: case 50: case 60: case 70:
      return true;
    default:
      return false;
  }
}

// (80 - length) / 2, a half going to the even neighbour, as the door's
// integer conversion rounds.
int HandCentreIndent(std::string_view measured) {
  const int length = static_cast<int>(LeftText(measured, 78).size());
  const int twice = 80 - length;
  int indent = twice / 2;
  if (twice % 2 != 0 && indent % 2 != 0) ++indent;
  return indent;
}

void Farewell(Door& door) {
  SessionRecord& r = door.rec;
  const bool ansi = r.AnsiTerminal == kYes;
  NewLines(door, 1);
  const std::string thanks = "Thank you for using ^" + r.ProgramName + "^";
  if (ansi) {
    DisplayText(door, thanks, 14, 0, 0, 0, 0, 0, 1, 1, 0, 1);
  } else {
    const int indent = HandCentreIndent("Thank YOU FOR USING " + r.ProgramName);
    DisplayText(door, std::string(indent, ' ') + thanks, 14, 0, 0, 0, 0, 0, 1, 0, 0, 1);
  }
  NewLines(door, 1);
  const std::string board = TrimBlanks(r.BoardName);
  const std::string wait = "Please wait while |" + board + "| reloads.";
  if (ansi) {
    DisplayText(door, wait, 11, 0, 0, 0, 0, 0, 0, 1, 0, 1);
  } else {
    const int indent = HandCentreIndent("PLEASE WAIT WHILE " + board + " RELOADS.");
    DisplayText(door, std::string(indent, ' ') + wait, 11, 0, 0, 0, 0, 0, 0, 0, 0, 1);
  }
  DisplayText(door, " ", 15, 0, 0, 0, 0, 0, 1, 0, 0, 0);
}

void CloseOpenFiles(Door& door) { door.config.reset(); }

// What a failure at `place` was about, for the sysop's log: the file the
// numbered step was reading or writing where the place says so.
std::string ErrorSubject(const Door& door, int place) {
  const SessionRecord& r = door.rec;
  if (place == 10) {
    return Named("configuration file",
                 ShownPath(r.CommandLine.substr(0, r.CommandLine.find(' ')), door.sysopLog.configAsWritten));
  }
  if (place == 60) return "system file PCBOARD.DAT";
  const bool reading = (place >= 20 && place <= 130) || place == 180;
  const bool writing = place >= 9917 && place <= 9950 && place != 9930;
  if (reading || writing || place == 9930) return DropFileSubject(door);
  return "the door at place " + std::to_string(place);
}

// Everything of the orderly exit but the end itself.
void ExitSteps(Door& door, std::string_view mode) {
  CloseOpenFiles(door);
  // The whole command tail is tested: CommandLine keeps only the first word,
  // and a "LOCAL" after it must still mean that there is no drop file.
  if (TailAsksForLocal(door.commandTail)) {
    LocalWrite(door, "\r\nReturning you to DOS\r\n");
  } else {
    if (ToUpperAscii(mode) == "Y") {
      Farewell(door);
      // Out before the write-back, so that a caller already gone is found
      // here and the call ends through the carrier-loss path, as it would
      // at any other write.
      door.serial.SerialFlushOutput();
    }
    // Should the hang-up watchdog have to end the program in the middle of
    // the write-back, the host learns that the record did not arrive.
    const LocalTime now = door.os.clock.Now();
    const WatchdogReportsWriteBack report(
        kErrorLog, ErrorLogLine(error::kDeviceTimeout, kExitPlace, now.DateText(), now.TimeText()));
    bool written = false;
    ReportingDropFileErrors(door, [&] { written = WriteDropFile(door); });
    if (!written) {
      ErrorScreen(door, "Error writing System File!!");
      WaitSeconds(door, 4);
    }
  }
  LeaveCallerOnAFreshLine(door);
  if (door.serial.IsOpen()) door.serial.SerialClose();
  CloseOpenFiles(door);
}

}  // namespace

void LeaveCallerOnAFreshLine(Door& door) {
  // The write-back is done: a caller found gone here changes nothing.
  door.serial.SetCarrierLossNotification(false);
  door.serial.SerialEndLine();
}

void LocalWrite(Door& door, std::string_view text, int attribute) {
  if (attribute >= 0 && attribute <= 255) door.screen.SetAttribute(static_cast<std::uint8_t>(attribute));
  door.screen.Write(text);
}

void LocalWriteAt(Door& door, int row, int column, int attribute, std::string_view text) {
  door.screen.SetCursor(row, column);
  LocalWrite(door, text, attribute);
}

void ErrorScreen(Door& door, std::string_view message) {
  door.screen.SetAttribute(0x07);
  door.screen.ClearWindow();
  door.screen.Write("\a");
  BigBanner(door.screen, "ERROR!", "#", 8, 20, 0xCF);
  if (!message.empty()) LocalWriteAt(door, 20, 20, 0x0F, message);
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

void ExitDoor(Door& door, std::string_view mode) {
  SetCallEnding(door, "quit");
  AtPlace(door, kExitPlace, [&] { ExitSteps(door, mode); });
  door.FlushOutput();
  EndProgram(0);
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
  ErrorScreen(door, "");
  LocalWriteAt(door, 20, 20, 0x8C, text);
  LocalWrite(door, "  Aborting.......\r\n", 0x0F);
  if (pause) WaitSecondsOrKey(door, 2);
  const LocalTime now = door.os.clock.Now();
  try {
    AppendLine(kErrorLog, ErrorLogLine(code, place, now.DateText(), now.TimeText()));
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
