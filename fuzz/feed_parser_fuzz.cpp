// The feed tool's reader given an arbitrary document, and what it read laid
// out as a category file: no crash, no hang, and a file the door can show
// (lines of at most 79 characters ended by CR LF, no control code, no byte
// 255), whatever the HTTP answer said the encoding was. The same bytes also
// go through the HTML reducer and the date reader.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>

#include "feeds/category_file.h"
#include "feeds/dates.h"
#include "feeds/feed_parser.h"
#include "feeds/html_text.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "check failed: %s\n", what);
    std::abort();
  }
}

void CheckFile(const std::string& file) {
  std::size_t start = 0;
  while (start < file.size()) {
    const std::size_t end = file.find("\r\n", start);
    Check(end != std::string::npos, "every line ends in CR LF");
    Check(end - start <= gazette::feeds::kLineWidth, "no line is longer than 79");
    for (std::size_t i = start; i < end; ++i) {
      const auto byte = static_cast<unsigned char>(file[i]);
      Check(byte >= 0x20 && byte != 0x7F && byte != 0xFF, "no control code or byte 255");
    }
    start = end + 2;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace gazette::feeds;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  ParseLimits limits;
  limits.max_items = 200;
  limits.max_field = 4096;
  // The HTTP answer's type varies with the input, so that every way of
  // choosing the encoding is taken.
  static constexpr std::string_view kTypes[] = {"", "text/xml; charset=windows-1252",
                                                "application/rss+xml; charset=Shift_JIS",
                                                "text/html; charset=utf-16", "text/xml; charset=utf-8"};
  const ParseResult result = ParseFeed(bytes, limits, kTypes[size % std::size(kTypes)]);
  Check(result.feed.has_value() != !result.error.empty(), "either a feed or an error");
  if (result.feed) {
    Check(result.feed->items.size() <= limits.max_items, "the item limit holds");
    std::vector<Story> stories;
    for (const FeedItem& item : result.feed->items) {
      Check(item.title.find('\n') == std::string::npos, "a headline is one line");
      stories.push_back(Story{item, result.feed->title});
    }
    const std::vector<Story> merged = MergeStories(stories, 50);
    Check(merged.size() <= 50, "keep holds");
    CheckFile(BuildCategoryFile(result.feed->title, 1798191000, merged, 300));
  }
  const std::string text = HtmlToText(bytes);
  Check(text.size() <= 4 * size + 4, "the text is not longer than its sources allow");
  if (const auto when = ParseFeedDate(bytes.substr(0, 64))) CheckFile(FormatItemDate(*when) + "\r\n");
  return 0;
}
