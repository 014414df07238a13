#include "screen/display.h"

#include <algorithm>
#include <array>
#include <cstdint>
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
constexpr char kCrLf[] = "\r\n";
constexpr char kReset[] = "\x1b[0m";

// Output rows 1-23 belong to the door; 24-25 to the sysop's status line.
constexpr int kLastRow = 23;
constexpr int kLastColumn = 80;

// Bright white on black: what the direct screen writes use after each call.
constexpr std::uint8_t kPlainAttribute = 0x0F;

// One in-text colour code: the code character and its full-intensity colour.
struct ColorCode {
  char code;
  int color;
};
constexpr ColorCode kColorCodes[] = {
    {'@', 11}, {'^', 12}, {'|', 13}, {'{', 14}, {'}', 15}, {'~', 9}, {'`', 10},
};

// PC colour numbers 0-7 to the digits of the ANSI colours (black, blue,
// green, cyan, red, magenta, brown, white).
constexpr char kAnsiDigit[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};

// The select-graphic-rendition sequence a text starts with: its bytes and
// the numbers each of its parts sets, so that the local screen can take
// the numbers without reading the bytes back.
struct Sequence {
  int parts = 0;
  int values[2][3];  // the first `parts` of them
  char bytes[20];    // the first `size` of them
  std::size_t size = 0;
  std::string_view View() const { return std::string_view(bytes, size); }

  // ESC [ lead ; 3f ; 4b m
  void Add(int lead, int foreground, int background) {
    values[parts][0] = lead;
    values[parts][1] = 30 + (kAnsiDigit[foreground] - '0');
    values[parts][2] = 40 + (kAnsiDigit[background] - '0');
    ++parts;
    const char part[] = {'\x1b', '[', static_cast<char>('0' + lead), ';', '3', kAnsiDigit[foreground],
                         ';', '4', kAnsiDigit[background], 'm'};
    std::copy(std::begin(part), std::end(part), bytes + size);
    size += sizeof part;
  }
};

// The sequence for a PC colour pair: bright white on black without
// graphics, or for a colour out of range. A blinking bold sequence is
// doubled with "5" in the copy's attribute digit so bold and blink both
// hold; a normal one has its own attribute digit replaced.
Sequence SequenceFor(const SessionRecord& rec, int foreground, int background, bool blink) {
  int lead = 1;
  int colour = 7;
  int back = 0;
  if (rec.GraphicsOn != 0) {
    if (foreground >= 0 && foreground <= 15) {
      lead = foreground >= 8 ? 1 : 0;
      colour = foreground & 7;
    }
    if (background >= 1 && background <= 7) back = background;
  }
  Sequence sequence;
  if (blink && lead == 1) sequence.Add(1, colour, back);
  sequence.Add(blink ? 5 : lead, colour, back);
  return sequence;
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
  ShortText& Push(char ch) {
    if (spill_.empty() && size_ < sizeof inline_) {
      inline_[size_++] = ch;
    } else {
      if (spill_.empty()) spill_.assign(inline_, size_);
      spill_.push_back(ch);
    }
    return *this;
  }
  std::size_t Size() const { return spill_.empty() ? size_ : spill_.size(); }
  // Drops the last `count` characters.
  void Shrink(std::size_t count) {
    if (spill_.empty()) {
      size_ -= count;
    } else {
      spill_.resize(spill_.size() - count);
    }
  }
  std::string_view View() const { return spill_.empty() ? std::string_view(inline_, size_) : spill_; }

 private:
  char inline_[240];
  std::size_t size_ = 0;
  std::string spill_;
};

// ESC [ row ; column f, the positions (1-23 and 1-80) in decimal as
// PlainNumber writes them, put together in `out`.
std::string_view Positioning(int row, int column, char (&out)[16]) {
  static_assert(kLastRow < 100 && kLastColumn < 100, "two digits at most");
  std::size_t at = 0;
  const auto number = [&](int value) {
    if (value >= 10) out[at++] = static_cast<char>('0' + value / 10);
    out[at++] = static_cast<char>('0' + value % 10);
  };
  out[at++] = '\x1b';
  out[at++] = '[';
  number(row);
  out[at++] = ';';
  number(column);
  out[at++] = 'f';
  return std::string_view(out, at);
}

// Indexes into kColorCodes by character, -1 for an ordinary one.
constexpr std::array<std::int8_t, 256> kCodeIndex = [] {
  std::array<std::int8_t, 256> table{};
  table.fill(-1);
  for (std::size_t k = 0; k < std::size(kColorCodes); ++k) {
    table[static_cast<unsigned char>(kColorCodes[k].code)] = static_cast<std::int8_t>(k);
  }
  return table;
}();

int CodeIndex(char ch) { return kCodeIndex[static_cast<unsigned char>(ch)]; }

