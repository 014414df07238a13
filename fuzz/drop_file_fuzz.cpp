// Every drop-file format's reader on the same bytes in memory: the input is
// the files a reader asks for, in the order it asks, joined by lines "@@@@".
// Whatever the bytes:
//  - a reader returns a record or throws a DropFileError, nothing else;
//  - what a record is written back as reads again without a failure, into a
//    record of the same format that is written back into the same files,
//    of the same lines and record sizes.
#include <cstdio>
#include <string>

#include "fuzz_common.h"
#include "session/drop_file_error.h"
#include "session/drop_file_formats.h"
#include "support/memory_drop_files.h"

using namespace gazette;

namespace {

constexpr LocalTime kNow{1994, 3, 14, 11, 45, 0};

// Reads `format` from `files` into `r`; false when it refused.
bool Read(const DropFileFormat& format, testing::MemoryDropFiles& files, SessionRecord& r, HostSettings& host) {
  // The name matched by its start (DORINFOx.DEF) carries the node's digit.
  r.DropFilePath = std::string(format.name) + (format.contains ? "1.DEF" : "");
  DropRead read{r, host, kNow};
  try {
    format.read(files, read);
  } catch (const DropFileError&) {
    return false;
  }
  // The write-back of a call that used no time.
  r.MinutesRemaining = r.MinutesLeft;
  return true;
}

// The files `r` is written back as; empty when the writer refuses the record
// (a level above 255 for a one-byte field).
std::vector<DropOutput> Written(const DropFileFormat& format, const SessionRecord& r) {
  try {
    return format.write(r, kNow);
  } catch (const DropFileError&) {
    return {};
  }
}

bool SameShape(const std::vector<DropOutput>& a, const std::vector<DropOutput>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].path != b[i].path || a[i].lines.size() != b[i].lines.size() ||
        a[i].record.size() != b[i].record.size() || a[i].recordNumber != b[i].recordNumber) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (const DropFileFormat* format : DropFileFormats()) {
    testing::MemoryDropFiles files;
    for (std::string& part : fuzzing::SplitParts(data, size, 4)) files.unnamed.push_back(std::move(part));
    SessionRecord first;
    HostSettings host;
    if (!Read(*format, files, first, host) || format->write == nullptr) continue;
    FUZZ_CHECK(first.DropFileType == format->type);
    const std::vector<DropOutput> written = Written(*format, first);
    if (written.empty()) continue;
    files.Write(written, host.dropLineEnd);

    SessionRecord again;
    HostSettings hostAgain;
    const bool readAgain = Read(*format, files, again, hostAgain);
    if (!readAgain) std::fprintf(stderr, "%s written back does not read again\n", format->name.data());
    FUZZ_CHECK(readAgain);
    FUZZ_CHECK(again.DropFileType == format->type);
    FUZZ_CHECK(SameShape(Written(*format, again), written));
  }
  return 0;
}
