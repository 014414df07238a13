// Descriptions as HTML, reduced to the text a caller reads.
#include <gtest/gtest.h>

#include <ostream>

#include "feeds/code_page.h"
#include "feeds/feed_parser.h"
#include "feeds/html_text.h"
#include "support/feed_server.h"

namespace gazette::feeds {
namespace {

// One row of the table: html goes into HtmlToText and text is the exact result expected, in UTF-8.
// The name becomes the last part of the test's name, so gtest wants it unique within the table and
// made of letters, digits and underscores only.
struct Case {
  const char* name;
  std::string html;
  std::string text;
  // Tests are named by their case, not by the bytes of the struct.
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class HtmlToTextTest : public ::testing::TestWithParam<Case> {};

TEST_P(HtmlToTextTest, Reduces) { EXPECT_EQ(HtmlToText(GetParam().html), GetParam().text); }

// Some expected strings are split in two, as in "\xe2\x82\xac" "5 <b>". A hex escape takes every
// hex digit that follows it, so "\xac5" would be read as one number too large for a char. Keep the
// split wherever the next character is 0-9, a-f or A-F.
INSTANTIATE_TEST_SUITE_P(
    Table, HtmlToTextTest,
    ::testing::Values(
        Case{"PlainText", "Just words.", "Just words."},
        Case{"InlineTagsJoin", "<b>W</b>ord and <a href=\"x\">link</a>", "Word and link"},
        Case{"ParagraphsAndBreaks", "<p>One</p><p>Two<br/>Three</p>", "One\nTwo\nThree"},
        Case{"ListItems", "<ul><li>a</li><li>b</li></ul>", "a\nb"},
        Case{"WhiteSpaceCollapsed", "  many \n\t spaces   here ", "many spaces here"},
        Case{"NoEmptyParagraphs", "<p></p><div><br><br></div>text<p> </p>", "text"},
        Case{"NamedEntities", "caf&eacute; &amp; cr&egrave;me &mdash; &euro;5 &lt;b&gt;",
             "caf\xc3\xa9 & cr\xc3\xa8me \xe2\x80\x94 \xe2\x82\xac" "5 <b>"},
        Case{"NumericReferences", "&#233;&#xE9;&#X20AC;&#65", "\xc3\xa9\xc3\xa9\xe2\x82\xac" "A"},
        Case{"BadReferencesBecomeReplacement", "&#0;&#xD800;&#x110000;", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
        Case{"UnknownEntityStaysText", "&bogus; & &; AT&T", "&bogus; & &; AT&T"},
        Case{"NoBreakSpaceIsABlank", "a&nbsp;&nbsp;b", "a b"},
        Case{"ScriptAndStyleDropped", "a<script>if (x<y) alert(1)</script>b<STYLE>p{}</STYLE>c", "abc"},
        Case{"CommentsDropped", "a<!-- <p>hidden</p> -->b", "ab"},
        Case{"LessThanThatIsNoTag", "1 < 2 and 3<4, x</ y", "1 < 2 and 3<4, x</ y"},
        Case{"QuotedGreaterThanInsideATag", "<a title=\"a>b\">text</a>", "text"},
        Case{"TagCutOffEndsTheText", "before <p class=\"x", "before"},
        Case{"UnclosedScriptEndsTheText", "before<script>var a;", "before"},
        Case{"UnclosedCommentEndsTheText", "before<!-- never", "before"},
        Case{"TableCellsApartRowsOnLines",
             "<table><tr><th>Team</th><th>Goals</th></tr><tr><td>Team A</td> <td>3</td></tr></table>after",
             "Team / Goals\nTeam A / 3\nafter"},
        Case{"EmptyCellAtTheStartOfARow", "<tr><td></td><td>x</td><td>y</td></tr>", "x / y"},
        Case{"NamesBeyondLatin1", "&hearts;&check;&rarr;&Omega;&lambda;",
             "\xe2\x99\xa5\xe2\x9c\x93\xe2\x86\x92\xce\xa9\xce\xbb"},
        Case{"NameOfTwoCharacters", "&NotEqualTilde;", "\xe2\x89\x82\xcc\xb8"},
        Case{"LongestName", "&CounterClockwiseContourIntegral;", "\xe2\x88\xb3"},
        Case{"OldNamesWithoutASemicolon", "&copy 2026 &amp more &notit; &copy2026", "\xc2\xa9 2026 & more \xc2\xacit; \xc2\xa9" "2026"},
        Case{"NewNamesNeedTheirSemicolon", "&hearts &check", "&hearts &check"},
        Case{"Windows1252NumbersAreItsCharacters", "&#150; &#147;q&#148; &#128;", "\xe2\x80\x93 \xe2\x80\x9cq\xe2\x80\x9d \xe2\x82\xac"},
        Case{"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The lookup takes the name without its ampersand and minds upper and lower case: Eacute is a
// name, EACUTE is not. A name it does not know, the empty one included, gives nullopt rather than
// an empty string.
TEST(NamedEntityTest, KnowsLatin1AndTypography) {
  EXPECT_EQ(NamedEntity("nbsp"), "\xc2\xa0");
  EXPECT_EQ(NamedEntity("yuml"), "\xc3\xbf");
  EXPECT_EQ(NamedEntity("Eacute"), "\xc3\x89");
  EXPECT_EQ(NamedEntity("rsquo"), "\xe2\x80\x99");
  EXPECT_EQ(NamedEntity("EACUTE"), std::nullopt);
  EXPECT_EQ(NamedEntity(""), std::nullopt);
}

// A name can stand for more than one character, so the result is a string: fjlig gives two
// letters, and bne gives an equals sign followed by a combining mark. The semicolon is not part of
// the name, so a caller has to strip it first.
TEST(NamedEntityTest, KnowsEveryNameOfHtml) {
  EXPECT_EQ(NamedEntity("hearts"), "\xe2\x99\xa5");
  EXPECT_EQ(NamedEntity("check"), "\xe2\x9c\x93");
  EXPECT_EQ(NamedEntity("fjlig"), "fj");
  EXPECT_EQ(NamedEntity("bne"), "=\xe2\x83\xa5");
  EXPECT_EQ(NamedEntity("zwnj"), "\xe2\x80\x8c");
  EXPECT_EQ(NamedEntity("hearts;"), std::nullopt);
}

// Here the same reduction is reached through ParseFeed, so the entities pass through the XML
// parser before the HTML is reduced.
TEST(HtmlToTextTest, AFeedsTableAndEntities) {
  const ParseResult parsed = ParseFeed(testing::Fixture("table_entities.xml"));
  ASSERT_TRUE(parsed.feed) << parsed.error;
  ASSERT_EQ(parsed.feed->items.size(), 1u);
  EXPECT_EQ(parsed.feed->items[0].text,
            "Team / Goals\nTeam A / 3\nTeam B / 1\n"
            "I \xe2\x99\xa5 it \xe2\x9c\x93 \xe2\x89\x82\xcc\xb8 \xc2\xa9 2026 \xe2\x85\x93");
  // The second reduction, to code page 437, spells out what the page lacks: the heart becomes <3
  // and the one-third sign 1/3. The not-equal-tilde leaves nothing behind, and the blanks on both
  // sides of it come out as one.
  EXPECT_EQ(Utf8ToCp437(parsed.feed->items[0].text),
            "Team / Goals\nTeam A / 3\nTeam B / 1\nI <3 it \xfb (C) 2026 1/3");
}

TEST(HtmlToTextTest, ManyTagsAndOpeningsThatNeverClose) {
  // Openings that are not tags stay text; the one that opens a tag which
  // never ends ends the text.
  std::string html(200000, '<');
  // Only the last of the 200000 signs is followed by a letter and so opens a tag; the 199999
  // before it remain. At this size, scanning to the end from each sign would take about 20 billion
  // steps.
  html += "a";
  EXPECT_EQ(HtmlToText(html), std::string(199999, '<'));
  std::string tags;
  for (int i = 0; i < 50000; ++i) tags += "<b>x";
  EXPECT_EQ(HtmlToText(tags), std::string(50000, 'x'));
}

}  // namespace
}  // namespace gazette::feeds
