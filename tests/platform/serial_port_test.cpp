#include "platform/serial_port.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/platform_fakes.h"

namespace gazette {
namespace {

using testing::FakeClock;
using testing::MemoryLink;

// A received NUL is a character like any other for SerialTakeChar, and
// only "nothing waits" is empty; SerialReadChar answers 0 for both.
TEST(SerialTakeChar, TellsAReceivedNulFromNothing) {
  FakeClock clock;
  MemoryLink link(clock);
  SerialPort port(link);
  std::int16_t word = 0;
  EXPECT_EQ(port.SerialTakeChar(), std::nullopt) << "closed";
  ASSERT_TRUE(port.SerialOpen(1, word, 0, 0, 0, 3, 0));
  link.QueueInput(std::string("\0a\0\xff", 4));
  EXPECT_EQ(port.SerialTakeChar(), std::optional<std::uint8_t>(0));
  EXPECT_EQ(port.SerialTakeChar(), std::optional<std::uint8_t>('a'));
  EXPECT_EQ(port.SerialReadChar(), 0);  // the second NUL
  EXPECT_EQ(port.SerialCharReady(), 1);  // the 255 is peeked ...
  EXPECT_EQ(port.SerialTakeChar(), std::optional<std::uint8_t>(255));  // ... and then taken
  EXPECT_EQ(port.SerialTakeChar(), std::nullopt);
  EXPECT_EQ(port.SerialReadChar(), 0);
}

}  // namespace
}  // namespace gazette
