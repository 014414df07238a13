// Terminal detection: ask the caller's terminal where its cursor is; only an
// ANSI terminal answers, and its answer starts with ESC "[".
#include "door/terminal.h"

#include "door/exit.h"
#include "door/waits.h"
#include "session/door.h"

namespace gazette {

namespace {

constexpr int kDetectPlace = 9903;
// A caller who keeps sending cannot hold the door here: after this many
// characters the rest is thrown away unread.
constexpr int kMostCharactersRead = 4096;

}  // namespace

void DetectAnsi(Door& door) {
  AtPlace(door, kDetectPlace, [&] {
    SessionRecord& r = door.rec;
    if (r.LocalMode == 1) {
      r.AnsiTerminal = kYes;
      return;
    }
    SerialPort& serial = door.serial;
    serial.SerialFlushInput();
    serial.SerialSendText(r.EscText + "[6n");
    WaitSeconds(door, 2);
    for (int read = 0; serial.SerialCharReady() != 0; ++read) {
      if (read == kMostCharactersRead) {
        serial.SerialFlushInput();
        return;
      }
      if (serial.SerialReadChar() == '[') {
        r.AnsiTerminal = kYes;
        serial.SerialFlushInput();
        return;
      }
    }
  });
}

}  // namespace gazette
