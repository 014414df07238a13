// What the door sends for its screens, taken apart: the units a well-behaved
// door sends with one write each (one SerialSendText), and the bytes that
// some screens must contain exactly.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

// Splits output meant for an ANSI caller into the pieces the door sends one
// at a time: every displayed text begins with a cursor-positioning sequence
// (ESC [ row ; column f), every line end is a piece of its own, and the
// erase sequences of screen and line clearing are pieces of their own.
std::vector<std::size_t> AnsiUnitStarts(std::string_view bytes);

// How many of the pieces show an empty text: nothing but the positioning,
// the colour and the reset. For a plain caller such a piece has no bytes.
std::size_t EmptyTextUnits(std::string_view bytes);

// How a run of writes (their sizes, in order) lines up with the pieces.
struct Alignment {
  std::size_t units = 0;
  std::size_t writes = 0;
  std::size_t split = 0;   // writes that end inside a piece
  std::size_t merged = 0;  // writes that carry more than one piece
};
Alignment Align(std::string_view bytes, const std::vector<std::size_t>& writeSizes);

// The twenty menu lines as the caller must receive them, from the top of a
// cleared screen: `box` picks the box layout (ANSI caller) or the plain one.
std::string ExpectedMenu(bool box);

// The first screen of a category for an ANSI caller: `lines` shown in
// yellow on rows 1 and on, each followed by its line end but the last: the
// page prompt is placed on row 23 by position, and a line end there first
// would scroll the top line away.
std::string ExpectedReaderPage(const std::vector<std::string>& lines);

}  // namespace bench
