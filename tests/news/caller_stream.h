// Reading back what an ANSI or plain caller received: the stream is cut
// into the pieces DisplayText sent (position, colour, text) and the line ends
// NewLines sent, so tests can compare a screen piece by piece.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace gazette::testing {

struct ShownPiece {
  int row = 0;
  int column = 0;
  int foreground = -1;  // -1: no colour sequence came with the piece
  bool blink = false;
  std::string text;
};

// A line of a screen: the pieces up to one line end.
using ShownLine = std::vector<ShownPiece>;

// The PC colour number of the SGR attribute and colour digits.
inline int PcColour(char attribute, char colour) {
  static constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  const int base = kAnsiToPc[(colour - '0') & 7];
  return attribute == '1' ? base + 8 : base;
}

// Splits the bytes an ANSI caller received into lines of pieces. Every piece
// is ESC[r;cf, optionally one or two ESC[a;3c;4bm, the text, ESC[0m; a
// "\r\n" outside a piece ends the line. Anything else is a parse failure,
// returned as a piece with row -1 holding the rest of the stream.
inline std::vector<ShownLine> ParseAnsiStream(std::string_view s) {
  std::vector<ShownLine> lines(1);
  std::size_t i = 0;
  auto fail = [&] {
    lines.back().push_back(ShownPiece{-1, -1, -1, false, std::string(s.substr(i))});
    return lines;
  };
  auto number = [&](int& out) {
    const std::size_t start = i;
    out = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') out = out * 10 + (s[i++] - '0');
    return i > start;
  };
  while (i < s.size()) {
    if (s.substr(i, 2) == "\r\n") {
      lines.emplace_back();
      i += 2;
      continue;
    }
    if (s.substr(i, 2) != "\x1b[") return fail();
    ShownPiece piece;
    i += 2;
    if (!number(piece.row) || i >= s.size() || s[i++] != ';') return fail();
    if (!number(piece.column) || i >= s.size() || s[i++] != 'f') return fail();
    while (s.substr(i, 2) == "\x1b[" && i + 9 < s.size() && s[i + 9] == 'm' && s[i + 3] == ';') {
      const char attribute = s[i + 2];
      if (attribute == '5') {
        // Blinking: in place of the attribute digit for colours 0-7, in a
        // second copy of the sequence for the bright ones.
        piece.blink = true;
        if (piece.foreground < 0) piece.foreground = PcColour('0', s[i + 5]);
      } else {
        piece.foreground = PcColour(attribute, s[i + 5]);
      }
      i += 10;
    }
    const std::size_t end = s.find("\x1b[0m", i);
    if (end == std::string_view::npos) return fail();
    piece.text = std::string(s.substr(i, end - i));
    i = end + 4;
    lines.back().push_back(piece);
  }
  if (lines.back().empty()) lines.pop_back();
  return lines;
}

// The text of a line, pieces joined.
inline std::string LineText(const ShownLine& line) {
  std::string text;
  for (const ShownPiece& p : line) text += p.text;
  return text;
}

}  // namespace gazette::testing
