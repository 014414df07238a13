#include "base/text.h"

#include <gtest/gtest.h>

namespace gazette {
namespace {

// Reading stops at the first character that cannot continue the number, so "1,234" gives 1. Blanks
// may lead but a tab may not, and a text with no number at its start gives 0.
TEST(NumericValue, ReadsTheNumberAtTheStart) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"", 0},       {"abc", 0},   {"  42", 42},     {"42abc", 42},   {"-7", -7},
      {"+3", 3},     {"2.5", 2.5}, {" -1 ", -1},     {".5", 0.5},     {"1,234", 1},
      {"\t5", 0},    {"COM2", 0},  {"- 5", 0},       {"007", 7},      {"3.", 3},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(NumericValue(c.text), c.value) << c.text;
}

TEST(RoundToInt, HalvesGoToTheEvenNeighbour) {
  EXPECT_EQ(RoundToInt16(2.5), 2);
  EXPECT_EQ(RoundToInt16(3.5), 4);
  EXPECT_EQ(RoundToInt16(-2.5), -2);
  EXPECT_EQ(RoundToInt16(2.6), 3);
  EXPECT_EQ(RoundToInt32(1e9 + 0.5), 1000000000);
}

TEST(RoundToInt, RefusesWhatDoesNotFit) {
  EXPECT_EQ(RoundToInt16(32767), 32767);
  EXPECT_EQ(RoundToInt16(-32768), -32768);
  EXPECT_FALSE(RoundToInt16(32768));
  EXPECT_FALSE(RoundToInt16(-32769));
  EXPECT_FALSE(RoundToInt16(32767.5));  // rounds to 32768
  EXPECT_FALSE(RoundToInt32(2147483648.0));
  // Four hundred nines exceed the largest double, so the refusal must also hold for what
  // NumericValue makes of them.
  EXPECT_FALSE(RoundToInt32(NumericValue(std::string(400, '9'))));
}

TEST(NumberForms, PrintedJoinedAndPlain) {
  EXPECT_EQ(PrintedNumber(53), " 53 ");
  EXPECT_EQ(PrintedNumber(-5), "-5 ");
  EXPECT_EQ(JoinedNumber(250), " 250");
  EXPECT_EQ(JoinedNumber(-5), "-5");
  EXPECT_EQ(PlainNumber(-1), "-1");
  EXPECT_EQ(PlainNumber(0), "0");
}

TEST(Trim, RemovesBlanksOnly) {
  EXPECT_EQ(TrimBlanks("  a b  "), "a b");
  EXPECT_EQ(TrimBlanks("\tx\t"), "\tx\t");
  EXPECT_EQ(TrimBlanks("   "), "");
  EXPECT_EQ(TrimLeadingBlanks("  x "), "x ");
  EXPECT_EQ(TrimTrailingBlanks("  x "), "  x");
}

// The characters { and @ border the letter ranges, and bytes above 0x7F must stay as they are.
TEST(CaseConversion, AsciiLettersOnly) {
  EXPECT_EQ(ToUpperAscii("abz{\x81\xa4"), "ABZ{\x81\xa4");
  EXPECT_EQ(ToLowerAscii("ABZ@\x9a"), "abz@\x9a");
}

TEST(Substrings, LeftRightMid) {
  EXPECT_EQ(LeftText("COM1:", 3), "COM");
  EXPECT_EQ(RightText("C:\\PCB\\USERS.SYS", 9), "USERS.SYS");
  EXPECT_EQ(RightText("AB", 9), "AB");
  // Positions count from 1: character 4 of "COM12" is the "1".
  EXPECT_EQ(MidText("COM12", 4), "12");
  EXPECT_EQ(MidText("AB", 5), "");
  EXPECT_EQ(MidText("ABCDEF", 2, 3), "BCD");
}

