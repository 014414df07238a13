// Where a drop-file failure becomes what the sysop sees: the session layer
// throws a DropFileError, and the door shows it, logs it and ends here.
#pragma once

#include "session/drop_file_error.h"

namespace gazette {

struct Door;

// Shows and logs `failure` as its kind asks and ends the program.
[[noreturn]] void ReportDropFileError(Door& door, const DropFileError& failure);

// Runs `step` (a reader or writer), reporting a DropFileError it throws.
template <typename Step>
void ReportingDropFileErrors(Door& door, Step&& step) {
  try {
    step();
  } catch (const DropFileError& failure) {
    ReportDropFileError(door, failure);
  }
}

}  // namespace gazette
