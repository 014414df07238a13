#include "pcscreen/screen_model.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace gazette {

namespace {

// ANSI colour numbers 0-7 (black, red, green, yellow, blue, magenta, cyan,
// white) to PC text colours (black, blue, green, cyan, red, magenta, brown,
// white).
constexpr std::uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// An escape sequence longer than this is garbage; it is dropped whole so a
// hostile news file cannot make the parser hold an unbounded buffer.
constexpr std::size_t kMaxParams = 64;

// The numbers of a sequence's parameters; -1 for one left empty. At most one
// more than the separators the parser keeps, so it never allocates: every
// sequence of every screen passes through here.
struct Params {
  std::array<int, kMaxParams + 1> values;
  std::size_t count = 0;
  const int* begin() const { return values.data(); }
  const int* end() const { return values.data() + count; }
};

Params ParseParams(const std::string& params) {
  Params out;
  int value = -1;
  for (char c : params) {
    if (c >= '0' && c <= '9') {
      value = (value < 0 ? 0 : value) * 10 + (c - '0');
      if (value > 9999) value = 9999;
    } else if (c == ';') {
      out.values[out.count++] = value;
      value = -1;
    }
  }
  out.values[out.count++] = value;
  return out;
}

int Param(const Params& params, std::size_t index, int fallback) {
  if (index >= params.count || params.values[index] < 0) return fallback;
  return params.values[index];
}

}  // namespace

ScreenModel::ScreenModel() = default;

Cell& ScreenModel::CellAt(int row, int column) {
  return cells_[static_cast<std::size_t>((row - 1) * kColumns + (column - 1))];
}

Cell ScreenModel::At(int row, int column) const {
  if (row < 1 || row > kRows || column < 1 || column > kColumns) return Cell{};
  return cells_[static_cast<std::size_t>((row - 1) * kColumns + (column - 1))];
}

std::string ScreenModel::RowText(int row) const {
  std::string out;
  for (int c = 1; c <= kColumns; ++c) out.push_back(static_cast<char>(At(row, c).ch));
  return out;
}

void ScreenModel::PutCell(int row, int column, Cell cell) {
  if (row < 1 || row > kRows || column < 1 || column > kColumns) return;
  CellAt(row, column) = cell;
  Touch();
}

void ScreenModel::PutText(int row, int column, std::string_view text, std::uint8_t attr) {
  for (unsigned char ch : text) {
    PutCell(row, column, Cell{ch, attr});
    ++column;
    if (column > kColumns) break;
  }
}

void ScreenModel::SetWindow(int top, int bottom) {
  top = std::clamp(top, 1, kRows);
  bottom = std::clamp(bottom, top, kRows);
  window_top_ = top;
  window_bottom_ = bottom;
}

void ScreenModel::SetCursor(int row, int column) {
  row_ = std::clamp(row, 1, kRows);
  column_ = std::clamp(column, 1, kColumns);
  Touch();
}

int ScreenModel::TakeBells() {
  int bells = bells_;
  bells_ = 0;
  return bells;
}

void ScreenModel::ScrollWindowUp() {
  for (int r = window_top_; r < window_bottom_; ++r) {
    for (int c = 1; c <= kColumns; ++c) CellAt(r, c) = CellAt(r + 1, c);
  }
  for (int c = 1; c <= kColumns; ++c) CellAt(window_bottom_, c) = Cell{' ', attr_};
  Touch();
}

void ScreenModel::LineEnd() {
  column_ = 1;
  if (row_ == window_bottom_) {
    ScrollWindowUp();
  } else if (row_ < kRows) {
    ++row_;
  }
  Touch();
}

void ScreenModel::ClearWindow() {
  for (int r = window_top_; r <= window_bottom_; ++r) {
    for (int c = 1; c <= kColumns; ++c) CellAt(r, c) = Cell{' ', attr_};
  }
  row_ = window_top_;
  column_ = 1;
  Touch();
}

void ScreenModel::ClearAll() {
  cells_.fill(Cell{' ', attr_});
  row_ = 1;
  column_ = 1;
  Touch();
}

void ScreenModel::Put(std::uint8_t ch) {
  CellAt(row_, column_) = Cell{ch, attr_};
  Touch();
  if (column_ < kColumns) {
    ++column_;
  } else {
    LineEnd();
  }
}

void ScreenModel::Teletype(std::uint8_t ch) { Put(ch); }

namespace {

// The bytes Write gives a meaning of their own in text; every other one is a
// character to show.
constexpr bool IsTextControl(unsigned char ch) {
  return ch == 27 || ch == 7 || ch == 8 || ch == 9 || ch == 10 || ch == 12 || ch == 13 || ch == 0;
}

}  // namespace

void ScreenModel::PutRun(std::string_view run) {
  // Exactly what Put does a character at a time; the cells before the last
  // column are filled in one go.
  while (!run.empty()) {
    const std::size_t room = static_cast<std::size_t>(kColumns - column_);
    const std::size_t direct = std::min(room, run.size());
    Cell* cell = &CellAt(row_, column_);
    for (std::size_t i = 0; i < direct; ++i) cell[i] = Cell{static_cast<std::uint8_t>(run[i]), attr_};
    column_ += static_cast<int>(direct);
    revision_ += direct;
    run.remove_prefix(direct);
    if (run.empty()) break;
    Put(static_cast<std::uint8_t>(run.front()));  // the last column: the line ends
    run.remove_prefix(1);
  }
}

