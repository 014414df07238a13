#include "feeds/category_file.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "feeds/code_page.h"
#include "feeds/dates.h"

namespace gazette::feeds {

namespace {

// Headlines compared without case and runs of blanks.
std::string HeadlineKey(std::string_view title) {
  std::string key;
  // A blank is only remembered here and written when another character follows, so blanks at
  // either end vanish: "  Big \t News " gives "big news".
  bool blank = false;
  for (char c : title) {
    if (c == ' ' || c == '\t') {
      blank = !key.empty();
      continue;
    }
    if (blank) key += ' ';
    blank = false;
    key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return key;
}

// An id that is a URI names the story wherever it appears; any other only
// within its feed.
std::string IdKey(const Story& story) {
  const bool uri = story.item.id.find(':') != std::string::npos;
  return uri ? story.item.id : story.feed + '\n' + story.item.id;
}

// The link with the headline, or the headline with the text where there is
// no link; empty when there is neither link nor headline to go by.
std::string ContentKey(const FeedItem& item) {
  const std::string headline = HeadlineKey(item.title);
  if (!item.link.empty()) return item.link + '\n' + headline;
  if (headline.empty()) return {};
  return '\n' + headline + '\n' + item.text;
}

// The text cut at the last blank before `limit` characters, with " ..." to
// show that more was there.
std::string Shortened(std::string text, std::size_t limit) {
  if (limit == 0 || text.size() <= limit) return text;
  // The search includes position `limit` itself, so a word that ends exactly there is kept whole.
  // With limit 10, "hello world again" is cut at 5 and gives "hello ...". A blank in the first
  // half would lose too much, so the text is then cut at the limit, even inside a word. The " ..."
  // comes on top of the limit.
  std::size_t cut = text.find_last_of(" \n", limit);
  if (cut == std::string::npos || cut < limit / 2) cut = limit;
  text.resize(cut);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) text.pop_back();
  text += " ...";
  return text;
}

}  // namespace

std::vector<Story> MergeStories(std::vector<Story> stories, std::size_t keep) {
  std::stable_sort(stories.begin(), stories.end(), [](const Story& a, const Story& b) {
    if (a.item.published.has_value() != b.item.published.has_value()) return a.item.published.has_value();
    return a.item.published.has_value() && *a.item.published > *b.item.published;
  });
  // Keys of the stories kept: their ids, and their link and headline, the
  // latter apart for the stories without an id.
  std::set<std::string> ids, contents, contents_without_id;
  std::vector<Story> kept;
  for (Story& story : stories) {
    if (kept.size() >= keep) break;
    const std::string content = ContentKey(story.item);
    if (story.item.id.empty()) {
      if (!content.empty() && contents.count(content) > 0) continue;
      if (!content.empty()) contents_without_id.insert(content);
    } else {
      const std::string id = IdKey(story);
      if (ids.count(id) > 0) continue;
      if (!content.empty() && contents_without_id.count(content) > 0) continue;
      ids.insert(id);
    }
    if (!content.empty()) contents.insert(content);
    kept.push_back(std::move(story));
  }
  return kept;
}

std::string WrapText(std::string_view cp437, std::size_t width) {
  std::string out;
  std::size_t start = 0;
  // `start` may equal the size, which gives one last empty paragraph; the step to `end + 1` then
  // ends the loop. Empty paragraphs add no line, so blank lines in the input disappear.
  while (start <= cp437.size()) {
    std::size_t end = cp437.find('\n', start);
    if (end == std::string_view::npos) end = cp437.size();
    std::string_view paragraph = cp437.substr(start, end - start);
    std::string line;
    std::size_t at = 0;
    while (at < paragraph.size()) {
      while (at < paragraph.size() && paragraph[at] == ' ') ++at;
      if (at >= paragraph.size()) break;
      std::size_t word_end = paragraph.find(' ', at);
      if (word_end == std::string_view::npos) word_end = paragraph.size();
      std::string_view word = paragraph.substr(at, word_end - at);
      at = word_end;
      // The 1 is the blank between the words: at width 10, a line of 5 takes a word of 4 but not
      // one of 5.
      if (!line.empty() && line.size() + 1 + word.size() > width) {
        out += line + "\r\n";
        line.clear();
      }
      // `width` must be at least 1, as a width of 0 would never shorten the word. The piece left
      // over starts the next line, and further words may join it.
      while (word.size() > width) {
        if (!line.empty()) {
          out += line + "\r\n";
          line.clear();
        }
        out += std::string(word.substr(0, width)) + "\r\n";
        word.remove_prefix(width);
      }
      if (word.empty()) continue;
      if (!line.empty()) line += ' ';
      line += word;
    }
    if (!line.empty()) out += line + "\r\n";
    start = end + 1;
  }
  return out;
}

std::string BuildCategoryFile(std::string_view title, std::int64_t now,
                              const std::vector<Story>& stories, std::size_t max_text) {
  std::string out = WrapText(Utf8ToCp437(title));
  out += "Updated " + FormatItemDate(now) + "\r\n";
  out += std::string(76, '=') + "\r\n\r\n";
  for (const Story& story : stories) {
    out += WrapText(Utf8ToCp437(story.item.title));
    std::string byline = story.item.published ? FormatItemDate(*story.item.published) : "";
    const std::string source = Utf8ToCp437(story.source);
    if (!byline.empty() && !source.empty()) byline += " -- ";
    byline += source;
    // With neither date nor source the byline is empty and wraps to no line at all.
    out += WrapText(byline);
    out += WrapText(Shortened(Utf8ToCp437(story.item.text), max_text));
    out += "\r\n";
  }
  return out;
}

}  // namespace gazette::feeds
