// The program's own command line: options for the host, in front of the
// classic door command tail (CONFIG [/irq] [/FD], or LOCAL).
//
//   gazette [OPTIONS] CONFIG [/irq] [/FD]
//   gazette [OPTIONS] LOCAL
//
// A word that starts with "-" is an option wherever it stands; the other
// words, in their order, are the command tail, unchanged. "--" ends the
// options: every word after it belongs to the tail.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gazette {

struct CommandLine {
  std::optional<std::string> dropFile;  // --drop-file: instead of configuration line 1
  std::optional<int> node;              // --node
  std::optional<std::string> link;      // --link: as GAZETTE_LINK
  std::optional<std::string> console;   // --console: as GAZETTE_CONSOLE
  std::optional<std::string> charset;   // --charset: as GAZETTE_CHARSET
  std::optional<std::string> log;       // --log: the sysop's log instead of gazette.log
  bool help = false;
  bool version = false;
  std::vector<std::string> tail;  // the door's own arguments
  std::string problem;            // not empty: the command line is refused
};

// `arguments` without the program name.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The tail as the door reads it: the arguments joined by single blanks.
std::string JoinTail(const std::vector<std::string>& tail);

// What --help prints.
std::string UsageText();

// The first lines of UsageText: what a command line without CONFIG or LOCAL
// is answered with.
std::string UsageLines();

}  // namespace gazette
