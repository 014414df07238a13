// The output routine given arbitrary text and arguments: the shared cursor
// always ends inside rows 1-23 and columns 1-80, and where no colour codes
// are asked for, the caller receives exactly the positioning, the text, the
// reset, the bell and the line ends the output routine promises.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <string>

#include "fuzz_common.h"
#include "screen/display.h"
#include "base/text.h"
#include "support/fakes.h"

namespace {

using namespace gazette;

// The caller's bytes for a text shown without colour codes: an ANSI caller
// gets the cursor put first and the attributes reset after, then the bell
// and the line end (twice when the text leaves the cursor on row 23).
std::string ExpectedPlainSend(const SessionRecord& r, const std::string& text, int row,
                              int column, bool beep, bool lineEnd, int rowAfterText) {
  std::string out;
  if (r.AnsiTerminal == kYes) {
    out = "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "f";
    // An empty result tells the caller to skip the comparison. A plain caller shown an empty text
    // without beep or line end gives the same value, so that case is not compared either.
    if (r.GraphicsOn == kYes) return {};  // colour sequences: not predicted here
    out += text + "\x1b[0m";
  } else {
    out = text;
  }
  if (beep) out += "\a";
  if (lineEnd) {
    out += "\r\n";
    // On the bottom row the line end is expected twice, while the tracked row stays at 23.
    if (rowAfterText == 23) out += "\r\n";
  }
  return out;
}

}  // namespace

// Each input gets its own harness, so no cursor or flag carries over. The order and types of the
// Consume calls decide what an input means: changing them gives saved inputs another meaning. The
// text has to come last, since it takes all the bytes that remain.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  testing::DoorHarness h;
  h.MakeRemoteAnsiCaller();
  SessionRecord& r = h.door.rec;
  const std::uint8_t flags = in.ConsumeIntegral<std::uint8_t>();
  r.LocalMode = (flags & 1) ? 1 : 0;
  r.LocalDisplay = (flags & 2) ? kYes : 0;
  r.AnsiTerminal = (flags & 4) ? kYes : 0;
  r.GraphicsOn = (flags & 8) ? kYes : 0;
  r.SkipColorCodes = (flags & 16) ? 1 : 0;
  r.CursorRow = in.ConsumeIntegral<std::int16_t>();
  r.CursorColumn = in.ConsumeIntegral<std::int16_t>();
  const int foreground = in.ConsumeIntegralInRange(-3, 40);
  const int background = in.ConsumeIntegralInRange(-3, 40);
  const int blink = in.ConsumeIntegralInRange(-1, 2);
  const int beep = in.ConsumeIntegralInRange(-1, 2);
  const int row = in.ConsumeIntegral<std::int16_t>();
  const int column = in.ConsumeIntegral<std::int16_t>();
  const int lineEnd = in.ConsumeIntegralInRange(-1, 2);
  const int center = in.ConsumeIntegralInRange(-1, 2);
  const int letterCase = in.ConsumeIntegralInRange(-2, 2);
  const int colorCodes = in.ConsumeIntegralInRange(-1, 2);
  const std::string text = in.ConsumeRemainingBytesAsString();

  // Saved before the call, which moves the cursor; a row or column argument of 0 falls back on
  // these.
  const int rowBefore = r.CursorRow;
  const int columnBefore = r.CursorColumn;
  std::string shown;
  fuzzing::RunDoorCode([&] {
    shown = DisplayText(h.door, text, foreground, background, blink, beep, row, column, lineEnd,
                        center, letterCase, colorCodes);
  });

  FUZZ_CHECK(r.CursorRow >= 1 && r.CursorRow <= 23);
  FUZZ_CHECK(r.CursorColumn >= 1 && r.CursorColumn <= 80);
  // Must be cleared by the call even when the flags set it beforehand.
  FUZZ_CHECK(r.SkipColorCodes == 0);
  // Only 1 and -1 convert; 0, 2 and -2 must leave the text as it is.
  const std::string converted = letterCase == 1    ? ToUpperAscii(text)
                                : letterCase == -1 ? ToLowerAscii(text)
                                                   : text;
  FUZZ_CHECK(shown == converted);
  if (r.LocalMode != 0) FUZZ_CHECK(h.link.sent.empty());

  if (colorCodes == 0 && r.LocalMode == 0) {
    // The fallback is applied before the clamp, so row 0 with a stored row of -5 gives 1, and row
    // 100 gives 23.
    int expectRow = std::clamp(row != 0 ? row : rowBefore, 1, 23);
    int expectColumn = std::clamp(column != 0 ? column : columnBefore, 1, 80);
    const int length = static_cast<int>(converted.size());
    // Centring replaces the column only for the exact value 1 and at most 80 characters. A length
    // of 20 gives column 30; 79 and 80 give 1, where the division alone would give 0.
    if (center == 1 && length <= 80) expectColumn = 80 - length > 1 ? (80 - length) / 2 : 1;
    const std::string expected = ExpectedPlainSend(r, converted, expectRow, expectColumn,
                                                   beep != 0, lineEnd != 0, expectRow);
    if (!expected.empty()) FUZZ_CHECK(h.link.sent == expected);
    if (lineEnd != 0) {
      FUZZ_CHECK(r.CursorRow == std::min(expectRow + 1, 23));
      FUZZ_CHECK(r.CursorColumn == 1);
    } else {
      FUZZ_CHECK(r.CursorRow == expectRow);
      // A text of 20 centred at column 30 leaves the cursor at 50; a longer one stops at 80
      // without moving to the next row.
      FUZZ_CHECK(r.CursorColumn == std::min(80, expectColumn + length));
    }
  }
  return 0;
}
