/*
 * Drives a TerminalConsole over a real pseudo-terminal and judges it by the bytes and terminal
 * attributes seen from outside. Screen tests change the shared ScreenModel, call Present and
 * search the escape sequences that arrive at the master side; key tests write bytes there and read
 * back PC key codes. Start has to come before any use of console_, and the locale must be set
 * before Start because it decides how box characters are drawn.
 */
#include "platform/terminal_console.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "platform/signals.h"
#include "pcscreen/screen_model.h"
#include "platform/descriptor_fixtures.h"

namespace gazette {
namespace {

using namespace std::string_literals;
using testing::Fd;
using testing::Pty;
using testing::ReadQuiet;
using testing::ReadUntilContains;
using testing::Pipe;
using testing::WriteAll;

// A console on a pseudo-terminal; the test stands at the master side, where
// a terminal emulator would be.
class TerminalConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallSignalHandlers();
    // A null locale only asks for the current one. The text is copied because a later setlocale
    // call may overwrite the returned string.
    saved_locale_ = std::setlocale(LC_CTYPE, nullptr);
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    pty_.Resize(25, 80);
    // A second descriptor on the slave side, held through the whole test, so that the attributes
    // can be read while the console runs and after it has ended.
    watcher_ = pty_.OpenSlave();
    // Taken before a console exists, so this is the state that Suspend and the destructor must
    // bring back.
    original_ = testing::AttributesOf(watcher_.get());
  }
  void TearDown() override {
    // The console ends first, while the locale it ran under and the pseudo-terminal are still in
    // place.
    console_.reset();
    std::setlocale(LC_CTYPE, saved_locale_.c_str());
  }

  void Start(const std::string& term = "xterm-256color") {
    std::string problem;
    // release() gives up the descriptor, so the temporary Fd does not close it under the console.
    console_ = TerminalConsole::Create(pty_.OpenSlave().release(), term, problem);
    ASSERT_NE(console_, nullptr) << problem;
    // Takes the set-up output out of the way, so that later reads hold only what the test itself
    // caused.
    screen_output_ = ReadQuiet(pty_.master.get(), 50);
  }

  // The next key the console yields, waiting for the terminal's bytes.
  std::string NextKey() {
    // Asks for a key before polling, since bytes the console has already taken in would not make
    // the descriptor readable again. With 100 rounds of at most 20 ms each, it gives up after
    // about two seconds.
    for (int i = 0; i < 100; ++i) {
      std::string key = console_->ReadKey();
      if (!key.empty()) return key;
      pollfd p{console_->KeyboardFd(), POLLIN, 0};
      poll(&p, 1, 20);
    }
    return "(none)";
  }

  std::string Present() {
    console_->Present(model_);
    return ReadQuiet(pty_.master.get(), 50);
  }

  Pty pty_;
  Fd watcher_;
  termios original_{};
  std::string saved_locale_;
  std::unique_ptr<TerminalConsole> console_;
  ScreenModel model_;
  std::string screen_output_;
};

// Write calls this process has made so far (/proc/self/io).
long long WriteCalls() {
  // The count covers the whole process, so nothing else may write between two readings that are
  // compared. The result is -1 when the file cannot be opened or has no syscw line.
  FILE* io = std::fopen("/proc/self/io", "r");
  if (io == nullptr) return -1;
  char line[128];
  long long calls = -1;
  while (std::fgets(line, sizeof line, io) != nullptr) {
    if (std::sscanf(line, "syscw: %lld", &calls) == 1) break;
  }
  std::fclose(io);
  return calls;
}

