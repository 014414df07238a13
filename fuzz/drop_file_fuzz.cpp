// One drop-file reader given arbitrary file content (built once per reader,
// GAZETTE_FUZZ_READER naming it). Whatever the host hands over:
//  - the door never crashes and ends, if at all, with exit code 0;
//  - a text reader that gives up leaves exactly one whole WICKET.ERR line;
//  - reading never changes the host's files;
//  - what the door writes back at exit reads again without a failure.
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "door/drop_file_report.h"
#include "platform/file_system.h"
#include "session/drop_file_formats.h"
#include "session/drop_files.h"
#include "support/fakes.h"

namespace {

using namespace gazette;
namespace fs = std::filesystem;

struct Reader {
  const DropFileFormat* format;         // the row of the format table
  const char* dropPath;                 // DropFilePath as configuration gives it
  std::vector<const char*> files;       // the files the input holds, in order
  bool silentEnds;                      // may end without a logged error
};

// The files each format's input is split into; the PCBoard formats read the
// board's PCBOARD.DAT and user file beside their own.
std::vector<const char*> InputFiles(const DropFileFormat& format) {
  switch (format.type) {
    case kDropPcboardSys: return {"PCBOARD.SYS", "PCBOARD.DAT", "USERS"};
    case kDropUsersSys: return {"USERS.SYS", "PCBOARD.SYS", "PCBOARD.DAT", "USERS"};
    case kDropUserInfo: return {"USERINFO.DAT", "DOOR.SYS"};
    default: return {};
  }
}

// The reader of the format table's row GAZETTE_FUZZ_READER (from 1), run
// exactly as start-up runs it.
Reader Chosen() {
  const DropFileFormat* format = DropFileFormats()[GAZETTE_FUZZ_READER - 1];
  // DORINFOx.DEF is matched by its start; the node digit completes it.
  const char* path = format->type == kDropDorInfo ? "DORINFO1.DEF" : format->name.data();
  std::vector<const char*> files = InputFiles(*format);
  if (files.empty()) files = {path};
  const bool pcboard = format->type == kDropPcboardSys || format->type == kDropUsersSys;
  return {format, path, files, pcboard};
}

// The PCBoard user-file path comes from PCBOARD.DAT line 29. The fuzzer may
// name any name in the working directory, but never a path out of it: the
// write-back would otherwise update a record of some file of this machine.
std::string ConfinedPcbDat(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size() && lines.size() < 200) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (lines.size() < 29) return text;
  std::string& line = lines[28];
  std::string bare = line;
  if (!bare.empty() && bare.back() == '\r') bare.pop_back();
  if (bare.find_first_of("/\\:") != std::string::npos || bare.find("..") != std::string::npos ||
      bare.find('\0') != std::string::npos || bare.find('\x1a') != std::string::npos) {
    line = "USERS\r";
  }
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) out += lines[i] + (i + 1 < lines.size() ? "\n" : "");
  return out;
}

std::string FileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// Every regular file of `dir` but the error log, by name.
std::vector<std::pair<std::string, std::string>> Files(const std::string& dir) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = entry.path().filename().string();
    if (name == "WICKET.ERR") continue;
    out.emplace_back(name, FileText(entry.path()));
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The error log is empty, or one whole line of the documented form.
bool LoggedOneError(const testing::DoorHarness& h) {
  const std::string log = h.dir.Exists("WICKET.ERR") ? h.dir.Read("WICKET.ERR") : "";
  return log.rfind("Wicket: ERROR # ", 0) == 0 && log.size() > 2 &&
         log.compare(log.size() - 2, 2, "\r\n") == 0 && log.find('\n') == log.size() - 1;
}

// Reads the files of `files` in a fresh door; true when the reader returned.
bool ReadIn(testing::DoorHarness& h, const Reader& reader,
            const std::vector<std::pair<std::string, std::string>>& files) {
  for (const auto& [name, content] : files) h.dir.Write(name, content);
  h.door.rec.DropFilePath = reader.dropPath;
  bool returned = false;
  fuzzing::RunDoorCode([&] {
    ReportingDropFileErrors(h.door, [&] { reader.format->read(h.door); });
    returned = true;
  });
  return returned;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Reader reader = Chosen();
  std::vector<std::string> parts = fuzzing::SplitParts(data, size, reader.files.size());
  std::vector<std::pair<std::string, std::string>> given;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string name = reader.files[i];
    given.emplace_back(name, name == "PCBOARD.DAT" ? ConfinedPcbDat(parts[i]) : parts[i]);
  }
  std::sort(given.begin(), given.end());

  testing::DoorHarness first;
  const bool returned = ReadIn(first, reader, given);
  FUZZ_CHECK(Files(first.dir.path()) == given);
  if (!returned) {
    if (!reader.silentEnds || first.dir.Exists("WICKET.ERR")) FUZZ_CHECK(LoggedOneError(first));
    return 0;
  }
  FUZZ_CHECK(!first.dir.Exists("WICKET.ERR"));
  FUZZ_CHECK(first.door.rec.DropFileType == reader.format->type);
  if (reader.format->write == nullptr) return 0;  // never written back

  // The write-back of a call that used no time.
  SessionRecord& r = first.door.rec;
  r.MinutesRemaining = r.MinutesLeft;
  r.LocalMode = r.ConnectSpeed == "LOCAL" ? 1 : 0;
  bool wrote = false;
  fuzzing::RunDoorCode(
      [&] { ReportingDropFileErrors(first.door, [&] { wrote = WriteDropFile(first.door); }); });
  if (!wrote) {
    // A record the writer refuses (a level above 255 for a one-byte field)
    // is logged, and the host's files are left as they were.
    FUZZ_CHECK(LoggedOneError(first));
    return 0;
  }
  FUZZ_CHECK(!first.dir.Exists("WICKET.ERR"));

  testing::DoorHarness second;
  const bool again = ReadIn(second, reader, Files(first.dir.path()));
  if (!again) {
    std::fprintf(stderr, "%s", second.dir.Exists("WICKET.ERR") ? second.dir.Read("WICKET.ERR").c_str() : "");
  }
  FUZZ_CHECK(again);
  return 0;
}
