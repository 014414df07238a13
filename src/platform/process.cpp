/*
 * Puts the outcome of a program run into one line of text, choosing the words by how the run ended
 * and adding the program's error output in brackets.
 */
#include "platform/process.h"

namespace gazette {

std::string ProgramResult::Describe() const {
  std::string text;
  switch (end) {
    case End::kExited:
      text = "exit status " + std::to_string(code);
      break;
    case End::kSignalled:
      text = "killed by signal " + std::to_string(code);
      break;
    case End::kNotStarted:
      text = "could not be started";
      break;
    case End::kStopped:
      text = "stopped: " + reason;
      break;
  }
  if (!diagnostics.empty()) {
    std::string joined = diagnostics;
    // Keeps the text on one line: code 2 with diagnostics "a\nb" gives "exit status 2 (a b)".
    for (char& c : joined) {
      if (c == '\n') c = ' ';
    }
    text += " (" + joined + ")";
  }
  return text;
}

}  // namespace gazette
