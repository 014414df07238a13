#include "platform/charset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pcscreen/cp437.h"

namespace gazette {
namespace {

std::string Encoded(CallerCharset charset, std::string_view text) {
  CharsetStage stage;
  stage.Set(charset);
  std::string wire;
  stage.Encode(text, wire);
  return wire;
}

std::string Decoded(CallerCharset charset, std::string_view bytes) {
  CharsetStage stage;
  stage.Set(charset);
  std::string out;
  for (char c : bytes) stage.Decode(static_cast<std::uint8_t>(c), out);
  return out;
}

TEST(CharsetTest, SettingsAreReadInAnyCase) {
  EXPECT_EQ(ParseCharset("cp437"), CallerCharset::kCp437);
  EXPECT_EQ(ParseCharset("CP437"), CallerCharset::kCp437);
  EXPECT_EQ(ParseCharset("utf8"), CallerCharset::kUtf8);
  EXPECT_EQ(ParseCharset("UTF-8"), CallerCharset::kUtf8);
  EXPECT_EQ(ParseCharset("Auto"), CallerCharset::kAuto);
  for (const char* bad : {"", "utf", "latin1", " utf8", "cp850"}) EXPECT_EQ(ParseCharset(bad), std::nullopt) << bad;
}

TEST(CharsetTest, Cp437AndAutoPassEveryByteUnchanged) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  for (CallerCharset charset : {CallerCharset::kCp437, CallerCharset::kAuto}) {
    EXPECT_EQ(Encoded(charset, all), all);
    EXPECT_EQ(Decoded(charset, all), all);
  }
}

TEST(CharsetTest, Utf8OutputGivesThePcGlyphsAndKeepsControlCodes) {
  // The menu's frame: double lines and corners, and a byte 255.
  EXPECT_EQ(Encoded(CallerCharset::kUtf8, "\xc9\xcd\xbb\xba\xc8\xbc"), "╔═╗║╚╝");
  EXPECT_EQ(Encoded(CallerCharset::kUtf8, "caf\x82 \xff!"), "café \u00a0!");
  EXPECT_EQ(Encoded(CallerCharset::kUtf8, "\xb0\xb1\xb2\xdb"), "░▒▓█");
  // ESC sequences, line ends, bell, backspace, form feed and DEL stay bytes.
  const std::string controls = "\x1b[1;37;40m\r\n\a\b\f\x7f\x01";
  EXPECT_EQ(Encoded(CallerCharset::kUtf8, controls), controls);
  // Every upper byte becomes the UTF-8 of its glyph.
  for (int i = 128; i < 256; ++i) {
    std::string expected;
    AppendUtf8(expected, Cp437ToUnicode(static_cast<std::uint8_t>(i)));
    EXPECT_EQ(Encoded(CallerCharset::kUtf8, std::string(1, static_cast<char>(i))), expected) << i;
  }
}

TEST(CharsetTest, Utf8InputComesBackAsCodePage437) {
  // Every glyph of the upper half makes the round trip.
  for (int i = 128; i < 256; ++i) {
    const std::string byte(1, static_cast<char>(i));
    EXPECT_EQ(Decoded(CallerCharset::kUtf8, Encoded(CallerCharset::kUtf8, byte)), byte) << i;
  }
  struct Case {
    std::string in;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"plain 13\r", "plain 13\r"},
      {"\x1b[A", "\x1b[A"},                     // an arrow key stays what it is
      {"é", "\x82"},
      {"€", "?"},                                // not in the code page
      {"😀", "?"},                               // four bytes, not in it either
      {"\xe2\x98\xba", "?"},                     // ☺ is byte 1: no control code this way
      {"\xc3", ""},                              // still open
      {"\xc3x", "?x"},                           // broken off by a plain byte
      {"\xc3\xc3\xa9", "?\x82"},                 // broken off by a new lead
      {"\xa9", "?"},                             // a stray continuation
      {"\xc0\x8d", "?"},                         // overlong CR
      {"\xe0\x80\x9b", "?"},                     // overlong ESC
      {"\xed\xa0\x80", "?"},                     // a surrogate
      {"\xff\xfe", "??"},
      {"\xf5\x80\x80\x80", "????"},             // beyond Unicode
  };
  for (const Case& c : cases) EXPECT_EQ(Decoded(CallerCharset::kUtf8, c.in), c.out) << c.in;
}

TEST(CharsetTest, ResetForgetsAnOpenSequence) {
  CharsetStage stage;
  stage.Set(CallerCharset::kUtf8);
  std::string out;
  stage.Decode(0xE2, out);
  stage.Decode(0x95, out);
  stage.Reset();
  stage.Decode('A', out);
  EXPECT_EQ(out, "A");
}

}  // namespace
}  // namespace gazette
