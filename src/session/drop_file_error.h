// How the drop-file readers and writers report a failure: they throw one of
// these and leave the showing, logging and ending to the door layer, which
// alone may end the program.
#pragma once

#include <string>

#include "platform/file_system.h"

namespace gazette {

struct DropFileError {
  enum class Kind {
    kFailure,       // error `code` at `place`: logged, the door ends without a write-back
    kMissing,       // the drop file is not there: "Error reading System File!!", then
                    // error `code` (53) at `place`
    kNoCall,        // the file describes no call: the door leaves without a word
    kNoCallBeside,  // the PCBOARD.SYS beside a USERS.SYS is too short to hold a call:
                    // "Error reading PCBOARD.SYS", then the door leaves
  };
  Kind kind = Kind::kFailure;
  int code = 0;
  int place = 0;
  // Why the door would not use a file, for the sysop's log; empty for an
  // ordinary failure, which the error code says well enough.
  std::string refusal;
};

// Throws error `code` at `place`.
[[noreturn]] inline void FailDropFile(int code, int place) {
  throw DropFileError{DropFileError::Kind::kFailure, code, place, {}};
}

// Runs `step`; a FileError it throws becomes the same error at `place`.
template <typename Step>
void AtDropPlace(int place, Step&& step) {
  try {
    step();
  } catch (const FileError& error) {
    if (error.refused) throw DropFileError{DropFileError::Kind::kFailure, error.code, place, error.detail};
    FailDropFile(error.code, place);
  }
}

}  // namespace gazette
