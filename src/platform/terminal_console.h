// The sysop's console on a real terminal, through ncursesw: the 80x25 screen
// model drawn with the PC's glyphs and colours, and the local keyboard
// decoded into PC key codes.
//
// ncursesw is used rather than hand-written escape sequences because it
// knows every terminal's sequences from terminfo (for drawing and for the
// keys it sends), already sends only what changed between two frames, and
// handles the terminal's modes, resizing and hand-over to a shell.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <string>

#include "pcscreen/screen_model.h"
#include "platform/console.h"

// ncurses' own type, kept out of this header.
struct screen;

namespace gazette {

class EmergencyTerminalRestore;

// A decoded special key of the terminal library (KEY_UP, KEY_F(1) ...) as
// the PC keyboard reports it (platform/console_keys.h); empty for keys the
// PC keyboard has no match for.
std::string PcKeyFromCurses(int key);

class TerminalConsole : public SysopTerminal {
 public:
  // Takes over `fd`, a terminal opened for the console (closed with the
  // console). `termType` empty means $TERM. Empty result, with `problem`
  // set, when the terminal cannot draw a screen.
  static std::unique_ptr<TerminalConsole> Create(int fd, const std::string& termType,
                                                 std::string& problem);
  ~TerminalConsole() override;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  void Present(const ScreenModel& screen) override;
  std::string ReadKey() override;
  int KeyboardFd() const override;
  void Bell() override;
  void Suspend() override;
  void Resume() override;

  int TerminalFd() const override { return fd_; }
  bool alive() const override { return !dead_; }

  // Shown instead of the screen while the terminal is below 80x25.
  static std::string TooSmallMessage(int width, int height);

  // Milliseconds that tell ESC alone from the start of a key's sequence.
  static constexpr int kEscapeDelayMs = 30;

 private:
  TerminalConsole(int fd, FILE* file, struct screen* screen, bool utf8);
  void Setup();
  void CheckSize();
  void DrawCell(int row, int column, Cell cell);
  short PairFor(int foreground, int background, unsigned& attributes);
  void DrawTooSmall();
  void Redraw();
  void PlaceCursor(int row, int column, bool visible);
  bool CheckDead();
  std::string DecodeEscape();

  int fd_;
  FILE* file_;
  struct screen* screen_;
  bool utf8_;
  bool dead_ = false;
  bool suspended_ = false;
  bool too_small_ = false;
  int rows_ = 0;
  int columns_ = 0;
  std::array<Cell, ScreenModel::kCells> shown_{};
  bool shown_valid_ = false;
  int cursor_row_ = 1;
  int cursor_column_ = 1;
  bool cursor_visible_ = true;
  int cursor_state_ = -1;  // what curs_set last set
  std::bitset<256> pairs_ready_;
  std::unique_ptr<EmergencyTerminalRestore> emergency_;
};

}  // namespace gazette
