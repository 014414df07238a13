#include "news/reader.h"

#include <algorithm>
#include <optional>

#include "base/text.h"
#include "door/prompts.h"
#include "news/menu.h"
#include "platform/dos_files.h"
#include "screen/clear.h"
#include "screen/display.h"
#include "session/door.h"

namespace gazette {

namespace {

constexpr int kNewsColour = 14;

// Shown when the category file went away (or became unreadable) after the
// start-up scan; the caller goes back to the menu.
constexpr std::string_view kNotAvailable = "Sorry, this news category is not available right now.";

void ShowRow(Door& door, const std::string& row) {
  DisplayText(door, row, kNewsColour, 0, 0, 0, 0, 0, 1, 0, 0, 0);
}

void EndOfChapter(Door& door) {
  DisplayText(door, "<end of chapter>", 12, 0, 1, 0, 0, 0, 0, 1, 0, 0);
  PressEnter(door);
}

void TellNotAvailable(Door& door) {
  NewLines(door, 1);
  DisplayText(door, kNotAvailable, 12, 0, 0, 1, 0, 0, 1, 1, 0, 0);
  PressEnter(door);
}

// Counts rows shown since the last clear and holds the page prompt; false
// when the caller chose to leave.
// Most lines are one row of plain characters, shown as they are.
bool IsOnePlainRow(std::string_view line) {
  return line.size() <= kNewsRowWidth &&
         std::none_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 32; });
}

class Pager {
 public:
  explicit Pager(Door& door) : door_(door) {}

  bool Show(const std::string& row) {
    ShowRow(door_, row);
    if (++shown_ < kLinesPerScreen) return true;
    PressEnterOrExit(door_);
    shown_ = 0;
    if (ToUpperAscii(door_.rec.InputLine) == "E") return false;
    ClearScreen(door_, 0);
    return true;
  }

 private:
  Door& door_;
  int shown_ = 0;
};

}  // namespace

int NewsFileSlot(const std::vector<std::string>& newsFiles, int selection) {
  const std::string wanted = ToUpperAscii(CategoryFileName(selection));
  for (std::size_t i = 0; i < newsFiles.size(); ++i) {
    if (newsFiles[i] == wanted) return int(i) + 1;
  }
  return selection;
}

std::vector<std::string> NewsRows(std::string_view line) {
  if (IsOnePlainRow(line)) return {std::string(line)};
  std::vector<std::string> rows(1);
  for (const char raw : line) {
    const auto c = static_cast<unsigned char>(raw);
    if (c == '\t') {
      do {
        rows.back().push_back(' ');
        if (rows.back().size() == kNewsRowWidth) rows.emplace_back();
      } while (rows.back().size() % 8 != 0);
      continue;
    }
    rows.back().push_back(c < 32 ? ' ' : raw);
    if (rows.back().size() == kNewsRowWidth) rows.emplace_back();
  }
  // A line that filled its last row exactly leaves an empty row behind.
  if (rows.size() > 1 && rows.back().empty()) rows.pop_back();
  return rows;
}

void ReadCategory(Door& door, const std::vector<std::string>& newsFiles, int& selection) {
  selection = NewsFileSlot(newsFiles, selection);
  if (selection < 1 || std::size_t(selection) > newsFiles.size()) {
    TellNotAvailable(door);
    return;
  }
  // The file is read a line at a time, so its size never matters; the reader
  // closes it on every way out, including the end of the program.
  std::optional<TextFileReader> file;
  try {
    file.emplace(newsFiles[std::size_t(selection - 1)]);
  } catch (const FileError&) {
    TellNotAvailable(door);
    return;
  }
  Pager pager(door);
  for (;;) {
    std::optional<std::string> line;
    try {
      line = file->ReadLine();
    } catch (const FileError&) {
      TellNotAvailable(door);
      return;
    }
    if (!line) break;
    if (IsOnePlainRow(*line)) {
      if (!pager.Show(*line)) return;
      continue;
    }
    for (const std::string& row : NewsRows(*line)) {
      if (!pager.Show(row)) return;
    }
  }
  file.reset();
  EndOfChapter(door);
}

}  // namespace gazette
