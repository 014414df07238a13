#include "door/drop_file_report.h"

#include "door/exit.h"
#include "door/sysop_log.h"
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
      ExplainError(door, DropFileSubject(door), "File not found");
      MissingDropFileNotice(door);
      break;
    case DropFileError::Kind::kNoCallBeside:
      LogFailure(door, DropFileSubject(door),
                 "the PCBOARD.SYS beside it is too short to hold a call");
      SetCallEnding(door, "at once");
      door.screen.Write("\a");
      door.screen.Write("Error reading PCBOARD.SYS");
      WaitSecondsOrKey(door, 4);
      [[fallthrough]];
    case DropFileError::Kind::kNoCall:
      // No call to serve and nothing to report: the door leaves quietly,
      // but the sysop may want to know why.
      if (failure.kind == DropFileError::Kind::kNoCall) {
        LogFailure(door, DropFileSubject(door), "describes no call");
        SetCallEnding(door, "at once");
      }
      door.config.reset();
      EndProgram(0);
    case DropFileError::Kind::kFailure:
      // A file the door would not use: the log says which and why.
      if (!failure.refusal.empty() && door.host.note.empty()) door.host.note = failure.refusal;
      break;
  }
  ReportError(door, failure.code, failure.place);
}

}  // namespace gazette
