// The door harness prepared for the sysop-key and chat tests: a remote
// caller on the line, and helpers to read the screens.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "door/door_fixtures.h"
#include "door/input.h"
#include "door/sysop_keys.h"
#include "pcscreen/screen_model.h"
#include "session/door.h"
#include "support/fakes.h"

namespace gazette::testing {

inline const std::string kEsc = "\x1b";

inline std::string Blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// The door harness at 12:00:00 on 14 March 1994, with a remote caller on
// COM1 who has an hour left.
struct SysopHarness : DoorHarness {
  explicit SysopHarness(bool ansi = false) {
    SetClock(12, 0, 0);
    SetRemoteCaller(ansi);
    SessionRecord& r = door.rec;
    r.NodeNumber = 1;
    r.UserName = "JOHN DOE";
    r.ProgramName = "Gazette";
    r.ProgramVersion = " Version 2.2";
    r.SecurityLevel = 10;
    r.DropFileType = kDropChainTxt;  // no write-back to prepare
    std::int16_t irq = 0;
    door.serial.SerialOpen(1, irq, 0, 0, 0, 3, 0);
    door.serialOpenedAtStart = true;
    door.localKeys = DispatchSysopKey;  // as start-up installs them
  }

  void SetClock(int hour, int minute, int second) { StartClockAt(*this, hour, minute, second); }

  // The menu's own answer call: no limit, echo in bright red.
  void MenuInput() { GetInput(door, 0, 0, 12, 0, 1, "", 11, 0, 0, 0, 1); }

  std::string Row(int row) const { return door.screen.RowText(row); }
  std::string Cells(int row, int column, int count) const {
    return Row(row).substr(static_cast<std::size_t>(column - 1), static_cast<std::size_t>(count));
  }
};

// What the caller's ANSI terminal (25 rows, no status line) shows after
// receiving `bytes`.
inline ScreenModel CallerScreen(const std::string& bytes) {
  ScreenModel terminal;
  terminal.SetWindow(1, 25);
  terminal.Write(bytes);
  return terminal;
}

inline bool SameRows(const ScreenModel& a, const ScreenModel& b, int lastRow) {
  for (int row = 1; row <= lastRow; ++row) {
    for (int column = 1; column <= 80; ++column) {
      if (!(a.At(row, column) == b.At(row, column))) return false;
    }
  }
  return true;
}

}  // namespace gazette::testing
