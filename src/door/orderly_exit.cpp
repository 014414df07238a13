// The orderly way out: farewell, write-back of the drop file, link released.
#include "door/orderly_exit.h"

#include <string>

#include "base/error_codes.h"
#include "base/text.h"
#include "door/command_line.h"
#include "door/drop_file_report.h"
#include "door/exit.h"
#include "door/sysop_log.h"
#include "door/waits.h"
#include "platform/program_exit.h"
#include "platform/signals.h"
#include "screen/display.h"
#include "screen/local_write.h"
#include "session/door.h"
#include "session/drop_file_io.h"

namespace gazette {

namespace {

constexpr int kExitPlace = 9905;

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

// Everything of the orderly exit but the end itself.
void ExitSteps(Door& door, std::string_view mode) {
  CloseOpenFiles(door);
  // The whole command tail is tested: CommandLine keeps only the first word,
  // and a "LOCAL" after it must still mean that there is no drop file.
  if (TailAsksForLocal(door.commandTail)) {
    LocalWrite(door.screen, "\r\nReturning you to DOS\r\n");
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
      ErrorScreen(door.screen, "Error writing System File!!");
      WaitSeconds(door, 4);
    }
  }
  LeaveCallerOnAFreshLine(door);
  if (door.serial.IsOpen()) door.serial.SerialClose();
  CloseOpenFiles(door);
}

}  // namespace

void ExitDoor(Door& door, std::string_view mode) {
  SetCallEnding(door, "quit");
  AtPlace(door, kExitPlace, [&] { ExitSteps(door, mode); });
  door.FlushOutput();
  EndProgram(0);
}

}  // namespace gazette
