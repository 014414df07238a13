#include "feeds/feed_parser.h"

#include <expat.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "feeds/code_page.h"
#include "feeds/dates.h"
#include "feeds/encoding.h"
#include "feeds/html_text.h"
#include "feeds/item_text.h"

namespace gazette::feeds {

namespace {

// Element names arrive as "namespace-URI<sep>local-name".
constexpr char kSeparator = '\x01';
constexpr std::string_view kAtom = "http://www.w3.org/2005/Atom";
constexpr std::string_view kAtom03 = "http://purl.org/atom/ns#";
constexpr std::string_view kRdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr std::string_view kRss1 = "http://purl.org/rss/1.0/";
constexpr std::string_view kRss090 = "http://my.netscape.com/rdf/simple/0.9/";
constexpr std::string_view kDublinCore = "http://purl.org/dc/elements/1.1/";
constexpr std::string_view kDcTerms = "http://purl.org/dc/terms/";
constexpr std::string_view kContent = "http://purl.org/rss/1.0/modules/content/";
constexpr std::string_view kMedia[] = {"http://search.yahoo.com/mrss/", "http://search.yahoo.com/mrss"};
constexpr std::string_view kItunes = "http://www.itunes.com/dtds/podcast-1.0.dtd";
// RSS 2.0 as Userland first published it, in a namespace of its own.
constexpr std::string_view kUserlandRss[] = {"http://backend.userland.com/rss2",
                                             "http://backend.userland.com/rss"};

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
  kOtherTitle,   // dc:title, media:title, itunes:title, in `other_titles`
  kLink,
  kId,
  kDescription,  // RSS description, Atom summary
  kContent,      // content:encoded, Atom content
  kDate,         // pubDate, Atom published, Atom 0.3 issued
  kDcDate,       // dc:date, dcterms:issued and created, Atom 0.3 created
  kUpdated,      // Atom updated, Atom 0.3 modified, dcterms:modified
  kChannelTitle,
};

// The titles an item may have besides its own, in the order they are taken.
enum OtherTitle { kDcTitle, kMediaTitle, kItunesTitle, kOtherTitles };

// How a field's raw text is turned into plain text.
enum class Markup { kPlain, kHtml, kXhtml };

struct TextKind {
  Markup markup = Markup::kPlain;
  bool base64 = false;  // the text is base64 of the content, kept only when that is text
};

struct PendingItem {
  std::string title, link, id, description, content, date, dc_date, updated;
  std::string other_titles[kOtherTitles];
  TextKind title_kind;
  TextKind other_title_kind[kOtherTitles];
  TextKind description_kind{Markup::kHtml};
  TextKind content_kind{Markup::kHtml};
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

// The text of a field whose kind is `kind`: base64 decoded first, and
// dropped when what it decodes to is not text (a picture, a program).
std::string FieldText(const std::string& raw, const TextKind& kind) {
  if (!kind.base64) return PlainText(raw, kind.markup);
  const std::optional<std::string> decoded = DecodeBase64(raw);
  if (!decoded || !LooksLikeText(*decoded)) return {};
  return PlainText(*decoded, kind.markup);
}

std::string Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

class Reader {
 public:
  explicit Reader(const ParseLimits& limits) : limits_(limits) {}

  ParseResult Run(std::string_view document, std::string_view content_type) {
    ParseResult result;
    if (document.size() > limits_.max_document) {
      result.error = "the feed is larger than " + std::to_string(limits_.max_document) + " bytes";
      return result;
    }
    std::string converted;
    const Utf8Document utf8 = DecodeDocument(document, content_type, converted);
    if (!utf8.error.empty()) {
      result.error = utf8.error;
      return result;
    }
    // The text is UTF-8 now, whatever its declaration says: the encoding
    // given here overrides it.
    std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(
        XML_ParserCreateNS("UTF-8", kSeparator), &XML_ParserFree);
    if (!parser) {
      result.error = "out of memory";
      return result;
    }
    parser_ = parser.get();
    XML_SetUserData(parser_, this);
    XML_SetElementHandler(parser_, &Reader::OnStart, &Reader::OnEnd);
    XML_SetCharacterDataHandler(parser_, &Reader::OnText);
    XML_SetEntityDeclHandler(parser_, &Reader::OnEntityDecl);
    XML_SetSkippedEntityHandler(parser_, &Reader::OnSkippedEntity);
    // External entities and the external DTD subset are never read.
    XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_NEVER);

