/*
 * Checks how a host's terminal settings are turned into raw ones by MakeRawAttributes, and how a
 * speed in baud becomes a termios constant through SpeedConstant. The raw tests start from one
 * cooked terminal whose echo, line editing, signals and read timing all differ from raw mode, so a
 * correct result shows that the function changed them. The arguments after the settings are the
 * speed, where 0 keeps the host's, and the flow control, where 1 keeps the host's.
 */
#include "platform/terminal_mode.h"

#include <gtest/gtest.h>

#include <vector>

namespace gazette {
namespace {

// A terminal as a host hands it over: cooked, echoing, 7E1 at 1200 baud,
// hang-up on close, no flow control.
termios HostTerminal() {
  termios t{};
  t.c_iflag = ICRNL | IXON | BRKINT | ISTRIP;
  t.c_oflag = OPOST | ONLCR;
  t.c_lflag = ECHO | ECHOE | ICANON | ISIG | IEXTEN;
  t.c_cflag = CS7 | PARENB | CREAD | HUPCL | CLOCAL;
  cfsetispeed(&t, B1200);
  cfsetospeed(&t, B1200);
  // With these values a read returns after half a second at the latest, even without data. Raw
  // mode must turn them into 1 and 0, a read that blocks until a byte comes.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 5;
  return t;
}

TEST(RawAttributesTest, NoEchoNoLineEditingNoSignalsNoOutputProcessing) {
  const termios raw = MakeRawAttributes(HostTerminal(), 0, 3);
  EXPECT_EQ(raw.c_lflag & (ECHO | ECHOE | ICANON | ISIG | IEXTEN), 0u);
  EXPECT_EQ(raw.c_oflag & OPOST, 0u);
  EXPECT_EQ(raw.c_iflag & (ICRNL | BRKINT | ISTRIP), 0u);
  EXPECT_EQ(raw.c_cc[VMIN], 1);
  EXPECT_EQ(raw.c_cc[VTIME], 0);
  EXPECT_NE(raw.c_cflag & CREAD, 0u);
}

TEST(RawAttributesTest, SpeedZeroKeepsSpeedAndLineFormat) {
  const termios raw = MakeRawAttributes(HostTerminal(), 0, 3);
  // The character size is a field of several bits, so it is masked and compared as a value.
  EXPECT_EQ(raw.c_cflag & CSIZE, static_cast<tcflag_t>(CS7));
  EXPECT_NE(raw.c_cflag & PARENB, 0u);
  EXPECT_EQ(cfgetospeed(&raw), static_cast<speed_t>(B1200));
  EXPECT_NE(raw.c_cflag & CLOCAL, 0u);
}

TEST(RawAttributesTest, AGivenSpeedMeansEightBitsNoParity) {
  // The host's 7E1 at 1200 baud must become 8N1 at 2400, in both directions.
  const termios raw = MakeRawAttributes(HostTerminal(), 2400, 3);
  EXPECT_EQ(raw.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(raw.c_cflag & (PARENB | CSTOPB), 0u);
  EXPECT_EQ(cfgetospeed(&raw), static_cast<speed_t>(B2400));
  EXPECT_EQ(cfgetispeed(&raw), static_cast<speed_t>(B2400));
}

TEST(RawAttributesTest, FlowControlThreeIsHardwareAndSoftware) {
  struct Case {
    int flow;
    bool rtscts;
    bool xonxoff;
  };
  termios host = HostTerminal();
  // The host has IXON set, so the row for flow 0 shows that it is cleared and not merely left off.
  for (const Case c : std::vector<Case>{{3, true, true}, {0, false, false}}) {
    const termios raw = MakeRawAttributes(host, 0, c.flow);
    EXPECT_EQ((raw.c_cflag & CRTSCTS) != 0, c.rtscts) << c.flow;
    EXPECT_EQ((raw.c_iflag & IXON) != 0, c.xonxoff) << c.flow;
    EXPECT_EQ((raw.c_iflag & IXOFF) != 0, c.xonxoff) << c.flow;
  }
  // Flow 1 leaves the host's choice alone: the CRTSCTS added here and the IXON from HostTerminal
  // both survive.
  host.c_cflag |= CRTSCTS;
  const termios kept = MakeRawAttributes(host, 0, 1);
  EXPECT_NE(kept.c_cflag & CRTSCTS, 0u);
  EXPECT_NE(kept.c_iflag & IXON, 0u);
}

TEST(RawAttributesTest, NeverHangsUpOnClose) {
  // The host sets HUPCL. Left on, the last close of the line would drop the modem's control lines
  // and end the call.
  for (int flow : {0, 3}) {
    EXPECT_EQ(MakeRawAttributes(HostTerminal(), 0, flow).c_cflag & HUPCL, 0u);
  }
}

TEST(SpeedConstantTest, NearestStandardSpeedNotAbove) {
  struct Case {
    std::int32_t speed;
    std::optional<speed_t> constant;
  };
  // The speed is rounded down to a constant: 14400 gives B9600 and 28800 gives B19200. Below 50
  // there is no value, not B0, which termios takes as a request to hang up.
  const std::vector<Case> cases = {
      {0, std::nullopt},   {49, std::nullopt}, {50, B50},         {2400, B2400},
      {2401, B2400},       {14400, B9600},     {19200, B19200},   {28800, B19200},
      {115200, B115200},   {1000000, B460800},
  };
  for (const Case& c : cases) EXPECT_EQ(SpeedConstant(c.speed), c.constant) << c.speed;
}

}  // namespace
}  // namespace gazette
