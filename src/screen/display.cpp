#include "screen/display.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <string>
#include <vector>

#include "base/text.h"
#include "session/door.h"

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

// ColorSequence(...).Joined(), put together in place: every text shown
// starts with one.
std::string SequenceFor(const Door& door, int foreground, int background, bool blink) {
  std::string joined;
  if (door.rec.GraphicsOn == 0) {
    joined.append(kEsc).append("[1;37;").append("40m");
  } else {
    joined.append(kEsc)
        .append(foreground >= 0 && foreground <= 15 ? kForegroundHalf[foreground] : "[1;37;")
        .append(background >= 1 && background <= 7 ? kBackgroundHalf[background] : "40m");
  }
  return blink ? BlinkingForm(std::move(joined)) : joined;
}

// Text that stays in the object while it is short, on the heap beyond.
class ShortText {
 public:
  ShortText& Append(std::string_view piece) {
    if (spill_.empty() && size_ + piece.size() <= sizeof inline_) {
      std::copy(piece.begin(), piece.end(), inline_ + size_);
      size_ += piece.size();
    } else {
      if (spill_.empty()) spill_.assign(inline_, size_);
      spill_.append(piece);
    }
    return *this;
  }
  std::string_view View() const { return spill_.empty() ? std::string_view(inline_, size_) : spill_; }

 private:
  char inline_[240];
  std::size_t size_ = 0;
  std::string spill_;
};

// `value` (a screen position, 1-80) in decimal, as PlainNumber writes it.
std::string_view NumberText(int value, char (&out)[16]) {
  char* end = out + sizeof out;
  char* at = end;
  const bool negative = value < 0;
  unsigned magnitude = negative ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  do {
    *--at = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (negative) *--at = '-';
  return std::string_view(at, static_cast<std::size_t>(end - at));
}

// Indexes into kColorCodes, or -1 for an ordinary character.
int CodeIndex(char ch) {
  for (std::size_t k = 0; k < std::size(kColorCodes); ++k) {
    if (kColorCodes[k].code == ch) return static_cast<int>(k);
  }
  return -1;
}

// The coloured and the plain copy of a text, built side by side.
struct Copies {
  std::string coloured;
  std::string plain;
};

// The colour-code pass, in one sweep. A code character pairs with the next
// unused occurrence of itself; its prefix is the "%"/"*" text just written
// (inserted sequences end in "m", so they never count as prefix); the scan
// goes on inside the coded text, so codes nest, and the closing character's
// place receives the switch back to the call's colours when the scan gets
// there. Sweeping once keeps a long text with many codes linear.
Copies ColourPass(const Door& door, std::string_view text, const std::string& callSequence,
                  int background) {
  Copies out;
  out.coloured = callSequence;
  const std::string restore = std::string(kReset) + callSequence;

  // The places of each code character, in order, and how many of them the
  // sweep has used up.
  std::array<std::vector<std::size_t>, std::size(kColorCodes)> places;
  std::array<std::size_t, std::size(kColorCodes)> used{};
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int k = CodeIndex(text[i]);
    if (k >= 0) places[static_cast<std::size_t>(k)].push_back(i);
  }
  std::vector<bool> closesHere(text.size(), false);

  for (std::size_t i = 0; i < text.size(); ++i) {
    if (closesHere[i]) {
      out.coloured += restore;
      continue;
    }
    const char ch = text[i];
    const int k = CodeIndex(ch);
    if (k >= 0) {
      const std::vector<std::size_t>& pending = places[static_cast<std::size_t>(k)];
      std::size_t& next = used[static_cast<std::size_t>(k)];
      ++next;  // this very character
      if (next < pending.size()) {
        closesHere[pending[next]] = true;
        ++next;
        std::size_t prefix = 0;
        bool dim = false;
        bool blink = false;
        const std::string& so = out.coloured;
        if (so.size() >= 2 && (so.ends_with("%*") || so.ends_with("*%"))) {
          prefix = 2;
          dim = blink = true;
        } else if (so.ends_with('*')) {
          prefix = 1;
          dim = true;
        } else if (so.ends_with('%')) {
          prefix = 1;
          blink = true;
        }
        out.coloured.resize(out.coloured.size() - prefix);
        out.plain.resize(out.plain.size() - prefix);
        const int color = kColorCodes[static_cast<std::size_t>(k)].color - (dim ? 8 : 0);
        out.coloured += kReset;
        out.coloured += SequenceFor(door, color, background, blink);
        continue;
      }
    }
    out.coloured.push_back(ch);
    out.plain.push_back(ch);
  }
  return out;
}

}  // namespace