    // Fed in slices, so that the int-sized length expat takes never overflows.
    const std::string_view text = utf8.text;
    constexpr std::size_t kSlice = 1u << 20;
    std::size_t at = 0;
    bool ok = true;
    do {
      const std::size_t n = std::min(kSlice, text.size() - at);
      const bool last = at + n == text.size();
      ok = XML_Parse(parser_, text.data() + at, static_cast<int>(n), last ? XML_TRUE : XML_FALSE) ==
           XML_STATUS_OK;
      at += n;
    } while (ok && at < text.size());
    if (ok && text.empty()) {
      ok = XML_Parse(parser_, "", 0, XML_TRUE) == XML_STATUS_OK;
    }
    if (!ok || !refusal_.empty()) {
      const auto line = XML_GetCurrentLineNumber(parser_) + utf8.lines_left_out;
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
    feed_.title = OneLine(FieldText(channel_title_, channel_title_kind_));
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
    static_cast<Reader*>(self)->Refuse("the feed declares entities of its own (refused)");
  }
  // A reference to an entity of an external DTD that is never read (the old
  // RSS 0.91 DTD defines the HTML names): the HTML meaning is used.
  static void XMLCALL OnSkippedEntity(void* self, const XML_Char* name, int is_parameter) {
    if (is_parameter != 0) return;
    if (const auto text = NamedEntity(name)) static_cast<Reader*>(self)->Text(*text);
  }

  void Refuse(std::string why) {
    // The first reason is kept, because expat may still make a few callbacks after the stop.
    if (refusal_.empty()) refusal_ = std::move(why);
    XML_StopParser(parser_, XML_FALSE);
  }

