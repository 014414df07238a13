// The article reader: one news category file, 22 lines to a screen.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace gazette {

struct Door;

// Lines a screen holds before the page prompt.
inline constexpr int kLinesPerScreen = 22;
// Widest row a news line is shown in; longer lines continue on the next row.
// One column short of the screen, so that no terminal wraps by itself.
inline constexpr std::size_t kNewsRowWidth = 79;

// The slot (1-based) of `newsFiles` to show for category `selection`: the
// category's own file when it was found at start, else `selection` itself as
// a list position. `selection` is between 1 and newsFiles.size().
int NewsFileSlot(const std::vector<std::string>& newsFiles, int selection);

// The screen rows one stored line is shown in: control characters that
// would act on the caller's terminal or the local screen become blanks, tabs
// move to the next multiple of 8 columns, and the result is cut into rows of
// at most kNewsRowWidth columns (an empty line gives one empty row).
std::vector<std::string> NewsRows(std::string_view line);

// The same cutting done as a line's characters come in, in parts of any
// size, so that a line of any length is shown without being held: the rows
// are exactly those NewsRows gives for the whole line.
class NewsRowCutter {
 public:
  // Where the rows go as they are completed: each is lent for the call
  // only; false stops the cutting there.
  class Sink {
   public:
    virtual bool Row(std::string_view row) = 0;

   protected:
    ~Sink() = default;
  };

  // Takes the next characters of the line; appends to `rows` each row that
  // they complete.
  void Add(std::string_view part, std::vector<std::string>& rows);
  // The line has ended: appends its last row (the only one of an empty
  // line) and gets ready for the next line.
  void End(std::vector<std::string>& rows);

  // The same, handing each row to `sink` in the cutter's own storage, which
  // serves every row of every line. False as soon as the sink said stop.
  bool Add(std::string_view part, Sink& sink);
  bool End(Sink& sink);

 private:
  bool Give(Sink& sink);
  // Adds `ch`, giving out the row first when it is full; false once the
  // sink wants no more rows.
  bool Put(char ch, Sink& sink);
  std::string row_;
};

// Shows the category the caller chose; `selection` becomes the slot of the
// file shown. Returns when the caller leaves or the file has been read; a
// file that cannot be read is reported to the caller and the reader returns.
void ReadCategory(Door& door, const std::vector<std::string>& newsFiles, int& selection);

}  // namespace gazette
