#include "screen/display.h"

#include <algorithm>
#include <string>
#include <vector>

#include "door/door.h"
#include "session/text.h"

namespace gazette {

namespace {

// The door's sequences are built from these rather than from the record's
// EscText/LineEnd, so that output written before start-up has filled the
// record (an early error screen) is still well formed.
constexpr char kEsc[] = "\x1b";
constexpr char kCrLf[] = "\r\n";
constexpr char kReset[] = "\x1b[0m";

// Output rows 1-23 belong to the door; 24-25 to the sysop's status line.
constexpr int kLastRow = 23;
constexpr int kLastColumn = 80;

// Bright white on black: what the direct screen writes use after each call.
constexpr std::uint8_t kPlainAttribute = 0x0F;

// Foreground halves by PC colour number (after the ESC).
constexpr const char* kForegroundHalf[16] = {
    "[0;30;", "[0;34;", "[0;32;", "[0;36;", "[0;31;", "[0;35;", "[0;33;", "[0;37;",
    "[1;30;", "[1;34;", "[1;32;", "[1;36;", "[1;31;", "[1;35;", "[1;33;", "[1;37;",
};
// Background halves by PC colour number 0-7; anything else is black.
constexpr const char* kBackgroundHalf[8] = {"40m", "44m", "42m", "46m",
                                            "41m", "45m", "43m", "47m"};

// One in-text colour code: the code character and its full-intensity colour.
struct ColorCode {
  char code;
  int color;
};
constexpr ColorCode kColorCodes[] = {
    {'@', 11}, {'^', 12}, {'|', 13}, {'{', 14}, {'}', 15}, {'~', 9}, {'`', 10},
};

int CodeColor(char ch) {
  for (const ColorCode& c : kColorCodes) {
    if (c.code == ch) return c.color;
  }
  return -1;
}

// The blinking form of a single 10-character sequence: a bold sequence is
// doubled with "5" in the copy's attribute digit so bold and blink both
// hold; a normal one has its own attribute digit replaced.
std::string BlinkingForm(std::string sequence) {
  if (sequence.size() < 3) return sequence;
  if (sequence[2] == '1') {
    std::string second = sequence;
    second[2] = '5';
    return sequence + second;
  }
  sequence[2] = '5';
  return sequence;
}

std::string SequenceFor(const Door& door, int foreground, int background, bool blink) {
  const std::string joined = ColorSequence(door, foreground, background).Joined();
  return blink ? BlinkingForm(joined) : joined;
}

// The text under construction for the coloured copy, with a mark on every
// byte that came from the caller's text; the marked bytes alone make the
// plain copy, so the two copies can never disagree about what was replaced.
struct MarkedText {
  std::string bytes;
  std::vector<bool> visible;

  void Append(std::string_view s, bool fromText) {
    bytes.append(s);
    visible.insert(visible.end(), s.size(), fromText);
  }
  std::string Visible() const {
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (visible[i]) out.push_back(bytes[i]);
    }
    return out;
  }
};

// Replaces every complete colour code by its sequences, left to right; the
// scan resumes inside the coded text so that nested codes are honoured.
void ColourPass(const Door& door, MarkedText& t, int foreground, int background, int blink) {
  std::size_t i = 0;
  while (i < t.bytes.size()) {
    const char x = t.bytes[i];
    const int color = t.visible[i] ? CodeColor(x) : -1;
    if (color < 0) {
      ++i;
      continue;
    }
    const std::size_t close = t.bytes.find(x, i + 1);
    if (close == std::string::npos) {
      ++i;
      continue;
    }
    // The prefix: "%*"/"*%" before the code, else a lone "*" or "%". Only
    // text bytes can be prefix characters; inserted sequences end in "m".
    std::size_t prefix = 0;
    bool dim = false;
    bool blinkCode = false;
    auto visibleAt = [&](std::size_t k) { return t.visible[k]; };
    if (i >= 2 && visibleAt(i - 2) && visibleAt(i - 1)) {
      const std::string_view two(&t.bytes[i - 2], 2);
      if (two == "%*" || two == "*%") {
        prefix = 2;
        dim = true;
        blinkCode = true;
      }
    }
    if (prefix == 0 && i >= 1 && visibleAt(i - 1)) {
      if (t.bytes[i - 1] == '*') {
        prefix = 1;
        dim = true;
      } else if (t.bytes[i - 1] == '%') {
        prefix = 1;
        blinkCode = true;
      }
    }
    const int codeColor = dim ? color - 8 : color;

    MarkedText replacement;
    replacement.Append(kReset, false);
    replacement.Append(SequenceFor(door, codeColor, background, blinkCode), false);
    const std::size_t innerStart = replacement.bytes.size();
    replacement.bytes.append(t.bytes, i + 1, close - i - 1);
    replacement.visible.insert(replacement.visible.end(), t.visible.begin() + (i + 1),
                               t.visible.begin() + close);
    replacement.Append(kReset, false);
    replacement.Append(SequenceFor(door, foreground, background, blink != 0), false);

    const std::size_t from = i - prefix;
    t.bytes.replace(from, close + 1 - from, replacement.bytes);
    t.visible.erase(t.visible.begin() + from, t.visible.begin() + (close + 1));
    t.visible.insert(t.visible.begin() + from, replacement.visible.begin(),
                     replacement.visible.end());
    i = from + innerStart;
  }
}

}  // namespace