  // The kind of an Atom text: Atom 1.0's type ("text", "html", "xhtml" or a
  // media type, whose content is base64 unless it is text or XML), or Atom
  // 0.3's media type and mode ("xml", "escaped", "base64").
  TextKind AtomKind(const XML_Char** attributes) const {
    std::string type(Attribute(attributes, {}, "type"));
    for (char& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    type = Trimmed(type.substr(0, type.find(';')));
    const std::string_view mode = Attribute(attributes, {}, "mode");
    TextKind kind;
    if (type.empty() || type == "text" || type == "text/plain") {
      kind.markup = Markup::kPlain;
    } else if (type == "html" || type == "text/html") {
      kind.markup = Markup::kHtml;
    } else if (type == "xhtml" || type == "application/xhtml+xml") {
      kind.markup = Markup::kXhtml;
    } else if (type.ends_with("+xml") || type.ends_with("/xml")) {
      kind.markup = Markup::kXhtml;  // inline XML: its character data is the text
    } else {
      kind.markup = Markup::kPlain;
      kind.base64 = !type.starts_with("text/") && !atom03_;
    }
    if (atom03_) {
      kind.base64 = mode == "base64";
      // Escaped markup arrives as text to be read as HTML.
      if (mode == "escaped" && kind.markup == Markup::kXhtml) kind.markup = Markup::kHtml;
    }
    // Base64 is character data, whatever it decodes to.
    if (kind.base64 && kind.markup == Markup::kXhtml) kind.markup = Markup::kHtml;
    return kind;
  }

  bool IsRss1(std::string_view ns) const { return ns == kRss1 || ns == kRss090; }
  bool IsAtom(std::string_view ns) const { return ns == (atom03_ ? kAtom03 : kAtom); }
  // An element of the feed's own vocabulary.
  bool Own(std::string_view ns) const {
    switch (*kind_) {
      case FeedKind::kRss2: return ns == rss_ns_;
      case FeedKind::kRss1: return IsRss1(ns);
      case FeedKind::kAtom: return IsAtom(ns);
    }
    return false;
  }

  void Start(Name name, const XML_Char** attributes) {
    ++depth_;
    if (depth_ > limits_.max_depth) {
      Refuse("elements nested more than " + std::to_string(limits_.max_depth) + " deep");
      return;
    }
    if (depth_ == 1) {
      Root(name);
      return;
    }
    if (field_ != Field::kNone) {
      // Inside a field: XHTML content keeps its markup for the text reader.
      if (markup_ == Markup::kXhtml && field_depth_ < depth_) {
        Append("<");
        Append(name.local);
        Append(">");
      }
      return;
    }
    if (!kind_) return;
    if (in_item_) {
      if (depth_ == item_depth_ + 1) ItemField(name, attributes);
      return;
    }
    const bool own = Own(name.ns);
    switch (*kind_) {
      case FeedKind::kRss2:
        // rss / channel / item
        if (depth_ == 2) {
          in_channel_ = own && name.local == "channel";
        } else if (depth_ == 3 && in_channel_ && own) {
          ChannelChild(name.local, attributes);
        }
        break;
      case FeedKind::kRss1:
        // rdf:RDF / channel | item, and items inside the channel too
        if (depth_ == 2) {
          in_channel_ = own && name.local == "channel";
          if (own && name.local == "item") BeginItem(attributes);
        } else if (depth_ == 3 && in_channel_ && own) {
          ChannelChild(name.local, attributes);
        }
        break;
      case FeedKind::kAtom:
        // feed / entry
        if (depth_ == 2 && own) ChannelChild(name.local == "entry" ? "item" : name.local, attributes);
        break;
    }
  }

  void Root(Name name) {
    if (name.local == "rss" &&
        (name.ns.empty() || std::find(std::begin(kUserlandRss), std::end(kUserlandRss), name.ns) !=
                                std::end(kUserlandRss))) {
      kind_ = FeedKind::kRss2;
      rss_ns_ = std::string(name.ns);
    } else if (name.ns == kRdf && name.local == "RDF") {
      kind_ = FeedKind::kRss1;
    } else if ((name.ns == kAtom || name.ns == kAtom03) && name.local == "feed") {
      kind_ = FeedKind::kAtom;
      atom03_ = name.ns == kAtom03;
    } else {
      Refuse("not an RSS or Atom feed (the document is <" + std::string(name.local) + ">)");
    }
  }

  // An item, or the feed's title, among the channel's own children.
  void ChannelChild(std::string_view local, const XML_Char** attributes) {
    if (local == "item") {
      BeginItem(attributes);
    } else if (local == "title") {
      channel_title_kind_ = *kind_ == FeedKind::kAtom ? AtomKind(attributes) : TextKind{};
      Begin(Field::kChannelTitle, channel_title_kind_.markup);
    }
  }

  void ItemField(Name name, const XML_Char** attributes) {
    const std::string_view l = name.local;
    // What every kind may carry from other vocabularies.
    if (name.ns == kDublinCore && l == "title") {
      OtherTitleField(kDcTitle, TextKind{});
    } else if (std::find(std::begin(kMedia), std::end(kMedia), name.ns) != std::end(kMedia) && l == "title") {
      const std::string_view type = Attribute(attributes, {}, "type");
      OtherTitleField(kMediaTitle, TextKind{type == "html" ? Markup::kHtml : Markup::kPlain});
    } else if (name.ns == kItunes && l == "title") {
      OtherTitleField(kItunesTitle, TextKind{});
    } else if (name.ns == kDublinCore && l == "date") {
      Begin(Field::kDcDate, Markup::kPlain);
    } else if (name.ns == kDcTerms && (l == "issued" || l == "created")) {
      Begin(Field::kDcDate, Markup::kPlain);
    } else if (name.ns == kDcTerms && l == "modified") {
      Begin(Field::kUpdated, Markup::kPlain);
    } else if (name.ns == kContent && l == "encoded") {
      item_.content_kind = TextKind{Markup::kHtml};
      Begin(Field::kContent, Markup::kHtml);
    }
    if (!Own(name.ns)) return;
    if (*kind_ == FeedKind::kAtom) {
      AtomField(l, attributes);
      return;
    }
    if (l == "title") {
      item_.title_kind = TextKind{};
      Begin(Field::kTitle, Markup::kPlain);
    } else if (l == "link") {
      Begin(Field::kLink, Markup::kPlain);
    } else if (l == "guid") {
      Begin(Field::kId, Markup::kPlain);
    } else if (l == "description") {
      item_.description_kind = TextKind{Markup::kHtml};
      Begin(Field::kDescription, Markup::kHtml);
    } else if (l == "pubDate") {
      Begin(Field::kDate, Markup::kPlain);
    }
  }

  void AtomField(std::string_view l, const XML_Char** attributes) {
    if (l == "title") {
      item_.title_kind = AtomKind(attributes);
      Begin(Field::kTitle, item_.title_kind.markup);
    } else if (l == "link") {
      const std::string_view rel = Attribute(attributes, {}, "rel");
      if ((rel.empty() || rel == "alternate") && item_.link.empty()) {
        item_.link = Trimmed(Attribute(attributes, {}, "href")).substr(0, limits_.max_field);
      }
    } else if (l == "id") {
      Begin(Field::kId, Markup::kPlain);
    } else if (l == "summary") {
      item_.description_kind = AtomKind(attributes);
      Begin(Field::kDescription, item_.description_kind.markup);
    } else if (l == "content") {
      item_.content_kind = AtomKind(attributes);
      Begin(Field::kContent, item_.content_kind.markup);
    } else if (l == "published" || (atom03_ && l == "issued")) {
      Begin(Field::kDate, Markup::kPlain);
    } else if (atom03_ && l == "created") {
      Begin(Field::kDcDate, Markup::kPlain);
    } else if (l == "updated" || (atom03_ && l == "modified")) {
      Begin(Field::kUpdated, Markup::kPlain);
    }
  }

  void OtherTitleField(OtherTitle which, TextKind kind) {
    item_.other_title_kind[which] = kind;
    other_title_ = which;
    Begin(Field::kOtherTitle, kind.markup);
  }

  void BeginItem(const XML_Char** attributes) {
    in_item_ = true;
    item_depth_ = depth_;
    item_ = PendingItem{};
    if (*kind_ == FeedKind::kRss1) item_.id = Attribute(attributes, kRdf, "about");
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
      case Field::kOtherTitle: return &item_.other_titles[other_title_];
      case Field::kLink: return &item_.link;
      case Field::kId: return &item_.id;
      case Field::kDescription: return &item_.description;
      case Field::kContent: return &item_.content;
      case Field::kDate: return &item_.date;
      case Field::kDcDate: return &item_.dc_date;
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
      if (depth_ == field_depth_) {
        field_ = Field::kNone;
        target_ = nullptr;
      } else if (markup_ == Markup::kXhtml) {
        Append("</");
        Append(name.local);
        Append(">");
      }
    } else if (in_item_ && depth_ == item_depth_) {
      FinishItem();
    }
    if (depth_ == 2) in_channel_ = false;
    --depth_;
  }

