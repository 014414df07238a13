// One download is one line of usatoday.log, whatever the caller's name
// holds: a binary drop file (PCBOARD.SYS keeps the name in a fixed field of
// 25 bytes) can carry line ends and escape sequences in it, and those must
// neither end the record early nor forge another one.
#include <gtest/gtest.h>

#include <string>

#include "news/download.h"
#include "news/news_caller.h"
#include "support/fakes.h"

namespace gazette {
namespace {

using testing::DoorHarness;
using testing::FilesIn;
using namespace std::string_literals;

TEST(DownloadLogRecord, ControlCharactersInTheNameNeverSplitOrForgeALine) {
  const struct {
    std::string name;
    std::string logged;
  } cases[] = {
      // CR LF, then a whole forged record with an escape sequence in it.
      // The double quote would end the item: it becomes a single one.
      {"EVIL\r\n\"SYSOP,01-01-1990,00:00\x1b[2J", "EVIL  'SYSOP,01-01-1990,00:00 [2J"},
      {"TAB\tBELL\aNUL\0DEL\x7f"s, "TAB BELL NUL DEL "},
      {"LF ONLY\nCR ONLY\r", "LF ONLY CR ONLY "},
      // Characters of the PC's code page are names, not control characters;
      // those whose bytes a terminal takes for C1 controls lose their accents.
      {"J\x94RG M\x9aLLER", "JoRG MULLER"},
      {"SE\xa5OR \xe1", "SE\xa5OR \xe1"},
      {"EVE\xc2\x9b" "2J\x9b" "2J", "EVE 2Jc2J"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.logged);
    DoorHarness h{FilesIn::kMemory};
    h.clock.Set(1994, 3, 14, 17, 5, 0);
    testing::MakeNewsCaller(h, true);
    h.door.rec.ComPort = 2;
    h.door.rec.UserName = c.name;
    h.link.QueueInput("X\r", 10);
    DownloadArchive(h.door);
    EXPECT_EQ(h.memory_files.Contents("usatoday.log"),
              "\"" + c.logged + ",03-14-1994,17:05,usatoday.zip,dsz port 2 pB4096 sx -k usatoday.zip\"\r\n");
  }
}

}  // namespace
}  // namespace gazette
