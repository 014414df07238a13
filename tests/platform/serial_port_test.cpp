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

// The character-set stage on the caller's line: the door's code page 437
// goes out as UTF-8, and a UTF-8 character that arrives in parts is one
// character once it is whole, never a half of one before.
TEST(SerialPortCharset, Utf8BothWaysThroughThePort) {
  FakeClock clock;
  MemoryLink link(clock);
  SerialPort port(link);
  std::int16_t word = 0;
  ASSERT_TRUE(port.SerialOpen(1, word, 0, 0, 0, 3, 0));
  port.SerialSendText("\xc9\xcd\xbb");
  EXPECT_EQ(link.sent, "\xc9\xcd\xbb") << "code page 437 until told otherwise";
  port.SetCharset(CallerCharset::kUtf8);
  link.sent.clear();
  port.SerialSendText("\xc9\xcd\xbb\x1b[0m\r\n");
  EXPECT_EQ(link.sent, "\u2554\u2550\u2557\x1b[0m\r\n");
  EXPECT_EQ(link.sends.size(), 2u) << "one send for one text, converted or not";

  link.QueueInput("\xc3");
  link.QueueInput("\xa9", 100);  // the rest of é a moment later
  EXPECT_EQ(port.SerialCharReady(), 0);
  EXPECT_EQ(port.SerialTakeChar(), std::nullopt);
  clock.Advance(100);
  EXPECT_EQ(port.SerialCharReady(), 1);
  EXPECT_EQ(port.SerialTakeChar(), std::optional<std::uint8_t>(0x82));
  link.QueueInput(std::string("\0\xe2\x82\xac" "A", 5));
  EXPECT_EQ(port.SerialTakeChar(), std::optional<std::uint8_t>(0));
  EXPECT_EQ(port.SerialTakeChar(), std::optional<std::uint8_t>('?'));
  EXPECT_EQ(port.SerialReadChar(), 'A');
  EXPECT_EQ(port.SerialTakeChar(), std::nullopt);

  // A flush forgets a sequence that was open.
  link.QueueInput("\xe2\x95");
  EXPECT_EQ(port.SerialTakeChar(), std::nullopt);
  port.SerialFlushInput();
  link.QueueInput("\x90Z");
  EXPECT_EQ(port.SerialTakeChar(), std::optional<std::uint8_t>('?')) << "a stray continuation";
  EXPECT_EQ(port.SerialTakeChar(), std::optional<std::uint8_t>('Z'));

  port.SetCharset(CallerCharset::kCp437);
  link.sent.clear();
  port.SerialSendText("\xba");
  EXPECT_EQ(link.sent, "\xba");
}

}  // namespace
}  // namespace gazette