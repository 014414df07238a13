/*
 * Turns the program's argument words into a CommandLine record and supplies the usage texts.
 * ParseCommandLine passes the words to a single left-to-right scan, which sorts them into flags,
 * options with a value and the door's own tail; option values go through Take, which checks and
 * stores them. The first refusal stops the scan and leaves its reason in `problem`, so a caller
 * must look at that before using the rest. JoinTail then makes one text of the tail.
 */
#include "door/command_line.h"

#include <array>

#include "platform/charset.h"

namespace gazette {

namespace {

// Options that take a value, as --name=VALUE or --name VALUE.
enum class Valued { kDropFile, kNode, kLink, kConsole, kCharset, kLog };

// `name` views a string literal, so it stays valid for the whole run.
struct ValuedOption {
  std::string_view name;
  Valued which;
};

// A new option needs a row here, a Valued enumerator, a case in Take and a line in UsageText,
// which is written by hand and not built from this table.
constexpr std::array<ValuedOption, 6> kValued = {{
    {"--drop-file", Valued::kDropFile},
    {"--node", Valued::kNode},
    {"--link", Valued::kLink},
    {"--console", Valued::kConsole},
    {"--charset", Valued::kCharset},
    {"--log", Valued::kLog},
}};

// Digits only, so a sign or blank is refused. The limit of five characters keeps `value` at 99999
// or less, so the int cannot overflow; "00007" gives 7, while "000007" is refused for its length.
std::optional<int> NodeNumber(std::string_view text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  // The session keeps the node in a 16-bit field; node 0 does not exist.
  if (value < 1 || value > 32767) return std::nullopt;
  return value;
}

// Stores `value` for `option`; false (with the problem set) when it is refused.
bool Take(CommandLine& line, const ValuedOption& option, const std::string& value) {
  const std::string shown = std::string(option.name) + "=" + value;
  if (value.empty()) {
    line.problem = std::string(option.name) + " needs a value";
    return false;
  }
  switch (option.which) {
    case Valued::kDropFile:
      line.dropFile = value;
      break;
    case Valued::kNode:
      line.node = NodeNumber(value);
      if (!line.node) {
        line.problem = shown + ": the node is a number from 1 to 32767";
        return false;
      }
      break;
    case Valued::kLink:
      line.link = value;
      break;
    case Valued::kConsole:
      line.console = value;
      break;
    case Valued::kCharset:
      // Parsed only as a check: the text is stored as it was given.
      if (!ParseCharset(value)) {
        line.problem = shown + ": the character set is cp437, utf8 or auto";
        return false;
      }
      line.charset = value;
      break;
    case Valued::kLog:
      line.log = value;
      break;
  }
  return true;
}

}  // namespace

namespace {

// An option given twice keeps its last value. On a problem the record comes back half filled, with
// the tail read so far still in it.
CommandLine ParseWords(const std::vector<std::string>& arguments) {
  CommandLine line;
  std::size_t i = 0;
  for (; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    // Seen only where a word is expected: in "--log --" the second word is the value of --log and
    // ends nothing.
    if (word == "--") {
      ++i;
      break;
    }
    // "/5", "/FD", a path or LOCAL: the door's own command tail. Options
    // may stand before or after it; a host that appends one to the door's
    // classic command line means it as much as one put in front.
    if (word.size() < 2 || word[0] != '-') {
      line.tail.push_back(word);
      continue;
    }
    if (word == "--help" || word == "-h") {
      line.help = true;
      continue;
    }
    if (word == "--version" || word == "-V") {
      line.version = true;
      continue;
    }
    const std::size_t equals = word.find('=');
    // Without a '=' `equals` is npos and the name is the whole word. Only the first '=' splits, so
    // "--log=a=b" gives the value "a=b". A flag written as "--help=x" matches nothing here and is
    // refused as unknown.
    const std::string_view name = std::string_view(word).substr(0, equals);
    const ValuedOption* option = nullptr;
    for (const ValuedOption& candidate : kValued) {
      if (candidate.name == name) option = &candidate;
    }
    if (option == nullptr) {
      line.problem = "unknown option " + std::string(name);
      return line;
    }
    std::string value;
    if (equals != std::string::npos) {
      value = word.substr(equals + 1);
    } else if (i + 1 < arguments.size()) {
      // The next word is taken whatever it looks like, so "--node --help" is refused for a bad
      // node number instead of showing the help. The increment keeps the loop from reading the
      // value again as a word of its own.
      value = arguments[++i];
    }
    if (!Take(line, *option, value)) return line;
  }
  // Without a "--" `i` equals the size here and nothing is added.
  line.tail.insert(line.tail.end(), arguments.begin() + static_cast<std::ptrdiff_t>(i), arguments.end());
  return line;
}

}  // namespace

// Only the tail is emptied on a problem: options and flags read before it stay set, so "--help
// --bogus" returns with both `help` and `problem` set.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line = ParseWords(arguments);
  // A refused command line starts nothing; the words read before the fault
  // are no command for anyone.
  if (!line.problem.empty()) line.tail.clear();
  return line;
}

// Nothing is quoted, so a blank inside a word looks like a separator afterwards: "my cfg" and "/5"
// give "my cfg /5". An empty tail gives an empty text.
std::string JoinTail(const std::vector<std::string>& tail) {
  std::string joined;
  for (std::size_t i = 0; i < tail.size(); ++i) {
    if (i > 0) joined += ' ';
    joined += tail[i];
  }
  return joined;
}

std::string UsageLines() {
  return "Usage: gazette [OPTIONS] CONFIG [/irq] [/FD]\n"
         "       gazette [OPTIONS] LOCAL\n";
}

std::string UsageText() {
  return UsageLines() + "\n"
         "A BBS door that shows the day's news files (*.USA in its working directory)\n"
         "and lets the caller download them as one archive. CONFIG is the door's\n"
         "configuration file; LOCAL runs a local session for the sysop without one.\n"
         "\n"
         "Options (before or after CONFIG or LOCAL; -- ends them):\n"
         "  --drop-file=PATH   the drop file, instead of configuration line 1\n"
         "  --node=N           the node number, instead of the drop file's\n"
         "  --link=LINK        the caller's link, as GAZETTE_LINK: stdio, fd:N,\n"
         "                     telnet:N, a terminal device path, connect:HOST:PORT\n"
         "                     (plain bytes) or telnet-connect:HOST:PORT; a link set\n"
         "                     here or in GAZETTE_LINK makes the call remote\n"
         "  --console=CONSOLE  the sysop's console, as GAZETTE_CONSOLE: none or a\n"
         "                     terminal device path\n"
         "  --charset=SET      the caller's character set, as GAZETTE_CHARSET:\n"
         "                     cp437 (the default), utf8, or auto (ask the terminal)\n"
         "  --log=PATH         the sysop's log, instead of gazette.log in the door's\n"
         "                     folder\n"
         "  -h, --help         show this text and exit\n"
         "  -V, --version      show the version and exit\n"
         "\n"
         "Each option may also be given as --option VALUE.\n";
}

}  // namespace gazette
