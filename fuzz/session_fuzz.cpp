// A whole call: an arbitrary command tail, configuration file, drop file,
// caller's bytes and, optionally, a carrier drop after some number of bytes
// and the sysop's local keys, run through the door from its entry to its
// end. Whatever they hold:
//  - the door ends, within bounded fake time, with exit code 0;
//  - WICKET.ERR holds nothing but whole lines "Wicket: ERROR # ..." ended by CR LF;
//  - the configuration and news files are never changed;
//  - a drop file written back at the end reads again without a failure.
#include <fuzzer/FuzzedDataProvider.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "news/gazette.h"
#include "platform/file_system.h"
#include "session/drop_file_formats.h"
#include "session/drop_file_io.h"
#include "base/text.h"
#include "support/fakes.h"

namespace {

using namespace gazette;

const char* const kNews[][2] = {
    {"legal.usa", "Court rules on the merger.\r\nAppeal expected.\r\n"},
    {"NEWS.USA", "Headline one\r\n\x1b[1;31mred\x1b[0m and @codes@\r\n"},
    {"2.usa", "Second\r\n"},
};

// A path the door may use: relative to its working directory and never
// above it, so a write-back can only touch this run's own files.
std::string Confined(std::string path) {
  if (path.size() >= 2 && path[1] == ':') path.erase(0, 2);
  while (!path.empty() && (path[0] == '/' || path[0] == '\\')) path.erase(0, 1);
  for (std::size_t at; (at = path.find("..")) != std::string::npos;) path.replace(at, 2, "_");
  return path;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) return lines;
    start = end + 1;
  }
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
  return out;
}

// The file name a DOS path names, as the door resolves it here.
std::string HostPath(std::string dosPath) {
  dosPath = TrimBlanks(dosPath);
  for (char& c : dosPath) {
    if (c == '\\') c = '/';
  }
  return dosPath;
}

bool LogIsWholeLines(const std::string& log) {
  if (log.empty()) return true;
  if (log.size() < 2 || log.compare(log.size() - 2, 2, "\r\n") != 0) return false;
  std::size_t start = 0;
  while (start < log.size()) {
    const std::size_t end = log.find("\r\n", start);
    if (log.compare(start, 16, "Wicket: ERROR # ") != 0) return false;
    start = end + 2;
  }
  return true;
}

// Whether the write-back may write `name`: when the configuration names
// itself (or the PCBoard user file) as the drop file, the door rewrites the
// file it was told to, and that is no damage.
bool WrittenBackTo(FileSystem& files, const SessionRecord& r, const std::string& name) {
  std::vector<std::string> targets = {r.DropFilePath, r.SavedDropPath, TrimBlanks(r.UsersFilePath)};
  if (r.DropFilePath.size() >= 9) {
    targets.push_back(r.DropFilePath.substr(0, r.DropFilePath.size() - 9) + "PCBOARD.SYS");
  }
  for (const std::string& target : targets) {
    std::error_code error;
    if (!target.empty() && std::filesystem::equivalent(files.ResolveDosPath(target), name, error)) {
      return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> parts = fuzzing::SplitParts(data, size, 5);
  const std::string tail = parts[0].substr(0, 200);
  std::vector<std::string> config = Lines(parts[1]);
  config[0] = Confined(config[0]);
  const std::string configText = Joined(config);
  std::string configName = TrimLeadingBlanks(tail).substr(0, TrimLeadingBlanks(tail).find(' '));
  configName = Confined(configName);
  std::string dropName = HostPath(ToUpperAscii(config[0].substr(0, config[0].find('\r'))));

  testing::DoorHarness h;
  h.clock.runaway_limit_ms = 24LL * 3600 * 1000;
  h.door.commandTail = tail;
  for (const auto& news : kNews) h.dir.Write(news[0], news[1]);
  // Files are written only under names this directory can hold; the door
  // then finds them, or reports that it cannot.
  const auto place = [](const std::string& name, bool directories, const std::string& content) {
    if (name.empty() || name.size() > 200 || name.back() == '/' ||
        name.find_first_of(std::string("\0\r\n", 3)) != std::string::npos ||
        (!directories && name.find('/') != std::string::npos)) {
      return false;
    }
    std::error_code error;
    const std::filesystem::path path(name);
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), error);
    if (error || std::filesystem::is_directory(path, error)) return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    return out.good();
  };
  const bool configWritten = place(configName, false, configText);
  const bool dropWritten = dropName != configName && place(dropName, true, parts[2]);
  h.link.QueueInput(parts[3], 0);
  // The fifth part: two bytes of a carrier drop (after that many bytes sent;
  // 0xFFFF for none), then the sysop's keys, one every three seconds; a zero
  // byte makes the next byte the scan code of an extended key.
  const std::string& extra = parts[4];
  if (extra.size() >= 2) {
    const unsigned dropAfter = std::uint8_t(extra[0]) | unsigned(std::uint8_t(extra[1])) << 8;
    if (dropAfter != 0xFFFF) h.link.DropCarrierAfterBytes(dropAfter);
    std::int64_t at = 0;
    for (std::size_t i = 2; i < extra.size() && i < 34; ++i) {
      at += 3000;
      if (extra[i] == '\0' && i + 1 < extra.size()) {
        h.console.QueueExtendedKey(std::uint8_t(extra[++i]), at);
      } else {
        h.console.QueueKey(std::string(1, extra[i]), at);
      }
    }
  }

  fuzzing::RunDoorCode([&] { RunGazette(h.door); });

  const std::string log = h.dir.Exists("WICKET.ERR") ? h.dir.Read("WICKET.ERR") : "";
  FUZZ_CHECK(LogIsWholeLines(log));
  FUZZ_CHECK(log.find("\r\n") == log.rfind("\r\n"));  // one failure at most
  if (configWritten && !WrittenBackTo(h.door.os.files, h.door.rec, configName)) {
    FUZZ_CHECK(h.dir.Read(configName) == configText);
  }
  for (const auto& news : kNews) FUZZ_CHECK(h.dir.Read(news[0]) == news[1]);

  // What an orderly end wrote back is a drop file the door reads again.
  const SessionRecord& r = h.door.rec;
  const DropFileFormat* format = FormatOfType(r.DropFileType);
  if (!log.empty() || !dropWritten || format == nullptr || format->write == nullptr) return 0;
  testing::DoorHarness again;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(h.dir.path())) {
    if (!entry.is_regular_file()) continue;
    const std::string name = std::filesystem::relative(entry.path(), h.dir.path()).string();
    again.dir.Write(name, h.dir.Read(name));
  }
  again.door.rec.DropFilePath = r.DropFileType == 8 ? r.SavedDropPath : r.DropFilePath;
  bool reread = false;
  fuzzing::RunDoorCode([&] {
    ReadDropFile(again.door, *format);
    reread = true;
  });
  FUZZ_CHECK(reread);
  return 0;
}