TEST_F(TerminalConsoleTest, EachUpdateReachesTheTerminalInOneWriteAndReadingKeysWritesNothing) {
  // An update is gathered and written once it is complete; before the
  // console's set-up took care of it, ncurses wrote a repaint a row at a
  // time, and the keypad's mode at the first key read.
  Start();
  if (WriteCalls() < 0) GTEST_SKIP() << "no /proc/self/io";
  Present();  // the first screen, which also sets the cursor's visibility
  struct Case {
    const char* what;
    std::function<void(ScreenModel&)> change;
  };
  const std::vector<Case> cases = {
      {"one character", [](ScreenModel& m) { m.Write("\x1b[5;5fx"); }},
      {"ten rows in colours",
       [](ScreenModel& m) {
         // Ten rows of 60 characters with changing foregrounds on blue: enough output that writing
         // row by row would show up as several calls.
         for (int row = 1; row <= 10; ++row) {
           m.Write("\x1b[" + std::to_string(row) + ";1f\x1b[1;3" + std::to_string(row % 8) +
                   ";44m" + std::string(60, static_cast<char>('a' + row)));
         }
       }},
      {"the cursor moved", [](ScreenModel& m) { m.SetCursor(20, 40); }},
      // ncurses writes a change of the cursor's visibility on its own.
      {"the cursor hidden", [](ScreenModel& m) { m.SetCursorVisible(false); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change(model_);
    // The two readings enclose Present alone; the model's change comes before them and the reading
    // of the terminal after.
    const long long before = WriteCalls();
    console_->Present(model_);
    EXPECT_EQ(WriteCalls() - before, 1);
    const std::string shown = ReadQuiet(pty_.master.get(), 50);
    EXPECT_FALSE(shown.empty()) << ::testing::PrintToString(shown);
    // No key is waiting here, so ReadKey must come back empty without having sent anything to the
    // terminal.
    const long long reading = WriteCalls();
    EXPECT_EQ(console_->ReadKey(), "");
    EXPECT_EQ(WriteCalls(), reading);
  }
}

TEST_F(TerminalConsoleTest, KeysArriveAsPcKeyCodes) {
  Start();
  struct Case {
    std::string bytes;
    std::string key;
  };
  // Special keys become two characters, a zero and the PC scan code, which is why those strings
  // need the s suffix. Both forms of cursor up, ESC O A and ESC [ A, give 0 and 48h; ESC followed
  // at once by x is Alt+X, 0 and 2Dh. Codes 7Fh and 08h both become a backspace.
  const std::vector<Case> cases = {
      {"\x1bOA", "\0\x48"s},   {"\x1b[A", "\0\x48"s},   {"\x1bOB", "\0\x50"s},  {"\x1bOD", "\0\x4B"s},
      {"\x1bOC", "\0\x4D"s},   {"\x1bOH", "\0\x47"s},   {"\x1b[1~", "\0\x47"s}, {"\x1bOP", "\0\x3B"s},
      {"\x1bOR", "\0\x3D"s},   {"\x1b[15~", "\0\x3F"s}, {"\x1b[19~", "\0\x42"s}, {"\x1b[20~", "\0\x43"s},
      {"\x1b[21~", "\0\x44"s}, {"\x1bx", "\0\x2D"s},    {"\x1bN", "\0\x31"s},   {"a", "a"},
      {"\r", "\r"},            {"\x7f", "\b"},          {"\x08", "\b"},         {"\x1b", "\x1b"},
  };
  for (const Case& c : cases) {
    WriteAll(pty_.master.get(), c.bytes);
    // substr(1) leaves out the first byte, often an escape, from the message. It accepts a
    // one-byte string but would throw on an empty one.
    EXPECT_EQ(NextKey(), c.key) << "bytes of length " << c.bytes.size() << ": " << c.bytes.substr(1);
    EXPECT_EQ(console_->ReadKey(), "") << "nothing left over";
  }
}

TEST_F(TerminalConsoleTest, EscapeTypedAloneIsNotAltOfTheNextKey) {
  Start();
  WriteAll(pty_.master.get(), "\x1b");
  // The Escape must be delivered before x is written. Had both arrived together, they would be
  // Alt+X, as in the key table.
  EXPECT_EQ(NextKey(), "\x1b");
  WriteAll(pty_.master.get(), "x");
  EXPECT_EQ(NextKey(), "x");
}

TEST_F(TerminalConsoleTest, UnknownSequencesAreDroppedWholeNotTyped) {
  Start();
  // A cursor key with a modifier and the start of a bracketed paste have no key code here.
  // Dropping only their first bytes would let the rest, such as "5A", come out as typed keys.
  WriteAll(pty_.master.get(), "\x1b[1;5A" "b" "\x1b[200~" "c");
  EXPECT_EQ(NextKey(), "b");
  EXPECT_EQ(NextKey(), "c");
}

TEST_F(TerminalConsoleTest, DrawsCp437AsUnicodeGlyphsInTheirColours) {
  Start();
  // The high half of an attribute is the background and the low half the foreground, so 0Eh is 14
  // on 0. In 8Ch below, the 80h bit is blink and the rest is foreground 12 on black.
  model_.PutText(1, 1, "\xc9\xcd\xbb", 0x0E);   // yellow on black
  model_.PutText(2, 1, "\xba" "News", 0x1E);    // yellow on blue
  model_.PutText(3, 1, "!", 0x8C);              // blinking bright red
  model_.PutText(25, 60, "HOME=Help", 0x70);    // the status line: black on white
  std::string out = Present();
  // Present's read may stop before everything has come, so this goes on until the text from the
  // bottom row is there.
  ReadUntilContains(pty_.master.get(), out, "HOME=Help");
  EXPECT_NE(out.find("\u2554\u2550\u2557"), std::string::npos);
  EXPECT_NE(out.find("\u2551News"), std::string::npos);
  EXPECT_NE(out.find("HOME=Help"), std::string::npos);
  EXPECT_NE(out.find("\x1b[93m"), std::string::npos);  // bright yellow
  EXPECT_NE(out.find("\x1b[44m"), std::string::npos);  // blue background
  // Blink, alone or inside a combined rendition sequence.
  EXPECT_TRUE(std::regex_search(out, std::regex("\x1b\\[([0-9]*;)*5(;[0-9]*)*m")))
      << ::testing::PrintToString(out);
  EXPECT_NE(out.find("\x1b[91m"), std::string::npos);  // bright red
  EXPECT_NE(out.find("\x1b[30m"), std::string::npos);  // black on
  EXPECT_NE(out.find("\x1b[47m"), std::string::npos);  // white
}

TEST_F(TerminalConsoleTest, SendsOnlyWhatChanged) {
  Start();
  model_.Write("\x1b[2J");
  // Fills 23 rows of 80 columns, 1840 cells, which makes the first update large and gives the
  // later one something to be small against.
  for (int row = 1; row <= 23; ++row) model_.PutText(row, 1, std::string(80, '\xb0'), 0x07);
  std::string first = Present();
  ASSERT_GT(first.size(), 1000u);
  model_.PutText(12, 40, "\xdb", 0x0C);
  // Puts the cursor where the terminal's own stands after drawing column 40.
  model_.SetCursor(12, 41);
  const std::string update = Present();
  EXPECT_NE(update.find("\u2588"), std::string::npos);
  // Room for a cursor move, a colour change and one glyph of three bytes, but not for repainting a
  // row of 80.
  EXPECT_LT(update.size(), 48u) << update;
  EXPECT_EQ(Present(), "") << "nothing changed, nothing sent";
}

TEST_F(TerminalConsoleTest, ATooSmallTerminalGetsAMessageAndTheScreenComesBack) {
  Start();
  model_.PutText(1, 1, "\xc9\xcd\xbb", 0x0E);
  Present();
  // Resize takes rows first, while the message gives columns first: 20 rows by 60 columns reads
  // "60x20".
  pty_.Resize(20, 60);
  std::string out = Present();
  ReadUntilContains(pty_.master.get(), out, "60x20");
  EXPECT_NE(out.find(TerminalConsole::TooSmallMessage(60, 20)), std::string::npos);
  EXPECT_EQ(out.find("\u2554"), std::string::npos);
  // The message is subject to the same rule as the screen: once shown, it is not sent again.
  EXPECT_EQ(Present(), "");
  // The model has not changed since it was first shown, so the glyphs can only come back if the
  // console repaints after the size grows.
  pty_.Resize(30, 100);
  out = Present();
  EXPECT_NE(out.find("\u2554\u2550\u2557"), std::string::npos);
}

TEST_F(TerminalConsoleTest, SuspendHandsTheTerminalBackAndResumeRedraws) {
  Start();
  model_.PutText(1, 1, "\xc9\xcd\xbb", 0x0E);
  Present();
  EXPECT_EQ(testing::AttributesOf(watcher_.get()).c_lflag & (ICANON | ECHO), 0u);
  console_->Suspend();
  ReadQuiet(pty_.master.get(), 50);
  // The local flags must equal the saved ones exactly, not just have echo and line editing back
  // on.
  EXPECT_EQ(testing::AttributesOf(watcher_.get()).c_lflag, original_.c_lflag);
  EXPECT_EQ(console_->KeyboardFd(), -1);
  WriteAll(pty_.master.get(), "ls\r");
  EXPECT_EQ(console_->ReadKey(), "") << "the shell's keys are not the door's";
  // Throws away the line typed during the suspension, which would otherwise still be waiting for
  // the resumed console.
  tcflush(watcher_.get(), TCIFLUSH);
  console_->Resume();
  const std::string out = ReadQuiet(pty_.master.get(), 50);
  EXPECT_EQ(testing::AttributesOf(watcher_.get()).c_lflag & (ICANON | ECHO), 0u);
  // No Present was called after Resume, so Resume itself has drawn the screen.
  EXPECT_NE(out.find("\u2554\u2550\u2557"), std::string::npos);
  EXPECT_EQ(console_->KeyboardFd() >= 0, true);
}

TEST_F(TerminalConsoleTest, TheTerminalIsPutBackWhenTheConsoleEnds) {
  Start();
  Present();
  console_.reset();
  const termios after = testing::AttributesOf(watcher_.get());
  EXPECT_EQ(after.c_lflag, original_.c_lflag);
  EXPECT_EQ(after.c_iflag, original_.c_iflag);
  EXPECT_EQ(after.c_oflag, original_.c_oflag);
}

TEST_F(TerminalConsoleTest, TheBellRings) {
  Start();
  console_->Bell();
  EXPECT_NE(ReadQuiet(pty_.master.get(), 50).find('\a'), std::string::npos);
}

TEST_F(TerminalConsoleTest, AClosedTerminalYieldsNoKeysAndNoWakeUps) {
  Start();
  // Closing the master hangs up the slave side, as when a terminal window is closed.
  pty_.master.reset();
  EXPECT_EQ(console_->ReadKey(), "");
  EXPECT_FALSE(console_->alive());
  // poll skips a negative descriptor. A hung-up one would report ready at every call and keep a
  // waiting loop awake.
  EXPECT_EQ(console_->KeyboardFd(), -1);
  console_->Present(model_);  // draws nothing, fails nothing
}

TEST_F(TerminalConsoleTest, WithoutUtf8BoxCharactersUseTheLineDrawingSet) {
  // Changed before Start, so the console comes up without UTF-8; TearDown restores the saved
  // locale.
  std::setlocale(LC_CTYPE, "C");
  Start("vt100");
  // In the line-drawing set l, q and k are the upper left corner, the horizontal bar and the upper
  // right corner, so double lines come out single.
  model_.PutText(1, 1, "\xc9\xcd\xbb", 0x07);
  const std::string out = Present();
  // VT100 shifts to its line-drawing set with SO (code 14).
  EXPECT_NE(out.find("\x0elqk"), std::string::npos) << ::testing::PrintToString(out);
}

TEST_F(TerminalConsoleTest, TerminalsThatCannotDrawAreRefused) {
  struct Case {
    std::string term;
    std::string problem;
  };
  // The first type is known but lacks cursor addressing; the second has no terminal description at
  // all. Each must give its own message.
  const std::vector<Case> cases = {
      {"dumb", "the console's terminal cannot position its cursor"},
      {"gazette-no-such-terminal", "terminal type gazette-no-such-terminal is unknown"},
  };
  for (const Case& c : cases) {
    std::string problem;
    EXPECT_EQ(TerminalConsole::Create(pty_.OpenSlave().release(), c.term, problem), nullptr);
    EXPECT_EQ(problem, c.problem);
  }
  std::string problem;
  Pipe pipe;
  // The type is a usable one, so the refusal can only come from the descriptor, a pipe. dup leaves
  // the original with its Fd, which still closes it.
  EXPECT_EQ(TerminalConsole::Create(dup(pipe.write_end.get()), "xterm", problem), nullptr);
  EXPECT_EQ(problem, "the console is not a terminal");
}

}  // namespace
}  // namespace gazette