void ScreenModel::Write(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    const auto ch = static_cast<unsigned char>(bytes[at]);
    if (state_ == ParseState::kText && !IsTextControl(ch)) {
      std::size_t end = at + 1;
      while (end < bytes.size() && !IsTextControl(static_cast<unsigned char>(bytes[end]))) ++end;
      PutRun(bytes.substr(at, end - at));
      at = end - 1;
      continue;
    }
    switch (state_) {
      case ParseState::kText:
        switch (ch) {
          case 27:
            state_ = ParseState::kEscape;
            break;
          case 7:
            ++bells_;
            break;
          case 8:
            if (column_ > 1) --column_;
            Touch();
            break;
          case 9: {
            const int next = std::min(kColumns, ((column_ - 1) / 8 + 1) * 8 + 1);
            while (column_ < next) Put(' ');
            break;
          }
          case 10: {
            // A line feed keeps the column on the PC console; the door always
            // sends CR LF, so both together give column 1 of the next row.
            const int column = column_;
            LineEnd();
            column_ = column;
            break;
          }
          case 12:
            ClearWindow();
            break;
          case 13:
            column_ = 1;
            Touch();
            break;
          case 0:
            break;
          default:
            Put(ch);
            break;
        }
        break;
      case ParseState::kEscape:
        if (ch == '[') {
          state_ = ParseState::kCsi;
          params_.clear();
        } else if (ch == 27) {
          // A doubled ESC: the first one introduced nothing, the second
          // starts the sequence (a caller's stray ESC before a real one).
        } else {
          // A two-character escape (ESC 7, ESC c ...) is consumed whole.
          state_ = ParseState::kText;
        }
        break;
      case ParseState::kCsi:
        if (ch >= 0x40 && ch <= 0x7E) {
          Dispatch(static_cast<char>(ch));
          state_ = ParseState::kText;
        } else if (ch == 27) {
          state_ = ParseState::kEscape;  // a broken sequence followed by a new one
        } else if (ch < 0x20 || ch > 0x3F) {
          state_ = ParseState::kText;  // not part of any sequence: drop it
        } else if (params_.size() < kMaxParams) {
          params_.push_back(static_cast<char>(ch));
        } else {
          state_ = ParseState::kText;
        }
        break;
    }
  }
}

void ScreenModel::Dispatch(char final_byte) {
  const Params p = ParseParams(params_);
  switch (final_byte) {
    case 'H':  // CUP
    case 'f':  // HVP
      SetCursor(Param(p, 0, 1), Param(p, 1, 1));
      break;
    case 'A':  // CUU
      SetCursor(row_ - std::max(1, Param(p, 0, 1)), column_);
      break;
    case 'B':  // CUD
      SetCursor(row_ + std::max(1, Param(p, 0, 1)), column_);
      break;
    case 'C':  // CUF
      SetCursor(row_, column_ + std::max(1, Param(p, 0, 1)));
      break;
    case 'D':  // CUB
      SetCursor(row_, column_ - std::max(1, Param(p, 0, 1)));
      break;
    case 's':  // SCP
      saved_row_ = row_;
      saved_column_ = column_;
      break;
    case 'u':  // RCP
      SetCursor(saved_row_, saved_column_);
      break;
    case 'm':  // SGR
      SelectGraphicRendition();
      break;
    case 'J': {  // ED
      const int mode = Param(p, 0, 0);
      if (mode == 2) {
        ClearAll();
      } else {
        const int from = mode == 1 ? 0 : (row_ - 1) * kColumns + (column_ - 1);
        const int to = mode == 1 ? (row_ - 1) * kColumns + column_ : kCells;
        for (int i = from; i < to; ++i) cells_[static_cast<std::size_t>(i)] = Cell{' ', attr_};
        Touch();
      }
      break;
    }
    case 'K': {  // EL
      const int mode = Param(p, 0, 0);
      const int from = mode == 0 ? column_ : 1;
      const int to = mode == 1 ? column_ : kColumns;
      for (int c = from; c <= to; ++c) CellAt(row_, c) = Cell{' ', attr_};
      Touch();
      break;
    }
    default:
      break;  // parsed and dropped
  }
}

void ScreenModel::SelectGraphicRendition() {
  const Params p = ParseParams(params_);
  for (int value : p) {
    if (value < 0) value = 0;
    if (value == 0) {
      attr_ = 0x07;
    } else if (value == 1) {
      attr_ |= 0x08;
    } else if (value == 5) {
      attr_ |= 0x80;
    } else if (value == 7) {
      const std::uint8_t fg = attr_ & 0x07;
      const std::uint8_t bg = (attr_ >> 4) & 0x07;
      attr_ = static_cast<std::uint8_t>((attr_ & 0x88) | (fg << 4) | bg);
    } else if (value >= 30 && value <= 37) {
      attr_ = static_cast<std::uint8_t>((attr_ & 0xF8) | kAnsiToPc[value - 30]);
    } else if (value >= 40 && value <= 47) {
      attr_ = static_cast<std::uint8_t>((attr_ & 0x8F) | (kAnsiToPc[value - 40] << 4));
    }
  }
  Touch();
}

}  // namespace gazette