ColorHalves ColorSequence(const Door& door, int foreground, int background) {
  if (door.rec.GraphicsOn == 0) return {std::string(kEsc) + "[1;37;", "40m"};
  ColorHalves halves;
  halves.foreground = std::string(kEsc) +
                      (foreground >= 0 && foreground <= 15 ? kForegroundHalf[foreground]
                                                           : "[1;37;");
  halves.background = background >= 1 && background <= 7
                          ? kBackgroundHalf[background]
                          : "40m";
  return halves;
}

std::string DisplayText(Door& door, std::string_view textIn, int foreground, int background,
                        int blink, int beep, int row, int column, int lineEnd, int center,
                        int letterCase, int colorCodes) {
  SessionRecord& rec = door.rec;
  if (row != 0) rec.CursorRow = static_cast<std::int16_t>(std::clamp(row, -32768, 32767));
  if (column != 0)
    rec.CursorColumn = static_cast<std::int16_t>(std::clamp(column, -32768, 32767));

  std::string text(textIn);
  if (letterCase == 1) {
    text = ToUpperAscii(text);
  } else if (letterCase == -1) {
    text = ToLowerAscii(text);
  }

  MarkedText coloured;
  coloured.Append(SequenceFor(door, foreground, background, blink != 0), false);
  coloured.Append(text, true);
  if (colorCodes != 0 && rec.SkipColorCodes == 0) {
    ColourPass(door, coloured, foreground, background, blink);
  }
  const std::string plain = coloured.Visible();

  rec.CursorRow = static_cast<std::int16_t>(std::clamp<int>(rec.CursorRow, 1, kLastRow));
  rec.CursorColumn =
      static_cast<std::int16_t>(std::clamp<int>(rec.CursorColumn, 1, kLastColumn));

  if (center == 1 && plain.size() <= static_cast<std::size_t>(kLastColumn)) {
    const int spare = kLastColumn - static_cast<int>(plain.size());
    rec.CursorColumn = static_cast<std::int16_t>(spare > 1 ? spare / 2 : 1);
  }

  std::string callerCopy;
  if (rec.AnsiTerminal == kYes) {
    callerCopy = std::string(kEsc) + "[" + PlainNumber(rec.CursorRow) + ";" +
                 PlainNumber(rec.CursorColumn) + "f";
    callerCopy += rec.GraphicsOn == kYes ? coloured.bytes : plain;
    callerCopy += kReset;
  } else {
    callerCopy = plain;
  }

  if (rec.LocalDisplay == kYes) {
    door.screen.SetCursor(rec.CursorRow, rec.CursorColumn);
    door.screen.Write(callerCopy);
  }

  if (rec.LocalMode == 0) {
    if (beep != 0) callerCopy.push_back('\a');
    door.serial.SerialSendText(callerCopy);
  }

  rec.CursorColumn = static_cast<std::int16_t>(
      std::min<std::size_t>(static_cast<std::size_t>(rec.CursorColumn) + plain.size(),
                            kLastColumn));

  if (lineEnd != 0) NewLines(door, 1);

  door.screen.SetAttribute(kPlainAttribute);
  rec.SkipColorCodes = 0;
  return text;
}

void NewLines(Door& door, int count) {
  if (count < 1) return;
  SessionRecord& rec = door.rec;
  for (int i = 0; i < count; ++i) {
    if (rec.LocalMode == 0) door.serial.SerialSendText(kCrLf);
    if (rec.LocalDisplay == kYes) door.screen.LineEnd();
    int next = rec.CursorRow + 1;
    if (next > kLastRow) {
      next = kLastRow;
      // The row is held at the bottom; the caller gets one spare line end
      // there, except when the last answer was a bare Enter.
      if (rec.InputLine != "\r" && rec.LocalMode == 0) door.serial.SerialSendText(kCrLf);
    }
    rec.CursorRow = static_cast<std::int16_t>(std::max(next, 1));
  }
  rec.CursorColumn = 1;
}

}  // namespace gazette
