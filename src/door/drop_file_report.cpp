#include "door/drop_file_report.h"

#include "door/exit.h"
#include "door/waits.h"
#include "platform/program_exit.h"
#include "session/door.h"

namespace gazette {

namespace {

// The drop file is not there: a notice on the local screen first.
void MissingDropFileNotice(Door& door) {
  ScreenModel& screen = door.screen;
  screen.SetAttribute(0x07);
  screen.ClearWindow();
  screen.Write("\a");
  screen.SetAttribute(0x0C);
  screen.SetCursor(19, 20);
  screen.Write("Error reading System File!!");
  WaitSecondsOrKey(door, 4);
}

}  // namespace

void ReportDropFileError(Door& door, const DropFileError& failure) {
  switch (failure.kind) {
    case DropFileError::Kind::kMissing:
      MissingDropFileNotice(door);
      break;
    case DropFileError::Kind::kNoCallBeside:
      door.screen.Write("\a");
      door.screen.Write("Error reading PCBOARD.SYS");
      WaitSecondsOrKey(door, 4);
      [[fallthrough]];
    case DropFileError::Kind::kNoCall:
      // No call to serve and nothing to report: the door leaves quietly.
      door.config.reset();
      EndProgram(0);
    case DropFileError::Kind::kFailure:
      break;
  }
  ReportError(door, failure.code, failure.place);
}

}  // namespace gazette