TEST(WholeNumberTest, AnIntegerAndNothingElse) {
  struct Case {
    const char* text;
    std::optional<long long> value;
  };
  const Case cases[] = {
      {"0", 0},          {"42", 42},       {"-7", -7},         {"0012", 12},
      {"9999999999", 9999999999LL},        {"-9999999999", -9999999999LL},
      {"", std::nullopt}, {"-", std::nullopt}, {"+5", std::nullopt}, {" 5", std::nullopt},
      {"5 ", std::nullopt}, {"1.0", std::nullopt}, {"12a", std::nullopt}, {"--1", std::nullopt},
      {"10000000000", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(WholeNumber(c.text), c.value) << '"' << c.text << '"';
}

// What a terminal could take for a line end or the start of an escape
// sequence goes; the PC's letters and UTF-8 text stay.
TEST(MaskControls, ControlsOfBothSetsRawAndEncoded) {
  const struct {
    std::string text;
    std::string masked;
  } cases[] = {
      {"JOHN SMITH", "JOHN SMITH"},
      {std::string("a\0b\r\n\x1b[2J\x7f", 10), "a?b???[2J?"},
      {"\x9b" "31m\x9d" "0;T\x07", "c31mY0;T?"},       // C1 as single bytes: PC letters
      {"J\x99RG M\x9aLLER, \x87\x82\x9f", "JORG MULLER, cef"},
      {"\xc2\x9b" "31m\xc2\x9d" "0;T", "?31m?0;T"},   // C1 in UTF-8
      {"\x80\x9f\xc2\x80\xc2\x9f", "Cf??"},         // both ends of the C1 range
      {"\xc2\xa0\xc3\xa9\xc4\x80\xe2\x82\xac", "\xc2\xa0\xc3\xa9\xc4\x80\xe2\x82\xac"},  // nbsp, e-acute, A-macron, euro
      {"\xb3\xc4\xff\xa4", "\xb3\xc4\xff\xa4"},   // box drawing and letters of code page 437
      {"\xc2", "\xc2"},                             // a lead byte cut off at the end
      {"\xc2\x1b", "\xc2?"},                        // a lead byte before a C0 control
      {"\xe0\x82\x9b", "\xe0" "ec"},                   // an overlong form is no UTF-8
      {"\xed\xa0\x80", "\xed\xa0" "C"},               // nor is a surrogate
  };
  for (const auto& c : cases) EXPECT_EQ(MaskControls(c.text, '?'), c.masked) << ::testing::PrintToString(c.text);
  EXPECT_EQ(MaskControls("a\x1b" "b\xc2\x9d" "c\x9b", ' '), "a b cc");
}

// Temporary names are made of these letters; two draws that came out the
// same would mean the source is not random at all (a chance of 62^-12).
TEST(RandomLettersTest, LettersAndDigitsOfTheLengthAskedThatDifferFromDrawToDraw) {
  const std::string a = RandomLetters(12);
  const std::string b = RandomLetters(12);
  ASSERT_EQ(a.size(), 12u);
  EXPECT_EQ(a.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"), std::string::npos)
      << a;
  EXPECT_NE(a, b);
  EXPECT_EQ(RandomLetters(0), "");
}

}  // namespace
// The run of bytes from 32 up at the start of a text, found many bytes at
// a time, against a look at each byte: every length around the block
// sizes, a control byte at every place, bytes from 128 up around it.
TEST(PrintableRunTest, StopsAtTheFirstByteBelow32) {
  for (std::size_t length = 0; length <= 70; ++length) {
    for (std::size_t control = 0; control <= length; ++control) {
      for (const unsigned char stop : {0x00, 0x1B, 0x1F}) {
        std::string text;
        for (std::size_t i = 0; i < length; ++i) {
          text.push_back(static_cast<char>(i % 3 == 0 ? 0x80 + i % 128 : i % 2 == 0 ? 0x20 : 'a' + i % 26));
        }
        if (control < length) text[control] = static_cast<char>(stop);
        std::size_t expected = 0;
        while (expected < text.size() && static_cast<unsigned char>(text[expected]) >= 32) ++expected;
        ASSERT_EQ(PrintableRun(text), expected) << length << " " << control << " " << int(stop);
      }
    }
  }
}

}  // namespace gazette
