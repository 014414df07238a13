// Descriptions as HTML, reduced to the text a caller reads.
#include <gtest/gtest.h>

#include <ostream>

#include "feeds/html_text.h"

namespace gazette::feeds {
namespace {

struct Case {
  const char* name;
  std::string html;
  std::string text;
  // Tests are named by their case, not by the bytes of the struct.
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class HtmlToTextTest : public ::testing::TestWithParam<Case> {};

TEST_P(HtmlToTextTest, Reduces) { EXPECT_EQ(HtmlToText(GetParam().html), GetParam().text); }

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
        Case{"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NamedEntityTest, KnowsLatin1AndTypography) {
  EXPECT_EQ(NamedEntity("nbsp"), "\xc2\xa0");
  EXPECT_EQ(NamedEntity("yuml"), "\xc3\xbf");
  EXPECT_EQ(NamedEntity("Eacute"), "\xc3\x89");
  EXPECT_EQ(NamedEntity("rsquo"), "\xe2\x80\x99");
  EXPECT_EQ(NamedEntity("EACUTE"), std::nullopt);
  EXPECT_EQ(NamedEntity(""), std::nullopt);
}

TEST(HtmlToTextTest, ManyTagsAndOpeningsThatNeverClose) {
  // Openings that are not tags stay text; the one that opens a tag which
  // never ends ends the text.
  std::string html(200000, '<');
  html += "a";
  EXPECT_EQ(HtmlToText(html), std::string(199999, '<'));
  std::string tags;
  for (int i = 0; i < 50000; ++i) tags += "<b>x";
  EXPECT_EQ(HtmlToText(tags), std::string(50000, 'x'));
}

}  // namespace
}  // namespace gazette::feeds
