// A whole remote call through the door's entry with the carrier dropped
// after every number of bytes sent (every byte around each send, and a dense
// stride between). Each run must end through the carrier-loss path at once,
// log nothing, and leave a DOOR.SYS the door reads again.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "news/gazette.h"
#include "platform/program_exit.h"
#include "session/drop_files.h"
#include "support/fakes.h"

namespace gazette::testing {
namespace {

// A link that notes the fake time at which the carrier went away.
class TimedLink : public MemoryLink {
 public:
  explicit TimedLink(FakeClock& clock) : MemoryLink(clock), clock_(clock) {}
  bool Send(std::string_view bytes) override {
    const bool sent = MemoryLink::Send(bytes);
    if (!sent && !dropped_at) dropped_at = clock_.NowMs();
    return sent;
  }
  std::optional<std::int64_t> dropped_at;

 private:
  FakeClock& clock_;
};

// DOOR.SYS of a remote caller on COM1 with an hour left, ANSI and colour.
std::string DoorSysText() {
  const std::vector<std::string> lines = {
      "COM1:", "2400", "8", "1", "2400", "Y", "N", "Y", "N", "JOHN SMITH", "SPRINGFIELD",
      "555-1212", "555-3434", "SECRET", "30", "42", "03/14/93", "3600", "60", "GR", "23", "Y",
      "1", "1", "12/31/99", "17", "Z", "5", "7", "100", "1024", "01/02/60", "C:\\PCB",
      "C:\\GEN", "SYSOP", "JOHNNY", "02:00", "Y", "Y", "N", "7", "0", "03/13/93", "11:30",
      "10:15", "10", "1", "200", "300", "A COMMENT", "4", "9"};
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) break;
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// Everything of one call: the door reads NEWS.CFG and DOOR.SYS, greets, reads
// a category over two pages, toggles the layout, downloads, makes a wrong
// choice and quits.
struct Call {
  explicit Call(std::optional<std::size_t> dropAfter) {
    dir.Write("NEWS.CFG", "DOOR.SYS\r\nRobust Board\r\nSam\r\nSysop\r\n\r\nY\r\n");
    dir.Write("DOOR.SYS", DoorSysText());
    std::string legal;
    for (int i = 1; i <= 30; ++i) legal += "Legal line " + std::to_string(i) + "\r\n";
    dir.Write("legal.usa", legal);
    dir.Write("news.usa", "Daily news\r\n");
    door.commandTail = "NEWS.CFG";
    // The terminal answers the probe; every later key comes 3 seconds after
    // the one before, longer than any pause of the door.
    link.QueueInput("\x1b[1;1R", 500);
    std::int64_t at = 4000;
    for (const char* answer : {"\r", "1\r", "\r", "\r", "G\r", "D\r", "Z\r", "7\r", "Q\r"}) {
      link.QueueInput(answer, at - 500);
      at += 3000;
    }
    if (dropAfter) link.DropCarrierAfterBytes(*dropAfter);
    start_ms = clock.NowMs();
  }

  std::optional<int> Run() {
    try {
      RunGazette(door);
    } catch (const ProgramExit& exit) {
      return exit.code;
    }
    return std::nullopt;
  }

  ScopedTempDir dir;
  FakeClock clock;
  TimedLink link{clock};
  FakeConsole console{clock};
  FakeWaiter waiter{clock, link, console};
  FakeProcessRunner processes;
  FakeEnvironment environment;
  Door door{Platform{clock, waiter, link, console, processes, environment}};
  std::int64_t start_ms = 0;
};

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

TEST(CarrierLossSweep, TheUndisturbedCallRunsToItsFarewell) {
  Call call(std::nullopt);
  ASSERT_EQ(call.Run(), 0);
  EXPECT_FALSE(call.link.dropped_at.has_value());
  EXPECT_FALSE(call.dir.Exists("WICKET.ERR"));
  EXPECT_NE(call.link.sent.find("Legal line 30"), std::string::npos);
  EXPECT_NE(call.link.sent.find("Please wait while "), std::string::npos);
  ASSERT_EQ(call.processes.runs.size(), 2u);
  EXPECT_EQ(Lines(call.dir.Read("DOOR.SYS")).size(), 52u);
}

TEST(CarrierLossSweep, EveryDropEndsTheCallThroughCarrierLossWithAValidDropFile) {
  std::vector<std::string> sends;
  {
    Call reference(std::nullopt);
    ASSERT_EQ(reference.Run(), 0);
    sends = reference.link.sends;
  }
  ASSERT_GT(sends.size(), 50u);
  const std::vector<std::string> original = Lines(DoorSysText());
  for (std::size_t dropAfter : DropPoints(sends, 5)) {
    SCOPED_TRACE("carrier dropped after " + std::to_string(dropAfter) + " bytes");
    Call call(dropAfter);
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

}  // namespace
}  // namespace gazette::testing