ColorHalves ColorSequence(const SessionRecord& rec, int foreground, int background) {
  if (rec.GraphicsOn == 0) return {std::string(kEsc) + "[1;37;", "40m"};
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

  const std::string callSequence = SequenceFor(door, foreground, background, blink != 0);
  // Without colour codes the coloured copy is the call's sequence and the
  // text itself, so neither copy is built: this runs for every line shown.
  const bool codes = colorCodes != 0 && rec.SkipColorCodes == 0;
  Copies copies;
  if (codes) copies = ColourPass(door, text, callSequence, background);
  // One call only; cleared before any send, which may end the door.
  rec.SkipColorCodes = 0;
  const std::string& plain = codes ? copies.plain : text;

  rec.CursorRow = static_cast<std::int16_t>(std::clamp<int>(rec.CursorRow, 1, kLastRow));
  rec.CursorColumn =
      static_cast<std::int16_t>(std::clamp<int>(rec.CursorColumn, 1, kLastColumn));

  if (center == 1 && plain.size() <= static_cast<std::size_t>(kLastColumn)) {
    const int spare = kLastColumn - static_cast<int>(plain.size());
    rec.CursorColumn = static_cast<std::int16_t>(spare > 1 ? spare / 2 : 1);
  }

  // What the caller gets, built where it fits (a line of text does) in a
  // buffer of this call's own: the routine runs for every piece shown, and
  // may run again inside itself (a lost carrier's message).
  ShortText callerCopy;
  if (rec.AnsiTerminal == kYes) {
    char number[16];
    callerCopy.Append(kEsc).Append("[").Append(NumberText(rec.CursorRow, number)).Append(";");
    callerCopy.Append(NumberText(rec.CursorColumn, number)).Append("f");
    if (rec.GraphicsOn != kYes) {
      callerCopy.Append(plain);
    } else if (codes) {
      callerCopy.Append(copies.coloured);
    } else {
      callerCopy.Append(callSequence).Append(text);
    }
    callerCopy.Append(kReset);
  } else {
    callerCopy.Append(plain);
  }

  ScreenModel& local = door.CallerScreen();
  local.SetCursor(rec.CursorRow, rec.CursorColumn);
  local.Write(callerCopy.View());

  if (rec.LocalMode == 0) {
    if (beep != 0) callerCopy.Append("\a");
    door.serial.SerialSendText(callerCopy.View());
  }

  rec.CursorColumn = static_cast<std::int16_t>(
      std::min<std::size_t>(static_cast<std::size_t>(rec.CursorColumn) + plain.size(),
                            kLastColumn));

  if (lineEnd != 0) NewLines(door, 1);

  door.screen.SetAttribute(kPlainAttribute);
  door.CallerScreen().SetAttribute(kPlainAttribute);
  return text;
}

namespace {

void LineEnds(Door& door, int count, bool scrollLocal) {
  if (count < 1) return;
  SessionRecord& rec = door.rec;
  for (int i = 0; i < count; ++i) {
    if (rec.LocalMode == 0) door.serial.SerialSendText(kCrLf);
    ScreenModel& local = door.CallerScreen();
    if (scrollLocal || rec.CursorRow < kLastRow) {
      local.LineEnd();
    } else {
      local.Write("\r");
    }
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

}  // namespace

void NewLines(Door& door, int count) { LineEnds(door, count, true); }

void PromptLineEnd(Door& door) { LineEnds(door, 1, false); }

}  // namespace gazette
