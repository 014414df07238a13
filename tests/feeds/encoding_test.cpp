// Which encoding a document is read in, from its byte order mark, the HTTP
// answer, its declaration; labels as browsers read them; every encoding
// iconv has; and the run that keeps a copy of a feed the HTTP answer named
// the encoding of.
#include <gtest/gtest.h>

#include <ostream>

#include "feeds/code_page.h"
#include "feeds/encoding.h"
#include "feeds/feed_parser.h"
#include "support/feed_server.h"
#include "support/parse_support.h"
#include "support/run_support.h"

namespace gazette::feeds {
namespace {

using namespace std::string_literals;

using testing::MustParse;

// A feed without items gives a marker text instead, so that the first item is not touched when
// there is none and the failure differs from that of an empty title.
std::string FirstTitle(const std::string& document, std::string_view content_type = {}) {
  const Feed feed = MustParse(document, content_type);
  return feed.items.empty() ? "(no item)" : feed.items[0].title;
}

// A one-item feed whose title is `title` (bytes in whatever encoding), with
// a declaration naming `declared` unless that is empty.
std::string OneItem(const std::string& title, const std::string& declared = "") {
  // With nothing declared there is no XML declaration at all, not one without an encoding. The
  // title goes in as raw bytes, so it must not hold markup of its own.
  std::string head = declared.empty() ? "" : "<?xml version=\"1.0\" encoding=\"" + declared + "\"?>";
  return head + "<rss><channel><item><title>" + title + "</title></item></channel></rss>";
}

// One document with the HTTP content type it came with, and two things to expect of it: the name
// of the encoding chosen and the title that results from it.
struct DecideCase {
  const char* name;
  std::string document;
  std::string content_type;
  std::string encoding;  // what it is read as
  std::string title;     // in UTF-8
  friend void PrintTo(const DecideCase& c, std::ostream* os) { *os << c.name; }
};

class EncodingOrderTest : public ::testing::TestWithParam<DecideCase> {};

// Each row is checked twice: DecodeDocument names the encoding, then the whole parser reads the
// title. A right name with wrong text, or the reverse, fails one of the two.
TEST_P(EncodingOrderTest, ReadsInTheEncodingThatComesFirst) {
  const DecideCase& c = GetParam();
  // The buffer belongs to the caller and is declared first, so it outlives the decoded document.
  std::string storage;
  const Utf8Document decoded = DecodeDocument(c.document, c.content_type, storage);
  EXPECT_EQ(decoded.error, "");
  EXPECT_EQ(decoded.encoding, c.encoding);
  EXPECT_EQ(FirstTitle(c.document, c.content_type), c.title);
}

// The order shown is byte order mark, HTTP charset, declaration, then UTF-8, with windows-1252 for
// unlabelled bytes that are not UTF-8. A label is passed over when it is unknown or the bytes
// contradict it: a lone 0xE9 before "<" is not UTF-8, so the declared windows-1252 is used
// although HTTP said utf-8. Likewise a declaration that can be read byte by byte cannot be in
// UTF-16, whatever it says. The Latin-1 labels come out as windows-1252, which has the same
// letters and adds punctuation from 0x80 to 0x9F.
INSTANTIATE_TEST_SUITE_P(
    Table, EncodingOrderTest,
    ::testing::Values(
        DecideCase{"HttpCharsetWithoutADeclaration", OneItem("caf\xe9 \x93q\x94"), "text/xml; charset=windows-1252",
                   "windows-1252", "caf\xc3\xa9 \xe2\x80\x9cq\xe2\x80\x9d"},
        DecideCase{"HttpCharsetBeatsTheDeclaration", OneItem("caf\xe9", "UTF-8"), "text/xml; Charset=\"ISO-8859-1\"",
                   "windows-1252", "caf\xc3\xa9"},
        DecideCase{"PlusXmlTypesCount", OneItem("\xc1\xc2", "UTF-8"), "application/rss+xml;charset=koi8-r",
                   "KOI8-R", "\xd0\xb0\xd0\xb1"},
        DecideCase{"ApplicationXmlCounts", OneItem("\xe9"), "application/xml; charset=iso-8859-15", "ISO-8859-15",
                   "\xc3\xa9"},
        DecideCase{"OtherTypesDoNotCount", OneItem("caf\xc3\xa9"), "application/octet-stream; charset=koi8-r",
                   "UTF-8", "caf\xc3\xa9"},
        DecideCase{"AnUnknownHttpCharsetGivesWayToTheDeclaration", OneItem("caf\xe9", "latin1"),
                   "text/xml; charset=no-such-thing", "windows-1252", "caf\xc3\xa9"},
        DecideCase{"BomBeatsTheHttpCharset", "\xef\xbb\xbf" + OneItem("caf\xc3\xa9"), "text/xml; charset=koi8-r",
                   "UTF-8", "caf\xc3\xa9"},
        DecideCase{"DeclarationWithoutHttp", OneItem("\xc1\xc2", "KOI8-R"), "", "KOI8-R", "\xd0\xb0\xd0\xb1"},
        DecideCase{"NothingSaidIsUtf8", OneItem("caf\xc3\xa9"), "text/xml", "UTF-8", "caf\xc3\xa9"},
        DecideCase{"BytesThatCallThemselvesUtf16AreUtf8", OneItem("caf\xc3\xa9", "UTF-16"), "", "UTF-8",
                   "caf\xc3\xa9"},
        DecideCase{"AnHttpLabelOfTheWrongWidthIsPassedOver", OneItem("caf\xc3\xa9"), "text/xml; charset=utf-16", "UTF-8",
                   "caf\xc3\xa9"},
        DecideCase{"AnHttpUtf8TheBytesBelieGivesWayToTheDeclaration", OneItem("caf\xe9", "windows-1252"),
                   "text/xml; charset=utf-8", "windows-1252", "caf\xc3\xa9"},
        DecideCase{"UnlabelledBytesThatAreNotUtf8AreWindows1252", OneItem("caf\xe9 \x96 ok"), "", "windows-1252",
                   "caf\xc3\xa9 \xe2\x80\x93 ok"},
        DecideCase{"IconvNamesBrowsersDoNotKnow", OneItem("\x82", "CP437"), "", "CP437", "\xc3\xa9"}),
    [](const auto& info) { return std::string(info.param.name); });

// The answer is the label as written, with its case kept and only quotes and blanks removed;
// turning it into an encoding is left to EncodingOfLabel. An empty answer means that the header
// has no say. "application/+xml" is refused because nothing stands before the plus sign.
TEST(CharsetThatCountsTest, OnlyForTextAndXmlMediaTypes) {
  EXPECT_EQ(CharsetThatCounts("text/xml; charset=windows-1252"), "windows-1252");
  EXPECT_EQ(CharsetThatCounts("text/html;charset='Shift_JIS'"), "Shift_JIS");
  EXPECT_EQ(CharsetThatCounts("TEXT/PLAIN; format=flowed; charset = koi8-r "), "koi8-r");
  EXPECT_EQ(CharsetThatCounts("application/atom+xml; charset=utf-8"), "utf-8");
  EXPECT_EQ(CharsetThatCounts("application/xml; charset=utf-8"), "utf-8");
  EXPECT_EQ(CharsetThatCounts("application/json; charset=utf-8"), "");
  EXPECT_EQ(CharsetThatCounts("application/+xml; charset=utf-8"), "");
  EXPECT_EQ(CharsetThatCounts("text/xml"), "");
  EXPECT_EQ(CharsetThatCounts(""), "");
}

// Old labels are widened to the larger encoding that browsers use for them, such as GB2312 to GBK
// and ISO-8859-9 to windows-1254. Case and surrounding blanks do not matter.
TEST(EncodingOfLabelTest, LabelsAsBrowsersReadThem) {
  EXPECT_EQ(EncodingOfLabel("ISO-8859-1"), "windows-1252");
  EXPECT_EQ(EncodingOfLabel("US-ASCII"), "windows-1252");
  EXPECT_EQ(EncodingOfLabel(" latin1 "), "windows-1252");
  EXPECT_EQ(EncodingOfLabel("GB2312"), "GBK");
  EXPECT_EQ(EncodingOfLabel("x-sjis"), "Shift_JIS");
  EXPECT_EQ(EncodingOfLabel("ks_c_5601-1987"), "EUC-KR");
  EXPECT_EQ(EncodingOfLabel("ISO-8859-9"), "windows-1254");
  EXPECT_EQ(EncodingOfLabel("tis-620"), "windows-874");
  EXPECT_EQ(EncodingOfLabel("UTF8"), "UTF-8");
  EXPECT_EQ(EncodingOfLabel("utf-16"), "UTF-16LE");
  // An unknown label gives nullopt rather than a default, so that the next source in the order can
  // be asked.
  EXPECT_EQ(EncodingOfLabel("EBCDIC-XYZ"), std::nullopt);
  EXPECT_EQ(EncodingOfLabel(""), std::nullopt);
}

// One stored feed. The file name is used both to find the fixture and to name the test. The
// expected texts are written directly as UTF-8, so this source has to stay saved in that encoding.
struct FixtureCase {
  const char* file;
  std::string title;  // in UTF-8
  std::string text;
  friend void PrintTo(const FixtureCase& c, std::ostream* os) { *os << c.file; }
};

class EveryEncodingTest : public ::testing::TestWithParam<FixtureCase> {};

// No content type is passed, so the encoding must be found from the document itself.
TEST_P(EveryEncodingTest, ReadsTheFeed) {
  const Feed feed = MustParse(testing::Fixture(std::string("encodings/") + GetParam().file));
  // Stops before the first item is read, should the feed have come out empty.
  ASSERT_EQ(feed.items.size(), 1u);
  EXPECT_EQ(feed.title, GetParam().title);
  EXPECT_EQ(feed.items[0].title, GetParam().title);
  EXPECT_EQ(feed.items[0].text, GetParam().text);
}

// The fixtures for UTF-16 and UTF-32 share their texts, so their rows differ only in width, byte
// order and the presence of a byte order mark. Without the mark, utf16be_no_bom.xml has to be
// recognised by the pattern of its first bytes.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, EveryEncodingTest,
    ::testing::Values(
        FixtureCase{"euc_kr.xml", "서울 소식", "오늘의 날씨"}, FixtureCase{"gb2312.xml", "北京新闻", "今天天气"},
        FixtureCase{"big5.xml", "臺北新聞", "今天天氣"}, FixtureCase{"shift_jis.xml", "東京ニュース", "今日の天気"},
        FixtureCase{"iso8859_15.xml", "Prix 5 € œuvre", "Šárka"},
        FixtureCase{"windows1251.xml", "Новости дня", "Погода"}, FixtureCase{"koi8_r.xml", "Новости дня", "Погода"},
        FixtureCase{"utf16le_bom.xml", "Ελληνικά νέα", "Καιρός"},
        FixtureCase{"utf16be_no_bom.xml", "Ελληνικά νέα", "Καιρός"},
        FixtureCase{"utf32_bom.xml", "Ελληνικά νέα", "Καιρός"}),
    [](const auto& info) {
      // Test names may hold only letters, digits and underscores, so the ending is cut off with
      // its dot: "euc_kr.xml" becomes "euc_kr".
      std::string name = info.param.file;
      return name.substr(0, name.find('.'));
    });

// Bad bytes must not end the reading: each broken sequence turns into one U+FFFD, written EF BF BD
// in UTF-8, and the text after it goes on. In the first check the "b" after the bad byte must
// survive.
TEST(EncodingTest, BytesAnEncodingLacksBecomeOneReplacementEach) {
  // 0x80 alone is no character of Shift_JIS; the rest is still read.
  EXPECT_EQ(FirstTitle(OneItem("a\x80" "b", "Shift_JIS")), "a\xef\xbf\xbd" "b");
  // A sequence cut off at the end of a document in a wide encoding.
  const std::string cut = "<\0r\0s\0s\0/\0>\0\n\0"s;
  std::string storage;
  // The seven characters take 14 bytes, and the added "x" is a fifteenth, half of a two-byte unit.
  // There is no mark or label, so the zero after each letter is what tells little-endian UTF-16.
  // The suffix on the literal keeps those zeros, which would otherwise end the string at its
  // second byte.
  const Utf8Document decoded = DecodeDocument(cut + "x", "", storage);
  EXPECT_EQ(decoded.encoding, "UTF-16LE");
  EXPECT_EQ(decoded.text, "<rss/>\n\xef\xbf\xbd");
}

// Follows the text through both steps, from the feed's bytes to UTF-8 and on to the code page.
// Read strictly as ISO-8859-1, the quotes and dashes would be control characters and vanish in the
// second step.
TEST(EncodingTest, Windows1252PunctuationUnderAnIso88591LabelReachesTheCodePage) {
  const Feed feed = MustParse(testing::Fixture("latin1_label_cp1252.xml"));
  ASSERT_EQ(feed.items.size(), 1u);
  EXPECT_EQ(Utf8ToCp437(feed.items[0].title), "Don't say \"It's 5 - 6\"");
  EXPECT_EQ(Utf8ToCp437(feed.items[0].text), "Caf\x82 ... ok");
}

// XML allows nothing before its declaration, yet feeds are served with blank lines there, so the
// reader has to step over them itself.
TEST(EncodingTest, BlanksAndAByteOrderMarkBeforeTheDeclarationAreSkipped) {
  const Feed feed = MustParse(testing::Fixture("leading_blanks.xml"));
  EXPECT_EQ(feed.title, "Late Start");
  ASSERT_EQ(feed.items.size(), 1u);
  EXPECT_EQ(feed.items[0].text, "Still read.");
  // The declaration must still be obeyed after the four blanks: 0xC1 is the Cyrillic letter
  // expected here only if koi8-r was found.
  EXPECT_EQ(FirstTitle(" \t\r\n<?xml version='1.0' encoding='koi8-r'?><rss><channel><item><title>\xc1"
                       "</title></item></channel></rss>"),
            "\xd0\xb0");
  // Lines are still counted from the top of the file.
  const ParseResult broken = ParseFeed("\n\n<?xml version='1.0'?>\n<rss><channel></rss>");
  EXPECT_EQ(broken.error, "not well-formed XML (mismatched tag) at line 4");
}

// A copy read back later no longer has its HTTP header, so the encoding that the header decided is
// written into the document's own declaration. The bytes of the text are not converted.
TEST(EncodingTest, AKeptCopyNamesTheEncodingTheHttpAnswerGaveIt) {
  const std::string served = testing::Fixture("served_windows1252.xml");
  const std::string kept = DocumentNamingItsEncoding(served, "text/xml; charset=windows-1252");
  // The declaration is exactly 45 characters long.
  EXPECT_EQ(kept.substr(0, 45), "<?xml version=\"1.0\" encoding=\"windows-1252\"?>");
  // This is what the copy is for: read without a header it must give the same title as the served
  // bytes with theirs.
  EXPECT_EQ(FirstTitle(kept), FirstTitle(served, "text/xml; charset=windows-1252"));
  // A declaration that says otherwise is corrected, in place.
  EXPECT_EQ(DocumentNamingItsEncoding("\n<?xml version='1.0' encoding='utf-8' standalone='yes'?><rss/>",
                                      "text/xml; charset=koi8-r"),
            "<?xml version='1.0' encoding=\"KOI8-R\" standalone='yes'?><rss/>");
  // A declaration without an encoding gets one, placed after the version as XML requires. The name
  // written is that of the encoding, windows-1252, not the label latin1 from the header.
  EXPECT_EQ(DocumentNamingItsEncoding("<?xml version='1.0'?><rss/>", "text/xml; charset=latin1"),
            "<?xml version='1.0' encoding=\"windows-1252\"?><rss/>");
  // Nothing to add where the answer did not decide.
  EXPECT_EQ(DocumentNamingItsEncoding(served, "application/octet-stream; charset=koi8-r"), served);
  // A byte order mark outranks the header, so the copy stays the same byte for byte and gets no
  // declaration naming koi8-r.
  EXPECT_EQ(DocumentNamingItsEncoding("\xef\xbb\xbf<rss/>", "text/xml; charset=koi8-r"), "\xef\xbb\xbf<rss/>");
}

// Runs the whole path twice, from the server through the parser to the file of the door, first
// with the HTTP header at hand and then from the kept copy without it. Both runs must write the
// same bytes.
TEST(EncodingTest, AFeedServedWithItsCharsetIsWrittenAndRewrittenFromItsCopy) {
  testing::FeedServer server;
  // The output and the state are kept in separate folders, so deleting the category file below
  // leaves the copy of the feed in place.
  testing::ScratchDir out, state;
  testing::Route route = testing::Route::Body(testing::Fixture("served_windows1252.xml"), "\"w1\"");
  // The charset is given in the header, which is the part that a later run will not see.
  route.content_type = "text/xml; charset=windows-1252";
  server.Serve("/w.xml", route);
  Config config = testing::ConfigFor(out.path(), state.path());
  Category category;
  category.file_name = "NEWS.USA";
  category.title = "THE DAILY GAZETTE -- NEWS";
  FeedSource source;
  source.address = server.Url("/w.xml");
  category.feeds.push_back(source);
  config.categories.push_back(category);
  // The limits are the defaults of FetchLimits, not values taken from config. The same fetcher
  // serves both runs.
  CurlFetcher fetcher{FetchLimits{}};
  // An item is its title, its source, its text and an empty line, each ended by a carriage return
  // and a line feed. The accented letter is already 0x82 of the code page, and the euro sign is
  // spelled "EUR".
  const std::string expected = testing::FileHeader("THE DAILY GAZETTE -- NEWS") +
                               "Caf\x82 \"news\"\r\n"
                               "Caf\x82 \"news\"\r\n"  // the source: the feed's title
                               "Don't panic - 5 EUR\r\n"
                               "\r\n";
  const testing::RunResult first = testing::RunRefresh(config, fetcher);
  // The message picks the first line only if there is one, so a failed run without output does not
  // read past the end.
  ASSERT_TRUE(first.all_refreshed) << (first.lines.empty() ? "" : first.lines[0]);
  EXPECT_EQ(out.Read("NEWS.USA"), expected);
  // The second run gets 304 and reads the kept copy, without the answer's
  // header; a missing file makes it write again.
  ASSERT_EQ(std::remove(out.File("NEWS.USA").c_str()), 0);
  const testing::RunResult second = testing::RunRefresh(config, fetcher);
  ASSERT_TRUE(second.all_refreshed) << (second.lines.empty() ? "" : second.lines[0]);
  ASSERT_EQ(second.reports.size(), 1u);
  // "Unchanged" speaks of the feed and "written" of the file, so both can be true of one run.
  EXPECT_EQ(second.reports[0].line, "NEWS.USA: unchanged, 1 item written");
  // The file was deleted in between, so these bytes can only come from the second run.
  EXPECT_EQ(out.Read("NEWS.USA"), expected);
}

}  // namespace
}  // namespace gazette::feeds
