/*
 * Takes apart the bytes a caller received and builds the bytes some screens must consist of.
 * AnsiUnitStarts lists the offsets where pieces begin; EmptyTextUnits inspects each piece in that
 * list, and Align sets it against the write boundaries. Painter works the other way, composing
 * output from texts for ExpectedMenu and ExpectedReaderPage. Both halves rely on one form of
 * piece: positioning, ten bytes of colour, the text, a four-byte reset.
 */
#include "screens.h"

#include <algorithm>
#include <cctype>

#include "common.h"

namespace bench {
namespace {

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Length of ESC [ digits ; digits f at `at`, or 0.
std::size_t PositioningAt(std::string_view s, std::size_t at) {
  // Each index is checked against the size before it is read, so a sequence cut off by the end of
  // the input gives 0. ESC [ 1 2 ; 5 f gives 7.
  if (at + 1 >= s.size() || s[at] != '\x1b' || s[at + 1] != '[') return 0;
  std::size_t i = at + 2, digits = 0;
  while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  if (digits == 0 || i >= s.size() || s[i] != ';') return 0;
  ++i;
  digits = 0;
  while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  if (digits == 0 || i >= s.size() || s[i] != 'f') return 0;
  return i + 1 - at;
}

// Only the low four bits pick the entry, so 17 gives the same colour as 1. Each entry is six
// characters, which makes the result ten bytes, the length EmptyTextUnits counts on.
std::string Sgr(int foreground) {
  static const char* halves[] = {"[0;30;", "[0;34;", "[0;32;", "[0;36;", "[0;31;", "[0;35;",
                                 "[0;33;", "[0;37;", "[1;30;", "[1;34;", "[1;32;", "[1;36;",
                                 "[1;31;", "[1;35;", "[1;33;", "[1;37;"};
  return std::string("\x1b") + halves[foreground & 15] + "40m";
}

// Builds the caller's bytes of a run of DisplayText pieces from the top of
// a cleared screen, keeping the cursor as the door does.
class Painter {
 public:
  explicit Painter(bool ansi) : ansi_(ansi) {}
  void Piece(const std::string& text, int foreground, bool lineEnd = false) {
    if (ansi_) out_ += Format("\x1b[%d;%df", row_, column_) + Sgr(foreground) + text + "\x1b[0m";
    else out_ += text;
    // The cursor stops at column 80, though the text is still sent in full; the next positioning
    // is written from the clamped value.
    column_ = std::min(80, column_ + static_cast<int>(text.size()));
    if (lineEnd) {
      out_ += "\r\n";
      row_ = std::min(23, row_ + 1);
      column_ = 1;
    }
  }
  const std::string& Bytes() const { return out_; }

 private:
  bool ansi_;
  int row_ = 1, column_ = 1;
  std::string out_;
};

}  // namespace

std::vector<std::size_t> AnsiUnitStarts(std::string_view s) {
  std::vector<std::size_t> starts;
  // Drops the end of the input and an offset just recorded, so adjacent pieces share one entry.
  // Offsets arrive in rising order, which the binary searches in Align need.
  auto mark = [&](std::size_t at) {
    if (at < s.size() && (starts.empty() || starts.back() != at)) starts.push_back(at);
  };
  mark(0);
  static const std::string clearScreen = "\x1b[1;37;40m\x1b[2J";
  static const std::string clearLine = "\x1b[1;37;40m\x1b[0K";
  static const std::string probe = "\x1b[6n";
  for (std::size_t i = 0; i < s.size();) {
    if (PositioningAt(s, i)) {
      mark(i);
      i += PositioningAt(s, i);
    } else if (s.compare(i, 2, "\r\n") == 0) {
      mark(i);
      mark(i + 2);
      i += 2;
    } else if (s.compare(i, clearScreen.size(), clearScreen) == 0 ||
               s.compare(i, clearLine.size(), clearLine) == 0) {
      // Both erase sequences are 14 bytes long, so the length of one serves for either; a change
      // to one alone would break the step.
      mark(i);
      mark(i + clearScreen.size());
      i += clearScreen.size();
    } else if (s.compare(i, probe.size(), probe) == 0) {
      mark(i);
      mark(i + probe.size());
      i += probe.size();
    } else {
      ++i;
    }
  }
  return starts;
}

std::size_t EmptyTextUnits(std::string_view bytes) {
  auto starts = AnsiUnitStarts(bytes);
  std::size_t empty = 0;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    std::size_t end = i + 1 < starts.size() ? starts[i + 1] : bytes.size();
    std::string_view unit = bytes.substr(starts[i], end - starts[i]);
    // Zero for a piece without positioning, such as a line end. For ESC [ 1 ; 1 f it is 6, so an
    // empty text there makes a piece of exactly 20 bytes.
    std::size_t at = PositioningAt(unit, 0);
    // ESC [ a ; f f ; b b m is ten bytes, the reset four.
    if (at > 0 && unit.size() == at + 14 && unit.substr(at + 10) == "\x1b[0m" &&
        unit[at] == '\x1b' && unit[at + 9] == 'm')
      ++empty;
  }
  return empty;
}

Alignment Align(std::string_view bytes, const std::vector<std::size_t>& writeSizes) {
  Alignment a;
  auto starts = AnsiUnitStarts(bytes);
  a.units = starts.size();
  a.writes = writeSizes.size();
  std::size_t at = 0;
  for (std::size_t size : writeSizes) {
    std::size_t end = at + size;
    // The starts in [at, end) belong to this write. With starts 0, 20 and 22 in 30 bytes, writes
    // of 10 and 20 give one split (10 is no start) and one merged (the second holds 20 and 22).
    auto first = std::lower_bound(starts.begin(), starts.end(), at);
    auto past = std::lower_bound(starts.begin(), starts.end(), end);
    bool endsOnBoundary = end >= bytes.size() || std::binary_search(starts.begin(), starts.end(), end);
    if (!endsOnBoundary) ++a.split;
    if (past - first > 1) ++a.merged;
    at = end;
  }
  return a;
}

std::string ExpectedMenu(bool box) {
  const std::string H(1, box ? '\xcd' : '-'), V(1, box ? '\xba' : '|');
  auto rep = [](const std::string& s, int n) {
    std::string o;
    for (int i = 0; i < n; ++i) o += s;
    return o;
  };
  const std::string rail = "  " + V + " " + V + " " + V, closing = V + " " + V + " " + V;
  static const char* left[] = {"Legal Issues of the Day", "News on Advertising",
                               "Energy News of the Day", "Insurance News of the Day",
                               "Personals of the Day", "Travel News of the Day",
                               "Tele-Communications News", "Weather News of the day",
                               "International News"};
  static const char* right[] = {"Issues of the Day", "Bonus News Section", "News on Health",
                                "Daily News", "Sports News", "News on Trends",
                                "Banking News of the Day", "News on Technology",
                                "News on Real Estate"};
  auto field = [](std::string title, std::size_t width) {
    title = " " + title;
    title.resize(width, ' ');
    return title;
  };
  // Where one piece ends and the next begins shows only in the box layout, since each piece there
  // adds its own positioning, colour and reset. The plain layout sends just texts and line ends.
  Painter p(box);
  auto blank = [&] { p.Piece(rail + std::string(64, ' ') + closing, 11, true); };
  auto frame = [&] {
    p.Piece(rep(H, 2), 12); p.Piece(V, 11); p.Piece(rep(H, 3), 12); p.Piece(V, 11);
    p.Piece(rep(H, 64), 12); p.Piece(V, 11); p.Piece(rep(H, 3), 12); p.Piece(V, 11);
    p.Piece(rep(H, 2), 12, true);
  };
  blank();
  frame();
  p.Piece(rep(H, 4), 12); p.Piece(V, 11); p.Piece(rep(H, 20), 12);
  p.Piece(box ? "    THE GAZETTE DAILY DOOR    " : "  THE GAZETTE DAILY DOOR  ", 15);
  p.Piece(rep(H, box ? 18 : 22), 12); p.Piece(V, 11); p.Piece(rep(H, 4), 12, true);
  frame();
  blank();
  for (int i = 0; i < 9; ++i) {
    std::string l = left[i];
    if (!box && i == 7) l = "Weather News of the Day";
    if (!box && i == 8) l = "International News ToDay";
    // The space between rail and closing is 64 columns, here 2 + 3 + 30 + 4 + 25: the left numbers
    // have one digit, the right ones two.
    p.Piece(rail + "  ", 11);
    p.Piece("[", 15); p.Piece(std::to_string(i + 1), 13); p.Piece("]", 15);
    p.Piece(field(l, 30), 14);
    p.Piece("[", 15); p.Piece(std::to_string(i + 10), 13); p.Piece("]", 15);
    p.Piece(field(right[i], 25), 14);
    p.Piece(closing, 11, true);
  }
  // This opening bracket belongs to the rail's piece and so has colour 11; a piece of its own
  // would change the box layout's bytes.
  p.Piece(rail + std::string(19, ' ') + "[", 11); p.Piece("19", 13); p.Piece("]", 15);
  p.Piece(" HeadLines of the Day", 14); p.Piece(std::string(20, ' ') + closing, 11, true);
  blank();
  frame();
  p.Piece(rep(H, 4), 12); p.Piece(V, 11); p.Piece(rep(H, 68), 12); p.Piece(V, 11);
  p.Piece(rep(H, 4), 12, true);
  frame();
  p.Piece(rail + "  ", 11);
  p.Piece("[", 15); p.Piece("G", 13); p.Piece("]", 15);
  p.Piece("raphics Toggle    ", 14);
  if (box) { p.Piece("[", 15); p.Piece("D", 13); p.Piece("]", 15); }
  else p.Piece("[D]", 15);
  p.Piece("ownload the USAToday  ", 14);
  if (box) { p.Piece("[", 15); p.Piece("Q", 13); p.Piece("]", 15); }
  else p.Piece("[Q]", 15);
  p.Piece("uit to BBS   ", 14);
  p.Piece(closing, 11, true);
  return p.Bytes();
}

// An empty line still yields positioning, colour and reset, the kind of piece EmptyTextUnits
// counts. An empty list yields an empty string.
std::string ExpectedReaderPage(const std::vector<std::string>& lines) {
  Painter p(true);
  for (std::size_t i = 0; i < lines.size(); ++i) p.Piece(lines[i], 14, i + 1 < lines.size());
  return p.Bytes();
}

}  // namespace bench
