// Start-up against a broken installation: a configuration file that is
// empty, blank, short, unreadable, a directory or garbage; command tails and
// environment values that fit no field; a drop-file path that names a
// directory. Each ends exactly one documented way: ready, a message on the
// sysop's screen, or one WICKET.ERR line, and never a word to the caller.
// Also a drop file that hands over negative minutes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "door/exit.h"
#include "door/startup.h"
#include "news/gazette.h"
#include "support/fakes.h"

namespace gazette {
namespace {

using testing::DoorHarness;
namespace fs = std::filesystem;

std::string DoorSys(const std::string& minutesLeft = "60") {
  const char* lines[] = {"COM1:", "2400", "8", "1", "2400", "Y", "N", "Y", "N", "JOHN SMITH",
                         "SPRINGFIELD", "555-1212", "555-3434", "SECRET", "30", "42",
                         "03/14/93", "3600", "60", "GR"};
  std::string text;
  for (const char* line : lines) text += std::string(line) + "\r\n";
  // Line 19 is the caller's minutes.
  const std::string marker = "3600\r\n60\r\n";
  text.replace(text.find(marker), marker.size(), "3600\r\n" + minutesLeft + "\r\n");
  return text;
}

// Stand-ins for a file's content that make it something else instead.
constexpr const char* kDirectory = "\x01<directory>";
constexpr const char* kFifo = "\x01<fifo>";
constexpr const char* kLinkLoop = "\x01<link loop>";

// Puts `content` at `path`, or the directory, FIFO or link loop it stands for.
void Place(DoorHarness& h, const std::string& name, const std::string& content) {
  const std::string path = h.dir.path() + "/" + name;
  if (content == kDirectory) {
    fs::create_directory(path);
  } else if (content == kFifo) {
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
  } else if (content == kLinkLoop) {
    fs::create_symlink(name, path);
  } else {
    h.dir.Write(name, content);
  }
}

struct StartCase {
  const char* name = "";
  std::string tail;
  std::optional<std::string> config;  // NEWS.CFG; kDirectory makes it one
  std::map<std::string, std::string> environment;
  std::string dropName = "DOOR.SYS";  // written with a sound DOOR.SYS
  std::string dropContent = DoorSys();
  // The end: no code and no message means ready; a message alone a plain
  // end with it on the sysop's screen; a code an error logged at `place`.
  int code = 0;
  int place = 0;
  std::string message;
};

void PrintTo(const StartCase& c, std::ostream* out) { *out << c.name; }

std::string Config(const std::string& dropPath, const std::string& more = "") {
  return dropPath + "\r\nRobust Board\r\nSam\r\nSysop\r\n" + more;
}

std::string ScreenText(const DoorHarness& h) {
  std::string text;
  for (int row = 1; row <= 25; ++row) text += h.door.screen.RowText(row) + "\n";
  return text;
}

class StartUpTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartUpTest, EndsOneDocumentedWay) {
  const StartCase& c = GetParam();
  DoorHarness h;
  h.door.commandTail = c.tail;
  h.environment.values.insert(c.environment.begin(), c.environment.end());
  if (c.config) Place(h, "NEWS.CFG", *c.config);
  Place(h, c.dropName, c.dropContent);
  const std::optional<int> end = h.RunToExit([&] { StartDoor(h.door); });
  const std::string log = h.dir.Exists("WICKET.ERR") ? h.dir.Read("WICKET.ERR") : "";
  if (c.code != 0) {
    EXPECT_EQ(end, 0);
    const std::string line = ErrorLogLine(c.code, c.place, "03-14-1994", "");
    EXPECT_EQ(log.substr(0, line.size()), line) << log;
    EXPECT_EQ(log.size(), line.size() + 8 + 2) << log;  // HH:MM:SS CR LF, one line
    EXPECT_TRUE(h.link.sent.empty());
  } else if (!c.message.empty()) {
    EXPECT_EQ(end, 0);
    EXPECT_EQ(log, "");
    EXPECT_NE(ScreenText(h).find(c.message), std::string::npos) << ScreenText(h);
    EXPECT_TRUE(h.link.sent.empty());
  } else {
    EXPECT_EQ(end, std::nullopt) << log;
    EXPECT_EQ(log, "");
    EXPECT_EQ(h.door.rec.LocalMode, 0);
    EXPECT_TRUE(h.link.IsOpen());
  }
}

const std::string kNoReader = "Configuration error!  You must specify the path";
const std::string kNoConfig = "No Configuration file has been specified!";

using Env = std::map<std::string, std::string>;

StartCase Ready(const char* name, std::string tail, std::string config, Env env = {},
                std::string dropName = "DOOR.SYS", std::string drop = DoorSys()) {
  StartCase c;
  c.name = name;
  c.tail = std::move(tail);
  c.config = std::move(config);
  c.environment = std::move(env);
  c.dropName = std::move(dropName);
  c.dropContent = std::move(drop);
  return c;
}

StartCase Logged(const char* name, std::string tail, std::optional<std::string> config, int code,
                 int place, Env env = {}, std::string dropName = "DOOR.SYS",
                 std::string drop = DoorSys()) {
  StartCase c = Ready(name, std::move(tail), "", std::move(env), std::move(dropName),
                      std::move(drop));
  c.config = std::move(config);
  c.code = code;
  c.place = place;
  return c;
}

StartCase Shown(const char* name, std::string tail, std::string config, std::string message) {
  StartCase c = Ready(name, std::move(tail), std::move(config));
  c.message = std::move(message);
  return c;
}

const std::string kGtUser = "A JOHN SMITH X 2400,2400 ANSI 03/13/93 60 90 11:30\r\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, StartUpTest,
    ::testing::Values(
        Ready("Sound", "NEWS.CFG", Config("DOOR.SYS")),
        Logged("EmptyConfiguration", "NEWS.CFG", "", 62, 10),
        Logged("ThreeLines", "NEWS.CFG", "DOOR.SYS\r\nBoard\r\nSam\r\n", 62, 10),
        Shown("BlankLines", "NEWS.CFG", "\r\n\r\n\r\n\r\n", kNoReader),
        Shown("BlanksOnly", "NEWS.CFG", "   \r\n \r\n\t\r\n  \r\n", kNoReader),
        Logged("Missing", "NEWS.CFG", std::nullopt, 53, 10),
        Logged("ConfigurationIsADirectory", "NEWS.CFG", std::string(kDirectory), 75, 10),
        Logged("ConfigurationIsAFifo", "NEWS.CFG", std::string(kFifo), 75, 10),
        Logged("ConfigurationIsALinkLoop", "NEWS.CFG", std::string(kLinkLoop), 76, 10),
        Logged("MegabyteFirstLine", "NEWS.CFG", std::string(1 << 20, 'C') + "\r\n", 14, 10),
        Shown("HighBytes", "NEWS.CFG", "\xb0\xb1\xb2\r\n\xff\xfe\r\n\x80\r\n\xdb\xdb\xdb\r\n",
              kNoReader),
        Shown("BlankTail", "     ", Config("DOOR.SYS"), kNoConfig),
        Shown("EmptyTail", "", Config("DOOR.SYS"), kNoConfig),
        Logged("DropPathIsADirectory", "NEWS.CFG", Config("DOOR.SYS"), 53, 30, {}, "DOOR.SYS",
               std::string(kDirectory)),
        Logged("DropFileIsAFifo", "NEWS.CFG", Config("DOOR.SYS"), 53, 30, {}, "DOOR.SYS",
               std::string(kFifo)),
        Logged("DropFileIsALinkLoop", "NEWS.CFG", Config("DOOR.SYS"), 53, 30, {}, "DOOR.SYS",
               std::string(kLinkLoop)),
        Shown("DropPathEndsInASeparator", "NEWS.CFG", Config("C:\\BBS\\"), kNoReader),
        Logged("IrqPastItsField", "NEWS.CFG /%IRQ%", Config("DOOR.SYS"), 6, 9907,
               {{"IRQ", "99999999"}}),
        Ready("IrqNotANumber", "NEWS.CFG /ZZ", Config("DOOR.SYS")),
        Ready("UnsetTokensInsertNothing", "NEWS.CFG", Config("%PCBDRIVE%%PCBDIR%DOOR.SYS")),
        Logged("TokenOfAHundredKilobytes", "NEWS.CFG", Config("%PCBDIR%DOOR.SYS"), 53, 30,
               {{"PCBDIR", std::string(100000, 'D') + "/"}}),
        Logged("GtUserPortPastItsField", "NEWS.CFG", Config("GTUSER.BBS", "99999\r\n1\r\n"), 6,
               19, {}, "GTUSER.BBS", kGtUser),
        Ready("GtUserWithoutPortLines", "NEWS.CFG", Config("GTUSER.BBS"), {}, "GTUSER.BBS",
              kGtUser)),
    [](const auto& info) { return std::string(info.param.name); });

