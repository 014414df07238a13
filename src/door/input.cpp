// The input routine: the door's only way of reading keys, and the heartbeat
// that keeps the call supervised while the door waits for an answer.
#include "door/input.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "door/exit.h"
#include "door/key_code.h"
#include "door/supervision.h"
#include "door/waits.h"
#include "screen/display.h"
#include "screen/local_backspace.h"
#include "screen/status_line.h"
#include "session/door.h"

namespace gazette {

namespace {

constexpr int kInputPlace = 9906;
constexpr std::size_t kWrappedLinesMax = 20;
// The most an answer can show: the wrapped lines and the current one. A
// caller sending one endless word (which never wraps) must not make the
// door hold, and search, an answer that grows without end.
constexpr std::size_t kLongestAnswer = (kWrappedLinesMax + 1) * 80;
constexpr std::int32_t kSecondsPerDay = 86400;
constexpr int kBackspace = 8;
constexpr int kEnter = 13;
// What most terminals send for their Backspace key.
constexpr int kDelete = 127;
// About one tick of the PC timer: the pause after a wait that woke for
// nothing.
constexpr std::int64_t kTickMs = 55;

// What one call keeps between its turns.
struct InputState {
  int maxLength = 0;
  std::int64_t timeLimit = 0;  // absolute value, 0 = none
  int echoForeground = 0;
  int echoBackground = 0;
  int returnAtMax = 0;
  int echo = 0;
  std::int32_t startTime = 0;
  int startColumn = 1;
  std::vector<std::string> wrapped;  // parts moved off earlier lines, in order
  std::size_t wrappedLength = 0;
  bool refreshed = false;

