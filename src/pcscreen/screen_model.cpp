#include "pcscreen/screen_model.h"

#include "base/text.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gazette {

namespace {

// ANSI colour numbers 0-7 (black, red, green, yellow, blue, magenta, cyan,
// white) to PC text colours (black, blue, green, cyan, red, magenta, brown,
// white).
constexpr std::uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

ScreenModel::ScreenModel() = default;

int ScreenModel::Param(std::size_t index, int fallback) const {
  if (index >= param_count_ || params_[index] < 0) return fallback;
  return params_[index];
}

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


void ScreenModel::PutRows(int row, const Cell* cells, std::size_t count) {
  for (std::size_t at = 0; at + kColumns <= count; at += kColumns, ++row) {
    if (row < 1 || row > kRows) continue;
    std::copy(cells + at, cells + at + kColumns, &CellAt(row, 1));
    revision_ += kColumns;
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
  // The window's rows lie one after the other: one move takes them all up.
  Cell* top = &CellAt(window_top_, 1);
  std::copy(top + kColumns, &CellAt(window_bottom_, 1) + kColumns, top);
  std::fill_n(&CellAt(window_bottom_, 1), kColumns, Cell{' ', attr_});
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
  std::fill(&CellAt(window_top_, 1), &CellAt(window_bottom_, 1) + kColumns, Cell{' ', attr_});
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
constexpr std::array<bool, 256> kTextControl = [] {
  std::array<bool, 256> table{};
  for (const unsigned char ch : {27, 7, 8, 9, 10, 12, 13, 0}) table[ch] = true;
  return table;
}();

// Sixteen cells at a time where the processor has SSE2 (every x86-64):
// the characters interleaved with the attribute.
void FillCells(Cell* cell, const std::uint8_t* from, std::size_t count, std::uint8_t attr) {
  std::size_t i = 0;
#if defined(__SSE2__)
  static_assert(sizeof(Cell) == 2 && offsetof(Cell, ch) == 0 && offsetof(Cell, attr) == 1);
  const __m128i attrs = _mm_set1_epi8(static_cast<char>(attr));
  for (; i + 16 <= count; i += 16) {
    const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cell + i), _mm_unpacklo_epi8(chars, attrs));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cell + i + 8), _mm_unpackhi_epi8(chars, attrs));
  }
  if (i + 8 <= count) {
    const __m128i chars = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cell + i), _mm_unpacklo_epi8(chars, attrs));
    i += 8;
  }
#endif
  for (; i < count; ++i) {
    cell[i].ch = from[i];
    cell[i].attr = attr;
  }
}

}  // namespace

void ScreenModel::PutText(int row, int column, std::string_view text, std::uint8_t attr) {
  // What PutCell would do for each character in turn: the cells left of
  // the screen are passed over, the text stops at its right edge.
  if (row < 1 || row > kRows) return;
  if (column < 1) {
    const long long before = 1 - static_cast<long long>(column);
    if (before >= static_cast<long long>(text.size())) return;
    text.remove_prefix(static_cast<std::size_t>(before));
    column = 1;
  }
  if (column > kColumns) return;
  const std::size_t count = std::min(text.size(), static_cast<std::size_t>(kColumns - column + 1));
  FillCells(&CellAt(row, column), reinterpret_cast<const std::uint8_t*>(text.data()), count, attr);
  revision_ += count;
}

void ScreenModel::PutRun(std::string_view run) {
  // Exactly what Put does a character at a time; the cells before the last
  // column are filled in one go.
  const std::uint8_t attr = attr_;
  while (!run.empty()) {
    const std::size_t room = static_cast<std::size_t>(kColumns - column_);
    const std::size_t direct = std::min(room, run.size());
    FillCells(&CellAt(row_, column_), reinterpret_cast<const std::uint8_t*>(run.data()), direct, attr);
    column_ += static_cast<int>(direct);
    revision_ += direct;
    run.remove_prefix(direct);
    if (run.empty()) break;
    Put(static_cast<std::uint8_t>(run.front()));  // the last column: the line ends
    run.remove_prefix(1);
  }
}

