#include "screen/status_line.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/text.h"
#include "session/door.h"
#include "session/time_accounting.h"

namespace gazette {

namespace {

constexpr std::uint8_t kStatusAttribute = 0x70;  // black on white
constexpr std::uint8_t kNodeAttribute = 0x4E;    // yellow on red
constexpr std::uint8_t kFlagAttribute = 0xF0;    // blinking black on white
constexpr std::uint8_t kPlainAttribute = 0x0F;   // bright white on black
constexpr int kTopRow = 24;
constexpr int kBottomRow = 25;

// Writes at a running column on one status row, as the direct screen
// output does with its cursor.
struct RowWriter {
  ScreenModel& screen;
  int row;
  int column;

  void Put(std::string_view text, std::uint8_t attr) {
    screen.PutText(row, column, text, attr);
    column += static_cast<int>(text.size());
  }
};

// Prepares rows 24-25 for drawing: cursor hidden, window widened, both
// rows blank in black on white.
void BeginDrawing(Door& door) {
  door.screen.SetCursorVisible(false);
  door.screen.SetWindow(1, kBottomRow);
  static constexpr std::string_view blanks =
      "                                                                                ";
  static_assert(blanks.size() == 80);
  door.screen.PutText(kTopRow, 1, blanks, kStatusAttribute);
  door.screen.PutText(kBottomRow, 1, blanks, kStatusAttribute);
}

// Gives the screen back to the door's output: rows 1-23, bright white, the
// cursor where the next output goes.
void EndDrawing(Door& door) {
  door.screen.SetWindow(1, 23);
  door.screen.SetAttribute(kPlainAttribute);
  door.screen.SetCursor(door.rec.CursorRow, door.rec.CursorColumn);
  door.screen.SetCursorVisible(true);
}

// The node number in yellow on red, padded to two places for nodes below 10.
void PutNode(Door& door, RowWriter& w) {
  std::string node = PlainNumber(door.rec.NodeNumber);
  if (door.rec.NodeNumber < 10) node += ' ';
  w.Put(node, kNodeAttribute);
}

// A minute count right-aligned to end in column 73: four digits from column
// 70 above 999, else three blank-padded places from column 71. Wider values
// keep their starting column.
void PutMinutes(ScreenModel& screen, int row, long minutes) {
  std::string digits = PlainNumber(minutes);
  if (minutes > 999) {
    screen.PutText(row, 70, digits, kStatusAttribute);
    return;
  }
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), ' ');
  screen.PutText(row, 71, digits, kStatusAttribute);
}

// The call count as the information page shows it: thousands separated by a
// comma, two or three bare digits, or the printed form for 0-9 and negatives.
std::string TimesOnText(long timesOn) {
  if (timesOn >= 1000) {
    const std::string digits = PlainNumber(timesOn);
    return digits.substr(0, digits.size() - 3) + "," + digits.substr(digits.size() - 3);
  }
  if (timesOn >= 10) return PlainNumber(timesOn);
  return PrintedNumber(timesOn);
}

// The program's name centred in 79 columns, a half to the even neighbour.
int CentredColumn(std::size_t length) {
  const long spare = 79 - static_cast<long>(std::min<std::size_t>(length, 10000));
  long column = spare >= 0 ? spare / 2 : -((1 - spare) / 2);  // floor of spare / 2
  if (spare % 2 != 0 && column % 2 != 0) ++column;            // x.5 to the even neighbour
  return static_cast<int>(column);
}

// Where the program's name goes: centred, or two columns on when the
// caller's name reaches past that.
int ProgramNameColumn(int currentColumn, std::size_t length) {
  const int column = CentredColumn(length);
  return currentColumn > column ? currentColumn + 2 : column;
}

// The speed and the caller's name, from `start`, cut where they would crowd
// the program's name. One that would reach either of the two columns just
// before the centred program name is cut to leave both blank; a longer one,
// which pushes the program's name two columns on, is cut where the program's
// name then ends in column 68 at the latest, a blank before the minutes
// (four digits from column 70). So two blanks stand between the name and
// the program's name, and nothing is written over either.
std::string_view CutBeforeProgramName(std::string_view who, int start, std::size_t programLength) {
  const long centred = CentredColumn(programLength);
  const long end = start + static_cast<long>(who.size());  // the column after it
  long limit = end;
  if (end > centred - 2 && end <= centred) {
    limit = centred - 2;
  } else if (end > centred) {
    // The program's name at limit + 2 ends in column 68 at the latest.
    const long pushed = 67 - static_cast<long>(std::min<std::size_t>(programLength, 10000));
    if (pushed > centred) limit = std::min(end, pushed);
  }
  return who.substr(0, static_cast<std::size_t>(std::max(0L, limit - start)));
}