// The coloured and the plain copy of a text, built side by side, and the
// coloured one's steps in the order they were made: runs of text and colour
// switches, each by where its bytes lie in the copy, so that the local
// screen can take a switch's numbers instead of its bytes. A text with more
// steps than are kept has the local screen read the whole copy.
struct Copies {
  // Left uninitialised until made (there is room for many).
  struct Step {
    std::size_t from;
    std::size_t to;
    bool text;
    bool reset;  // a switch that begins with ESC [0m
    int parts;
    int values[2][3];
  };
  static constexpr std::size_t kMostSteps = 24;

  Copies() {}  // the steps stay unset until made

  ShortText coloured;
  ShortText plain;
  std::array<Step, kMostSteps> steps;
  std::size_t count = 0;
  bool overflow = false;

  void Switch(bool reset, const Sequence& sequence) {
    const std::size_t from = coloured.Size();
    if (reset) coloured.Append(kReset);
    coloured.Append(sequence.View());
    if (count == kMostSteps) {
      overflow = true;
      return;
    }
    Step& step = steps[count++];
    step.from = from;
    step.to = coloured.Size();
    step.text = false;
    step.reset = reset;
    step.parts = sequence.parts;
    std::copy(&sequence.values[0][0], &sequence.values[0][0] + 6, &step.values[0][0]);
  }
  void Literal(char ch) {
    coloured.Push(ch);
    plain.Push(ch);
    if (count > 0 && steps[count - 1].text) {
      steps[count - 1].to = coloured.Size();
    } else if (count == kMostSteps) {
      overflow = true;
    } else {
      Step& step = steps[count++];
      step.from = coloured.Size() - 1;
      step.to = coloured.Size();
      step.text = true;
    }
  }
  // The last `count` characters, all of them written as text, go again.
  void Unwrite(std::size_t characters) {
    coloured.Shrink(characters);
    plain.Shrink(characters);
    if (count > 0 && steps[count - 1].text) steps[count - 1].to -= characters;
  }
};

// The colour-code pass, in one sweep. A code character pairs with the next
// unused occurrence of itself, so the occurrences of one character pair up
// in order (first with second, third with fourth) and a last one left over
// is shown as it is; the prefix of an opening one is the "%"/"*" text just
// written (inserted sequences end in "m", so they never count as prefix);
// the scan goes on inside the coded text, so codes nest, and the closing
// character's place receives the switch back to the call's colours. Sweeping
// once keeps a long text with many codes linear.
void ColourPass(const Door& door, std::string_view text, const Sequence& call, int background,
                Copies& out) {
  out.Switch(false, call);
  // How many of each code character the text holds, and how many of them
  // the sweep has passed.
  std::array<std::size_t, std::size(kColorCodes)> total{};
  std::array<std::size_t, std::size(kColorCodes)> passed{};
  for (const char ch : text) {
    const int k = CodeIndex(ch);
    if (k >= 0) ++total[static_cast<std::size_t>(k)];
  }

  for (const char ch : text) {
    const int k = CodeIndex(ch);
    if (k >= 0) {
      std::size_t& n = passed[static_cast<std::size_t>(k)];
      const bool closing = n % 2 == 1;
      ++n;
      if (closing) {
        out.Switch(true, call);
        continue;
      }
      if (n < total[static_cast<std::size_t>(k)]) {
        std::size_t prefix = 0;
        bool dim = false;
        bool blink = false;
        const std::string_view so = out.coloured.View();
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
        out.Unwrite(prefix);
        const int color = kColorCodes[static_cast<std::size_t>(k)].color - (dim ? 8 : 0);
        out.Switch(true, SequenceFor(door.rec, color, background, blink));
        continue;
      }
    }
    out.Literal(ch);
  }
}

// The local copy of what an ANSI caller gets: the same as Write of the
// caller's bytes (positioning, colour switches and text, the reset), with
// the switches' numbers taken as they are instead of from their bytes. Only
// while the model has no sequence pending do the two agree; after a text
// that leaves one pending (it holds an ESC) the bytes go in instead.
// `bytes` are the switch's: the reset when it has one, then the sequence's.
void Switch(ScreenModel& local, bool reset, int parts, const int (&values)[2][3],
            std::string_view bytes) {
  if (!local.BetweenSequences()) {
    local.Write(bytes);
    return;
  }
  if (reset) local.Rendition({0});
  for (int i = 0; i < parts; ++i) {
    const int* v = values[i];
    local.Rendition({v[0], v[1], v[2]});
  }
}

void EndMirror(ScreenModel& local) {
  if (local.BetweenSequences()) {
    local.Rendition({0});
  } else {
    local.Write(kReset);
  }
}

// A text without colour codes, after `call` when the caller has graphics.
void MirrorPieces(ScreenModel& local, int row, int column, const Sequence* call,
                  std::string_view text) {
  local.SetCursor(row, column);
  if (call != nullptr) Switch(local, false, call->parts, call->values, call->View());
  local.Write(text);
  EndMirror(local);
}

