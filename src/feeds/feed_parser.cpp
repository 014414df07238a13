/*
 * Reads an RSS or Atom document with expat and collects its title and items as plain text. Run
 * feeds the bytes to the parser, whose static callbacks reach the Reader through the user pointer.
 * Start uses the depth and namespace of an element to open an item or, through Begin, one field;
 * Text adds character data to that field's string, and End closes it by its depth. When an item's
 * own element ends, FinishItem turns the raw strings into a FeedItem. At most one field is open at
 * a time, and a refusal or XML error leaves the result with just a message.
 */
#include "feeds/feed_parser.h"

#include <expat.h>

#include <cctype>
#include <memory>

#include "feeds/code_page.h"
#include "feeds/dates.h"
#include "feeds/html_text.h"

namespace gazette::feeds {

namespace {

// Element names arrive as "namespace-URI<sep>local-name".
constexpr char kSeparator = '\x01';
// Namespaces are compared by their full URI, so the prefixes a feed chooses for them make no
// difference.
constexpr std::string_view kAtom = "http://www.w3.org/2005/Atom";
constexpr std::string_view kRdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr std::string_view kRss1 = "http://purl.org/rss/1.0/";
constexpr std::string_view kRss090 = "http://my.netscape.com/rdf/simple/0.9/";
constexpr std::string_view kDublinCore = "http://purl.org/dc/elements/1.1/";
constexpr std::string_view kContent = "http://purl.org/rss/1.0/modules/content/";

struct Name {
  std::string_view ns;
  std::string_view local;
};

// A name without a separator is in no namespace and gets an empty `ns`; RSS 2.0 elements and
// unprefixed attributes arrive that way. Both views point into expat's buffer and hold only during
// the callback.
Name Split(const XML_Char* raw) {
  const std::string_view full(raw);
  const std::size_t sep = full.find(kSeparator);
  if (sep == std::string_view::npos) return {{}, full};
  return {full.substr(0, sep), full.substr(sep + 1)};
}

// expat passes names and values in turn, ended by a null pointer, hence the step of two. A missing
// attribute and an empty one both give an empty view.
std::string_view Attribute(const XML_Char** attributes, std::string_view ns, std::string_view local) {
  for (int i = 0; attributes[i] != nullptr; i += 2) {
    const Name name = Split(attributes[i]);
    if (name.ns == ns && name.local == local) return attributes[i + 1];
  }
  return {};
}

// The fields of an item (or of the channel) that are being collected.
enum class Field {
  kNone,
  kTitle,
  kLink,
  kId,
  kDescription,  // RSS description, Atom summary
  kContent,      // content:encoded, Atom content
  kDate,         // pubDate, dc:date, Atom published
  kUpdated,      // Atom updated
  kChannelTitle,
};

// How a field's raw text is turned into plain text.
enum class Markup { kPlain, kHtml, kXhtml };

// The raw strings of the item being read, before markup is removed. The kHtml defaults serve the
// RSS kinds, as only Atom elements set the markup per field.
struct PendingItem {
  std::string title, link, id, description, content, date, updated;
  Markup title_markup = Markup::kHtml;
  Markup description_markup = Markup::kHtml;
  Markup content_markup = Markup::kHtml;
};

// Titles must stay on one line, so the line feeds that mark paragraphs in converted text become
// blanks.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n') c = ' ';
  }
  return text;
}

std::string PlainText(const std::string& raw, Markup markup) {
  if (markup == Markup::kPlain) {
    // Plain text still has its white space made tidy; "<" stays text.
    std::string escaped;
    escaped.reserve(raw.size());
    for (char c : raw) {
      // '&' is escaped as well as '<', so that a literal "&lt;" in plain text is not read as an
      // entity: it goes in as "&amp;lt;" and comes out as it was written.
      if (c == '&') {
        escaped += "&amp;";
      } else if (c == '<') {
        escaped += "&lt;";
      } else {
        escaped += c;
      }
    }
    return HtmlToText(escaped);
  }
  // XHTML needs no step of its own here: Start, Text and End have already written it back as tags
  // and escaped text.
  return HtmlToText(raw);
}

std::string Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

// Serves for one document: its depth, fields and feed are not reset between runs.
class Reader {
 public:
  explicit Reader(const ParseLimits& limits) : limits_(limits) {}

