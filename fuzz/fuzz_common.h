// Helpers shared by the fuzz targets: splitting one input into several
// files, running door code that may end the program, and checks that abort
// loudly so the fuzzer keeps the input that broke them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/program_exit.h"

namespace gazette::fuzzing {

// Inputs that carry several files hold them one after another with this line
// between them; the corpus script joins fixture files the same way.
inline constexpr std::string_view kPartSeparator = "\n@@@@\n";

// The first `count` parts of `data`; missing parts are empty, and whatever
// follows the last separator wanted stays in the last part.
inline std::vector<std::string> SplitParts(const std::uint8_t* data, std::size_t size,
                                           std::size_t count) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> parts;
  while (parts.size() + 1 < count) {
    const std::size_t at = rest.find(kPartSeparator);
    if (at == std::string_view::npos) break;
    parts.emplace_back(rest.substr(0, at));
    rest.remove_prefix(at + kPartSeparator.size());
  }
  parts.emplace_back(rest);
  parts.resize(count);
  return parts;
}

// Runs door code; every orderly end of the door is a ProgramExit, which must
// carry exit code 0, or the one of a call whose link could not be opened
// (bytes can name a port the doubles do not have). Anything else thrown
// escapes and the fuzzer reports it.
template <typename Body>
void RunDoorCode(Body&& body) {
  try {
    body();
  } catch (const ProgramExit& exit) {
    if (exit.code != 0 && exit.code != kCannotStartExitCode) {
      std::fprintf(stderr, "door ended with exit code %d\n", exit.code);
      std::abort();
    }
  }
}

[[noreturn]] inline void CheckFailed(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
  std::abort();
}

}  // namespace gazette::fuzzing

#define FUZZ_CHECK(condition) \
  ((condition) ? void(0) : ::gazette::fuzzing::CheckFailed(#condition, __FILE__, __LINE__))