  // The first of the item's dates that can be read; a zone read on a guess
  // is noted once a feed.
  std::optional<std::int64_t> ItemDate() {
    for (const std::string* text : {&item_.date, &item_.dc_date, &item_.updated}) {
      if (text->empty()) continue;
      const FeedDate date = ReadFeedDate(Trimmed(*text));
      if (!date.seconds) continue;
      if (!date.unknown_zone.empty()) {
        Note("date zone \"" + date.unknown_zone + "\" not known, read as UTC");
      }
      return date.seconds;
    }
    return std::nullopt;
  }

  void Note(std::string note) {
    constexpr std::size_t kMostNotes = 5;
    if (feed_.notes.size() >= kMostNotes) return;
    if (std::find(feed_.notes.begin(), feed_.notes.end(), note) == feed_.notes.end()) {
      feed_.notes.push_back(std::move(note));
    }
  }

  void FinishItem() {
    in_item_ = false;
    if (feed_.items.size() >= limits_.max_items) return;
    FeedItem item;
    item.title = OneLine(FieldText(item_.title, item_.title_kind));
    for (int k = 0; item.title.empty() && k < kOtherTitles; ++k) {
      item.title = OneLine(FieldText(item_.other_titles[k], item_.other_title_kind[k]));
    }
    item.link = Trimmed(item_.link);
    item.id = Trimmed(item_.id);
    // The summary is what a reader of the door wants; the full content only
    // when there is no summary.
    item.text = FieldText(item_.description, item_.description_kind);
    if (item.text.empty()) item.text = FieldText(item_.content, item_.content_kind);
    item.published = ItemDate();
    if (item.title.empty() && item.text.empty()) return;
    if (item.title.empty()) item.title = FirstWords(item.text);
    feed_.items.push_back(std::move(item));
  }

  const ParseLimits& limits_;
  XML_Parser parser_ = nullptr;
  std::string refusal_;
  std::optional<FeedKind> kind_;
  bool atom03_ = false;
  std::string rss_ns_;
  std::size_t depth_ = 0;
  bool in_channel_ = false;
  bool in_item_ = false;
  std::size_t item_depth_ = 0;
  Field field_ = Field::kNone;
  Markup markup_ = Markup::kPlain;
  OtherTitle other_title_ = kDcTitle;
  std::size_t field_depth_ = 0;
  std::string* target_ = nullptr;
  PendingItem item_;
  std::string channel_title_;
  TextKind channel_title_kind_;
  Feed feed_;
};

}  // namespace

ParseResult ParseFeed(std::string_view document, const ParseLimits& limits, std::string_view content_type) {
  return Reader(limits).Run(document, content_type);
}

}  // namespace gazette::feeds