// A text with colour codes, step by step.
void MirrorSteps(ScreenModel& local, int row, int column, const Copies& copies) {
  local.SetCursor(row, column);
  const std::string_view coloured = copies.coloured.View();
  for (std::size_t i = 0; i < copies.count; ++i) {
    const Copies::Step& step = copies.steps[i];
    const std::string_view bytes = coloured.substr(step.from, step.to - step.from);
    if (step.text) {
      local.Write(bytes);
    } else {
      Switch(local, step.reset, step.parts, step.values, bytes);
    }
  }
  EndMirror(local);
}

// DisplayText, all but the returned copy of the text; `copies` is where
// the colour-code pass builds its copies, null when the codes are not
// taken.
void Present(Door& door, std::string_view textIn, int foreground, int background, int blink,
             int beep, int row, int column, int lineEnd, int center, int letterCase,
             Copies* copies, std::string* converted) {
  SessionRecord& rec = door.rec;
  if (row != 0) rec.CursorRow = static_cast<std::int16_t>(std::clamp(row, -32768, 32767));
  if (column != 0)
    rec.CursorColumn = static_cast<std::int16_t>(std::clamp(column, -32768, 32767));

  std::string cased;
  std::string_view text = textIn;
  if (letterCase == 1) {
    cased = ToUpperAscii(textIn);
    text = cased;
  } else if (letterCase == -1) {
    cased = ToLowerAscii(textIn);
    text = cased;
  }
  if (converted != nullptr) converted->assign(text);

  const Sequence callSequence = SequenceFor(door.rec, foreground, background, blink != 0);
  // Without colour codes the coloured copy is the call's sequence and the
  // text itself, so neither copy is built: this runs for every line shown.
  const bool codes = copies != nullptr;
  if (codes) ColourPass(door, text, callSequence, background, *copies);
  // One call only; cleared before any send, which may end the door.
  rec.SkipColorCodes = 0;
  const std::string_view plain = codes ? copies->plain.View() : text;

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
  ScreenModel& local = door.CallerScreen();
  local.SetCursor(rec.CursorRow, rec.CursorColumn);
  if (rec.AnsiTerminal == kYes) {
    char positioning[16];
    callerCopy.Append(Positioning(rec.CursorRow, rec.CursorColumn, positioning));
    const bool graphics = rec.GraphicsOn == kYes;
    if (!graphics) {
      callerCopy.Append(plain);
    } else if (codes) {
      callerCopy.Append(copies->coloured.View());
    } else {
      callerCopy.Append(callSequence.View()).Append(text);
    }
    callerCopy.Append(kReset);
    if (!local.BetweenSequences()) {
      local.Write(callerCopy.View());
    } else if (!graphics || !codes) {
      MirrorPieces(local, rec.CursorRow, rec.CursorColumn, graphics ? &callSequence : nullptr, plain);
    } else if (!copies->overflow) {
      MirrorSteps(local, rec.CursorRow, rec.CursorColumn, *copies);
    } else {
      local.Write(callerCopy.View());
    }
  } else {
    callerCopy.Append(plain);
    local.Write(callerCopy.View());
  }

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
}

void Show(Door& door, std::string_view text, int foreground, int background, int blink, int beep,
          int row, int column, int lineEnd, int center, int letterCase, int colorCodes,
          std::string* converted) {
  if (colorCodes != 0 && door.rec.SkipColorCodes == 0) {
    // On the stack only for a text with codes: it is large, most have none.
    Copies copies;
    Present(door, text, foreground, background, blink, beep, row, column, lineEnd, center,
            letterCase, &copies, converted);
  } else {
    Present(door, text, foreground, background, blink, beep, row, column, lineEnd, center,
            letterCase, nullptr, converted);
  }
}

}  // namespace

ColorHalves ColorSequence(const SessionRecord& rec, int foreground, int background) {
  // ESC [ l ; 3 f ;  and  4 b m
  const Sequence sequence = SequenceFor(rec, foreground, background, false);
  const std::string_view whole = sequence.View();
  return {std::string(whole.substr(0, 7)), std::string(whole.substr(7))};
}

std::string DisplayText(Door& door, std::string_view text, int foreground, int background,
                        int blink, int beep, int row, int column, int lineEnd, int center,
                        int letterCase, int colorCodes) {
  std::string shown;
  Show(door, text, foreground, background, blink, beep, row, column, lineEnd, center, letterCase,
       colorCodes, &shown);
  return shown;
}

void ShowText(Door& door, std::string_view text, int foreground, int background, int blink,
              int beep, int row, int column, int lineEnd, int center, int letterCase,
              int colorCodes) {
  Show(door, text, foreground, background, blink, beep, row, column, lineEnd, center, letterCase,
       colorCodes, nullptr);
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
