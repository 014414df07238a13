#include "platform/caller_escapes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gazette {
namespace {

// What is left of `bytes` for the prompt when they arrive `gapMs` apart.
std::string Kept(const std::string& bytes, std::int64_t gapMs = 0) {
  CallerEscapes filter;
  std::string kept;
  std::int64_t now = 1000;
  for (char c : bytes) {
    if (!filter.Swallow(static_cast<std::uint8_t>(c), now)) kept.push_back(c);
    now += gapMs;
  }
  return kept;
}

TEST(CallerEscapesTest, KeysAndAnswersOfTheCallersTerminalAreSwallowedWhole) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string kept;
  };
  const std::vector<Case> cases = {
      {"plain typing", "13\r", "13\r"},
      {"cursor up", "\x1b[A", ""},
      {"cursor keys between digits", "1\x1b[B\x1b[C2\r", "12\r"},
      {"application cursor key", "\x1bOA", ""},
      {"F1 as SS3", "\x1bOP", ""},
      {"F5", "\x1b[15~", ""},
      {"shifted F5", "\x1b[15;2~", ""},
      {"Linux console F1", "\x1b[[A", ""},
      {"Home and End", "\x1b[H\x1b[F\x1b[1~\x1b[4~", ""},
      {"a late cursor-position report", "\x1b[12;40Rq\r", "q\r"},
      {"a device-attributes answer", "\x1b[?62;22c", ""},
      {"an OSC answer ended by BEL", "\x1b]11;rgb:0000/0000/0000\a1\r", "1\r"},
      {"an OSC answer ended by ST", "\x1b]10;rgb:ffff/ffff/ffff\x1b\\2", "2"},
      {"a DCS answer", "\x1bP1$r0m\x1b\\3", "3"},
      {"Alt with a key", "\x1bx5", "5"},
      {"Alt with a cursor key", "\x1b\x1b[A6", "6"},
      {"a charset selection", "\x1b(B7", "7"},
      {"a lone ESC before Enter", "\x1b\r", "\r"},
      {"a broken sequence gives Enter back", "\x1b[1\r", "\r"},
      {"DEL after ESC is the caller's", "\x1b\x7f", "\x7f"},
  };
  for (const Case& c : cases) EXPECT_EQ(Kept(c.bytes), c.kept) << c.name;
}

TEST(CallerEscapesTest, ASequenceSplitAcrossReadsIsStillOne) {
  CallerEscapes filter;
  EXPECT_TRUE(filter.Swallow(0x1b, 1000));
  EXPECT_TRUE(filter.InSequence());
  // The rest arrives with the next packet.
  EXPECT_TRUE(filter.Swallow('[', 1000 + CallerEscapes::kSequenceGapMs - 10));
  EXPECT_TRUE(filter.Swallow('A', 1000 + CallerEscapes::kSequenceGapMs + 100));
  EXPECT_FALSE(filter.InSequence());
  EXPECT_FALSE(filter.Swallow('1', 5000));
}

TEST(CallerEscapesTest, AKeyTypedWellAfterALoneEscIsTheCallers) {
  CallerEscapes filter;
  EXPECT_TRUE(filter.Swallow(0x1b, 1000));
  EXPECT_FALSE(filter.Swallow('[', 1000 + CallerEscapes::kSequenceGapMs + 1));
  EXPECT_FALSE(filter.Swallow('A', 1000 + CallerEscapes::kSequenceGapMs + 2));
  // The same after an unfinished control sequence and an unfinished string.
  EXPECT_EQ(Kept("\x1b[12Q", CallerEscapes::kSequenceGapMs + 1), "[12Q");
  EXPECT_EQ(Kept("\x1b]11x", CallerEscapes::kSequenceGapMs + 1), "]11x");
  // A clock that went back (midnight) ends the sequence too.
  EXPECT_TRUE(filter.Swallow(0x1b, 86399900));
  EXPECT_FALSE(filter.Swallow('q', 50));
}

// A caller who sends ESC [ and then types on for ever is heard again once
// the sequence is longer than any terminal sends.
TEST(CallerEscapesTest, AnEndlessSequenceEndsAtItsLimit) {
  for (const std::string& opening : {std::string("\x1b["), std::string("\x1b]")}) {
    const std::size_t limit =
        opening == "\x1b[" ? CallerEscapes::kLongestControl : CallerEscapes::kLongestString;
    const std::string bytes = opening + std::string(limit * 2, '1');
    const std::string kept = Kept(bytes);
    EXPECT_EQ(kept, std::string(kept.size(), '1'));
    EXPECT_GE(kept.size(), bytes.size() - limit) << "no more than the limit is swallowed";
    EXPECT_LE(kept.size(), bytes.size() - limit + 2);
  }
}

}  // namespace
}  // namespace gazette
