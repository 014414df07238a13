// UTF-8 to code page 437: what the code page has, what is spelled out, and
// what no file may ever contain.
#include <gtest/gtest.h>

#include <ostream>

#include "feeds/code_page.h"

namespace gazette::feeds {
namespace {

// One row of the table. The name becomes part of the test's name through the lambda at the end of
// the suite, so it has to be unique and made of letters and digits. The texts are std::string
// rather than char pointers, so a row can give its length, as OtherControlsDropped does with its
// seven bytes.
struct Case {
  const char* name;
  std::string utf8;
  std::string cp437;
  // Tests are named by their case, not by the bytes of the struct.
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class Utf8ToCp437Test : public ::testing::TestWithParam<Case> {};

TEST_P(Utf8ToCp437Test, Converts) { EXPECT_EQ(Utf8ToCp437(GetParam().utf8), GetParam().cp437); }

// A hex escape takes in all hex digits after it, so a literal is split where the next letter is
// one of a to f: "\x93" "b" is a dash and a b, while "\x93b" would be one number too large for a
// byte. GreekWordSpelledWhole shows that the choice is made by the word: its last alpha has a byte
// of its own, 0xE0, as in GreekOfTheCodePage, yet comes out as a plain "a" because other letters
// of the word have none.
INSTANTIATE_TEST_SUITE_P(
    Table, Utf8ToCp437Test,
    ::testing::Values(
        Case{"Ascii", "Plain text 123 ~!", "Plain text 123 ~!"},
        Case{"LettersOfTheCodePage", "\xc3\xa9\xc3\xbc\xc3\xb1\xc3\x85\xc3\x86\xc3\x9f", "\x82\x81\xa4\x8f\x92\xe1"},
        Case{"SignsOfTheCodePage", "\xc2\xa3\xc2\xa5\xc2\xb0\xc2\xbd\xc2\xab\xc2\xbb\xc2\xbf", "\x9c\x9d\xf8\xab\xae\xaf\xa8"},
        Case{"GreekOfTheCodePage", "\xce\xb1\xcf\x80\xce\xa3", "\xe0\xe3\xe4"},
        Case{"CurlyQuotes", "\xe2\x80\x9cHi\xe2\x80\x9d \xe2\x80\x98x\xe2\x80\x99", "\"Hi\" 'x'"},
        Case{"Dashes", "a\xe2\x80\x93" "b\xe2\x80\x94" "c", "a-b--c"},
        Case{"EllipsisAndEuro", "Wait\xe2\x80\xa6 5\xe2\x82\xac", "Wait... 5EUR"},
        Case{"MarksSpelledOut", "\xc2\xa9\xc2\xae\xe2\x84\xa2", "(C)(R)(TM)"},
        Case{"AccentsTheCodePageLacks", "\xc3\x80\xc3\x95\xc5\x81\xc3\xb3" "d\xc5\xba \xc3\x98 \xc5\x93", "AOL\xa2" "dz O oe"},
        Case{"NoBreakSpaceIsABlankNotByte255", "a\xc2\xa0" "b", "a b"},
        Case{"SoftHyphenAndZeroWidthVanish", "co\xc2\xad" "op\xe2\x80\x8b!", "coop!"},
        Case{"HanSpelledEmojiDropped", "\xe6\x97\xa5 \xf0\x9f\x98\x80", "r\x8d"},
        Case{"CyrillicSpelled", "\xd0\x9c\xd0\xbe\xd1\x81\xd0\xba\xd0\xb2\xd0\xb0 \xd1\x81\xd0\xb5\xd0\xb3\xd0\xbe\xd0\xb4\xd0\xbd\xd1\x8f",
             "Moskva segodnya"},
        Case{"GreekWordSpelledWhole", "\xce\x95\xce\xbb\xce\xbb\xce\xac\xce\xb4\xce\xb1", "Ell\xa0" "da"},
        Case{"ArabicSpelled", "\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7", "mrhba"},
        Case{"HebrewSpelled", "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d", "slwm"},
        Case{"KanaAndHangulSpelled", "\xe3\x82\xbf\xe3\x83\xaf\xe3\x83\xbc \xec\x84\x9c\xec\x9a\xb8", "tawa seoul"},
        Case{"LatinMarksTheCodePageLacks", "\xc7\x8e \xc5\x8b \xe1\xb8\xa5", "a n h"},
        Case{"EmojiWordsGoWithTheirBlank", "Hi \xf0\x9f\x98\x80\xf0\x9f\x98\x80 there \xf0\x9f\x8e\x89\nnext", "Hi there\nnext"},
        Case{"OneQuestionMarkAWordAtMost", "Hi\xf0\x9f\x98\x80x\xf0\x9f\x98\x80\xf0\x9f\x98\x80", "Hi?x"},
        Case{"LossAfterABlankICUPutAtTheEnd", "\xce\xbd\xce\xad\xe9\xbe\xb1", "n\x82?"},
        Case{"NeverALineOfQuestionMarks", "\xf0\x9f\x98\x80 \xf0\x9f\x98\x80 \xf0\x9f\x98\x80", ""},
        Case{"MarksSpelledInTheCodePage", "\xe2\x9c\x93 \xe2\x99\xa5", "\xfb <3"},
        Case{"ParagraphMarkKeptTabAndCarriageReturnBlank", "a\nb\tc\rd", "a\nb c d"},
        Case{"OtherControlsDropped", std::string("a\x01\x1b\x7f" "b\xc2\x85", 7), "ab"},
        Case{"BadLeadByte", "a\xff" "b\x80" "c", "a?b?c"},
        Case{"CutShortAtTheEnd", "ab\xe2\x82", "ab?"},
        Case{"CutShortBeforeAnotherCharacter", "\xe2\x82" "A", "?A"},
        Case{"Overlong", "\xc0\xaf\xe0\x80\xaf", "???"},
        Case{"Surrogate", "\xed\xa0\x80", "?"},
        Case{"AboveUnicode", "\xf4\x90\x80\x80", "?"},
        Case{"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The input has no blanks, so the blanks expected between syllables must come from the converter.
// 200 characters of three bytes each give 200 times "zhong" and 199 blanks, 1199 bytes in all.
TEST(Utf8ToCp437Test, ALongRunOfIdeographsIsSpelledSyllableBySyllable) {
  std::string run;
  for (int i = 0; i < 200; ++i) run += "\xe4\xb8\xad";  // zhong
  std::string expected;
  // The blank goes before each syllable but the first, so neither end of the expected text has
  // one.
  for (int i = 0; i < 200; ++i) expected += i == 0 ? "zhong" : " zhong";
  EXPECT_EQ(Utf8ToCp437(run), expected);
}

TEST(Utf8ToCp437Test, NoByteOutsideTheShownRangeForAnyCharacter) {
  // Every scalar value of the Basic Multilingual Plane and then some: the
  // result is one of the bytes the door can show, never 255 or a control.
  std::string all;
  // The loop starts at 1, so the zero character is not part of this test, and ends at 0x1FFFF, the
  // last code of the plane after the basic one.
  for (char32_t code = 1; code < 0x20000; ++code) {
    // Surrogates are not scalar values and have no valid UTF-8 form; the Surrogate row covers
    // their bytes.
    if (code >= 0xD800 && code <= 0xDFFF) continue;
    // The converter keeps a line feed as it is, and 0x0A would fail the range check below.
    if (code == '\n') continue;
    AppendUtf8(all, code);
  }
  // The characters are converted as one long text, so they also meet their neighbours' rules for
  // words and blanks.
  const std::string converted = Utf8ToCp437(all);
  // The byte has to be unsigned: where char is signed, 0x82 would be negative and fail the
  // comparison with 0x20.
  for (unsigned char byte : converted) {
    // The assertion ends the test at the first bad byte instead of reporting thousands, and the
    // cast to int prints its number rather than the raw character.
    ASSERT_TRUE(byte >= 0x20 && byte != 0x7F && byte != 0xFF) << "byte " << int(byte);
  }
}

}  // namespace
}  // namespace gazette::feeds