  std::size_t AnswerLength(const Door& door) const {
    return door.rec.InputLine.size() + wrappedLength;
  }
};

// One step back of the shared cursor, as the local screen's backspace does.
void StepBack(int& row, int& column) {
  if (column > 1) {
    --column;
  } else if (row > 1) {
    --row;
    column = 80;
  }
}

void Backspace(Door& door, InputState& s) {
  SessionRecord& r = door.rec;
  if (!r.InputLine.empty()) {
    int row = r.CursorRow;
    int column = r.CursorColumn;
    // The shared position moves back even when the local screen is off, so
    // that the next echo lands where the caller's cursor is.
    if (r.LocalDisplay == kYes) {
      LocalBackspace(door.screen, row, column);
    } else {
      StepBack(row, column);
      // The caller's screen kept while the local one is off loses it too.
      ScreenModel& hidden = door.hiddenScreen;
      hidden.PutCell(row, column, Cell{' ', hidden.At(row, column).attr});
      hidden.SetCursor(row, column);
    }
    r.CursorRow = static_cast<std::int16_t>(row);
    r.CursorColumn = static_cast<std::int16_t>(column);
    if (r.LocalMode == 0) door.serial.SerialSendText("\b \b");
    r.InputLine.pop_back();
    door.screen.SetCursor(r.CursorRow, r.CursorColumn);
    door.screen.SetCursorVisible(true);
  }
  if (r.InputLine.empty() && !s.wrapped.empty()) {
    r.InputLine = s.wrapped.back();
    const int length = static_cast<int>(r.InputLine.size());
    const int column = s.wrapped.size() == 1 ? length + s.startColumn : length + 1;
    const int row = r.CursorRow > 1 ? r.CursorRow - 1 : 1;
    s.wrapped.pop_back();
    s.wrappedLength -= r.InputLine.size();
    DisplayText(door, "", 15, 0, 0, 0, row, column > 80 ? 80 : column);
  }
}

// Moves the word being typed to the next line when the cursor reached the
// right edge; a line without a blank stays as it is.
void Wrap(Door& door, InputState& s) {
  SessionRecord& r = door.rec;
  if (r.CursorColumn < 80) return;
  const std::size_t blank = r.InputLine.rfind(' ');
  if (blank == std::string::npos) return;
  const std::string word = r.InputLine.substr(blank + 1);
  s.wrapped.push_back(r.InputLine.substr(0, blank + 1));
  s.wrappedLength += blank + 1;
  r.CursorColumn = static_cast<std::int16_t>(r.CursorColumn - r.InputLine.size() + blank + 1);
  // A plain terminal is not positioned by the display routine: step its
  // cursor back over the word so the blanks below erase it there too.
  if (r.AnsiTerminal != kYes && r.LocalMode == 0 && !word.empty()) {
    door.serial.SerialSendText(std::string(word.size(), '\b'));
  }
  r.SkipColorCodes = 1;
  DisplayText(door, std::string(word.size(), ' '), s.echoForeground, s.echoBackground, 0, 0,
              r.CursorRow, r.CursorColumn, 1);
  r.SkipColorCodes = 1;
  DisplayText(door, word, s.echoForeground, s.echoBackground);
  r.InputLine = word;
}

// The answer is complete: one line end (unless a prompt asked for none) and
// the wrapped parts joined in front of the current line.
void Finish(Door& door, InputState& s) {
  SessionRecord& r = door.rec;
  if (r.PromptPending == 1) {
    r.PromptPending = 0;
  } else {
    NewLines(door, 1);
  }
  std::string answer;
  for (const std::string& part : s.wrapped) answer += part;
  r.InputLine = answer + r.InputLine;
}

// Adds one printable character; true when the answer is complete.
bool AddCharacter(Door& door, InputState& s, char ch) {
  SessionRecord& r = door.rec;
  r.LastKeyTime = SecondsOfDay(door);
  r.SkipColorCodes = 1;
  const bool full = s.maxLength > 0 && s.AnswerLength(door) == std::size_t(s.maxLength);
  // With the wrapped-line store full, a character that would need one more
  // wrap is refused like one past the length limit.
  const bool storeFull =
      (s.echo == 1 && s.wrapped.size() == kWrappedLinesMax && r.CursorColumn >= 79) ||
      s.AnswerLength(door) >= kLongestAnswer;
  if ((full && s.returnAtMax == 0) || storeFull) {
    // The bell alone: nothing on either screen changes, and a caller who
    // types on gets one byte back for each refused one, not a repaint.
    if (r.LocalMode == 0) door.serial.SerialSendText("\a");
    r.SkipColorCodes = 0;
    return false;
  }
  if (s.echo == 1) DisplayText(door, std::string(1, ch), s.echoForeground, s.echoBackground);
  r.SkipColorCodes = 0;
  r.InputLine.push_back(ch);
  Wrap(door, s);
  return s.maxLength > 0 && s.AnswerLength(door) >= std::size_t(s.maxLength) &&
         s.returnAtMax == 1;
}

std::int64_t MillisecondOfDay(const LocalTime& t) {
  return static_cast<std::int64_t>(t.SecondOfDay()) * 1000 + t.millisecond;
}

std::int32_t SecondsSince(Door& door, std::int32_t start) {
  std::int32_t elapsed = SecondsOfDay(door) - start;
  if (elapsed < 0) elapsed += kSecondsPerDay;
  return elapsed;
}

// One turn of the loop; true when the call must return. `found` tells
// whether any input came in this turn, including a byte that is then
// ignored: more may be waiting behind it, read already from the line.
bool Turn(Door& door, InputState& s, bool& found) {
  SessionRecord& r = door.rec;
  CheckLimits(door, r.LastKeyTime);

  if (SecondsOfDay(door) % 30 == 0) {
    if (!s.refreshed) {
      StatusLine(door);
      s.refreshed = true;
    }
  } else {
    s.refreshed = false;
  }

  if (r.LocalMode == 0 && door.serial.SerialCarrier() != 0) HandleCarrierLoss(door);
  // A local session has no line to lose, but the host's hang-up or
  // termination signal still reaches the unopened link; without this check
  // a local door would ignore it until the keyboard timeout.
  if (r.LocalMode != 0 && !door.os.link.IsOpen() && !door.os.link.Carrier()) {
    HandleCarrierLoss(door);
  }

  int caller = 0;
  bool callerSent = false;
  if (r.LocalMode == 0) {
    if (const std::optional<std::uint8_t> byte = door.serial.SerialTakeChar()) {
      callerSent = true;
      // A cursor key or a terminal's answer is no typing: neither echoed
      // nor taken, whole.
      if (!door.callerEscapes.Swallow(*byte, MillisecondOfDay(door.os.clock.Now()))) {
        caller = *byte;
      }
    }
    if (caller != 0) KeyCode(door, std::string(1, static_cast<char>(caller)));
  }
  const std::string key = door.os.console.ReadKey();
  const int local = key.empty() ? -1 : static_cast<unsigned char>(key[0]);
  found = callerSent || !key.empty();

  // The local keyboard's DEL already arrives as Backspace.
  if (caller == kBackspace || caller == kDelete || local == kBackspace) {
    Backspace(door, s);
  } else if (caller == kEnter || local == kEnter) {
    Finish(door, s);
    return true;
  } else if (caller > 31 || local > 31) {
    if (caller <= 127 && local <= 127) {
      // A printable local key wins over the caller's character of the
      // same turn.
      const char ch = static_cast<char>(local > 31 ? local : caller);
      if (AddCharacter(door, s, ch)) {
        Finish(door, s);
        return true;
      }
    }
  }

  if (!key.empty()) {
    r.LastKeyTime = SecondsOfDay(door);
    const std::int16_t code = KeyCode(door, key);
    if (door.localKeys != nullptr && door.localKeys(door, code)) return true;
  }

  if (s.timeLimit != 0 && SecondsSince(door, s.startTime) > s.timeLimit) {
    r.InputLine = "-1";
    return true;
  }
  return false;
}

void Run(Door& door, InputState& s, std::string_view prompt, int promptForeground,
         int promptBackground, int promptRow, int promptColumn) {
  SessionRecord& r = door.rec;
  door.screen.SetCursorVisible(true);
  r.InputLine.clear();
  r.LastKeyTime = SecondsOfDay(door);
  s.startTime = SecondsOfDay(door);
  DisplayText(door, prompt, promptForeground, promptBackground, 0, 0, promptRow, promptColumn, 0,
              0, 0, 1);
  // Where the answer itself begins: a first line brought back by backspace
  // must end where it was typed, after the prompt.
  s.startColumn = r.CursorColumn;
  // Set when the last wait came back early; if the turn after it finds
  // nothing, something readable that this loop does not read (the caller's
  // line in a local session) must not turn the wait into a spin.
  bool emptyWake = false;
  for (;;) {
    const std::int64_t turnStart = MillisecondOfDay(door.os.clock.Now());
    bool found = false;
    if (Turn(door, s, found)) return;
    if (found) {
      emptyWake = false;
      continue;
    }
    // Nothing came: sleep until input arrives or the clock reaches the
    // whole second after the one this turn looked at, the unit every
    // supervision rule counts in. A turn that itself took that long (an idle
    // re-open waits) goes on at once, so no second goes unchecked.
    const std::int64_t nextSecond = turnStart / 1000 * 1000 + 1000;
    const std::int64_t now = MillisecondOfDay(door.os.clock.Now());
    if (now < turnStart || now >= nextSecond) continue;
    door.FlushOutput();
    if (emptyWake) {
      door.os.clock.Sleep(std::min(kTickMs, nextSecond - now));
      emptyWake = false;
      continue;
    }
    door.os.waiter.WaitForInput(nextSecond - now);
    const std::int64_t woke = MillisecondOfDay(door.os.clock.Now());
    emptyWake = woke >= now && woke < nextSecond;
  }
}

}  // namespace

void GetInput(Door& door, int maxLength, std::int32_t timeLimit, int echoForeground,
              int echoBackground, int returnAtMax, std::string_view prompt,
              int promptForeground, int promptBackground, int promptRow, int promptColumn,
              int echo) {
  InputState s;
  s.maxLength = maxLength;
  s.timeLimit = std::llabs(static_cast<long long>(timeLimit));
  s.echoForeground = echoForeground;
  s.echoBackground = echoBackground;
  s.returnAtMax = returnAtMax;
  s.echo = echo;
  AtPlace(door, kInputPlace, [&] {
    Run(door, s, prompt, promptForeground, promptBackground, promptRow, promptColumn);
  });
}

}  // namespace gazette
