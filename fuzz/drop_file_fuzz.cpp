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
#include "platform/dos_files.h"
#include "session/drop_files.h"
#include "support/fakes.h"

namespace {

using namespace gazette;
namespace fs = std::filesystem;

struct Reader {
  const char* dropPath;                 // DropFilePath as configuration gives it
  std::vector<const char*> files;       // the files the input holds, in order
  std::function<void(Door&)> read;
  std::int16_t type;
  bool silentEnds;                      // may end without a logged error
};

// The reader runs exactly as start-up runs it.
Reader Chosen() {
  switch (GAZETTE_FUZZ_READER) {
    case 1:
      return {"PCBOARD.SYS", {"PCBOARD.SYS", "PCBOARD.DAT", "USERS"}, ReadPcboardSys, 1, true};
    case 2:
      return {"USERS.SYS", {"USERS.SYS", "PCBOARD.SYS", "PCBOARD.DAT", "USERS"}, ReadUsersSys, 2,
              true};
    case 3:
      return {"DOOR.SYS", {"DOOR.SYS"}, ReadDoorSys, 3, false};
    case 4:
      return {"CALLINFO.BBS", {"CALLINFO.BBS"}, ReadCallInfo, 4, false};
    case 5:
      return {"CHAIN.TXT", {"CHAIN.TXT"}, ReadChainTxt, 5, false};
    case 6:
      return {"DORINFO1.DEF", {"DORINFO1.DEF"}, ReadDorInfo, 6, false};
    case 7:
      return {"SFDOORS.DAT", {"SFDOORS.DAT"}, ReadSfDoors, 7, false};
    case 8:
      return {"USERINFO.DAT",
              {"USERINFO.DAT", "DOOR.SYS"},
              [](Door& door) {
                SessionRecord& r = door.rec;
                r.SavedDropPath = r.DropFilePath;
                r.DropFilePath = "DOOR.SYS";
                ReadDoorSys(door);
                r.DropFilePath = r.SavedDropPath;
                ReadUserInfo(door);
              },
              8, false};
    case 9:
      return {"GTUSER.BBS", {"GTUSER.BBS"}, ReadGtUser, 9, false};
    default:
      return {"TRIBBS.SYS", {"TRIBBS.SYS"}, ReadTriBbs, 10, false};
  }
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
    reader.read(h.door);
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
  FUZZ_CHECK(first.door.rec.DropFileType == reader.type);
  if (reader.type == 5 || reader.type == 9) return 0;  // never written back

  // The write-back of a call that used no time.
  SessionRecord& r = first.door.rec;
  r.MinutesRemaining = r.MinutesLeft;
  r.LocalMode = r.ConnectSpeed == "LOCAL" ? 1 : 0;
  bool wrote = false;
  fuzzing::RunDoorCode([&] { wrote = WriteDropFile(first.door); });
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