bool ScreenModel::TakeWholeSequence(const char*& at, const char* end) {
  // ESC [, numbers and separators, the final byte: the door's own
  // sequences, whole in one write, are taken here in one go; anything else
  // goes through the byte-by-byte parser.
  if (end - at < 3 || at[1] != '[') return false;
  // What it leaves in the parser's state when it returns false is reset by
  // the parser at the same ESC [.
  param_count_ = 0;
  param_chars_ = 0;
  param_value_ = -1;
  const char* final_byte = TakeParams(at + 2, end);
  if (final_byte == end || static_cast<unsigned char>(*final_byte) < 0x40 ||
      static_cast<unsigned char>(*final_byte) > 0x7E) {
    return false;
  }
  params_[param_count_++] = param_value_;
  Dispatch(*final_byte);
  at = final_byte + 1;
  return true;
}

const char* ScreenModel::TakeParams(const char* at, const char* end) {
  // In locals while the loop runs: the stores into params_ would otherwise
  // make the compiler write the counters back on every character.
  std::size_t count = param_count_;
  std::size_t chars = param_chars_;
  int value = param_value_;
  for (; at != end && chars < kMaxParamChars; ++at, ++chars) {
    const auto c = static_cast<unsigned char>(*at);
    if (c >= '0' && c <= '9') {
      value = std::min((value < 0 ? 0 : value) * 10 + (c - '0'), 9999);
    } else if (c == ';') {
      params_[count++] = value;
      value = -1;
    } else {
      break;
    }
  }
  param_count_ = count;
  param_chars_ = chars;
  param_value_ = value;
  return at;
}

void ScreenModel::Write(std::string_view bytes) {
  const char* at = bytes.data();
  const char* const end = at + bytes.size();
  while (at != end) {
    if (state_ == ParseState::kText) {
      // Text up to the next control byte goes in as one run; bytes below 32
      // that are none show as glyphs.
      const char* stop = at;
      for (;;) {
        stop += PrintableRun(std::string_view(stop, static_cast<std::size_t>(end - stop)));
        if (stop == end || kTextControl[static_cast<unsigned char>(*stop)]) break;
        ++stop;
      }
      if (stop != at) PutRun(std::string_view(at, static_cast<std::size_t>(stop - at)));
      at = stop;
      if (at == end) break;
      if (*at == 27 && TakeWholeSequence(at, end)) continue;
    }
    if (state_ == ParseState::kCsi) {
      at = TakeParams(at, end);
      if (at == end) break;
    }
    const auto ch = static_cast<unsigned char>(*at++);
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
          default:  // NUL
            break;
        }
        break;
      case ParseState::kEscape:
        if (ch == '[') {
          state_ = ParseState::kCsi;
          param_count_ = 0;
          param_chars_ = 0;
          param_value_ = -1;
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
          params_[param_count_++] = param_value_;
          Dispatch(static_cast<char>(ch));
          state_ = ParseState::kText;
        } else if (ch == 27) {
          state_ = ParseState::kEscape;  // a broken sequence followed by a new one
        } else if (ch < 0x20 || ch > 0x3F) {
          state_ = ParseState::kText;  // not part of any sequence: drop it
        } else if (param_chars_ < kMaxParamChars) {
          ++param_chars_;  // a parameter character other than a digit or ';'
        } else {
          state_ = ParseState::kText;
        }
        break;
    }
  }
}

void ScreenModel::Dispatch(char final_byte) {
  switch (final_byte) {
    case 'H':  // CUP
    case 'f':  // HVP
      SetCursor(Param(0, 1), Param(1, 1));
      break;
    case 'A':  // CUU
      SetCursor(row_ - std::max(1, Param(0, 1)), column_);
      break;
    case 'B':  // CUD
      SetCursor(row_ + std::max(1, Param(0, 1)), column_);
      break;
    case 'C':  // CUF
      SetCursor(row_, column_ + std::max(1, Param(0, 1)));
      break;
    case 'D':  // CUB
      SetCursor(row_, column_ - std::max(1, Param(0, 1)));
      break;
    case 's':  // SCP
      saved_row_ = row_;
      saved_column_ = column_;
      break;
    case 'u':  // RCP
      SetCursor(saved_row_, saved_column_);
      break;
    case 'm':  // SGR
      SelectGraphicRendition(params_.data(), param_count_);
      break;
    case 'J': {  // ED
      const int mode = Param(0, 0);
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
      const int mode = Param(0, 0);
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

void ScreenModel::SelectGraphicRendition(const int* values, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    int value = values[i];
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
