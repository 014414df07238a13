// Reading a feed document (RSS 0.9x and 2.0, RSS 1.0 / RDF, Atom 1.0 and
// 0.3) into its items.
//
// The reader is a streaming one (expat): it never builds a tree, never loads
// anything from outside the document, and refuses any document that
// declares entities of its own, which is the whole of the entity-expansion
// and external-entity attack surface. Every text it keeps is bounded, so a
// hostile document costs at most its own size in memory and linear time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gazette::feeds {

enum class FeedKind { kRss2, kRss1, kAtom };

// One story, its texts in UTF-8.
struct FeedItem {
  std::string title;                     // one line, plain text
  std::string link;                      // address of the story, may be empty
  std::string id;                        // guid, rdf:about or atom:id, may be empty
  std::string text;                      // plain text, paragraphs joined by '\n'
  std::optional<std::int64_t> published;  // seconds since 1970 UTC, when the feed gave a date it could be read
};

struct Feed {
  FeedKind kind = FeedKind::kRss2;  // Atom 0.3 is kAtom, RSS in the Userland namespace kRss2
  std::string title;  // the channel's or feed's title, plain text
  std::vector<FeedItem> items;
  std::vector<std::string> notes;  // what was read on a guess ("date zone "XYZ" not known, read as UTC")
};

struct ParseLimits {
  std::size_t max_document = 8u << 20;  // bytes; a bigger document is refused
  std::size_t max_items = 5000;         // further items are ignored
  std::size_t max_field = 256u << 10;   // bytes kept of one field's raw text
  std::size_t max_depth = 256;          // element nesting; deeper is refused
};

struct ParseResult {
  std::optional<Feed> feed;  // set on success
  std::string error;         // on failure: what is wrong, with the line where known
};

// Reads `document`, in the encoding that its byte order mark, then the
// HTTP `content_type` it was served with (empty when there was none), then
// its own declaration give it (feeds/encoding.h). Fails, with a message,
// for a document that is not well-formed XML (truncated, bad bytes), is in
// an encoding that cannot be read, is not a feed, declares entities, nests
// too deeply or is bigger than `limits.max_document`.
//
// An item's title is its own title, else its dc:title, media:title or
// itunes:title; an RSS title is plain text, only descriptions (and Atom
// texts of type html or xhtml) are HTML. An item with text and no title
// gets its first words as title; one with neither is dropped.
ParseResult ParseFeed(std::string_view document, const ParseLimits& limits = {},
                      std::string_view content_type = {});

}  // namespace gazette::feeds
