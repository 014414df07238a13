// Terminal detection: ask the caller's terminal where its cursor is; only an
// ANSI terminal answers, and its answer starts with ESC "[".
#include "door/terminal.h"

#include <string>
#include <string_view>
#include <vector>

#include "door/exit.h"
#include "door/waits.h"
#include "session/door.h"

namespace gazette {

namespace {

constexpr int kDetectPlace = 9903;
// A caller who keeps sending cannot hold the door here: after this many
// characters the rest is thrown away unread.
constexpr int kMostCharactersRead = 4096;

// U+2550, the menu's double line: three bytes in UTF-8, one column on a
// terminal that speaks it, three on one that shows each byte.
constexpr std::string_view kWideProbe = "\xe2\x95\x90";
// How long the terminal has to answer both questions, in turns of at most
// kTurnMs each (a turn ends early when input arrives).
constexpr int kWidthTurns = 40;
constexpr int kTurnMs = 50;

// Reads cursor-position reports (ESC "[" row ";" column "R") from `text`
// into `columns`, leaving anything else aside.
void ParseReports(const std::string& text, std::vector<int>& columns) {
  columns.clear();
  std::size_t at = 0;
  while ((at = text.find("\x1b[", at)) != std::string::npos) {
    std::size_t i = at + 2;
    int row = 0;
    int column = 0;
    bool digits = false;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && row < 10000) {
      row = row * 10 + (text[i++] - '0');
      digits = true;
    }
    if (!digits || i >= text.size() || text[i] != ';') {
      at += 2;
      continue;
    }
    ++i;
    digits = false;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && column < 10000) {
      column = column * 10 + (text[i++] - '0');
      digits = true;
    }
    if (digits && i < text.size() && text[i] == 'R') columns.push_back(column);
    at = i;
  }
}

// Asks where the cursor is before and after one multi-byte character: a
// UTF-8 terminal moved one column. The character is wiped again.
void ChooseCharset(Door& door) {
  SerialPort& serial = door.serial;
  const std::string question = door.rec.EscText + "[6n";
  serial.SerialSendText(question + std::string(kWideProbe) + question);
  std::string answer;
  std::vector<int> columns;
  for (int turn = 0; turn < kWidthTurns && columns.size() < 2; ++turn) {
    door.FlushOutput();
    door.os.waiter.WaitForInput(kTurnMs);
    while (serial.SerialCharReady() != 0 && answer.size() < kMostCharactersRead) {
      answer += static_cast<char>(serial.SerialReadChar());
    }
    ParseReports(answer, columns);
    if (answer.size() >= kMostCharactersRead) break;
  }
  serial.SerialFlushInput();
  const int moved = columns.size() >= 2 ? columns[1] - columns[0] : 0;
  const bool utf8 = moved == 1;
  serial.SetCharset(utf8 ? CallerCharset::kUtf8 : CallerCharset::kCp437);
  if (moved > 0 && moved <= 4) {
    const std::string back = door.rec.EscText + "[" + std::to_string(moved) + "D";
    serial.SerialSendText(back + std::string(static_cast<std::size_t>(moved), ' ') + back);
  }
}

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
        if (door.host.charset == CallerCharset::kAuto) ChooseCharset(door);
        return;
      }
    }
  });
}

}  // namespace gazette
