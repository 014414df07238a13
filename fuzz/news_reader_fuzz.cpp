// The article reader given an arbitrary news file: a plain caller receives
// no control code from the file's bytes (only the door's own line ends, form
// feeds and bells), the shared cursor stays on the text window, a file that
// can be read is never refused as unavailable whatever its lines' lengths,
// and the reader always comes back to the menu without ending the door. The
// same bytes, taken as one line and cut into rows in parts of varying sizes,
// give the rows cutting the whole line gives.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_common.h"
#include "news/reader.h"
#include "support/fakes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace gazette;
  testing::DoorHarness h;
  h.clock.runaway_limit_ms = 24LL * 3600 * 1000;
  h.MakeRemoteAnsiCaller();
  SessionRecord& r = h.door.rec;
  r.AnsiTerminal = 0;
  r.GraphicsOn = 0;
  r.DropFileType = kDropChainTxt;  // nothing to write back
  r.MinutesLeft = 999;
  r.MinutesRemaining = 999;
  const int minute = h.clock.Now().MinuteOfDay();
  r.DoorStartMinute = std::int16_t(minute);
  r.LogonMinute = std::int16_t(minute);
  r.KeyboardTimeout = 300;
  h.dir.Write("FUZZ.USA", std::string(reinterpret_cast<const char*>(data), size));
  // Enter at every prompt, and an E now and then.
  for (int i = 0; i < 400; ++i) h.link.QueueInput(i % 7 == 6 ? "e\r" : "\r", 1000);
  std::vector<std::string> files = {"FUZZ.USA"};
  int selection = 1;
  bool returned = false;
  fuzzing::RunDoorCode([&] {
    ReadCategory(h.door, files, selection);
    returned = true;
  });
  FUZZ_CHECK(returned);
  FUZZ_CHECK(!h.dir.Exists("WICKET.ERR"));
  FUZZ_CHECK(r.CursorRow >= 1 && r.CursorRow <= 23);
  FUZZ_CHECK(r.CursorColumn >= 1 && r.CursorColumn <= 80);
  for (unsigned char c : h.link.sent) {
    FUZZ_CHECK(c >= 32 || c == '\r' || c == '\n' || c == '\f' || c == '\a');
  }
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  if (line.find("not available") == std::string_view::npos) {
    FUZZ_CHECK(h.link.sent.find("not available") == std::string::npos);
  }

  // Part sizes come from the bytes themselves, so every input cuts itself
  // differently, down to single characters.
  NewsRowCutter cutter;
  std::vector<std::string> rows;
  for (std::size_t at = 0; at < line.size();) {
    const std::size_t length =
        std::min<std::size_t>(line.size() - at, 1 + static_cast<unsigned char>(line[at]) % 97);
    cutter.Add(line.substr(at, length), rows);
    at += length;
  }
  cutter.End(rows);
  FUZZ_CHECK(rows == NewsRows(line));
  return 0;
}
