// The caller's output held back by the link and written in one piece: a
// whole call must give the caller the very bytes it gets when every piece is
// written as it is sent, and at every moment the door waits (for input, for a
// pause, for a child process) the line must already carry all of them.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "news/whole_call.h"

namespace gazette::testing {
namespace {

// What the line and the sysop's screen showed each time the door began to
// wait, and what was still held back then.
struct Moment {
  std::string what;        // "wait", "pause" or the child's kind
  std::size_t sent = 0;    // bytes on the line
  std::string held;        // bytes the link still held
  bool consoleCurrent = false;
};

std::vector<Moment> RecordMoments(Call& call) {
  std::vector<Moment> moments;
  std::optional<ScreenModel> shown;
  call.console.on_present = [&](const ScreenModel& screen) { shown = screen; };
  auto note = [&](std::string what) {
    moments.push_back({std::move(what), call.link.sent.size(), call.link.held,
                       shown && shown->Cells() == call.door.screen.Cells()});
  };
  call.waiter.on_wait = [&] { note("wait"); };
  call.clock.on_sleep = [&] { note("pause"); };
  call.processes.on_run = [&](const FakeProcessRunner::Run& run) { note(run.kind); };
  EXPECT_EQ(call.Run(), 0);
  return moments;
}

TEST(HeldOutput, TheCallerGetsTheSameBytesInAFractionOfTheWrites) {
  Call pieces(std::nullopt, false);
  ASSERT_EQ(pieces.Run(), 0);
  Call held(std::nullopt, true);
  ASSERT_EQ(held.Run(), 0);
  EXPECT_EQ(held.link.sent, pieces.link.sent);
  EXPECT_EQ(held.link.held, "");
  ASSERT_GT(pieces.link.sends.size(), 200u);
  EXPECT_LT(held.link.sends.size() * 5, pieces.link.sends.size());
  // A write carries at most the bound and the one piece that crossed it.
  std::size_t largestPiece = 0;
  for (const std::string& piece : pieces.link.sends) largestPiece = std::max(largestPiece, piece.size());
  for (const std::string& write : held.link.sends) {
    EXPECT_FALSE(write.empty());
    EXPECT_LT(write.size(), kHeldOutputBound + largestPiece);
  }
}

TEST(HeldOutput, EveryWaitPauseAndChildFindsTheLineAndTheConsoleUpToDate) {
  Call pieces(std::nullopt, false);
  const std::vector<Moment> reference = RecordMoments(pieces);
  Call held(std::nullopt, true);
  const std::vector<Moment> moments = RecordMoments(held);

  ASSERT_EQ(moments.size(), reference.size());
  int waits = 0, pauses = 0, children = 0;
  for (std::size_t i = 0; i < moments.size(); ++i) {
    SCOPED_TRACE("moment " + std::to_string(i) + ", " + moments[i].what);
    EXPECT_EQ(moments[i].what, reference[i].what);
    EXPECT_EQ(moments[i].held, "");
    // Exactly what the caller had when every piece went out at once.
    EXPECT_EQ(moments[i].sent, reference[i].sent);
    EXPECT_TRUE(moments[i].consoleCurrent);
    waits += moments[i].what == "wait";
    pauses += moments[i].what == "pause";
    children += moments[i].what == "quiet" || moments[i].what == "link";
  }
  // The call has them all: input waits, pauses (the probe's, the
  // greeting's) and the archiver and the transfer.
  EXPECT_GT(waits, 5);
  EXPECT_GT(pauses, 0);
  EXPECT_EQ(children, 2);
}

TEST(HeldOutput, TheTransferStartsOnlyAfterItsAnnouncementIsOnTheLine) {
  Call held(std::nullopt, true);
  std::string onLine;
  held.processes.on_run = [&](const FakeProcessRunner::Run& run) {
    if (run.kind == "link") onLine = held.link.sent;
  };
  ASSERT_EQ(held.Run(), 0);
  ASSERT_FALSE(onLine.empty());
  // The last thing the caller saw before the transfer program took the line.
  const std::size_t at = onLine.rfind("Starting transfer of usatoday.zip");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(held.link.sent.compare(0, onLine.size(), onLine), 0);
}

}  // namespace
}  // namespace gazette::testing
