// What a caller's terminal really sends and what a sysop's news files really
// hold, on the real door: bytes the input routine passes over, and a news
// line longer than any line the door reads in one piece.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "pty_support.h"

namespace gazette::e2e {
namespace {

enum class Via { kDevice, kDescriptor };

// One door on a pseudo-terminal device or an inherited socket.
class Call {
 public:
  Call(Via via, const NodeDir& dir) {
    LaunchOptions options;
    options.directory = dir.path();
    options.arguments = {"gazette.cfg"};
    int door_end = -1;
    if (via == Via::kDevice) {
      const Pty pty = OpenPty();
      line_ = CallerEnd(pty.master);
      // Held so the terminal exists before the door opens it.
      slave_ = open(pty.slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
      options.environment["GAZETTE_LINK"] = pty.slave_path;
    } else {
      int pair[2];
      socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
      line_ = CallerEnd(pair[1]);
      door_end = pair[0];
      options.environment["GAZETTE_LINK"] = "fd:5";
      options.descriptors = {{5, door_end}};
    }
    door_ = std::make_unique<DoorProcess>(options);
    if (door_end >= 0) close(door_end);
  }
  ~Call() {
    door_.reset();
    if (slave_ >= 0) close(slave_);
  }

  CallerEnd& line() { return line_; }
  DoorProcess& door() { return *door_; }

  void ToTheMenu() {
    ASSERT_TRUE(line_.WaitFor("\x1b[6n"));
    line_.Send("\x1b[12;40R");
    ASSERT_TRUE(line_.WaitFor("to Continue"));
    line_.Mark();
    line_.Send("\r");
    ASSERT_TRUE(line_.WaitFor("  Your Selection? "));
    line_.Mark();
  }

 private:
  CallerEnd line_;
  int slave_ = -1;
  std::unique_ptr<DoorProcess> door_;
};

class CallerInputTest : public ::testing::TestWithParam<Via> {
 protected:
  void SetUp() override { WriteNode(dir_); }
  NodeDir dir_;
};

// A hundred NULs ahead of the answer, all arriving at once, cost nothing:
// the caller who then types Q and Enter is on the way out at once. (A door
// that waited a second for each of them would still be at the menu.)
TEST_P(CallerInputTest, NulsAheadOfTheAnswerDoNotHoldTheDoor) {
  Call call(GetParam(), dir_);
  call.ToTheMenu();
  call.line().Send(std::string(100, '\0') + "q\r");
  EXPECT_TRUE(call.line().WaitFor("reloads.", 30000));
  EXPECT_EQ(call.door().WaitExit(30000), 0);
}

// The pieces of text the caller's terminal shows, split wherever the door
// moves the cursor (a line end, a position, a clear) and with the colour
// sequences left out: each news row is one piece.
std::vector<std::string> ShownRows(const std::string& received) {
  std::vector<std::string> rows(1);
  for (std::size_t i = 0; i < received.size(); ++i) {
    const char c = received[i];
    if (c == '\x1b' && i + 1 < received.size() && received[i + 1] == '[') {
      i += 2;
      while (i < received.size() && !(received[i] >= '@' && received[i] <= '~')) ++i;
      if (i < received.size() && received[i] != 'm') rows.emplace_back();
      continue;
    }
    if (c == '\r') continue;
    if (c == '\n') {
      rows.emplace_back();
      continue;
    }
    rows.back().push_back(c);
  }
  return rows;
}

// A 40,000-byte news line, far past what the door reads as one line, is
// shown whole in screen rows, and the lines after it follow.
TEST_P(CallerInputTest, ANewsLineOfFortyThousandBytesIsShownInFull) {
  std::string line(40000, '0');
  for (std::size_t i = 0; i < line.size(); ++i) line[i] = char('0' + (i * 3 + i / 79) % 10);
  dir_.Write("legal.usa", "Legal first\r\n" + line + "\r\nLegal after\r\n");
  Call call(GetParam(), dir_);
  call.ToTheMenu();
  CallerEnd& caller = call.line();
  caller.Send("1\r");
  ASSERT_TRUE(caller.WaitFor("Legal first"));
  // From the first news line on: the echo of "1" is no part of the news.
  const std::size_t from = caller.received().rfind("Legal first");
  // 1 + 507 + 1 rows, 22 to a screen.
  for (int page = 0; page < 23; ++page) {
    ASSERT_TRUE(caller.WaitFor(") to Exit")) << "page " << page;
    caller.Mark();
    caller.Send("\r");
  }
  ASSERT_TRUE(caller.WaitFor("<end of chapter>"));
  const std::string shown = caller.received().substr(from);
  EXPECT_EQ(shown.find("not available"), std::string::npos);

  std::string digits;
  std::size_t longRows = 0;
  bool sawFirst = false;
  bool afterFollows = false;
  for (const std::string& row : ShownRows(shown)) {
    if (row == "Legal first") sawFirst = true;
    if (row == "Legal after") afterFollows = digits.size() == line.size();
    if (!row.empty() && row.find_first_not_of("0123456789") == std::string::npos) {
      EXPECT_LE(row.size(), 79u);
      longRows += row.size() == 79;
      digits += row;
    }
  }
  EXPECT_TRUE(sawFirst);
  EXPECT_EQ(digits, line);
  EXPECT_EQ(longRows, 40000u / 79);
  EXPECT_TRUE(afterFollows);

  caller.Mark();
  caller.Send("\r");
  ASSERT_TRUE(caller.WaitFor("  Your Selection? "));
  caller.Send("q\r");
  EXPECT_EQ(call.door().WaitExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Links, CallerInputTest,
                         ::testing::Values(Via::kDevice, Via::kDescriptor),
                         [](const auto& info) {
                           return info.param == Via::kDevice ? "TerminalDevice" : "Descriptor";
                         });

}  // namespace
}  // namespace gazette::e2e
