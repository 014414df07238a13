/*
 * Drives a DeviceLink over a pseudo-terminal: the test plays the far end on the master while the
 * link opens the slave by its path. Bytes go both ways, the master is closed to lose the carrier,
 * and a second descriptor on the slave shows the terminal mode from outside the link. That
 * descriptor must stay open across the link's lifetime, so that the mode can be compared before,
 * during and after it. Failed opens and device identity are checked as well.
 */
#include "platform/device_link.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/signals.h"
#include "platform/descriptor_fixtures.h"

namespace gazette {
namespace {

using testing::Fd;
using testing::Pty;
using testing::ReadQuiet;
using testing::WriteAll;

class DeviceLinkTest : public ::testing::Test {
 protected:
  void SetUp() override { InstallSignalHandlers(); }
};

// Waits at most 200 times 25 ms, about 5 seconds, for count bytes. The result of poll is ignored
// because Receive itself tells whether a byte is there. The inner loop drains what has arrived, so
// the result can be longer than count and an equality check also catches surplus bytes.
std::string ReceiveCount(PosixLink& link, std::size_t count) {
  std::string got;
  for (int i = 0; i < 200 && got.size() < count; ++i) {
    pollfd p{link.PollFd(), POLLIN, 0};
    poll(&p, 1, 25);
    while (auto b = link.Receive()) got.push_back(static_cast<char>(*b));
  }
  return got;
}

TEST_F(DeviceLinkTest, OpensTheDeviceRawAndCarriesBytesBothWays) {
  Pty pty;
  Fd watcher = pty.OpenSlave();  // keeps the terminal, to look at its mode
  DeviceLink link(pty.slave_path, false);
  ASSERT_TRUE(link.Open(1, 0, 3));
  EXPECT_FALSE(link.has_modem_lines());  // a pseudo-terminal has none
  const termios mode = testing::AttributesOf(watcher.get());
  EXPECT_EQ(mode.c_lflag & (ECHO | ICANON | ISIG), 0u);
  EXPECT_EQ(mode.c_oflag & OPOST, 0u);
  EXPECT_NE(mode.c_iflag & (IXON | IXOFF), 0u);

  ASSERT_TRUE(link.Send("\x1b[6n"));
  ASSERT_TRUE(link.Flush());
  EXPECT_EQ(ReadQuiet(pty.master.get(), 50), "\x1b[6n");
  WriteAll(pty.master.get(), "\x1b[12;40R");
  EXPECT_EQ(ReceiveCount(link, 8), "\x1b[12;40R");
  EXPECT_TRUE(link.Carrier());
}

TEST_F(DeviceLinkTest, TheCallerHangingUpIsALostCarrier) {
  Pty pty;
  DeviceLink link(pty.slave_path, false);
  ASSERT_TRUE(link.Open(1, 0, 3));
  ASSERT_TRUE(link.Carrier());
  // Closing the master hangs up the slave, which the link must notice without having read
  // anything.
  pty.master.reset();
  EXPECT_FALSE(link.Carrier());
  EXPECT_FALSE(link.Send("gone"));
}

TEST_F(DeviceLinkTest, ADeviceThatIsNotThereFailsTheOpenWithTheReason) {
  DeviceLink link("/dev/gazette-no-such-port", false);
  EXPECT_FALSE(link.Open(1, 0, 3));
  EXPECT_FALSE(link.IsOpen());
  EXPECT_EQ(link.last_error(), "/dev/gazette-no-such-port: No such file or directory");
  // With true the path is a prefix and the port number less one is appended: port 3 opens the name
  // ending in 2.
  DeviceLink ports("/dev/gazette-no-such-port", true);
  EXPECT_FALSE(ports.Open(3, 0, 3));
  EXPECT_EQ(ports.last_error(), "/dev/gazette-no-such-port2: No such file or directory");
}

TEST_F(DeviceLinkTest, TheIdleReopenKeepsTheLineAndItsModeAndTheEndRestoresIt) {
  Pty pty;
  Fd watcher = pty.OpenSlave();
  const termios before = testing::AttributesOf(watcher.get());
  {
    DeviceLink link(pty.slave_path, false);
    ASSERT_TRUE(link.Open(1, 0, 3));
    link.Close();
    EXPECT_FALSE(link.IsOpen());
    EXPECT_FALSE(link.Send("not while closed"));
    // Echo has to stay off between Close and the next Open, or the "k" written below would come
    // back to the caller.
    EXPECT_EQ(testing::AttributesOf(watcher.get()).c_lflag & ECHO, 0u);
    WriteAll(pty.master.get(), "k");
    ASSERT_TRUE(link.Open(1, 0, 3));
    EXPECT_EQ(ReceiveCount(link, 1), "k");  // the key typed meanwhile is not lost
    EXPECT_EQ(ReadQuiet(pty.master.get(), 20), "");  // nor echoed
  }
  // Read after the block has ended, so the link's destructor has already put the mode back.
  const termios after = testing::AttributesOf(watcher.get());
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  // Hang-up on close stays off, so the door's last close never hangs up.
  EXPECT_EQ(after.c_cflag & ~static_cast<tcflag_t>(HUPCL), before.c_cflag & ~static_cast<tcflag_t>(HUPCL));
  EXPECT_EQ(after.c_cflag & HUPCL, 0u);
}

TEST_F(DeviceLinkTest, UsesKnowsItsDevice) {
  Pty pty, other;
  DeviceLink link(pty.slave_path, false);
  struct stat st {};
  // Fills st from the path, so Uses has to recognise the device by its file status and not by its
  // name.
  ASSERT_EQ(stat(pty.slave_path.c_str(), &st), 0);
  EXPECT_TRUE(link.Uses(st));
  ASSERT_EQ(stat(other.slave_path.c_str(), &st), 0);
  EXPECT_FALSE(link.Uses(st));
}

}  // namespace
}  // namespace gazette
