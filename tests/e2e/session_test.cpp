// Whole sessions of the real door with a scripted caller, over every kind of
// caller link: a terminal device (pseudo-terminal), standard input and
// output, an inherited socket, and the same socket speaking telnet.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "call_support.h"
#include "pty_support.h"

namespace gazette::e2e {
namespace {

using namespace std::string_literals;

// True when DOOR.SYS was written back: replaced by a new file whose lines end
// in LF as the harness wrote them, the date of line 17 in the writer's form
// (MM-DD-YY), the caller's data intact.
::testing::AssertionResult WrittenBack(const NodeDir& dir, ino_t before) {
  const std::string text = dir.Read("DOOR.SYS");
  if (dir.Inode("DOOR.SYS") == before) return ::testing::AssertionFailure() << "DOOR.SYS was not replaced";
  if (text.find("COM1:\n9600\n") != 0 || text.find('\r') != std::string::npos) {
    return ::testing::AssertionFailure() << "DOOR.SYS: " << ::testing::PrintToString(text.substr(0, 40));
  }
  if (LineOf(text, 17) != "03-14-94") return ::testing::AssertionFailure() << "line 17: " << LineOf(text, 17);
  if (LineOf(text, 10) != "JOHN DOE") return ::testing::AssertionFailure() << "line 10: " << LineOf(text, 10);
  const std::string left = LineOf(text, 19);
  if (left != "60" && left != "59") return ::testing::AssertionFailure() << "line 19: " << left;
  return ::testing::AssertionSuccess();
}

class SessionTest : public ::testing::TestWithParam<Via> {
 protected:
  void SetUp() override { WriteNode(dir_); }
  NodeDir dir_;
};

TEST_P(SessionTest, ACallerReadsACategoryPageByPageAndQuits) {
  const ino_t before = dir_.Inode("DOOR.SYS");
  Call call(GetParam(), dir_);
  CallerEnd& line = call.line();
  ASSERT_TRUE(line.WaitFor("\x1b[6n"));
  EXPECT_EQ(line.received().find("\x1b[6n"), line.received().rfind("\x1b[6n")) << "one probe";
  line.Send("\x1b[12;40R");

  ASSERT_TRUE(line.WaitFor("to Continue"));
  EXPECT_TRUE(line.WaitFor("\x1b[9;25f\x1b[1;37;40mBrought to you by Sysop Person\x1b[0m"));
  EXPECT_TRUE(line.WaitFor("\x1b[10;30f\x1b[1;36;40mSysop of Test Board\x1b[0m"));
  line.Mark();
  line.Send("\r");

  ASSERT_TRUE(line.WaitFor("  Your Selection? "));
  EXPECT_TRUE(line.WaitFor("\x1b[1;36;40m  \xba \xba \xba" + std::string(64, ' ') + "\xba \xba \xba\x1b[0m"));
  EXPECT_TRUE(line.WaitFor("\x1b[1;37;40m    THE GAZETTE DAILY DOOR    \x1b[0m"));
  EXPECT_TRUE(line.WaitFor("\x1b[1;35;40m1\x1b[0m\x1b[6;12f\x1b[1;37;40m]\x1b[0m"
                           "\x1b[6;13f\x1b[1;33;40m Legal Issues of the Day"));
  line.Mark();
  line.Send("1\r");

  // The first page: 22 lines in yellow from row 1, then the page prompt.
  ASSERT_TRUE(line.WaitFor("to Exit"));
  const std::string page = line.SinceMark();
  EXPECT_NE(page.find("\x1b[1;31;40m1\x1b[0m"), std::string::npos) << "the echo, in bright red";
  EXPECT_NE(page.find("\x1b[1;1f\x1b[1;33;40mLegal line 01\x1b[0m\r\n"), std::string::npos);
  EXPECT_NE(page.find("\x1b[5;1f\x1b[1;33;40mLegal line 05 " + call.Byte255() + "\x1b[0m\r\n"),
            std::string::npos);
  EXPECT_NE(page.find("\x1b[22;1f\x1b[1;33;40mLegal line 22\x1b[0m\r\n"), std::string::npos);
  EXPECT_EQ(page.find("Legal line 23"), std::string::npos);
  line.Mark();
  line.Send("\r");

  // The rest, and the end mark blinking in bright red, centred on row 9.
  ASSERT_TRUE(line.WaitFor("\x1b[9;32f\x1b[1;31;40m\x1b[5;31;40m<end of chapter>\x1b[0m"));
  const std::string rest = line.SinceMark();
  EXPECT_NE(rest.find("\x1b[1;1f\x1b[1;33;40mLegal line 23\x1b[0m\r\n"), std::string::npos);
  EXPECT_NE(rest.find("\x1b[8;1f\x1b[1;33;40mLegal line 30\x1b[0m\r\n"), std::string::npos);
  ASSERT_TRUE(line.WaitFor("to Continue"));
  line.Mark();
  line.Send("\r");

  ASSERT_TRUE(line.WaitFor("  Your Selection? "));
  line.Mark();
  line.Send("Q\r");
  EXPECT_TRUE(line.WaitFor("Thank you for using "));
  EXPECT_TRUE(line.WaitFor("reloads."));
  EXPECT_EQ(call.door().WaitExit(), 0);
  EXPECT_TRUE(WrittenBack(dir_, before));
}

TEST_P(SessionTest, HangingUpEndsTheDoorAndTheCallerIsWrittenBack) {
  const ino_t before = dir_.Inode("DOOR.SYS");
  Call call(GetParam(), dir_);
  ASSERT_TRUE(call.ToTheMenu()) << ::testing::PrintToString(call.line().received());
  call.line().Close();
  EXPECT_EQ(call.door().WaitExit(10000), 0);
  EXPECT_TRUE(WrittenBack(dir_, before));
}

// Whatever the caller's terminal shows after the door (the host's menu, a
// shell prompt) starts on a fresh line, whichever way the door ended.
TEST_P(SessionTest, TheCallerIsLeftOnAFreshLineAtEveryWayOut) {
  {
    SCOPED_TRACE("termination signal at a prompt");
    Call call(GetParam(), dir_);
    CallerEnd& line = call.line();
    ASSERT_TRUE(line.ToTheOpeningScreen());
    line.Mark();
    call.door().Signal(SIGTERM);
    EXPECT_EQ(call.door().WaitExit(10000), 0);
    EXPECT_TRUE(line.WaitFor("\r\n", 5000)) << ::testing::PrintToString(line.SinceMark());
    const std::string last = line.SinceMark();
    EXPECT_EQ(last.substr(last.size() - std::min<std::size_t>(last.size(), 2)), "\r\n")
        << ::testing::PrintToString(last);
  }
  {
    SCOPED_TRACE("the caller quits");
    WriteNode(dir_);
    Call call(GetParam(), dir_);
    CallerEnd& line = call.line();
    ASSERT_TRUE(call.ToTheMenu()) << ::testing::PrintToString(line.received());
    line.Send("Q\r");
    ASSERT_TRUE(line.WaitFor("reloads."));
    EXPECT_EQ(call.door().WaitExit(), 0);
    // The farewell ends its own line: nothing is added to it.
    line.WaitFor("never sent", 500);
    const std::string& all = line.received();
    ASSERT_GE(all.size(), 4u);
    EXPECT_EQ(all.substr(all.size() - 2), "\r\n") << ::testing::PrintToString(all.substr(all.size() - 20));
    EXPECT_NE(all.substr(all.size() - 4), "\r\n\r\n") << ::testing::PrintToString(all.substr(all.size() - 20));
  }
}

INSTANTIATE_TEST_SUITE_P(Links, SessionTest,
                         ::testing::Values(Via::kDevice, Via::kStdio, Via::kDescriptor, Via::kTelnet),
                         [](const auto& info) { return Name(info.param); });

class HangupSignalTest : public ::testing::TestWithParam<int> {};

// The hang-up watchdog ends a door that ignores the signal after ten
// seconds; a handled signal ends the call well before that, even on a
// loaded machine running the sanitizer build.
TEST_P(HangupSignalTest, TheCallerIsWrittenBackBeforeTheWatchdogWouldAct) {
  NodeDir dir;
  WriteNode(dir);
  const ino_t before = dir.Inode("DOOR.SYS");
  Call call(Via::kDevice, dir);
  ASSERT_TRUE(call.ToTheMenu()) << ::testing::PrintToString(call.line().received());
  const long long sent = NowMs();
  call.door().Signal(GetParam());
  const auto code = call.door().WaitExit(15000);
  const long long took = NowMs() - sent;
  EXPECT_EQ(code, 0);
  EXPECT_LE(took, 8000);
  EXPECT_TRUE(WrittenBack(dir, before));
}

INSTANTIATE_TEST_SUITE_P(Signals, HangupSignalTest, ::testing::Values(SIGHUP, SIGTERM),
                         [](const auto& info) { return info.param == SIGHUP ? "Sighup"s : "Sigterm"s; });

TEST(StdioSessionTest, TheCallersTerminalIsRawDuringTheCallAndCookedAfterIt) {
  NodeDir dir;
  WriteNode(dir);
  // The mode a new terminal starts in, taken from one of its own: the
  // call's terminal may be raw already by the time the test could look.
  termios mode{};
  {
    const Pty fresh = OpenPty();
    const int slave = open(fresh.slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);
    ASSERT_EQ(tcgetattr(slave, &mode), 0);
    close(slave);
    close(fresh.master);
  }
  const tcflag_t cooked = mode.c_lflag;
  Call call(Via::kStdio, dir);
  ASSERT_NE(cooked & (ECHO | ICANON), 0u);
  ASSERT_TRUE(call.ToTheMenu()) << ::testing::PrintToString(call.line().received());
  ASSERT_EQ(tcgetattr(call.slave(), &mode), 0);
  EXPECT_EQ(mode.c_lflag & (ECHO | ICANON | ISIG), 0u);
  call.line().Mark();
  call.line().Send("Q\r");
  EXPECT_TRUE(call.line().WaitFor("reloads."));
  EXPECT_EQ(call.door().WaitExit(), 0);
  ASSERT_EQ(tcgetattr(call.slave(), &mode), 0);
  EXPECT_EQ(mode.c_lflag, cooked);
  // The line discipline did not echo what the caller typed: the only "Q" is
  // the door's own echo in bright red.
  EXPECT_EQ(call.line().SinceMark().find("Q\r"), std::string::npos);
}

TEST(TelnetSessionTest, NegotiationIsAnsweredAndNeverReachesTheDoor) {
  NodeDir dir;
  WriteNode(dir);
  Call call(Via::kTelnet, dir);
  CallerEnd& line = call.line();
  ASSERT_TRUE(line.WaitFor("\x1b[6n"));
  EXPECT_EQ(line.received().substr(0, 6), "\xff\xfb\x01\xff\xfb\x03") << "will echo, will suppress go-ahead";
  line.Mark();
  // The client agrees, offers its window size and answers the probe with a
  // no-operation in the middle.
  line.Send("\xff\xfd\x01\xff\xfd\x03\xff\xfb\x1f\x1b[12;\xff\xf1" "40R");
  ASSERT_TRUE(line.WaitFor("to Continue"));
  EXPECT_EQ(line.SinceMark().substr(0, 3), "\xff\xfe\x1f") << "window size refused, nothing else";
  EXPECT_EQ(line.SinceMark().find("\xff\xfb"), std::string::npos);
  line.Mark();
  line.Send("\r\x00"s);
  ASSERT_TRUE(line.WaitFor("  Your Selection? "));
  line.Mark();
  // "2" with a subnegotiation between the key and Enter.
  line.Send("2\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0\r"s);
  ASSERT_TRUE(line.WaitFor("<end of chapter>"));
  EXPECT_NE(line.SinceMark().find("\x1b[1;1f\x1b[1;33;40mAd line 1\x1b[0m"), std::string::npos);
  EXPECT_EQ(line.SinceMark().find("Invalid"), std::string::npos);
  line.Send("\r");
  ASSERT_TRUE(line.WaitFor("  Your Selection? "));
  line.Send("q\r");
  EXPECT_EQ(call.door().WaitExit(), 0);
}

}  // namespace
}  // namespace gazette::e2e