void DrawInformationPage(Door& door, const LocalTime& now) {
  const SessionRecord& rec = door.rec;
  BeginDrawing(door);

  RowWriter top{door.screen, kTopRow, 1};
  PutNode(door, top);
  // A remote call that the drop file called local (a link the host named
  // carries it) shows the speed as the host wrote it: LOCAL is what the
  // call is not, and never carries the error-correction mark.
  const bool remote = rec.LocalMode == 0;
  const std::string& speed =
      remote && rec.ConnectSpeed == "LOCAL" && !door.host.speedWord.empty() ? door.host.speedWord : rec.ConnectSpeed;
  std::string who = "(" + speed;
  if (remote && rec.ErrorCorrecting != 0 && speed != "LOCAL") who += "E";
  who += ") " + rec.UserName;
  const std::string program = rec.ProgramName + rec.ProgramVersion;
  top.Put(CutBeforeProgramName(who, top.column, program.size()), kStatusAttribute);

  top.column = ProgramNameColumn(top.column, program.size());
  top.Put(program, kStatusAttribute);

  PutMinutes(door.screen, kTopRow, rec.MinutesOnline);
  if ((rec.DropFileType == kDropPcboardSys || rec.DropFileType == kDropUsersSys) &&
      !rec.SysopFlagChar.empty()) {
    door.screen.PutText(kTopRow, 74, rec.SysopFlagChar.substr(0, 1), kFlagAttribute);
  }
  door.screen.PutText(kTopRow, 75, rec.TimeOn, kStatusAttribute);

  ScreenModel& s = door.screen;
  s.PutText(kBottomRow, 1, rec.AnsiTerminal == kYes ? "G" : "A", kStatusAttribute);
  s.PutText(kBottomRow, 3, "(" + rec.LastDateOn + ")  ", kStatusAttribute);
  // The number in the parentheses has no source in the record; it shows 0.
  s.PutText(kBottomRow, 15, "Sec(0)=" + PlainNumber(rec.SecurityLevel), kStatusAttribute);
  s.PutText(kBottomRow, 27,
            "Times On=" + TimesOnText(rec.TimesOn) + "  Up:Dn=" + PlainNumber(rec.Uploads) +
                ":" + PlainNumber(rec.Downloads),
            kStatusAttribute);
  s.PutText(kBottomRow, 60, "HOME=Help", kStatusAttribute);
  PutMinutes(door.screen, kBottomRow, rec.MinutesRemaining);
  s.PutText(kBottomRow, 75, now.HourMinute(), kStatusAttribute);

  EndDrawing(door);
}

std::string YesNo(std::int16_t flag) { return flag == kYes ? "Y" : "N"; }

void DrawHelpPage(Door& door) {
  const SessionRecord& rec = door.rec;
  BeginDrawing(door);

  RowWriter top{door.screen, kTopRow, 1};
  PutNode(door, top);
  std::string legend;
  if (rec.DropFileType == kDropPcboardSys || rec.DropFileType == kDropUsersSys) {
    legend = "ALT-N = NEXT   ALT-X = DOS    \x18 = Time+   \x19 = Time-   "
             "\x1a = Level+   \x1b = Level-";
  } else {
    legend = " \x18 = Add Time     \x19 = Subtract Time     \x1a = Add Level     "
             "\x1b = Subtract Level ";
  }
  top.Put(legend, kStatusAttribute);

  ScreenModel& s = door.screen;
  s.PutText(kBottomRow, 1,
            "  F3=Print[ ]  F4=Page[ ]  F5=Shell  F7=Alarm[ ]  F8=Dump  F9=Display  F10=Chat",
            kStatusAttribute);
  s.PutText(kBottomRow, 12, YesNo(rec.PrinterOn), kStatusAttribute);
  s.PutText(kBottomRow, 24, YesNo(rec.PageBell), kStatusAttribute);
  s.PutText(kBottomRow, 47, YesNo(rec.CallerAlarm), kStatusAttribute);

  EndDrawing(door);
}

// Everything DrawInformationPage shows is drawn from these values; they are
// put down one after the other, each text with its length, so that equal
// records mean an equal page.
void InformationInputs(const Door& door, const LocalTime& now, std::string& out) {
  const SessionRecord& rec = door.rec;
  out.clear();
  const auto value = [&out](auto v) {
    static_assert(std::is_arithmetic_v<decltype(v)>);
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
  };
  const auto text = [&](std::string_view t) {
    value(t.size());
    out.append(t);
  };
  value(rec.NodeNumber);
  value(rec.LocalMode);
  text(rec.ConnectSpeed);
  text(door.host.speedWord);
  value(rec.ErrorCorrecting);
  text(rec.UserName);
  text(rec.ProgramName);
  text(rec.ProgramVersion);
  value(rec.MinutesOnline);
  value(rec.DropFileType);
  text(rec.SysopFlagChar);
  text(rec.TimeOn);
  value(rec.AnsiTerminal);
  text(rec.LastDateOn);
  value(rec.SecurityLevel);
  value(rec.TimesOn);
  value(rec.Uploads);
  value(rec.Downloads);
  value(rec.MinutesRemaining);
  value(now.hour);
  value(now.minute);
}

// The information page; when it was last drawn from the same values, its
// rows are put back as they came out then instead of being drawn again
// (it blanks both rows first, so they depend on nothing else).
void ShowInformationPage(Door& door, const LocalTime& now) {
  Door::StatusRows& kept = door.statusRows;
  InformationInputs(door, now, kept.wanted);
  if (kept.kept && kept.wanted == kept.drawnFrom) {
    door.screen.PutRows(kTopRow, kept.cells.data(), kept.cells.size());
    EndDrawing(door);
    return;
  }
  DrawInformationPage(door, now);
  kept.drawnFrom.swap(kept.wanted);
  const auto& cells = door.screen.Cells();
  const auto first = cells.begin() + (kTopRow - 1) * ScreenModel::kColumns;
  std::copy(first, first + static_cast<std::ptrdiff_t>(kept.cells.size()), kept.cells.begin());
  kept.kept = true;
}

}  // namespace

void StatusLine(Door& door) {
  const LocalTime now = door.os.clock.Now();
  ComputeMinutes(door.rec, now);
  if (door.rec.LocalDisplay != kYes) return;
  door.rec.StatusLineState = 0;
  ShowInformationPage(door, now);
}

void StatusHelpToggle(Door& door) {
  if (door.rec.StatusLineState == 1) {
    door.rec.StatusLineState = 0;
    if (door.rec.LocalDisplay == kYes) StatusLine(door);
    return;
  }
  door.rec.StatusLineState = 1;
  if (door.rec.LocalDisplay == kYes) DrawHelpPage(door);
}

}  // namespace gazette
