/*
 * Feeds lists of words to ParseCommandLine and compares the CommandLine that comes back.
 * Recognised options land in fields of their own, while the remaining words keep their order in
 * the tail, which JoinTail turns into one string with blanks between the words. A line that can't
 * be followed comes back with a reason in problem and an empty tail, so problem has to be looked
 * at before the rest is used. The last test holds UsageText to the same set of options.
 */
#include "door/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gazette {
namespace {

using Args = std::vector<std::string>;

// Both spellings of a value are mixed on purpose. "/var/log/gazette.log" is taken because it
// follows "--log", while "/5" and "/FD" stay in the tail: a leading slash doesn't make an option.
TEST(CommandLineTest, OptionsAreTakenBeforeAndAfterTheDoorsOwnTail) {
  const CommandLine line = ParseCommandLine(
      {"--drop-file=/bbs/node3/DOOR32.SYS", "--node", "3", "--link=telnet:5", "--console", "none",
       "/bbs/gazette.cfg", "--charset=utf8", "/5", "--log", "/var/log/gazette.log", "/FD", "--node=9"});
  EXPECT_EQ(line.problem, "");
  EXPECT_EQ(line.dropFile, "/bbs/node3/DOOR32.SYS");
  // The later of two settings wins.
  EXPECT_EQ(line.node, 9);
  EXPECT_EQ(line.link, "telnet:5");
  EXPECT_EQ(line.console, "none");
  EXPECT_EQ(line.charset, "utf8");
  EXPECT_EQ(line.log, "/var/log/gazette.log");
  EXPECT_FALSE(line.help);
  EXPECT_FALSE(line.version);
  // The tail keeps its words in their order, without the options.
  EXPECT_EQ(line.tail, (Args{"/bbs/gazette.cfg", "/5", "/FD"}));
  EXPECT_EQ(JoinTail(line.tail), "/bbs/gazette.cfg /5 /FD");
  // An option after the configuration file is taken, not left in the tail.
  const CommandLine after = ParseCommandLine({"good.cfg", "--node=2"});
  EXPECT_EQ(after.node, 2);
  EXPECT_EQ(after.tail, Args{"good.cfg"});
}

TEST(CommandLineTest, TheClassicCommandLinesAreUntouched) {
  // A lone "-" counts as an ordinary word, and an empty list is no error here: it gives an empty
  // tail and no problem.
  for (const Args& args : {Args{"NEWS.CFG", "/5", "/FD"}, Args{"LOCAL"}, Args{"news.cfg", "local"},
                           Args{"/usr/local/news.cfg"}, Args{"-"}, Args{}}) {
    const CommandLine line = ParseCommandLine(args);
    EXPECT_EQ(line.problem, "");
    EXPECT_EQ(line.tail, args);
    // An option that was not given tests as false, which is how "not set" is told from a value.
    EXPECT_FALSE(line.dropFile || line.node || line.link || line.console || line.charset || line.log);
  }
}

TEST(CommandLineTest, HelpVersionAndTheEndOfOptions) {
  EXPECT_TRUE(ParseCommandLine({"--help"}).help);
  EXPECT_TRUE(ParseCommandLine({"-h"}).help);
  EXPECT_TRUE(ParseCommandLine({"--version"}).version);
  EXPECT_TRUE(ParseCommandLine({"-V"}).version);
  // One flag doesn't end the parsing: the second flag and the file name after it are still taken.
  const CommandLine both = ParseCommandLine({"--version", "--help", "NEWS.CFG"});
  EXPECT_TRUE(both.help && both.version);
  EXPECT_EQ(both.tail, Args{"NEWS.CFG"});
  // A configuration file whose name starts with two dashes.
  const CommandLine ended = ParseCommandLine({"--node=2", "--", "--odd.cfg", "/FD"});
  EXPECT_EQ(ended.node, 2);
  // The "--" itself is dropped and all after it is tail, so "--odd.cfg" isn't refused as unknown.
  // The extra parentheses keep the macro from splitting at the comma inside the braces.
  EXPECT_EQ(ended.tail, (Args{"--odd.cfg", "/FD"}));
  // Help asked for after the configuration file is help all the same.
  EXPECT_TRUE(ParseCommandLine({"NEWS.CFG", "--help"}).help);
  EXPECT_TRUE(ParseCommandLine({"NEWS.CFG", "-h"}).help);
}

TEST(CommandLineTest, EachValueMayFollowAsTheNextWord) {
  const CommandLine line = ParseCommandLine(
      {"--drop-file", "C:\\PCB\\PCBOARD.SYS", "--link", "connect:bbs.example:2323", "--charset", "AUTO",
       "--log", "calls.log", "X"});
  EXPECT_EQ(line.problem, "");
  EXPECT_EQ(line.dropFile, "C:\\PCB\\PCBOARD.SYS");
  EXPECT_EQ(line.link, "connect:bbs.example:2323");
  // The character set is accepted in capitals and kept as typed, so the field may hold either
  // case.
  EXPECT_EQ(line.charset, "AUTO");
  EXPECT_EQ(line.log, "calls.log");
  EXPECT_EQ(line.tail, Args{"X"});
  // "=" splits only once: the rest belongs to the value.
  EXPECT_EQ(ParseCommandLine({"--drop-file=/a=b/DOOR.SYS"}).dropFile, "/a=b/DOOR.SYS");
}

TEST(CommandLineTest, WhatCannotBeFollowedIsRefusedWithTheReason) {
  struct Case {
    Args args;
    std::string problem;
  };
  // An unknown option is reported without its value, a bad value together with it. "--help=yes" is
  // unknown because help takes no value, and "-H" because case counts in option names.
  const std::vector<Case> cases = {
      {{"--nodes=2", "X"}, "unknown option --nodes"},
      {{"--verbose"}, "unknown option --verbose"},
      {{"good.cfg", "--nodes=2"}, "unknown option --nodes"},
      {{"-x"}, "unknown option -x"},
      {{"NEWS.CFG", "-H"}, "unknown option -H"},
      {{"NEWS.CFG", "--node"}, "--node needs a value"},
      {{"--help=yes"}, "unknown option --help"},
      {{"--node"}, "--node needs a value"},
      {{"--drop-file="}, "--drop-file needs a value"},
      {{"--link"}, "--link needs a value"},
      {{"--log="}, "--log needs a value"},
      {{"--node=0"}, "--node=0: the node is a number from 1 to 32767"},
      {{"--node=32768"}, "--node=32768: the node is a number from 1 to 32767"},
      {{"--node=-1"}, "--node=-1: the node is a number from 1 to 32767"},
      {{"--node=2x"}, "--node=2x: the node is a number from 1 to 32767"},
      {{"--node= 2"}, "--node= 2: the node is a number from 1 to 32767"},
      {{"--node=999999"}, "--node=999999: the node is a number from 1 to 32767"},
      {{"--charset=latin1"}, "--charset=latin1: the character set is cp437, utf8 or auto"},
  };
  for (const Case& c : cases) {
    const CommandLine line = ParseCommandLine(c.args);
    EXPECT_EQ(line.problem, c.problem) << JoinTail(c.args);
    // Nothing of a refused line is taken as the door's command.
    EXPECT_TRUE(line.tail.empty()) << JoinTail(c.args);
  }
  // The two ends of the range are accepted; 0 and 32768, one step outside, are refused above.
  EXPECT_EQ(ParseCommandLine({"--node=32767"}).node, 32767);
  EXPECT_EQ(ParseCommandLine({"--node=1"}).node, 1);
}

TEST(CommandLineTest, TheUsageNamesEveryOption) {
  const std::string usage = UsageText();
  // Searching backwards from position 0 can match only at the start, so a result of 0 means the
  // text begins with these two lines.
  EXPECT_EQ(usage.rfind("Usage: gazette [OPTIONS] CONFIG [/irq] [/FD]\n       gazette [OPTIONS] LOCAL\n", 0), 0u);
  for (const char* option : {"--drop-file=PATH", "--node=N", "--link=LINK", "--console=CONSOLE",
                             "--charset=SET", "--log=PATH", "-h, --help", "-V, --version", "connect:HOST:PORT",
                             "telnet-connect:HOST:PORT", "fd:N", "telnet:N", "stdio", "utf8", "auto"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
}

}  // namespace
}  // namespace gazette
