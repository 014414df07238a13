// The category files the door shows: stories merged from a category's feeds
// and laid out as DOS text in code page 437.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "feeds/feed_parser.h"

namespace gazette::feeds {

constexpr std::size_t kLineWidth = 79;

// An item with the name of the feed it came from.
struct Story {
  FeedItem item;
  std::string source;
  std::string feed;  // the feed's address: an id that is no URI means something only there
};

// The stories of one category's feeds (given in the configuration's order)
// newest first, at most `keep` of them. Items without a date follow the dated
// ones in the order the feeds gave them. A story that repeats a newer one is
// dropped: when both have an id (guid, atom:id), the ids decide, compared
// across feeds when they are URIs ("tag:", "urn:", "http://...") and within
// their own feed otherwise ("1", "2" mean nothing elsewhere); when one has
// none, the link and the headline (without case and extra blanks) together
// decide, or the headline and the text where there is no link. So items of
// one link under different ids, or of one headline under different links,
// are all kept.
std::vector<Story> MergeStories(std::vector<Story> stories, std::size_t keep);

// `cp437` (one paragraph per '\n') broken into lines of at most `width`
// characters at blanks; a word longer than a line is cut. Each line ends in
// CR LF; an empty text gives no lines.
std::string WrapText(std::string_view cp437, std::size_t width = kLineWidth);

// The whole file: the title line, "Updated <date>", a rule and a blank line,
// then for each story its headline, its date and source ("<date> -- <source>",
// either alone when the other is missing), its text cut to `max_text`
// characters at a word (0: no limit), and a blank line. `now` is the time of
// the run (seconds since 1970 UTC).
std::string BuildCategoryFile(std::string_view title, std::int64_t now,
                              const std::vector<Story>& stories, std::size_t max_text);

}  // namespace gazette::feeds
