// A whole remote call through the door's entry with the carrier dropped
// after every number of bytes sent (every byte around each send, and a dense
// stride between). Each run must end through the carrier-loss path at once,
// log nothing, and leave a DOOR.SYS the door reads again; with every piece
// written as it is sent, and with the output held back as the real links
// hold it, where the loss shows at the first write that fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "news/whole_call.h"
#include "support/drop_file_calls.h"

namespace gazette::testing {
namespace {

// The byte counts to drop after: every count next to a send boundary and
// every `stride`-th count in between.
std::vector<std::size_t> DropPoints(const std::vector<std::string>& sends, std::size_t stride) {
  std::set<std::size_t> points;
  std::size_t total = 0;
  for (const std::string& send : sends) {
    for (std::size_t d : {std::size_t{0}, std::size_t{1}, send.size() / 2, send.size() - 1}) {
      if (d < send.size()) points.insert(total + d);
    }
    total += send.size();
  }
  for (std::size_t k = 0; k < total; k += stride) points.insert(k);
  return {points.begin(), points.end()};
}

class CarrierLossSweep : public ::testing::TestWithParam<bool> {};

TEST_P(CarrierLossSweep, TheUndisturbedCallRunsToItsFarewell) {
  Call call(std::nullopt, GetParam());
  ASSERT_EQ(call.Run(), 0);
  EXPECT_FALSE(call.link.dropped_at.has_value());
  EXPECT_FALSE(call.dir.Exists("WICKET.ERR"));
  EXPECT_NE(call.link.sent.find("Legal line 30"), std::string::npos);
  EXPECT_NE(call.link.sent.find("Please wait while "), std::string::npos);
  ASSERT_EQ(call.processes.runs.size(), 2u);
  EXPECT_EQ(Lines(call.dir.Read("DOOR.SYS")).size(), 52u);
}

TEST_P(CarrierLossSweep, EveryDropEndsTheCallThroughCarrierLossWithAValidDropFile) {
  // The drop points come from the pieces the door sends, held or not.
  std::vector<std::string> sends;
  {
    Call reference(std::nullopt, false);
    ASSERT_EQ(reference.Run(), 0);
    sends = reference.link.sends;
  }
  ASSERT_GT(sends.size(), 50u);
  const std::vector<std::string> original = Lines(DoorSysText());
  for (std::size_t dropAfter : DropPoints(sends, 5)) {
    SCOPED_TRACE("carrier dropped after " + std::to_string(dropAfter) + " bytes");
    Call call(dropAfter, GetParam());
    ASSERT_EQ(call.Run(), 0);
    // Not one byte more than the line carried, and the door noticed at once.
    EXPECT_EQ(call.link.sent.size(), dropAfter);
    ASSERT_TRUE(call.link.dropped_at.has_value());
    EXPECT_LE(call.clock.NowMs() - *call.link.dropped_at, 5000);
    EXPECT_NE(call.door.screen.RowText(10).find("Carrier lost ... Loading Robust Board"),
              std::string::npos);
    EXPECT_FALSE(call.dir.Exists("WICKET.ERR"));

    // The host gets a whole DOOR.SYS back: the same caller, the minutes that
    // are left, every line in its place.
    const std::vector<std::string> written = Lines(call.dir.Read("DOOR.SYS"));
    ASSERT_EQ(written.size(), 52u);
    for (int line : {1, 2, 10, 11, 14, 15, 26, 36, 52}) {
      EXPECT_EQ(written[std::size_t(line - 1)], original[std::size_t(line - 1)]) << "line " << line;
    }
    EXPECT_EQ(written[18], "60");
    DoorHarness again;
    again.dir.Write("DOOR.SYS", call.dir.Read("DOOR.SYS"));
    again.door.rec.DropFilePath = "DOOR.SYS";
    EXPECT_EQ(again.RunToExit([&] { ReadDoorSys(again.door); }), std::nullopt);
    EXPECT_EQ(again.door.rec.UserName, "JOHN SMITH");
    EXPECT_EQ(again.door.rec.ComPort, 1);
    if (HasFailure()) break;  // one broken run tells the story
  }
}

INSTANTIATE_TEST_SUITE_P(Output, CarrierLossSweep, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Held" : "WrittenPieceByPiece");
                         });

}  // namespace
}  // namespace gazette::testing
