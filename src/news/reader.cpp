#include "news/reader.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/text.h"
#include "door/prompts.h"
#include "door/sysop_log.h"
#include "news/menu.h"
#include "platform/file_system.h"
#include "screen/clear.h"
#include "screen/display.h"
#include "session/door.h"

namespace gazette {

namespace {

constexpr int kNewsColour = 14;
// How much of a line is read at a time.
constexpr std::size_t kLinePart = 4096;

// Shown when the category file went away (or became unreadable) after the
// start-up scan; the caller goes back to the menu.
constexpr std::string_view kNotAvailable = "Sorry, this news category is not available right now.";

void ShowRow(Door& door, std::string_view row) {
  ShowText(door, row, kNewsColour, 0, 0, 0, 0, 0, 1, 0, 0, 0);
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
class Pager final : public NewsRowCutter::Sink {
 public:
  explicit Pager(Door& door) : door_(door) {}

  bool Row(std::string_view row) override {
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

namespace {

// Collects the rows into a list.
class RowList final : public NewsRowCutter::Sink {
 public:
  explicit RowList(std::vector<std::string>& rows) : rows_(rows) {}
  bool Row(std::string_view row) override {
    rows_.emplace_back(row);
    return true;
  }

 private:
  std::vector<std::string>& rows_;
};

}  // namespace

bool NewsRowCutter::Give(Sink& sink) {
  const bool more = sink.Row(row_);
  row_.clear();
  return more;
}

bool NewsRowCutter::Put(char ch, Sink& sink) {
  if (row_.size() == kNewsRowWidth && !Give(sink)) return false;
  row_.push_back(ch);
  return true;
}

bool NewsRowCutter::Add(std::string_view part, Sink& sink) {
  // A full row is given out only when more of the line follows, so a line
  // that fills its last row exactly leaves no empty row behind.
  std::size_t i = 0;
  while (i < part.size()) {
    const auto c = static_cast<unsigned char>(part[i]);
    if (c == '\t') {
      // Blanks to the next multiple of 8, or up to the row's end, where the
      // tab stops: the next row starts with what follows it.
      do {
        if (!Put(' ', sink)) return false;
      } while (row_.size() != kNewsRowWidth && row_.size() % 8 != 0);
      ++i;
      continue;
    }
    if (c < 32) {
      if (!Put(' ', sink)) return false;
      ++i;
      continue;
    }
    // A run of printable characters goes in a row's room at a time: every
    // line of a category passes here.
    const std::size_t end = i + PrintableRun(part.substr(i));
    while (i < end) {
      if (row_.size() == kNewsRowWidth && !Give(sink)) return false;
      const std::size_t n = std::min(kNewsRowWidth - row_.size(), end - i);
      row_.append(part.data() + i, n);
      i += n;
    }
  }
  return true;
}

bool NewsRowCutter::End(Sink& sink) { return Give(sink); }

void NewsRowCutter::Add(std::string_view part, std::vector<std::string>& rows) {
  RowList list(rows);
  Add(part, list);
}

void NewsRowCutter::End(std::vector<std::string>& rows) {
  RowList list(rows);
  End(list);
}

std::vector<std::string> NewsRows(std::string_view line) {
  std::vector<std::string> rows;
  NewsRowCutter cutter;
  cutter.Add(line, rows);
  cutter.End(rows);
  return rows;
}

void ReadCategory(Door& door, const std::vector<std::string>& newsFiles, int& selection) {
  selection = NewsFileSlot(newsFiles, selection);
  if (selection < 1 || std::size_t(selection) > newsFiles.size()) {
    TellNotAvailable(door);
    return;
  }
  // The file is read a piece at a time, so neither its size nor its lines'
  // lengths matter; the reader closes it on every way out, including the end
  // of the program.
  std::optional<TextFileReader> file;
  const std::string& name = newsFiles[std::size_t(selection - 1)];
  try {
    // Checked again here: the file may have been replaced since the scan.
    file.emplace(door.os.files.OpenText(name, TextFileReader::Trust::kHostsOwn));
  } catch (const FileError& failure) {
    if (failure.refused) LogFailure(door, Named("news file", name), failure.detail);
    TellNotAvailable(door);
    return;
  }
  Pager pager(door);
  // Lines are taken in parts: a line longer than any the line reader holds
  // (or a file with no line end at all) is shown as it comes.
  NewsRowCutter cutter;
  std::string part;  // its storage serves every line
  for (;;) {
    bool more = false;
    bool ended = false;
    try {
      more = file->ReadLinePart(kLinePart, ended, part);
    } catch (const FileError&) {
      TellNotAvailable(door);
      return;
    }
    if (!more) break;
    if (!cutter.Add(part, pager)) return;
    if (ended && !cutter.End(pager)) return;
  }
  file.reset();
  EndOfChapter(door);
}

}  // namespace gazette
