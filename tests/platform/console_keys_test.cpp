/*
 * Runs tables of curses key codes, Alt characters, escape sequences and plain bytes through four
 * translators and compares the results with the strings expected for a PC keyboard. A special key
 * comes back as two characters, a zero and then its scan code, while an ordinary key is one
 * character. An empty string means the input has no translation, which differs from a string
 * holding one zero. The tests share no state and need no terminal, so they can run in any order.
 */
#include "platform/console_keys.h"
#include "platform/terminal_console.h"

#include <gtest/gtest.h>
#include <ncurses.h>

#include <vector>

namespace gazette {
namespace {

using namespace std::string_literals;

TEST(ConsoleKeysTest, SpecialKeysBecomeCodeZeroAndTheScanCode) {
  struct Case {
    int key;
    std::string pc;
  };
  // The s suffix keeps the leading zero. Built from a plain literal, the expected string would
  // stop at that zero and be empty.
  const std::vector<Case> cases = {
      {KEY_UP, "\0\x48"s},     {KEY_DOWN, "\0\x50"s},   {KEY_LEFT, "\0\x4B"s},
      {KEY_RIGHT, "\0\x4D"s},  {KEY_HOME, "\0\x47"s},   {KEY_FIND, "\0\x47"s},
      {KEY_END, "\0\x4F"s},    {KEY_PPAGE, "\0\x49"s},  {KEY_NPAGE, "\0\x51"s},
      {KEY_IC, "\0\x52"s},     {KEY_DC, "\0\x53"s},     {KEY_F(1), "\0\x3B"s},
      {KEY_F(3), "\0\x3D"s},   {KEY_F(4), "\0\x3E"s},   {KEY_F(5), "\0\x3F"s},
      {KEY_F(7), "\0\x41"s},   {KEY_F(8), "\0\x42"s},   {KEY_F(9), "\0\x43"s},
      {KEY_F(10), "\0\x44"s},  {KEY_F(11), "\0\x85"s},  {KEY_F(12), "\0\x86"s},
      {KEY_BTAB, "\0\x0F"s},   {KEY_ENTER, "\r"},       {KEY_BACKSPACE, "\b"},
      {KEY_F(13), ""},         {KEY_MOUSE, ""},         {KEY_RESIZE, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(PcKeyFromCurses(c.key), c.pc) << c.key;
}

TEST(ConsoleKeysTest, AltWithALetterOrDigit) {
  struct Case {
    int ch;
    std::string pc;
  };
  // Upper and lower case give the same scan code, so 'x' and 'X' both end in 0x2D. Among the
  // digits 0 follows 9: 0x78 for '1', 0x80 for '9', 0x81 for '0'.
  const std::vector<Case> cases = {
      {'x', "\0\x2D"s}, {'X', "\0\x2D"s}, {'n', "\0\x31"s}, {'N', "\0\x31"s}, {'a', "\0\x1E"s},
      {'q', "\0\x10"s}, {'z', "\0\x2C"s}, {'m', "\0\x32"s}, {'1', "\0\x78"s}, {'9', "\0\x80"s},
      {'0', "\0\x81"s}, {'[', ""},        {' ', ""},        {27, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(PcAltKey(c.ch), c.pc) << c.ch;
}

TEST(ConsoleKeysTest, EveryLetterHasADifferentScanCode) {
  std::string seen;
  for (char c = 'a'; c <= 'z'; ++c) {
    const std::string pc = PcAltKey(c);
    // Stops the test on a wrong length, because pc[1] is read below.
    ASSERT_EQ(pc.size(), 2u);
    EXPECT_EQ(pc[0], '\0');
    EXPECT_EQ(seen.find(pc[1]), std::string::npos) << c;
    seen += pc[1];
  }
}

TEST(ConsoleKeysTest, CommonSequencesTheTerminalDescriptionMayLack) {
  struct Case {
    std::string sequence;
    std::string pc;
  };
  // The sequences are given without their leading escape byte. Several spellings may mean one key,
  // as "OP", "[11~" and "[[A" do here, and an unknown or unfinished one gives an empty string.
  const std::vector<Case> cases = {
      {"[A", "\0\x48"s},   {"OA", "\0\x48"s},  {"[B", "\0\x50"s},   {"[C", "\0\x4D"s},
      {"[D", "\0\x4B"s},   {"[H", "\0\x47"s},  {"[1~", "\0\x47"s},  {"OH", "\0\x47"s},
      {"OP", "\0\x3B"s},   {"[11~", "\0\x3B"s}, {"[[A", "\0\x3B"s}, {"[13~", "\0\x3D"s},
      {"[15~", "\0\x3F"s}, {"[19~", "\0\x42"s}, {"[20~", "\0\x43"s}, {"[21~", "\0\x44"s},
      {"[1;5A", ""},        {"[200~", ""},        {"[", ""},            {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(PcKeyFromEscapeSequence(c.sequence), c.pc) << c.sequence;
}

TEST(ConsoleKeysTest, PlainBytesAreThemselvesButDeleteIsBackspace) {
  struct Case {
    int ch;
    std::string pc;
  };
  // Byte 0 gives a string of one zero, but 256, which is past a byte, gives an empty one.
  const std::vector<Case> cases = {
      {'a', "a"}, {'\r', "\r"}, {'\b', "\b"}, {127, "\b"}, {27, "\x1b"}, {0, "\0"s}, {0xE9, "\xe9"}, {256, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(PcPlainKey(c.ch), c.pc) << c.ch;
}

}  // namespace
}  // namespace gazette