// A host that hands over negative minutes: the caller has no time, so the
// first wait for input lets the caller go, and the drop file goes back with
// no minutes rather than a negative number.
TEST(NegativeMinutes, CallEndsAtOnceAndNoMinutesGoBack) {
  DoorHarness h;
  h.door.commandTail = "NEWS.CFG";
  h.dir.Write("NEWS.CFG", Config("DOOR.SYS"));
  h.dir.Write("DOOR.SYS", DoorSys("-5"));
  h.dir.Write("news.usa", "Daily news\r\n");
  h.link.QueueInput("\x1b[1;1R", 500);
  EXPECT_EQ(h.RunToExit([&] { RunGazette(h.door); }), 0);
  EXPECT_EQ(h.door.rec.MinutesLeft, -5);
  EXPECT_EQ(h.door.rec.MinutesRemaining, 0);
  EXPECT_NE(h.link.sent.find("Sorry, but your time has expired!"), std::string::npos);
  const std::string written = h.dir.Read("DOOR.SYS");
  std::size_t start = 0;
  for (int line = 1; line < 19; ++line) start = written.find("\r\n", start) + 2;
  EXPECT_EQ(written.substr(start, written.find("\r\n", start) - start), "0");
  EXPECT_FALSE(h.dir.Exists("WICKET.ERR"));
}

}  // namespace
}  // namespace gazette
