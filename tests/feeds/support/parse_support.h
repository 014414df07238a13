// Reading a document that a test expects to be a feed.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "feeds/feed_parser.h"

namespace gazette::feeds::testing {

// The feed `document` gives (served as `content_type`); a failure of the
// test, with the reader's message, when it gives none.
inline Feed MustParse(const std::string& document, std::string_view content_type = {}) {
  ParseResult result = ParseFeed(document, {}, content_type);
  EXPECT_TRUE(result.feed.has_value()) << result.error;
  return result.feed.value_or(Feed{});
}

}  // namespace gazette::feeds::testing
