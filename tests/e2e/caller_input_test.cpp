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

#include "call_support.h"
#include "pty_support.h"

namespace gazette::e2e {
namespace {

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
  ASSERT_TRUE(call.ToTheMenu()) << ::testing::PrintToString(call.line().received());
  call.line().Mark();
  call.line().Send(std::string(100, '\0') + "q\r");
  EXPECT_TRUE(call.line().WaitFor("reloads.", 30000));
  EXPECT_EQ(call.door().WaitExit(30000), 0);
}

// Cursor and function keys, and a terminal's answer to a query, at every
// prompt: nothing of them is echoed or taken; the caller's own keys are.
TEST_P(CallerInputTest, EscapeSequencesAreSwallowedWholeAtEveryPrompt) {
  Call call(GetParam(), dir_);
  CallerEnd& line = call.line();
  ASSERT_TRUE(line.ToTheOpeningScreen());
  line.Mark();
  // "Press (ENTER)": a cursor key would have answered it.
  line.Send("\x1b[A");
  line.Send("\r");
  ASSERT_TRUE(line.WaitFor("  Your Selection? "));
  line.Mark();
  // At the menu: keys, a late cursor report, a colour answer, one split in two reads.
  line.Send("\x1b[B\x1bOP1\x1b[15~\x1b[12;40R\x1b]11;rgb:0000/0000/0000\x1b\\\x1b");
  line.Send("[D\r");
  ASSERT_TRUE(line.WaitFor("to Exit")) << ::testing::PrintToString(line.SinceMark());
  const std::string page = line.SinceMark();
  EXPECT_EQ(page.find("Invalid Menu Selection!"), std::string::npos) << "the answer was 1";
  for (const char* echoed : {"[A", "[B", "OP", "[15~", "12;40R", "rgb:", "[D"}) {
    EXPECT_EQ(page.find(echoed), std::string::npos) << echoed << " in " << ::testing::PrintToString(page);
  }
  EXPECT_NE(page.find("Legal line 01"), std::string::npos);
  line.Send("e");
  ASSERT_TRUE(line.WaitFor("  Your Selection? "));
  line.Send("q\r");
  EXPECT_TRUE(line.WaitFor("reloads.", 30000));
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
  ASSERT_TRUE(call.ToTheMenu()) << ::testing::PrintToString(call.line().received());
  call.line().Mark();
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
                         [](const auto& info) { return Name(info.param); });

}  // namespace
}  // namespace gazette::e2e
