// The sysop's local 80x25 text screen as a grid of cells. This model is the
// truth of what the sysop sees; a console backend draws it on a real terminal.
// It has no I/O of its own: bytes and calls in, cells out.
//
// Two paths change it, as on the PC console the door was designed for:
//  - Write(): console output that interprets the ANSI sequences the door
//    sends to an ANSI caller (cursor positioning, colour, erase), scrolling
//    inside the current text window (rows 1-23 normally);
//  - PutText()/PutCell(): direct cell writes for the status line and banners,
//    which neither move the cursor nor scroll.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace gazette {

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;  // bits 0-3 foreground, 4-6 background, 7 blink
  bool operator==(const Cell&) const = default;
};

class ScreenModel {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;
  static constexpr int kCells = kRows * kColumns;

  ScreenModel();

  // Console output with ANSI interpretation: CUP/HVP, CUU/CUD/CUF/CUB,
  // SGR 0/1/5/7/30-37/40-47, ED (2J clears the whole screen), EL, save and
  // restore cursor, CR, LF, BS, TAB, BEL and FF. Other sequences are parsed
  // and dropped; other control codes show as their code page 437 glyphs.
  // A sequence split across calls is completed by the next call.
  void Write(std::string_view bytes);

  // For a writer that holds the parts of what it writes: no sequence is
  // pending, so a sequence written now starts afresh. While that holds,
  // Rendition(values) does exactly what Write of ESC [ values m does, without
  // the bytes being taken apart again.
  bool BetweenSequences() const { return state_ == ParseState::kText; }
  void Rendition(std::initializer_list<int> values) {
    SelectGraphicRendition(values.begin(), values.size());
  }

  // Direct writes: no ANSI, no cursor move, no scrolling; clipped at the
  // right edge. Rows and columns are 1-based; out-of-range cells are ignored.
  void PutText(int row, int column, std::string_view text, std::uint8_t attr);
  void PutCell(int row, int column, Cell cell);
  // Direct writes of whole rows: `cells` (a multiple of 80 of them) from
  // column 1 of `row` on, as PutCell would put them one by one.
  void PutRows(int row, const Cell* cells, std::size_t count);
  Cell At(int row, int column) const;
  // Writes one character at the cursor in the current attribute and moves the
  // cursor on, as a teletype would (wrapping and scrolling in the window).
  void Teletype(std::uint8_t ch);

  // A line end in the text window: column 1 of the next row, scrolling the
  // window when the cursor stands on its last row.
  void LineEnd();
  // Blanks the rows of the text window in the current attribute; cursor home.
  void ClearWindow();
  // Blanks all 25 rows in the current attribute; cursor to row 1, column 1.
  void ClearAll();

  void SetWindow(int top, int bottom);  // clamped to 1-25, top <= bottom
  int WindowTop() const { return window_top_; }
  int WindowBottom() const { return window_bottom_; }

  void SetCursor(int row, int column);  // clamped to the screen
  int CursorRow() const { return row_; }
  int CursorColumn() const { return column_; }
  void SetCursorVisible(bool visible) { cursor_visible_ = visible; }
  bool CursorVisible() const { return cursor_visible_; }

  void SetAttribute(std::uint8_t attr) { attr_ = attr; }
  std::uint8_t Attribute() const { return attr_; }

  const std::array<Cell, kCells>& Cells() const { return cells_; }
  // The text of one row (80 characters), for tests and diagnostics.
  std::string RowText(int row) const;

  // Bells rung on the console since the last call (a console backend beeps).
  int TakeBells();
  // Increases with every change, so a backend can skip an unchanged screen.
  std::uint64_t Revision() const { return revision_; }

 private:
  void Put(std::uint8_t ch);
  // Put for each of `run`, none of them a control character.
  void PutRun(std::string_view run);
  void ScrollWindowUp();
  void Dispatch(char final_byte);
  void SelectGraphicRendition(const int* values, std::size_t count);
  Cell& CellAt(int row, int column);
  void Touch() { ++revision_; }

  std::array<Cell, kCells> cells_{};
  int row_ = 1;
  int column_ = 1;
  int saved_row_ = 1;
  int saved_column_ = 1;
  int window_top_ = 1;
  int window_bottom_ = 23;
  std::uint8_t attr_ = 0x07;
  bool cursor_visible_ = true;
  int bells_ = 0;
  std::uint64_t revision_ = 0;

  // Escape-sequence parser state. A sequence's parameters are taken as
  // numbers while they arrive (-1 for one left empty); longer than
  // kMaxParamChars it is garbage and dropped whole, so a hostile news file
  // cannot make the parser hold an unbounded buffer.
  static constexpr std::size_t kMaxParamChars = 64;
  enum class ParseState { kText, kEscape, kCsi };
  ParseState state_ = ParseState::kText;
  std::array<int, kMaxParamChars + 1> params_{};
  std::size_t param_count_ = 0;
  std::size_t param_chars_ = 0;
  int param_value_ = -1;
  int Param(std::size_t index, int fallback) const;
  // A whole parameter sequence at `at` (ESC): dispatched, `at` moved past
  // it. False, with nothing done, for anything else.
  bool TakeWholeSequence(const char*& at, const char* end);
  // Takes digits and separators from `at` into the parameters, up to the
  // length limit; returns where it stopped.
  const char* TakeParams(const char* at, const char* end);
};

}  // namespace gazette
