#include "platform/terminal_console.h"

#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cwchar>
#include <string_view>

#include <ncurses.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "platform/console_library.h"
#include "platform/console_keys.h"
#include "pcscreen/cp437.h"
#include "platform/signals.h"

namespace gazette {

namespace {

// PC colour numbers (0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta,
// 6 brown, 7 white) to the terminal's ANSI order.
constexpr short kCursesColor[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

std::string Extended(std::uint8_t scanCode) { return std::string{'\0', static_cast<char>(scanCode)}; }

struct KeyEntry {
  int key;
  std::uint8_t scan;
};

// Keypad keys appear under the names of the VT220 editing keys or of the
// keypad positions on some terminals; all of them are the PC's keys.
constexpr KeyEntry kSpecialKeys[] = {
    {KEY_UP, 0x48},    {KEY_DOWN, 0x50},  {KEY_LEFT, 0x4B},  {KEY_RIGHT, 0x4D},
    {KEY_HOME, 0x47},  {KEY_FIND, 0x47},  {KEY_A1, 0x47},    {KEY_END, 0x4F},
    {KEY_SELECT, 0x4F}, {KEY_C1, 0x4F},   {KEY_PPAGE, 0x49}, {KEY_A3, 0x49},
    {KEY_NPAGE, 0x51}, {KEY_C3, 0x51},    {KEY_IC, 0x52},    {KEY_DC, 0x53},
    {KEY_B2, 0x4C},    {KEY_BTAB, 0x0F},  {KEY_F(1), 0x3B},  {KEY_F(2), 0x3C},
    {KEY_F(3), 0x3D},  {KEY_F(4), 0x3E},  {KEY_F(5), 0x3F},  {KEY_F(6), 0x40},
    {KEY_F(7), 0x41},  {KEY_F(8), 0x42},  {KEY_F(9), 0x43},  {KEY_F(10), 0x44},
    {KEY_F(11), 0x85}, {KEY_F(12), 0x86},
};

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

bool LocaleIsUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

std::string Capability(const char* name) {
  const char* value = tigetstr(const_cast<char*>(name));
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  return value;
}

// The cursor on the first row under the door's 25 (the terminal scrolls one
// row when it has no more), so that whatever runs next starts below the
// door's last screen instead of writing over it.
std::string BelowTheScreen(int rows) {
  const int row = std::clamp(rows - 1, 0, ScreenModel::kRows);
  std::string bytes;
  const std::string cup = Capability("cup");
  if (!cup.empty()) {
    if (const char* moved = tparm(const_cast<char*>(cup.c_str()), row, 0)) bytes = moved;
  }
  return bytes + (row < ScreenModel::kRows ? "\r\n" : "\r");
}

// What puts the terminal back if the door dies without ncurses' help.
std::string ResetSequence(int rows) { return Capability("sgr0") + Capability("cnorm") + BelowTheScreen(rows); }

// The door draws on the terminal's own screen, not on an alternate one, so
// that the last screen of a call (its farewell, "Carrier lost", an error)
// stays in front of the sysop after the door has ended, as it did on the
// PC. ncurses has no switch for that: it has entered the alternate screen
// already, so it is left again at once, and the two capabilities are blanked
// in the loaded description so that no later refresh or end enters or leaves
// it.
void StayOnTheMainScreen(int fd) {
  const std::string leave = Capability("rmcup");
  for (const char* name : {"smcup", "rmcup"}) {
    char* value = tigetstr(const_cast<char*>(name));
    if (value != nullptr && value != reinterpret_cast<char*>(-1)) value[0] = '\0';
  }
  doupdate();
  // Leaving the alternate screen puts the cursor back where it was before
  // ncurses started, while ncurses believes it at home: the main screen is
  // cleared (and the cursor homed) here, so that the door's first screen
  // lands where ncurses thinks and nothing of what the terminal showed
  // before, beside the door's 80 columns or below its 25 rows, is left.
  WriteAll(fd, leave + Capability("clear"));
  clearok(curscr, TRUE);
}

// The leak checker of sanitizer builds, paused for the scope.
struct LeakCheckPaused {
#if defined(__SANITIZE_ADDRESS__)
  LeakCheckPaused() { __lsan_disable(); }
  ~LeakCheckPaused() { __lsan_enable(); }
#endif
};

}  // namespace

std::string PcKeyFromCurses(int key) {
  if (key == KEY_ENTER) return "\r";
  if (key == KEY_BACKSPACE) return "\b";
  for (const KeyEntry& e : kSpecialKeys) {
    if (e.key == key) return Extended(e.scan);
  }
  return {};
}

std::string TerminalConsole::TooSmallMessage(int width, int height) {
  return "The sysop's screen needs 80x25; this terminal is " + std::to_string(width) + "x" +
         std::to_string(height) + ".";
}

std::unique_ptr<TerminalConsole> TerminalConsole::Create(int fd, const std::string& termType,
                                                         std::string& problem) {
  termios original{};
  if (!isatty(fd) || tcgetattr(fd, &original) != 0) {
    problem = "the console is not a terminal";
    close(fd);
    return nullptr;
  }
  // ncurses reads and writes through this one stream; it is the console's
  // own descriptor, never one the caller's link also uses.
  FILE* file = fdopen(fd, "r+");
  if (file == nullptr) {
    problem = std::string("cannot use the console: ") + std::strerror(errno);
    close(fd);
    return nullptr;
  }
  const char* type = termType.empty() ? nullptr : termType.c_str();
  if (type == nullptr) {
    const char* env = std::getenv("TERM");
    if (env == nullptr || *env == '\0') {
      problem = "TERM is not set, so the console's terminal type is unknown";
      fclose(file);
      return nullptr;
    }
  }
  SCREEN* screen = nullptr;
  {
    // ncurses keeps an allocation of its own when newterm fails for an
    // unknown terminal type; that is the library's, once per run at most.
    [[maybe_unused]] LeakCheckPaused paused;
    screen = newterm(type, file, file);
  }
  if (screen == nullptr) {
    problem = std::string("terminal type ") + (type ? type : std::getenv("TERM")) + " is unknown";
    fclose(file);
    return nullptr;
  }
  set_term(screen);
  const char* cup = tigetstr(const_cast<char*>("cup"));
  if (cup == nullptr || cup == reinterpret_cast<char*>(-1)) {
    endwin();
    delscreen(screen);
    fclose(file);
    problem = "the console's terminal cannot position its cursor";
    return nullptr;
  }
  std::unique_ptr<TerminalConsole> console(new TerminalConsole(fd, file, screen, LocaleIsUtf8()));
  console->emergency_ = std::make_unique<EmergencyTerminalRestore>(fd, original, ResetSequence(LINES));
  console->Setup();
  StayOnTheMainScreen(fd);
  return console;
}

TerminalConsole::TerminalConsole(int fd, FILE* file, struct screen* screen, bool utf8)
    : fd_(fd), file_(file), screen_(screen), utf8_(utf8) {}

TerminalConsole::~TerminalConsole() {
  set_term(screen_);
  if (!suspended_) {
    // Told that the terminal's own colours are in use, ncurses does not
    // blank the bottom row at its end (it would take the status line's
    // second row with it).
    if (has_colors()) use_default_colors();
    endwin();
    if (!dead_) WriteAll(fd_, BelowTheScreen(rows_));
  }
  delscreen(screen_);
  emergency_.reset();
  fclose(file_);
}

void TerminalConsole::Setup() {
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  scrollok(stdscr, FALSE);
  set_escdelay(kEscapeDelayMs);
  if (has_colors()) start_color();
  rows_ = LINES;
  columns_ = COLS;
  erase();
  // Until the screen has once been suspended and updated again, ncurses
  // takes it for a low-level terminfo user and writes out every cursor
  // movement at once, so that a repaint goes to the terminal a row at a
  // time. Once through that cycle, an update is gathered and written when
  // it is complete: one write per wait of the door.
  endwin();
  doupdate();
  // The keypad's mode is sent at the first read of a key, on its own; read
  // once now, so it goes with the set-up (a key already typed is kept).
  if (const int key = wgetch(stdscr); key != ERR) ungetch(key);
  CheckSize();
}

void TerminalConsole::CheckSize() {
  winsize size{};
  if (ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0 &&
      (size.ws_row != rows_ || size.ws_col != columns_)) {
    resizeterm(size.ws_row, size.ws_col);
    rows_ = size.ws_row;
    columns_ = size.ws_col;
    shown_valid_ = false;
    too_small_ = false;
    erase();
    clearok(curscr, TRUE);
  }
}

short TerminalConsole::PairFor(int foreground, int background, unsigned& attributes) {
  if (!has_colors()) {
    if (foreground & 8) attributes |= A_BOLD;
    if (background != 0) attributes |= A_REVERSE;
    return 0;
  }
  short pair = 0;
  short fg = kCursesColor[foreground & 7];
  if (COLORS >= 16 && COLOR_PAIRS > 128) {
    pair = static_cast<short>(1 + background * 16 + foreground);
    if (foreground & 8) fg = static_cast<short>(fg + 8);
  } else {
    if (foreground & 8) attributes |= A_BOLD;
    // With only 64 pairs, pair 0 (the terminal's white on black) has to
    // serve for white on black.
    pair = COLOR_PAIRS > 64 ? static_cast<short>(1 + background * 8 + (foreground & 7))
                            : static_cast<short>(background * 8 + (7 - (foreground & 7)));
  }
  if (pair > 0 && pair < static_cast<short>(pairs_ready_.size()) && !pairs_ready_[pair]) {
    init_pair(pair, fg, kCursesColor[background & 7]);
    pairs_ready_[pair] = true;
  }
  return pair;
}

void TerminalConsole::DrawCell(int row, int column, Cell cell) {
  unsigned attributes = A_NORMAL;
  const short pair = PairFor(cell.attr & 0x0F, (cell.attr >> 4) & 0x07, attributes);
  if (cell.attr & 0x80) attributes |= A_BLINK;
  if (utf8_) {
    wchar_t text[2] = {static_cast<wchar_t>(Cp437ToUnicode(cell.ch)), L'\0'};
    cchar_t wide{};
    setcchar(&wide, text, attributes, pair, nullptr);
    mvwadd_wch(stdscr, row, column, &wide);
  } else {
    const NarrowGlyph glyph = Cp437ToNarrow(cell.ch);
    const chtype base = glyph.alternate ? NCURSES_ACS(glyph.ch) : static_cast<chtype>(glyph.ch);
    mvwaddch(stdscr, row, column, base | attributes | COLOR_PAIR(pair));
  }
}

void TerminalConsole::DrawTooSmall() {
  erase();
  const std::string message = TooSmallMessage(columns_, rows_);
  const int width = std::min<int>(static_cast<int>(message.size()), columns_);
  const int row = rows_ / 2;
  const int column = std::max(0, (columns_ - width) / 2);
  mvwaddnstr(stdscr, row, column, message.c_str(), width);
  if (cursor_state_ != 0) cursor_state_ = curs_set(0) == ERR ? cursor_state_ : 0;
  wnoutrefresh(stdscr);
  doupdate();
  too_small_ = true;
}

void TerminalConsole::PlaceCursor(int row, int column, bool visible) {
  const int wanted = visible ? 1 : 0;
  if (cursor_state_ != wanted && curs_set(wanted) != ERR) cursor_state_ = wanted;
  wmove(stdscr, row - 1, column - 1);
}

void TerminalConsole::Present(const ScreenModel& screen) {
  if (dead_ || suspended_) return;
  set_term(screen_);
  CheckSize();
  if (rows_ < ScreenModel::kRows || columns_ < ScreenModel::kColumns) {
    if (!too_small_) DrawTooSmall();
    shown_ = screen.Cells();
    cursor_row_ = screen.CursorRow();
    cursor_column_ = screen.CursorColumn();
    cursor_visible_ = screen.CursorVisible();
    return;
  }
  const auto& cells = screen.Cells();
  bool changed = !shown_valid_;
  for (int i = 0; i < ScreenModel::kCells; ++i) {
    if (shown_valid_ && cells[i] == shown_[i]) continue;
    DrawCell(i / ScreenModel::kColumns, i % ScreenModel::kColumns, cells[i]);
    shown_[i] = cells[i];
    changed = true;
  }
  shown_valid_ = true;
  if (changed || screen.CursorRow() != cursor_row_ || screen.CursorColumn() != cursor_column_ ||
      screen.CursorVisible() != cursor_visible_) {
    cursor_row_ = screen.CursorRow();
    cursor_column_ = screen.CursorColumn();
    cursor_visible_ = screen.CursorVisible();
    PlaceCursor(cursor_row_, cursor_column_, cursor_visible_);
    wnoutrefresh(stdscr);
    doupdate();
  }
}

// Draws everything again from what was last shown (after the shell).
void TerminalConsole::Redraw() {
  CheckSize();
  clearok(curscr, TRUE);
  if (rows_ < ScreenModel::kRows || columns_ < ScreenModel::kColumns) {
    DrawTooSmall();
    return;
  }
  erase();
  for (int i = 0; i < ScreenModel::kCells; ++i) {
    DrawCell(i / ScreenModel::kColumns, i % ScreenModel::kColumns, shown_[i]);
  }
  shown_valid_ = true;
  PlaceCursor(cursor_row_, cursor_column_, cursor_visible_);
  wnoutrefresh(stdscr);
  doupdate();
}

bool TerminalConsole::CheckDead() {
  pollfd fd{fd_, POLLIN, 0};
  if (poll(&fd, 1, 0) > 0 && (fd.revents & (POLLHUP | POLLERR | POLLNVAL))) dead_ = true;
  return dead_;
}

// After ESC: a letter or digit that came with it is Alt with that key; a
// sequence that the terminal description did not know is looked up among
// the common forms, and dropped whole if it is none of them rather than
// typed into the answer; anything else is ESC and then that key.
std::string TerminalConsole::DecodeEscape() {
  const int next = wgetch(stdscr);
  if (next == ERR) return "\x1b";
  if (std::string alt = PcAltKey(next); !alt.empty()) return alt;
  if (next == '[' || next == 'O') {
    std::string sequence(1, static_cast<char>(next));
    // "[[A" is the Linux console's F1: the second bracket is part of it.
    for (int c = wgetch(stdscr); c != ERR && c < 256 && sequence.size() < 16; c = wgetch(stdscr)) {
      sequence.push_back(static_cast<char>(c));
      const bool final = c >= 0x40 && c <= 0x7E && !(c == '[' && sequence == "[[");
      if (next == 'O' || final) break;
    }
    return PcKeyFromEscapeSequence(sequence);
  }
  ungetch(next);
  return "\x1b";
}

std::string TerminalConsole::ReadKey() {
  if (dead_ || suspended_) return {};
  set_term(screen_);
  for (;;) {
    const int key = wgetch(stdscr);
    if (key == ERR) {
      CheckDead();
      return {};
    }
    if (key == KEY_RESIZE) continue;
    std::string pc;
    if (key == 27) {
      pc = DecodeEscape();
    } else if (key >= KEY_MIN) {
      pc = PcKeyFromCurses(key);
    } else {
      pc = PcPlainKey(key);
    }
    if (!pc.empty()) return pc;
  }
}

int TerminalConsole::KeyboardFd() const { return dead_ || suspended_ ? -1 : fd_; }

void TerminalConsole::Bell() {
  if (dead_ || suspended_) return;
  set_term(screen_);
  beep();
}

void TerminalConsole::Suspend() {
  if (suspended_ || dead_) return;
  set_term(screen_);
  endwin();
  // The sysop's program starts on a clean screen with the cursor at the top,
  // not among the door's rows.
  WriteAll(fd_, Capability("clear"));
  suspended_ = true;
}

void TerminalConsole::Resume() {
  if (!suspended_) return;
  suspended_ = false;
  set_term(screen_);
  reset_prog_mode();
  Redraw();
}

}  // namespace gazette

extern "C" __attribute__((visibility("default"))) gazette::SysopTerminal*
gazette_create_terminal_console(int fd, const char* termType, std::string* problem) {
  return gazette::TerminalConsole::Create(fd, termType, *problem).release();
}
