/*
 * Drives the door's links over real socket pairs, pipes and pseudo-terminals, checking from the
 * far end what arrives and when. Output is followed from Send, which holds it, to the write that a
 * Flush, a Close or a full buffer brings about. Input is followed from the descriptor through the
 * link's own buffer to Receive, ReceiveAvailable or TakeBuffered. Carrier ties the two together,
 * because its look at the line may also read from it, so the order of Carrier, Receive and poll
 * matters in several tests. The hang-up flag is shared by the whole process and is cleared between
 * tests.
 */
#include "platform/stream_link.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>

#include <string>
#include <vector>

#include "platform/hand_over_link.h"
#include "platform/signals.h"
#include "platform/descriptor_fixtures.h"
#include "support/platform_fakes.h"

namespace gazette {
namespace {

using namespace std::string_literals;
using testing::Fd;
using testing::Pipe;
using testing::Pty;
using testing::ReadQuiet;
using testing::SocketPair;
using testing::WriteAll;

std::string Drain(PosixLink& link) {
  // The loop tests whether a byte came, not its value, so a received NUL does not end it. It ends
  // at the first empty answer, which can also be the one look the link skips after its buffer ran
  // empty.
  std::string got;
  while (auto b = link.Receive()) got.push_back(static_cast<char>(*b));
  return got;
}

// Waits (on the link's own descriptor) until `count` bytes were received.
std::string ReceiveCount(PosixLink& link, std::size_t count) {
  std::string got;
  // At most 200 waits of 25 ms, so a link that delivers nothing fails the comparison after about
  // five seconds instead of hanging the test. The poll result is ignored because bytes already in
  // the link's buffer do not show on the descriptor. Drain takes whatever is there, so the result
  // can be longer than `count`.
  for (int i = 0; i < 200 && got.size() < count; ++i) {
    pollfd p{link.PollFd(), POLLIN, 0};
    poll(&p, 1, 25);
    got += Drain(link);
  }
  return got;
}

// The door's wait: true when poll(2) reports the link's descriptor.
bool WaitReadable(PosixLink& link) {
  pollfd p{link.PollFd(), POLLIN, 0};
  // The five seconds are only a ceiling. A closed far end makes poll return as well, so true means
  // "look at the line", not "a byte is there".
  return poll(&p, 1, 5000) == 1;
}

class StreamLinkTest : public ::testing::Test {
 protected:
  // Without the handlers a raised SIGHUP or SIGTERM would end the test program. The flag they set
  // outlives the link, so TearDown clears it or the next test would start with its carrier lost.
  void SetUp() override { InstallSignalHandlers(); }
  void TearDown() override { ClearHangupForTesting(); }
};

// One message per write on a SOCK_SEQPACKET pair: what the caller's end
// receives, write by write, without waiting.
std::vector<std::string> Writes(int fd) {
  std::vector<std::string> writes;
  for (;;) {
    // A SOCK_SEQPACKET receive cuts off what does not fit, so the buffer is larger than the
    // messages these tests expect.
    std::string message(65536, '\0');
    const ssize_t n = recv(fd, message.data(), message.size(), MSG_DONTWAIT);
    if (n <= 0) return writes;
    message.resize(static_cast<std::size_t>(n));
    writes.push_back(message);
  }
}

// A packet socket keeps write boundaries, which a stream socket would merge, so the comparison
// with a single element proves one write. The four sends add up to 3028 bytes (23 + 2 + 3 + 3000)
// and must stay below kHeldOutputBound for the "nothing yet" check to hold.
TEST_F(StreamLinkTest, SendsAreHeldAndFlushWritesThemAsOneWriteInOrder) {
  SocketPair pair(SOCK_SEQPACKET);
  StreamLink link(pair.door.get(), pair.door.get());
  ASSERT_TRUE(link.Open(1, 0, 3));
  const std::vector<std::string> sends = {"\x1b[5;10f\x1b[1;33;44mHi\x1b[0m", "\r\n", "\xcd\xba\xff"s,
                                          std::string(3000, 'x')};
  std::string all;
  for (const std::string& s : sends) {
    ASSERT_TRUE(link.Send(s));
    all += s;
  }
  EXPECT_TRUE(Writes(pair.caller.get()).empty());
  ASSERT_TRUE(link.Flush());
  EXPECT_EQ(Writes(pair.caller.get()), std::vector<std::string>{all});
  // Nothing held: a flush writes nothing.
  ASSERT_TRUE(link.Flush());
  EXPECT_TRUE(Writes(pair.caller.get()).empty());
}

TEST_F(StreamLinkTest, HeldBytesAreWrittenWithoutAFlushOnceTheyReachTheBound) {
  SocketPair pair(SOCK_SEQPACKET);
  StreamLink link(pair.door.get(), pair.door.get());
  ASSERT_TRUE(link.Open(1, 0, 3));
  // One byte short of the bound is still held. The two bytes of "bc" then bring the total to one
  // over it, and all of it leaves as a single message rather than being split at the bound. The
  // "d" after it starts a new hold from empty.
  const std::string first(kHeldOutputBound - 1, 'a');
  ASSERT_TRUE(link.Send(first));
  EXPECT_TRUE(Writes(pair.caller.get()).empty());
  ASSERT_TRUE(link.Send("bc"));  // crosses the bound: out goes everything held
  EXPECT_EQ(Writes(pair.caller.get()), std::vector<std::string>{first + "bc"});
  ASSERT_TRUE(link.Send("d"));
  EXPECT_TRUE(Writes(pair.caller.get()).empty());
  link.Close();  // closing writes what is held
  EXPECT_EQ(Writes(pair.caller.get()), std::vector<std::string>{"d"});
}

TEST_F(StreamLinkTest, TheHandOverLinkHoldsAndFlushesThroughTheLinkItCarries) {
  SocketPair chosen(SOCK_SEQPACKET), handed(SOCK_SEQPACKET);
  HandOverLink link(std::make_unique<StreamLink>(chosen.door.get(), chosen.door.get()));
  for (SocketPair* pair : {&chosen, &handed}) {
    // The first round uses the link given to the constructor, the second the descriptor handed
    // over later. The first line is closed before the hand-over, and the Open below then starts
    // the new one.
    if (pair == &handed) {
      link.Close();
      ASSERT_TRUE(link.TakeHandOver(HandedOverLine{HandedOverLine::Kind::kSerial, handed.door.get()}));
    }
    ASSERT_TRUE(link.Open(1, 0, 3));
    ASSERT_TRUE(link.Send("menu"));
    ASSERT_TRUE(link.Send(" prompt"));
    EXPECT_TRUE(Writes(pair->caller.get()).empty());
    ASSERT_TRUE(link.Flush());
    EXPECT_EQ(Writes(pair->caller.get()), std::vector<std::string>{"menu prompt"});
  }
}

TEST_F(StreamLinkTest, AHangUpSignalLetsWhatWasSentBeforeItOutAndRefusesTheRest) {
  for (int signal_number : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    SocketPair pair;
    StreamLink link(pair.door.get(), pair.door.get());
    ASSERT_TRUE(link.Open(1, 0, 3));
    // Only held at this point, since no Flush follows. The signal must not throw it away: by the
    // time Close returns it has reached the caller, while "after" is refused and never joins it.
    ASSERT_TRUE(link.Send("before"));
    raise(signal_number);
    EXPECT_FALSE(link.Send("after"));
    EXPECT_FALSE(link.Carrier());
    link.Close();
    EXPECT_EQ(ReadQuiet(pair.caller.get(), 20), "before");
    // TearDown runs once per test, not once per round, so the second signal needs the flag cleared
    // here.
    ClearHangupForTesting();
  }
}

TEST_F(StreamLinkTest, AReadThatEmptiedTheBufferIsNotFollowedByAnEmptyOne) {
  SocketPair pair;
  StreamLink link(pair.door.get(), pair.door.get());
  ASSERT_TRUE(link.Open(1, 0, 3));
  WriteAll(pair.caller.get(), "a");
  ASSERT_TRUE(WaitReadable(link));
  // Carrier reads the waiting byte into the link's buffer and Receive takes it from there. That
  // empties the buffer, which is what makes the next look skip its read.
  EXPECT_TRUE(link.Carrier());
  EXPECT_EQ(link.Receive(), 'a');
  // The next key is already there, but the turn after the one that took
  // the last byte does not read: it finds nothing and the door waits in
  // poll(2), which reports the key at once.
  WriteAll(pair.caller.get(), "b");
  EXPECT_TRUE(link.Carrier());
  EXPECT_EQ(link.Receive(), std::nullopt);
  ASSERT_TRUE(WaitReadable(link));
  EXPECT_TRUE(link.Carrier());
  EXPECT_EQ(link.Receive(), 'b');
  // The skip is for one look only: a second look reads again.
  WriteAll(pair.caller.get(), "c");
  EXPECT_TRUE(link.Carrier());
  EXPECT_EQ(link.Receive(), std::nullopt);
  // ReceiveCount polls and then looks again. The skip was used up by the turn above, so this look
  // reads "c".
  EXPECT_EQ(ReceiveCount(link, 1), "c");
}

TEST_F(StreamLinkTest, AHangUpAfterTheLastKeyShowsInThePollAndTheReadAfterIt) {
  SocketPair pair;
  StreamLink link(pair.door.get(), pair.door.get());
  ASSERT_TRUE(link.Open(1, 0, 3));
  WriteAll(pair.caller.get(), "q");
  ASSERT_TRUE(WaitReadable(link));
  EXPECT_TRUE(link.Carrier());
  EXPECT_EQ(link.Receive(), 'q');
  // Closing the far end leaves end-of-file on the descriptor, which poll reports as readable. That
  // is why the skipped look only delays the news until the next wait.
  pair.caller.reset();
  EXPECT_TRUE(link.Carrier());  // the skipped look cannot know yet
  EXPECT_EQ(link.Receive(), std::nullopt);
  ASSERT_TRUE(WaitReadable(link));  // the wait ends at once
  EXPECT_FALSE(link.Carrier());
}

TEST_F(StreamLinkTest, ReceivesInOrderAndNothingWhenNothingWaits) {
  SocketPair pair;
  StreamLink link(pair.door.get(), pair.door.get());
  ASSERT_TRUE(link.Open(1, 0, 3));
  EXPECT_EQ(link.Receive(), std::nullopt);
  // The s suffix keeps all five bytes; as a plain C string the text would end at the NUL after
  // three.
  WriteAll(pair.caller.get(), "13\r\x00\xff"s);
  EXPECT_EQ(ReceiveCount(link, 5), "13\r\x00\xff"s);
  EXPECT_EQ(link.Receive(), std::nullopt);
  EXPECT_TRUE(link.Carrier());
}

TEST_F(StreamLinkTest, FlushInputDiscardsWhatWaits) {
  SocketPair pair;
  StreamLink link(pair.door.get(), pair.door.get());
  ASSERT_TRUE(link.Open(1, 0, 3));
  WriteAll(pair.caller.get(), "typed ahead");
  ASSERT_EQ(ReceiveCount(link, 1), "typed ahead");  // buffered inside the link now
  WriteAll(pair.caller.get(), "more");
  pollfd p{link.PollFd(), POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 2000), 1);
  // The poll has shown that "more" is still on the descriptor, so the flush has to read it off the
  // line and not just empty the link's buffer.
  link.FlushInput();
  EXPECT_EQ(link.Receive(), std::nullopt);
  WriteAll(pair.caller.get(), "1");
  EXPECT_EQ(ReceiveCount(link, 1), "1");
}

TEST_F(StreamLinkTest, ThePeerClosingIsALostCarrierAndItsLastBytesStillArrive) {
  SocketPair pair;
  StreamLink link(pair.door.get(), pair.door.get());
  ASSERT_TRUE(link.Open(1, 0, 3));
  WriteAll(pair.caller.get(), "Q\r");
  pair.caller.reset();
  bool carrier = true;
  // The first looks may find the two bytes still waiting and report a carrier; the end of the
  // stream shows only behind them. Five looks bound the loop.
  for (int i = 0; i < 5 && carrier; ++i) carrier = link.Carrier();
  EXPECT_FALSE(carrier);
  EXPECT_EQ(Drain(link), "Q\r");
  EXPECT_FALSE(link.Send("anyone there?"));
  // Lost stays lost, also across the idle re-open of the port.
  link.Close();
  ASSERT_TRUE(link.Open(1, 0, 3));
  EXPECT_FALSE(link.Carrier());
}

TEST_F(StreamLinkTest, AReaderThatWentAwayFailsTheSendWithoutKillingTheDoor) {
  Pipe in, out;
  StreamLink link(in.read_end.get(), out.write_end.get());
  ASSERT_TRUE(link.Open(1, 0, 3));
  ASSERT_TRUE(link.Send("first"));
  // The input pipe keeps its writer, so the loss can only be noticed on the output side. "first"
  // was merely held, so no write has failed yet when Carrier is asked.
  out.read_end.reset();
  EXPECT_FALSE(link.Carrier());
  EXPECT_FALSE(link.Send("second"));
}

TEST_F(StreamLinkTest, AHangUpSignalIsALostCarrier) {
  SocketPair pair;
  StreamLink link(pair.door.get(), pair.door.get());
  ASSERT_TRUE(link.Open(1, 0, 3));
  ASSERT_TRUE(link.Carrier());
  raise(SIGHUP);
  EXPECT_TRUE(HangupSignalled());
  EXPECT_FALSE(link.Carrier());
  EXPECT_FALSE(link.Send("bye"));
  // The caller's end is still open here, so the silence comes from the refused send and not from a
  // closed socket.
  EXPECT_EQ(ReadQuiet(pair.caller.get(), 20), "");
}

TEST_F(StreamLinkTest, ASendThatMakesNoProgressEndsAsALostCarrier) {
  SocketPair pair;
  StreamLink link(pair.door.get(), pair.door.get());
  ASSERT_TRUE(link.Open(1, 0, 3));
  // Set short so that the real wait does not slow the test. The 8 MiB send is far more than the
  // link holds or the socket buffers take, so it must wait for a reader.
  link.set_stall_limit_ms(50);
  // Nobody reads the caller's end: the socket buffers fill and stay full.
  EXPECT_FALSE(link.Send(std::string(8 << 20, 'x')));
  EXPECT_FALSE(link.Carrier());
}

// The limit as the door runs with it: a minute of no progress, counted from
// the last byte the line took, not from the start of the send.
TEST_F(StreamLinkTest, TheDefaultStallLimitIsAMinuteWithoutProgress) {
  for (const bool readOnce : {false, true}) {
    SCOPED_TRACE(readOnce ? "the caller reads once, a minute in" : "the caller never reads");
    SocketPair pair;
    StreamLink link(pair.door.get(), pair.door.get());
    ASSERT_TRUE(link.Open(1, 0, 3));
    testing::FakeDeadlines deadlines;
    link.set_deadlines(deadlines);
    std::string read;
    deadlines.during_wait = [&] {
      // Runs inside the link's wait, on fake time. Reading just once matters: each further read
      // would make room, count as progress and push the limit back again.
      if (readOnce && read.empty()) read = ReadQuiet(pair.caller.get(), 0);
    };
    EXPECT_FALSE(link.Send(std::string(8 << 20, 'x')));
    EXPECT_FALSE(link.Carrier());
    if (readOnce) {
      ASSERT_FALSE(read.empty());
      // 60000 ms pass before the one read, then a full 60000 after the last byte it made room for,
      // 120000 in all. A limit counted from the start of the send would stop at 60000 in both
      // rounds.
      EXPECT_EQ(deadlines.now_ms, 2 * PosixLink::kDefaultStallLimitMs);
    } else {
      EXPECT_EQ(deadlines.now_ms, PosixLink::kDefaultStallLimitMs);
    }
    // The checks above are relative to the constant, so this one pins its value.
    EXPECT_EQ(PosixLink::kDefaultStallLimitMs, 60000);
  }
}

TEST_F(StreamLinkTest, InheritedPipesAreReadWithoutWaitingAndStayBlockingForTheHost) {
  Pipe in, out;
  StreamLink link(in.read_end.get(), out.write_end.get());
  ASSERT_TRUE(link.Open(1, 0, 3));
  EXPECT_EQ(link.Receive(), std::nullopt);  // would hang on a blocking read
  // O_NONBLOCK belongs to the open file description, which the host shares through inheritance.
  // Setting it here would change the host's own reads and writes too.
  EXPECT_EQ(fcntl(in.read_end.get(), F_GETFL) & O_NONBLOCK, 0);
  EXPECT_EQ(fcntl(out.write_end.get(), F_GETFL) & O_NONBLOCK, 0);
  WriteAll(in.write_end.get(), "2\r");
  EXPECT_EQ(ReceiveCount(link, 2), "2\r");
  ASSERT_TRUE(link.Send("menu"));
  ASSERT_TRUE(link.Flush());
  EXPECT_EQ(ReadQuiet(out.read_end.get(), 50), "menu");
}

TEST_F(StreamLinkTest, ADescriptorThatIsNotThereDoesNotOpen) {
  StreamLink link(987, 987);
  EXPECT_FALSE(link.Open(1, 0, 3));
  EXPECT_FALSE(link.IsOpen());
  EXPECT_EQ(link.last_error(), "descriptor 987 is not open");
}

TEST_F(StreamLinkTest, AReadOnlyDescriptorCannotCarryTheDoorsOutput) {
  Pipe pipe;
  // The read end of a pipe is open and good for input, so only the check of the output side can
  // refuse it.
  StreamLink link(pipe.read_end.get(), pipe.read_end.get());
  EXPECT_FALSE(link.Open(1, 0, 3));
  EXPECT_EQ(link.last_error(), "descriptor " + std::to_string(pipe.read_end.get()) + " is not writable");
}

TEST_F(StreamLinkTest, ATerminalIsRawFromTheFirstOpenUntilTheLinkEnds) {
  Pty pty;
  Fd slave = pty.OpenSlave();
  const termios before = testing::AttributesOf(slave.get());
  // The terminal has to echo to begin with, or the later checks for no echo would prove nothing.
  ASSERT_NE(before.c_lflag & ECHO, 0u);
  {
    StreamLink link(slave.get(), slave.get());
    ASSERT_TRUE(link.Open(1, 0, 3));
    termios now = testing::AttributesOf(slave.get());
    // With ISIG off, a typed Ctrl-C arrives as a byte instead of raising SIGINT. With OPOST off,
    // line ends go out as the door wrote them.
    EXPECT_EQ(now.c_lflag & (ECHO | ICANON | ISIG), 0u);
    EXPECT_EQ(now.c_oflag & OPOST, 0u);
    // The idle re-open: no cooked, echoing line in between.
    link.Close();
    now = testing::AttributesOf(slave.get());
    EXPECT_EQ(now.c_lflag & (ECHO | ICANON), 0u);
    ASSERT_TRUE(link.Open(1, 0, 3));
    WriteAll(pty.master.get(), "x\r");
    EXPECT_EQ(ReceiveCount(link, 2), "x\r");  // no line discipline in between
    EXPECT_EQ(ReadQuiet(pty.master.get(), 20), "");  // and no echo
  }
  // The block's end destroyed the link, and that, not Close, puts the old attributes back.
  const termios after = testing::AttributesOf(slave.get());
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
}

TEST_F(StreamLinkTest, TheFarEndOfATerminalHangingUpIsALostCarrier) {
  Pty pty;
  Fd slave = pty.OpenSlave();
  StreamLink link(slave.get(), slave.get());
  ASSERT_TRUE(link.Open(1, 0, 3));
  EXPECT_TRUE(link.Carrier());
  pty.master.reset();
  EXPECT_FALSE(link.Carrier());
}

TEST_F(StreamLinkTest, UsesKnowsItsOwnTerminal) {
  Pty pty, other;
  Fd slave = pty.OpenSlave();
  StreamLink link(slave.get(), slave.get());
  struct stat st {};
  ASSERT_EQ(stat(pty.slave_path.c_str(), &st), 0);
  // The link was never opened, so Uses has to answer from the descriptors it was given. The stat
  // comes from the terminal's path, not from the descriptor itself.
  EXPECT_TRUE(link.Uses(st));
  ASSERT_EQ(stat(other.slave_path.c_str(), &st), 0);
  EXPECT_FALSE(link.Uses(st));
}

TEST_F(StreamLinkTest, TelnetGreetsOnceDoublesByte255AndKeepsProtocolFromTheDoor) {
  SocketPair pair(SOCK_SEQPACKET);
  TelnetLink link(pair.door.get());
  ASSERT_TRUE(link.Open(1, 0, 3));
  ASSERT_TRUE(link.Flush());
  // Two telnet offers, WILL ECHO and WILL SUPPRESS-GO-AHEAD. They are made at the first Open only;
  // the re-open below sends nothing.
  EXPECT_EQ(ReadQuiet(pair.caller.get(), 20), "\xff\xfb\x01\xff\xfb\x03");
  link.Close();
  ASSERT_TRUE(link.Open(1, 0, 3));
  ASSERT_TRUE(link.Flush());
  EXPECT_EQ(ReadQuiet(pair.caller.get(), 20), "");

  // The literal is split because a hex escape would otherwise take the "b" as another digit.
  ASSERT_TRUE(link.Send("a\xff" "b"));
  ASSERT_TRUE(link.Flush());
  char message[64];
  const ssize_t n = recv(pair.caller.get(), message, sizeof message, MSG_DONTWAIT);
  EXPECT_EQ(std::string(message, n > 0 ? static_cast<std::size_t>(n) : 0), "a\xff\xff" "b");

  // The client agrees to what we offered, asks for terminal type, and types.
  WriteAll(pair.caller.get(), "\xff\xfd\x01\xff\xfd\x03\xff\xfd\x18" "1\xff\xff\r");
  // Thirteen bytes arrive: nine are three telnet requests, and the doubled 255 counts as one,
  // which leaves three for the door.
  EXPECT_EQ(ReceiveCount(link, 3), "1\xff\r");
  // The reply waits behind the output held before it, for the next flush.
  ASSERT_TRUE(link.Flush());
  // Only the terminal type request is answered, with WONT. The other two agree to offers already
  // made, and replying to them could start an endless exchange.
  EXPECT_EQ(ReadQuiet(pair.caller.get(), 20), "\xff\xfc\x18");
}

// After a poll that looked at the line, a carrier check leaves the caller's
// bytes where the next poll sees them; without one it reads them, and the
// relay takes them from the link's buffer.
TEST_F(StreamLinkTest, ACarrierCheckAfterALookAtTheLineLeavesTheBytesOnIt) {
  for (const bool lookedAt : {true, false}) {
    SCOPED_TRACE(lookedAt ? "after a poll" : "without one");
    SocketPair pair;
    StreamLink link(pair.door.get(), pair.door.get());
    ASSERT_TRUE(link.Open(1, 0, 3));
    if (lookedAt) link.NoteLineLookedAt();
    WriteAll(pair.caller.get(), "ZRPOS");
    EXPECT_TRUE(link.Carrier());
    std::string buffered;
    link.TakeBuffered(buffered);
    pollfd p{link.PollFd(), POLLIN, 0};
    // After a look the bytes must still be on the descriptor, so poll may wait for them. Otherwise
    // Carrier has already read them, and a poll without waiting has to find nothing.
    EXPECT_EQ(poll(&p, 1, lookedAt ? 2000 : 0), lookedAt ? 1 : 0);
    std::string read;
    // Without a look nothing is left to read here, yet the answer is still true: false means the
    // line has ended, not that it is empty.
    EXPECT_TRUE(link.ReceiveAvailable(read));
    EXPECT_EQ(buffered + read, "ZRPOS");
    EXPECT_EQ(lookedAt ? read : buffered, "ZRPOS");
  }
}

TEST_F(StreamLinkTest, ReceiveAvailableHandsOverTheCallersDataInOnePiece) {
  SocketPair pair;
  TelnetLink link(pair.door.get());
  ASSERT_TRUE(link.Open(1, 0, 3));
  ASSERT_TRUE(link.Flush());
  ReadQuiet(pair.caller.get(), 20);
  WriteAll(pair.caller.get(), "rz\xff\xf1\xff\xff" "data");
  pollfd p{link.PollFd(), POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 2000), 1);
  std::string data;
  EXPECT_TRUE(link.ReceiveAvailable(data));
  // The two-byte telnet command is dropped and the doubled 255 becomes one, so the data on either
  // side of them joins up.
  EXPECT_EQ(data, "rz\xff" "data");
  pair.caller.reset();
  data.clear();
  EXPECT_FALSE(link.ReceiveAvailable(data));
}

}  // namespace
}  // namespace gazette
