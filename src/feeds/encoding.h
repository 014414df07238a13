// The character encoding of a feed document, and its text in UTF-8.
//
// The encoding is decided as XML served over HTTP is read: a byte order
// mark first; then the charset of the HTTP Content-Type, when the media type
// is one whose charset counts (text/*, application/xml, application/*+xml);
// then the document's own declaration; then UTF-8. An HTTP charset of UTF-8
// that the bytes belie gives way to the declaration, and bytes that nothing
// labels and that are not UTF-8 are windows-1252. Labels are read as web
// browsers read them ("ISO-8859-1" and "US-ASCII" are windows-1252,
// "GB2312" is GBK read as GB18030, "Shift_JIS" is windows-31J, ...); a label
// browsers do not know is tried with the C library's iconv as it stands.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace gazette::feeds {

struct Utf8Document {
  std::string_view text;  // the document in UTF-8, from its first non-blank character
  std::size_t lines_left_out = 0;  // line ends in the white space before it
  std::string encoding;   // what it was read as ("UTF-8", "windows-1252", "Shift_JIS", ...)
  std::string error;      // when it cannot be read: why; `text` is then empty
};

// Decides the encoding of `bytes` and gives its text in UTF-8: a view of
// `bytes` itself when it is UTF-8 already, else of `storage`, which receives
// the conversion. A byte order mark and white space before the first "<"
// are left out. Bytes that are not valid in the encoding become U+FFFD
// (except in UTF-8, whose faults the XML reader reports). Fails only for an
// encoding nothing here can read.
Utf8Document DecodeDocument(std::string_view bytes, std::string_view content_type, std::string& storage);

// `bytes` made to name the encoding that `content_type` gave it, so that it
// reads the same later without the HTTP answer (a kept copy): the
// declaration's encoding replaced, or a declaration put in front. Unchanged
// when the media type's charset does not decide the encoding.
std::string DocumentNamingItsEncoding(std::string_view bytes, std::string_view content_type);

// The charset parameter of `content_type` when its media type is one whose
// charset decides a document's encoding; empty otherwise.
std::string CharsetThatCounts(std::string_view content_type);

// The encoding a label names, as browsers read labels: its canonical name
// ("windows-1252" for "latin1"). Empty for a label browsers do not know.
std::optional<std::string_view> EncodingOfLabel(std::string_view label);

// The character windows-1252 gives byte 0x80 to 0x9F (a C1 control where
// it gives none, as browsers read it).
char32_t Windows1252High(unsigned char byte);

}  // namespace gazette::feeds
