// The sysop's console is a library of its own that the door loads only to
// draw a console: a headless node has neither ncursesw, tinfo nor the
// locale's data in its memory; a node with a console on a terminal has.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "pty_support.h"

namespace gazette::e2e {
namespace {

std::string MapsOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ConsoleLibrary, OnlyANodeThatDrawsAConsoleLoadsTheTerminalLibraryAndTheLocale) {
  for (const bool console : {false, true}) {
    SCOPED_TRACE(console ? "with a console" : "headless");
    NodeDir dir;
    WriteNode(dir);
    const Pty line = OpenPty();
    const int held = open(line.slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    LaunchOptions options;
    options.directory = dir.path();
    options.arguments = {"gazette.cfg"};
    options.environment["GAZETTE_LINK"] = line.slave_path;
    Pty screen{};
    if (console) {
      screen = OpenPty();
      options.environment["GAZETTE_CONSOLE"] = screen.slave_path;
    }
    CallerEnd sysop(screen.master);
    DoorProcess door(options);
    CallerEnd caller(line.master);
    ASSERT_TRUE(caller.ToTheOpeningScreen());
    caller.Send("\r");
    ASSERT_TRUE(caller.WaitFor("Your Selection? "));
    if (console) {
      ASSERT_TRUE(sysop.WaitFor("Selection"));
    }

    const std::string maps = MapsOf(door.pid());
    EXPECT_EQ(maps.find("gazette-console.so") != std::string::npos, console);
    EXPECT_EQ(maps.find("libncursesw") != std::string::npos, console);
    EXPECT_EQ(maps.find("libtinfo") != std::string::npos, console);
    EXPECT_EQ(maps.find("/usr/lib/locale/") != std::string::npos, console);

    caller.Send("Q\r");
    EXPECT_EQ(door.WaitExit(), 0);
    close(held);
  }
}

}  // namespace
}  // namespace gazette::e2e
