// The program's own command line: options for the host, in front of the
// classic door command tail (CONFIG [/irq] [/FD], or LOCAL).
//
//   gazette [OPTIONS] CONFIG [/irq] [/FD]
//   gazette [OPTIONS] LOCAL
//
// Options come first; the first word that is not an option, and everything
// after it, is the command tail, unchanged. "--" ends the options early.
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

}  // namespace gazette