  ParseResult Run(std::string_view document) {
    ParseResult result;
    // Checked before a parser exists, so an oversized document costs no parsing.
    if (document.size() > limits_.max_document) {
      result.error = "the feed is larger than " + std::to_string(limits_.max_document) + " bytes";
      return result;
    }
    // The owner frees the parser on each way out of Run; parser_ is just a borrowed pointer for
    // Refuse and the calls below.
    std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(
        XML_ParserCreateNS(nullptr, kSeparator), &XML_ParserFree);
    if (!parser) {
      result.error = "out of memory";
      return result;
    }
    parser_ = parser.get();
    // Each callback gets this pointer back as `self`.
    XML_SetUserData(parser_, this);
    XML_SetElementHandler(parser_, &Reader::OnStart, &Reader::OnEnd);
    XML_SetCharacterDataHandler(parser_, &Reader::OnText);
    XML_SetEntityDeclHandler(parser_, &Reader::OnEntityDecl);
    XML_SetSkippedEntityHandler(parser_, &Reader::OnSkippedEntity);
    XML_SetUnknownEncodingHandler(parser_, &Reader::OnUnknownEncoding, nullptr);
    // External entities and the external DTD subset are never read.
    XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_NEVER);

    // Fed in slices, so that the int-sized length expat takes never overflows.
    constexpr std::size_t kSlice = 1u << 20;
    std::size_t at = 0;
    bool ok = true;
    do {
      const std::size_t n = std::min(kSlice, document.size() - at);
      // Only the final slice is marked as the end, which makes expat report elements still open. A
      // document of 2.5 MiB takes three calls, the third one marked.
      const bool last = at + n == document.size();
      ok = XML_Parse(parser_, document.data() + at, static_cast<int>(n), last ? XML_TRUE : XML_FALSE) ==
           XML_STATUS_OK;
      at += n;
    } while (ok && at < document.size());
    if (ok && document.empty()) {
      ok = XML_Parse(parser_, "", 0, XML_TRUE) == XML_STATUS_OK;
    }
    // A stopped parser also fails with an error code of its own, so the stored reason is preferred
    // to expat's general message. The line number must be asked for while the parser still exists.
    if (!ok || !refusal_.empty()) {
      const auto line = XML_GetCurrentLineNumber(parser_);
      if (!refusal_.empty()) {
        result.error = refusal_;
      } else {
        result.error = std::string("not well-formed XML (") + XML_ErrorString(XML_GetErrorCode(parser_)) + ")";
      }
      result.error += " at line " + std::to_string(line);
      return result;
    }
    if (!kind_) {
      result.error = "not an RSS or Atom feed";
      return result;
    }
    feed_.kind = *kind_;
    // Converted after the whole document is read, since the title may come after the items.
    feed_.title = OneLine(PlainText(channel_title_, channel_title_markup_));
    result.feed = std::move(feed_);
    return result;
  }

 private:
  static void XMLCALL OnStart(void* self, const XML_Char* name, const XML_Char** attributes) {
    static_cast<Reader*>(self)->Start(Split(name), attributes);
  }
  static void XMLCALL OnEnd(void* self, const XML_Char* name) {
    static_cast<Reader*>(self)->End(Split(name));
  }
  static void XMLCALL OnText(void* self, const XML_Char* text, int length) {
    static_cast<Reader*>(self)->Text(std::string_view(text, static_cast<std::size_t>(length)));
  }
  static void XMLCALL OnEntityDecl(void* self, const XML_Char*, int, const XML_Char*, int,
                                   const XML_Char*, const XML_Char*, const XML_Char*,
                                   const XML_Char*) {
    // Nested entities could make a small document expand into an enormous text, so the first
    // declaration stops the parser, whether or not the entity is used.
    static_cast<Reader*>(self)->Refuse("the feed declares entities of its own (refused)");
  }
  // A reference to an entity of an external DTD that is never read (the old
  // RSS 0.91 DTD defines the HTML names): the HTML meaning is used.
  static void XMLCALL OnSkippedEntity(void* self, const XML_Char* name, int is_parameter) {
    // Parameter entities belong to the DTD, not to the text. A general entity without a known HTML
    // name adds nothing.
    if (is_parameter != 0) return;
    if (const auto code = NamedEntity(name)) {
      std::string utf8;
      AppendUtf8(utf8, *code);
      static_cast<Reader*>(self)->Text(utf8);
    }
  }

  // Windows-1252, which many feeds declare, besides the encodings expat
  // knows itself; its undefined bytes are errors.
  static int XMLCALL OnUnknownEncoding(void*, const XML_Char* name, XML_Encoding* info) {
    std::string lower;
    // Reading stops at 32 characters, which is enough, as both accepted names are shorter.
    for (const XML_Char* p = name; *p != 0 && lower.size() < 32; ++p) {
      lower += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    }
    if (lower != "windows-1252" && lower != "cp1252") return XML_STATUS_ERROR;
    static constexpr int kHigh[32] = {
        0x20AC, -1,     0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, -1,     0x017D, -1,     -1,     0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, -1,     0x017E, 0x0178};
    for (int byte = 0; byte < 256; ++byte) {
      // Bytes 0x80 to 0x9F take their code from the table, where -1 marks a byte as invalid; the
      // others stand for the code point of the same number.
      info->map[byte] = byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : byte;
    }
    info->data = nullptr;
    // A conversion function is needed only for multi-byte sequences, which this map has none of.
    info->convert = nullptr;
    info->release = nullptr;
    return XML_STATUS_OK;
  }

  void Refuse(std::string why) {
    // The first reason is kept, because expat may still make a few callbacks after the stop.
    if (refusal_.empty()) refusal_ = std::move(why);
    XML_StopParser(parser_, XML_FALSE);
  }

  // In Atom a missing type means plain text, and other types are treated the same way, so "<" in
  // them is shown rather than read as a tag.
  static Markup AtomMarkup(const XML_Char** attributes) {
    const std::string_view type = Attribute(attributes, {}, "type");
    if (type == "html" || type == "text/html") return Markup::kHtml;
    if (type == "xhtml" || type == "application/xhtml+xml") return Markup::kXhtml;
    return Markup::kPlain;
  }

  bool IsRss1(std::string_view ns) const { return ns == kRss1 || ns == kRss090; }

  void Start(Name name, const XML_Char** attributes) {
    // Counted before any return below, because End counts down for each element, ignored ones
    // included. The root has depth 1.
    ++depth_;
    if (depth_ > limits_.max_depth) {
      Refuse("elements nested more than " + std::to_string(limits_.max_depth) + " deep");
      return;
    }
    if (depth_ == 1) {
      if (name.ns.empty() && name.local == "rss") {
        kind_ = FeedKind::kRss2;
      } else if (name.ns == kRdf && name.local == "RDF") {
        kind_ = FeedKind::kRss1;
      } else if (name.ns == kAtom && name.local == "feed") {
        kind_ = FeedKind::kAtom;
      } else {
        Refuse("not an RSS or Atom feed (the document is <" + std::string(name.local) + ">)");
      }
      return;
    }
    // Elements inside an open field are never fields themselves. XHTML tags are written back
    // without attributes and namespace; for the other markups the tags go and their text stays.
    if (field_ != Field::kNone) {
      // Inside a field: XHTML content keeps its markup for the text reader.
      if (markup_ == Markup::kXhtml && field_depth_ < depth_) {
        Append("<");
        Append(name.local);
        Append(">");
      }
      return;
    }
    // Still empty if the root was refused and a callback comes after the stop.
    if (!kind_) return;
    switch (*kind_) {
      case FeedKind::kRss2: StartRss2(name); break;
      case FeedKind::kRss1: StartRss1(name, attributes); break;
      case FeedKind::kAtom: StartAtom(name, attributes); break;
    }
  }

  // rss / channel / item / field
  void StartRss2(Name name) {
    if (depth_ == 2) {
      // Overwritten by each element directly below the root, so titles count only inside a real
      // channel.
      in_channel_ = name.ns.empty() && name.local == "channel";
      return;
    }
    if (!in_channel_) return;
    if (depth_ == 3) {
      if (name.ns.empty() && name.local == "item") {
        BeginItem();
      } else if (name.ns.empty() && name.local == "title") {
        Begin(Field::kChannelTitle, Markup::kHtml);
      }
      return;
    }
    // The depth and in_item_ together keep out the title of a channel's image, which also lies at
    // depth 4.
    if (depth_ == 4 && in_item_) ItemField(name, nullptr);
  }

  // rdf:RDF / channel | item / field
  void StartRss1(Name name, const XML_Char** attributes) {
    if (depth_ == 2) {
      // Items are siblings of the channel here, not children. An image beside them sets
      // in_channel_ to false, so its title is not taken for the feed's.
      in_channel_ = IsRss1(name.ns) && name.local == "channel";
      if (IsRss1(name.ns) && name.local == "item") {
        BeginItem();
        // Set after BeginItem, which would otherwise wipe it. The identifier is an attribute of
        // the item in this form.
        item_.id = Attribute(attributes, kRdf, "about");
      }
      return;
    }
    if (depth_ == 3) {
      if (in_item_) {
        ItemField(name, nullptr);
      } else if (in_channel_ && IsRss1(name.ns) && name.local == "title") {
        Begin(Field::kChannelTitle, Markup::kHtml);
      }
    }
  }

  // feed / entry / field
  void StartAtom(Name name, const XML_Char** attributes) {
    if (depth_ == 2) {
      if (name.ns == kAtom && name.local == "entry") {
        BeginItem();
      } else if (name.ns == kAtom && name.local == "title") {
        Begin(Field::kChannelTitle, AtomMarkup(attributes));
        // Kept apart because markup_ changes with the next field, while the title is converted at
        // the end of Run.
        channel_title_markup_ = markup_;
      }
      return;
    }
    // The exact depth leaves out the title of a source element inside an entry, which lies at
    // depth 4.
    if (depth_ == 3 && in_item_) ItemField(name, attributes);
  }

  // `attributes` is null for the RSS kinds, so only the Atom branch may look at it.
  void ItemField(Name name, const XML_Char** attributes) {
    const std::string_view l = name.local;
    if (*kind_ == FeedKind::kAtom) {
      if (name.ns != kAtom) return;
      if (l == "title") {
        Begin(Field::kTitle, AtomMarkup(attributes));
        item_.title_markup = markup_;
      } else if (l == "link") {
        const std::string_view rel = Attribute(attributes, {}, "rel");
        // A link without rel counts as the alternate one, and the first such link wins; others,
        // such as "self" or "enclosure", are passed over.
        if ((rel.empty() || rel == "alternate") && item_.link.empty()) {
          // The address is in an attribute, so it bypasses Append and is held to max_field here.
          item_.link = Trimmed(Attribute(attributes, {}, "href")).substr(0, limits_.max_field);
        }
      } else if (l == "id") {
        Begin(Field::kId, Markup::kPlain);
      } else if (l == "summary") {
        Begin(Field::kDescription, AtomMarkup(attributes));
        item_.description_markup = markup_;
      } else if (l == "content") {
        Begin(Field::kContent, AtomMarkup(attributes));
        item_.content_markup = markup_;
      } else if (l == "published") {
        Begin(Field::kDate, Markup::kPlain);
      } else if (l == "updated") {
        Begin(Field::kUpdated, Markup::kPlain);
      }
      return;
    }
    // Core elements must be in the feed's own namespace, so that an extension's title or link does
    // not replace the item's.
    const bool own = *kind_ == FeedKind::kRss2 ? name.ns.empty() : IsRss1(name.ns);
    if (own && l == "title") {
      Begin(Field::kTitle, Markup::kHtml);
    } else if (own && l == "link") {
      Begin(Field::kLink, Markup::kPlain);
    } else if (own && l == "guid") {
      Begin(Field::kId, Markup::kPlain);
    } else if (own && l == "description") {
      Begin(Field::kDescription, Markup::kHtml);
    } else if (own && l == "pubDate") {
      Begin(Field::kDate, Markup::kPlain);
    } else if (name.ns == kDublinCore && l == "date") {
      // Stored as the second choice, so pubDate wins when an item has both, whatever their order.
      Begin(Field::kUpdated, Markup::kPlain);
    } else if (name.ns == kContent && l == "encoded") {
      Begin(Field::kContent, Markup::kHtml);
    }
  }

  void BeginItem() {
    in_item_ = true;
    item_ = PendingItem{};
  }

  // Called from Start with the element's depth already counted; End recognises the closing tag by
  // that depth. Clearing the target means a repeated element replaces the earlier text.
  void Begin(Field field, Markup markup) {
    field_ = field;
    markup_ = markup;
    field_depth_ = depth_;
    // The pointer stays good while the field is open, as BeginItem replaces item_ only when no
    // field is.
    target_ = Target(field);
    if (target_ != nullptr) target_->clear();
  }

  std::string* Target(Field field) {
    switch (field) {
      case Field::kTitle: return &item_.title;
      case Field::kLink: return &item_.link;
      case Field::kId: return &item_.id;
      case Field::kDescription: return &item_.description;
      case Field::kContent: return &item_.content;
      case Field::kDate: return &item_.date;
      case Field::kUpdated: return &item_.updated;
      case Field::kChannelTitle: return &channel_title_;
      case Field::kNone: return nullptr;
    }
    return nullptr;
  }

  void Append(std::string_view text) {
    if (target_ == nullptr) return;
    // Text beyond max_field bytes is dropped silently and the reading goes on. With a limit of 100
    // and 90 bytes held, a piece of 25 adds 10.
    const std::size_t room = limits_.max_field > target_->size() ? limits_.max_field - target_->size() : 0;
    target_->append(text.substr(0, room));
  }

  // expat may deliver one run of text in several pieces, so each is added to what is there. Text
  // outside a field is ignored.
  void Text(std::string_view text) {
    if (field_ == Field::kNone) return;
    if (markup_ == Markup::kXhtml) {
      // Character data of XHTML content is text: markup-like characters in
      // it were escaped in the document and must stay text.
      for (char c : text) {
        if (c == '<') {
          Append("&lt;");
        } else if (c == '&') {
          Append("&amp;");
        } else {
          Append(std::string_view(&c, 1));
        }
      }
      return;
    }
    Append(text);
  }

  void End(Name name) {
    if (field_ != Field::kNone) {
      // depth_ still includes the closing element here. In RSS 2.0 a title opened at depth 4
      // closes at 4, and the item's own end at depth 3 then reaches FinishItem.
      if (depth_ == field_depth_) {
        field_ = Field::kNone;
        target_ = nullptr;
      } else if (markup_ == Markup::kXhtml) {
        Append("</");
        Append(name.local);
        Append(">");
      }
    } else if (in_item_ && depth_ == ItemDepth()) {
      FinishItem();
    }
    if (depth_ == 2) in_channel_ = false;
    --depth_;
  }

  // The element depth of an item: rss/channel/item against rdf:RDF/item or feed/entry.
  std::size_t ItemDepth() const { return *kind_ == FeedKind::kRss2 ? 3 : 2; }

  void FinishItem() {
    in_item_ = false;
    // Items past the limit are dropped before any conversion, but the document is still parsed to
    // its end, so a later XML error still fails the feed.
    if (feed_.items.size() >= limits_.max_items) return;
    FeedItem item;
    item.title = OneLine(PlainText(item_.title, item_.title_markup));
    item.link = Trimmed(item_.link);
    item.id = Trimmed(item_.id);
    // The summary is what a reader of the door wants; the full content only
    // when there is no summary.
    item.text = PlainText(item_.description, item_.description_markup);
    // Tested after conversion, so a summary made of nothing but tags also gives way to the
    // content.
    if (item.text.empty()) item.text = PlainText(item_.content, item_.content_markup);
    if (!item_.date.empty()) item.published = ParseFeedDate(Trimmed(item_.date));
    // The second date is used when the first is missing and also when it cannot be read.
    if (!item.published && !item_.updated.empty()) item.published = ParseFeedDate(Trimmed(item_.updated));
    // With neither title nor text there is nothing to show, so the item is left out and does not
    // count toward max_items.
    if (item.title.empty() && item.text.empty()) return;
    feed_.items.push_back(std::move(item));
  }

  // A reference, so the limits must outlive the Reader, as they do in ParseFeed.
  const ParseLimits& limits_;
  XML_Parser parser_ = nullptr;
  // Empty unless Refuse was called.
  std::string refusal_;
  std::optional<FeedKind> kind_;
  // Elements now open, counting the one being started or ended.
  std::size_t depth_ = 0;
  bool in_channel_ = false;
  bool in_item_ = false;
  Field field_ = Field::kNone;
  Markup markup_ = Markup::kPlain;
  std::size_t field_depth_ = 0;
  // Points into item_ or to channel_title_ while a field is open, otherwise null.
  std::string* target_ = nullptr;
  PendingItem item_;
  std::string channel_title_;
  Markup channel_title_markup_ = Markup::kHtml;
  Feed feed_;
};

}  // namespace

ParseResult ParseFeed(std::string_view document, const ParseLimits& limits) {
  return Reader(limits).Run(document);
}

}  // namespace gazette::feeds
