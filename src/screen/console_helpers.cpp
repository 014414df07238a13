#include "screen/console_helpers.h"

#include <algorithm>
#include <string>
#include <vector>

#include "door/door.h"
#include "platform/dos_files.h"
#include "screen/screen_model.h"
#include "session/text.h"

namespace gazette {

namespace {

constexpr int kNoMoreFiles = 18;
constexpr int kBadPattern = 65535;
constexpr std::size_t kMaxFoundName = 12;

// Milliseconds since midnight, for measuring waits on the door's clock.
std::int64_t MillisecondOfDay(const LocalTime& t) {
  return static_cast<std::int64_t>(t.SecondOfDay()) * 1000 + t.millisecond;
}

// Milliseconds from `from` to `to`, across one midnight at most.
std::int64_t Elapsed(const LocalTime& from, const LocalTime& to) {
  std::int64_t ms = MillisecondOfDay(to) - MillisecondOfDay(from);
  if (ms < 0) ms += 24LL * 3600 * 1000;
  return ms;
}

// When the waiter comes back without the clock moving (input waits on the
// caller's line, which this wait does not read), the wait goes on in steps
// of about one timer tick so it neither spins nor ends early.
constexpr std::int64_t kTickMs = 55;

}  // namespace

void WaitSeconds(Door& door, unsigned count) {
  if (count == 0) return;
  door.PresentConsole();
  door.os.clock.Sleep(static_cast<std::int64_t>(count) * 1000);
}

void WaitSecondsOrKey(Door& door, unsigned count) {
  if (count == 0) return;
  door.PresentConsole();
  const std::int64_t total = static_cast<std::int64_t>(count) * 1000;
  std::int64_t waited = 0;
  while (door.os.console.ReadKey().empty() && waited < total) {
    const std::int64_t remaining = total - waited;
    const LocalTime before = door.os.clock.Now();
    door.os.waiter.WaitForInput(remaining);
    std::int64_t step = Elapsed(before, door.os.clock.Now());
    if (step == 0) {
      if (!door.os.console.ReadKey().empty()) return;
      door.os.clock.Sleep(std::min(kTickMs, remaining));
      step = Elapsed(before, door.os.clock.Now());
      if (step == 0) step = std::min(kTickMs, remaining);  // a clock that stands still
    }
    waited += step;
  }
}

int FindFirst(Door& door, std::string_view pattern, int /*attributes*/) {
  if (pattern.empty() || pattern.back() != '\0') return kBadPattern;
  // DOS reads the pattern up to its first zero.
  std::string_view name = pattern.substr(0, pattern.find('\0'));
  std::string_view directory = ".";
  const std::size_t slash = name.find_last_of("\\/:");
  std::string resolved;
  if (slash != std::string_view::npos) {
    const std::string_view dir = name.substr(0, slash + 1);
    name = name.substr(slash + 1);
    resolved = ResolveDosPath(dir);
    directory = resolved.empty() ? std::string_view(".") : std::string_view(resolved);
  }

  DirectorySearch& search = door.search;
  search = DirectorySearch{};
  if (name.empty()) return kNoMoreFiles;
  // DOS reports names in capitals; names that differ only in case on this
  // file system are the same name to the door, and are listed once.
  for (const std::string& found : ListDosNames(directory, name)) {
    const std::string upper = ToUpperAscii(found);
    if (std::find(search.matches.begin(), search.matches.end(), upper) ==
        search.matches.end()) {
      search.matches.push_back(upper);
    }
  }
  if (search.matches.empty()) return kNoMoreFiles;
  search.active = true;
  search.current = 0;
  return 0;
}

int FindNext(Door& door) {
  DirectorySearch& search = door.search;
  if (!search.active) return kNoMoreFiles;
  if (search.current + 1 >= search.matches.size()) {
    search.current = search.matches.size();
    search.active = false;
    return kNoMoreFiles;
  }
  ++search.current;
  return 0;
}

void FoundName(Door& door, std::string& name) {
  if (name.size() < kMaxFoundName) return;
  const DirectorySearch& search = door.search;
  if (!search.active || search.current >= search.matches.size()) return;
  const std::string& found = search.matches[search.current];
  const std::size_t length = std::min(found.size(), kMaxFoundName);
  name.replace(0, length, found, 0, length);
}

int FileExists(std::string_view fileName) {
  if (fileName.empty()) return 0;
  // The whole path: DOS names were short, but a path on this system is as
  // long as the system allows, and a cut one would name some other file.
  const std::string_view name = fileName.substr(0, fileName.find('\0'));
  if (name.empty()) return 0;
  return FileReadable(name) ? -1 : 0;
}

void DosVersion(int& major, int& minor) {
  major = 6;
  minor = 22;
}

void BigBanner(ScreenModel& screen, std::string_view text, std::string_view fill, int row,
               int column, int attribute) {
  if (text.empty()) return;
  const std::uint8_t fillChar = fill.empty() ? 219 : static_cast<std::uint8_t>(fill[0]);
  const Cell cell{fillChar, static_cast<std::uint8_t>(attribute & 0xFF)};
  for (int line = 0; line < 8; ++line) {
    int x = column;
    for (unsigned char ch : text) {
      const std::uint8_t bits = FontGlyph(ch)[static_cast<std::size_t>(line)];
      for (int bit = 7; bit >= 0; --bit, ++x) {
        if ((bits >> bit) & 1) screen.PutCell(row + line, x, cell);
      }
    }
  }
}

void LocalBackspace(Door& door, int& row, int& column) {
  ScreenModel& screen = door.screen;
  int r = screen.CursorRow();
  int c = screen.CursorColumn();
  if (c > 1) {
    --c;
  } else if (r > 1) {
    --r;
    c = ScreenModel::kColumns;
  }
  // The blank keeps the cell's colour. The cursor stays on the erased cell:
  // moving on from column 80 would wrap and scroll the window.
  const Cell old = screen.At(r, c);
  screen.PutCell(r, c, Cell{' ', old.attr});
  screen.SetCursor(r, c);
  row = r;
  column = c;
}

int PackAttribute(int foreground, int background) {
  return ((foreground & 16) * 8) | ((background & 15) * 16) | (foreground & 15);
}

void UnpackAttribute(int& foreground, int& background, int attribute) {
  attribute &= 0xFF;
  foreground = (attribute & 15) + ((attribute & 0x80) != 0 ? 16 : 0);
  background = (attribute / 16) & 7;
}

SavedScreen SaveScreen(const ScreenModel& screen) {
  SavedScreen saved{};
  const auto& cells = screen.Cells();
  for (std::size_t i = 0; i < saved.size(); ++i) {
    saved[i] = static_cast<std::uint16_t>(cells[i].ch | (cells[i].attr << 8));
  }
  return saved;
}

}  // namespace gazette
