// The held output of a real caller link inside the door: what the door sent
// reaches the caller before it waits for an answer, on a termination signal
// (sent before it, refused after it) and when the carrier is found gone by
// the write of the held bytes. Exact bytes, read on the caller's end.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <thread>

#include "door/exit.h"
#include "platform/posix_file_system.h"
#include "door/input.h"
#include "door/supervision.h"
#include "platform/descriptor_fixtures.h"
#include "platform/posix_waiter.h"
#include "platform/program_exit.h"
#include "platform/signals.h"
#include "platform/stream_link.h"
#include "screen/display.h"
#include "support/drop_file_calls.h"
#include "support/door_sys_text.h"
#include "support/fakes.h"

namespace gazette::testing {
namespace {

std::string Esc(const std::string& rest) { return "\x1b" + rest; }

// A door whose caller is on a socket: real link, real waiting, fake clock.
class HeldOutputDoorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallSignalHandlers();
    dir_.Write("DOOR.SYS", DoorSysText());
    SessionRecord& r = door_.rec;
    r.DropFilePath = "DOOR.SYS";
    ReadDoorSys(door_);
    // Another name on disk: the write-back must put the caller's own there.
    std::string other = DoorSysText();
    other.replace(other.find("JOHN SMITH"), 10, "SOMEONE EL");
    dir_.Write("DOOR.SYS", other);
    r.LocalMode = 0;
    r.LocalDisplay = kYes;
    r.AnsiTerminal = kYes;
    r.GraphicsOn = kYes;
    r.CursorRow = 1;
    r.CursorColumn = 1;
    // The call starts now, with an hour left: supervision finds nothing.
    const LocalTime now = clock_.Now();
    r.LastKeyTime = now.SecondOfDay();
    r.MinutesLeft = 60;
    r.MinutesRemaining = 60;
    r.DoorStartMinute = static_cast<std::int16_t>(now.MinuteOfDay());
    r.LogonMinute = r.DoorStartMinute;
    std::int16_t irq = 0;
    ASSERT_TRUE(door_.serial.SerialOpen(1, irq, 0, 0, 0, 3, 0));
    door_.serial.SetCarrierLossHandler([this] { HandleCarrierLoss(door_); });
    door_.serial.SetCarrierLossNotification(true);
  }
  void TearDown() override { ClearHangupForTesting(); }

  std::optional<int> RunToExit(const std::function<void()>& body) {
    try {
      body();
    } catch (const ProgramExit& exit) {
      return exit.code;
    }
    return std::nullopt;
  }
  bool DropFileWrittenBack() const {
    const std::vector<std::string> lines = Lines(dir_.Read("DOOR.SYS"));
    return lines.size() == 52 && lines[9] == "JOHN SMITH";
  }

  ScopedTempDir dir_;
  FakeClock clock_;
  SocketPair pair_;
  StreamLink link_{pair_.door.get(), pair_.door.get()};
  FakeConsole console_{clock_};
  PosixWaiter waiter_{link_, console_};
  FakeProcessRunner processes_;
  FakeEnvironment environment_;
  PosixFileSystem files_;
  Door door_{Platform{clock_, waiter_, link_, console_, processes_, environment_, files_}};
};

TEST_F(HeldOutputDoorTest, ThePromptIsOnTheLineBeforeTheDoorWaitsForTheAnswer) {
  DisplayText(door_, "Line before", 11, 0, 0, 0, 0, 0, 1);
  const std::string expected = Esc("[1;1f") + Esc("[1;36;40mLine before") + Esc("[0m") + "\r\n" +
                               Esc("[2;1f") + Esc("[1;33;40mYour Selection? ") + Esc("[0m");
  std::string seen;
  bool complete = false;
  // The caller answers only once the whole prompt has arrived; a door that
  // kept it back while waiting would get its answer only at the deadline.
  std::thread caller([&] {
    complete = testing::ReadUntil(
        pair_.caller.get(), seen, [&](const std::string& s) { return s.size() >= expected.size(); },
        10000);
    WriteAll(pair_.caller.get(), "7\r");
  });
  const std::optional<int> ended =
      RunToExit([&] { GetInput(door_, 2, 0, 15, 0, 0, "Your Selection? ", 14, 0, 0, 0, 1); });
  caller.join();
  EXPECT_EQ(ended, std::nullopt);
  EXPECT_TRUE(complete);
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(door_.rec.InputLine, "7");
}

TEST_F(HeldOutputDoorTest, ATerminationSignalDeliversWhatWasSentBeforeItAndNothingAfter) {
  DisplayText(door_, "Shown before", 14);
  // Held: the door has not waited yet.
  EXPECT_EQ(ReadQuiet(pair_.caller.get(), 20), "");
  raise(SIGTERM);
  ASSERT_TRUE(HangupSignalled());
  EXPECT_EQ(RunToExit([&] { DisplayText(door_, "Sent after", 14); }), 0);
  // Nothing of a screen after the signal, only the line end that leaves the
  // caller's cursor on a fresh line.
  EXPECT_EQ(ReadQuiet(pair_.caller.get(), 50),
            Esc("[1;1f") + Esc("[1;33;40mShown before") + Esc("[0m") + "\r\n");
  EXPECT_TRUE(DropFileWrittenBack());
}

TEST_F(HeldOutputDoorTest, ALostCarrierIsFoundByTheWriteOfTheHeldBytes) {
  DisplayText(door_, "Nobody reads this", 14);
  pair_.caller.reset();
  // The send itself only held the bytes; the write before the wait fails
  // and takes the carrier-loss path, which writes the caller's record back.
  EXPECT_EQ(RunToExit([&] { door_.FlushOutput(); }), 0);
  EXPECT_TRUE(DropFileWrittenBack());
  EXPECT_NE(door_.screen.RowText(10).find("Carrier lost"), std::string::npos);
}

}  // namespace
}  // namespace gazette::testing
