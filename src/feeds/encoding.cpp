#include "feeds/encoding.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "feeds/code_page.h"

namespace gazette::feeds {

namespace {

// The encodings browsers know, each with its labels and the name the C
// library's iconv gives it. Where a browser reads a label as a superset (GBK
// as GB18030, EUC-KR as the Windows code page, Shift_JIS as windows-31J),
// iconv is asked for that superset.
struct KnownEncoding {
  std::string_view name;
  std::string_view iconv_name;
  std::string_view labels;  // separated by blanks, lower case
};
constexpr KnownEncoding kKnown[] = {
    {"UTF-8", "UTF-8", "unicode-1-1-utf-8 unicode11utf8 unicode20utf8 utf-8 utf8 x-unicode20utf8"},
    {"IBM866", "IBM866", "866 cp866 csibm866 ibm866"},
    {"ISO-8859-2", "ISO-8859-2",
     "csisolatin2 iso-8859-2 iso-ir-101 iso8859-2 iso88592 iso_8859-2 iso_8859-2:1987 l2 latin2"},
    {"ISO-8859-3", "ISO-8859-3",
     "csisolatin3 iso-8859-3 iso-ir-109 iso8859-3 iso88593 iso_8859-3 iso_8859-3:1988 l3 latin3"},
    {"ISO-8859-4", "ISO-8859-4",
     "csisolatin4 iso-8859-4 iso-ir-110 iso8859-4 iso88594 iso_8859-4 iso_8859-4:1988 l4 latin4"},
    {"ISO-8859-5", "ISO-8859-5",
     "csisolatincyrillic cyrillic iso-8859-5 iso-ir-144 iso8859-5 iso88595 iso_8859-5 iso_8859-5:1988"},
    {"ISO-8859-6", "ISO-8859-6",
     "arabic asmo-708 csiso88596e csiso88596i csisolatinarabic ecma-114 iso-8859-6 iso-8859-6-e "
     "iso-8859-6-i iso-ir-127 iso8859-6 iso88596 iso_8859-6 iso_8859-6:1987"},
    {"ISO-8859-7", "ISO-8859-7",
     "csisolatingreek ecma-118 elot_928 greek greek8 iso-8859-7 iso-ir-126 iso8859-7 iso88597 "
     "iso_8859-7 iso_8859-7:1987 sun_eu_greek"},
    {"ISO-8859-8", "ISO-8859-8",
     "csiso88598e csisolatinhebrew hebrew iso-8859-8 iso-8859-8-e iso-ir-138 iso8859-8 iso88598 "
     "iso_8859-8 iso_8859-8:1988 visual"},
    {"ISO-8859-8-I", "ISO-8859-8", "csiso88598i iso-8859-8-i logical"},
    {"ISO-8859-10", "ISO-8859-10", "csisolatin6 iso-8859-10 iso-ir-157 iso8859-10 iso885910 l6 latin6"},
    {"ISO-8859-13", "ISO-8859-13", "iso-8859-13 iso8859-13 iso885913"},
    {"ISO-8859-14", "ISO-8859-14", "iso-8859-14 iso8859-14 iso885914"},
    {"ISO-8859-15", "ISO-8859-15", "csisolatin9 iso-8859-15 iso8859-15 iso885915 iso_8859-15 l9"},
    {"ISO-8859-16", "ISO-8859-16", "iso-8859-16"},
    {"KOI8-R", "KOI8-R", "cskoi8r koi koi8 koi8-r koi8_r"},
    {"KOI8-U", "KOI8-U", "koi8-ru koi8-u"},
    {"macintosh", "MACINTOSH", "csmacintosh mac macintosh x-mac-roman"},
    {"windows-874", "CP874", "dos-874 iso-8859-11 iso8859-11 iso885911 tis-620 windows-874"},
    {"windows-1250", "CP1250", "cp1250 windows-1250 x-cp1250"},
    {"windows-1251", "CP1251", "cp1251 windows-1251 x-cp1251"},
    {"windows-1252", "CP1252",
     "ansi_x3.4-1968 ascii cp1252 cp819 csisolatin1 ibm819 iso-8859-1 iso-ir-100 iso8859-1 iso88591 "
     "iso_8859-1 iso_8859-1:1987 l1 latin1 us-ascii windows-1252 x-cp1252"},
    {"windows-1253", "CP1253", "cp1253 windows-1253 x-cp1253"},
    {"windows-1254", "CP1254",
     "cp1254 csisolatin5 iso-8859-9 iso-ir-148 iso8859-9 iso88599 iso_8859-9 iso_8859-9:1989 l5 "
     "latin5 windows-1254 x-cp1254"},
    {"windows-1255", "CP1255", "cp1255 windows-1255 x-cp1255"},
    {"windows-1256", "CP1256", "cp1256 windows-1256 x-cp1256"},
    {"windows-1257", "CP1257", "cp1257 windows-1257 x-cp1257"},
    {"windows-1258", "CP1258", "cp1258 windows-1258 x-cp1258"},
    {"x-mac-cyrillic", "MAC-CYRILLIC", "x-mac-cyrillic x-mac-ukrainian"},
    {"GBK", "GB18030",
     "chinese csgb2312 csiso58gb231280 gb2312 gb_2312 gb_2312-80 gbk iso-ir-58 x-gbk"},
    {"gb18030", "GB18030", "gb18030"},
    {"Big5", "BIG5-HKSCS", "big5 big5-hkscs cn-big5 csbig5 x-x-big5"},
    {"EUC-JP", "EUC-JP", "cseucpkdfmtjapanese euc-jp x-euc-jp"},
    {"ISO-2022-JP", "ISO-2022-JP", "csiso2022jp iso-2022-jp"},
    {"Shift_JIS", "CP932", "csshiftjis ms932 ms_kanji shift-jis shift_jis sjis windows-31j x-sjis"},
    {"EUC-KR", "CP949",
     "cseuckr csksc56011987 euc-kr iso-ir-149 korean ks_c_5601-1987 ks_c_5601-1989 ksc5601 ksc_5601 "
     "windows-949"},
    {"UTF-16BE", "UTF-16BE", "unicodefffe utf-16be"},
    {"UTF-16LE", "UTF-16LE", "csunicode iso-10646-ucs-2 ucs-2 unicode unicodefeff utf-16 utf-16le"},
    // Browsers read these as nothing at all (they hid markup in plain ASCII
    // from filters); here, where no script runs, iconv reads them.
    {"ISO-2022-KR", "ISO-2022-KR", "csiso2022kr iso-2022-kr"},
    {"ISO-2022-CN", "ISO-2022-CN", "iso-2022-cn"},
    {"ISO-2022-CN-EXT", "ISO-2022-CN-EXT", "iso-2022-cn-ext"},
};

constexpr char32_t kReplacement = 0xFFFD;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

const KnownEncoding* KnownOfLabel(std::string_view label) {
  const std::string wanted = Lower(TrimBlanks(label));
  if (wanted.empty()) return nullptr;
  for (const KnownEncoding& known : kKnown) {
    std::string_view rest = known.labels;
    while (!rest.empty()) {
      const std::size_t blank = rest.find(' ');
      const std::string_view one = rest.substr(0, blank);
      if (one == wanted) return &known;
      rest = blank == std::string_view::npos ? std::string_view{} : rest.substr(blank + 1);
    }
  }
  return nullptr;
}

// How the first characters are laid out in bytes, which is all that can be
// known before the encoding is: as in ASCII, or in 16 or 32-bit units.
enum class Width { kBytes, kUtf16Le, kUtf16Be, kUtf32Le, kUtf32Be };

Width WidthOfStart(std::string_view bytes) {
  if (bytes.size() < 4) return Width::kBytes;
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (b(0) != 0 && b(1) == 0 && b(2) == 0 && b(3) == 0) return Width::kUtf32Le;
  if (b(0) == 0 && b(1) == 0 && b(2) == 0 && b(3) != 0) return Width::kUtf32Be;
  if (b(0) != 0 && b(1) == 0 && b(2) != 0 && b(3) == 0) return Width::kUtf16Le;
  if (b(0) == 0 && b(1) != 0 && b(2) == 0 && b(3) != 0) return Width::kUtf16Be;
  return Width::kBytes;
}

std::string_view NameOfWidth(Width width) {
  switch (width) {
    case Width::kUtf16Le: return "UTF-16LE";
    case Width::kUtf16Be: return "UTF-16BE";
    case Width::kUtf32Le: return "UTF-32LE";
    case Width::kUtf32Be: return "UTF-32BE";
    case Width::kBytes: break;
  }
  return "UTF-8";
}

struct Bom {
  std::string_view encoding;
  std::size_t length = 0;
};

Bom BomOf(std::string_view bytes) {
  const auto starts = [&](std::string_view mark) { return bytes.substr(0, mark.size()) == mark; };
  using namespace std::string_view_literals;
  if (starts("\xEF\xBB\xBF"sv)) return {"UTF-8", 3};
  if (starts("\x00\x00\xFE\xFF"sv)) return {"UTF-32BE", 4};
  if (starts("\xFF\xFE\x00\x00"sv)) return {"UTF-32LE", 4};
  if (starts("\xFE\xFF"sv)) return {"UTF-16BE", 2};
  if (starts("\xFF\xFE"sv)) return {"UTF-16LE", 2};
  return {};
}

// The start of the document as ASCII, one character from each unit of
// `width` (enough to read a declaration before the encoding is known).
std::string AsciiStart(std::string_view bytes, Width width) {
  std::size_t unit = 1, low = 0;
  switch (width) {
    case Width::kBytes: break;
    case Width::kUtf16Le: unit = 2; break;
    case Width::kUtf16Be: unit = 2, low = 1; break;
    case Width::kUtf32Le: unit = 4; break;
    case Width::kUtf32Be: unit = 4, low = 3; break;
  }
  std::string out;
  for (std::size_t i = 0; i + unit <= bytes.size() && out.size() < 512; i += unit) {
    out += bytes[i + low];
  }
  return out;
}

// Where the declaration's encoding value is in `start` (the document from
// its "<?xml"), and where the declaration ends.
struct Declaration {
  bool present = false;
  std::size_t end = 0;           // after "?>"
  std::size_t version_end = 0;   // after the version's closing quote, 0 when none
  std::size_t value_begin = 0;   // of the encoding's value, 0 when none
  std::size_t value_end = 0;
};

Declaration ReadDeclaration(std::string_view start) {
  Declaration d;
  if (start.substr(0, 5) != "<?xml" || start.size() < 6 || !IsBlank(start[5])) return d;
  const std::size_t close = start.find("?>");
  if (close == std::string_view::npos) return d;
  d.present = true;
  d.end = close + 2;
  const std::string_view inside = start.substr(0, close);
  // Pseudo-attributes: name, blanks, "=", blanks, a quoted value.
  std::size_t i = 5;
  while (i < inside.size()) {
    while (i < inside.size() && IsBlank(inside[i])) ++i;
    const std::size_t name_begin = i;
    while (i < inside.size() && !IsBlank(inside[i]) && inside[i] != '=') ++i;
    const std::string_view name = inside.substr(name_begin, i - name_begin);
    while (i < inside.size() && IsBlank(inside[i])) ++i;
    if (i >= inside.size() || inside[i] != '=') break;
    ++i;
    while (i < inside.size() && IsBlank(inside[i])) ++i;
    if (i >= inside.size() || (inside[i] != '"' && inside[i] != '\'')) break;
    const char quote = inside[i++];
    const std::size_t value_begin = i;
    const std::size_t value_end = inside.find(quote, i);
    if (value_end == std::string_view::npos) break;
    i = value_end + 1;
    if (name == "version") d.version_end = i;
    if (name == "encoding") {
      d.value_begin = value_begin;
      d.value_end = value_end;
    }
  }
  return d;
}

std::size_t LeadingBlanks(std::string_view text) {
  std::size_t n = 0;
  while (n < text.size() && IsBlank(text[n])) ++n;
  return n;
}

bool IsUtf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const Utf8Char c = DecodeUtf8At(bytes, i);
    if (!c.good) return false;
    i += c.length;
  }
  return true;
}

bool IsWide(std::string_view name) { return name.substr(0, 6) == "UTF-16" || name.substr(0, 6) == "UTF-32"; }

// A label as iconv may be given it: no options ("//IGNORE"), nothing odd.
bool SafeForIconv(std::string_view label) {
  if (label.empty() || label.size() > 40) return false;
  for (char c : label) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_' || c == '.' || c == ':';
    if (!ok) return false;
  }
  return true;
}

bool IconvKnows(const std::string& name) {
  const iconv_t cd = iconv_open("UTF-8", name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  iconv_close(cd);
  return true;
}

// The encoding a label names: a browser's reading, else iconv's own name
// when iconv knows the label. Empty when neither does.
struct Chosen {
  std::string name;   // shown and written back into a kept copy
  std::string iconv;  // given to iconv
};
std::optional<Chosen> ChooseForLabel(std::string_view label) {
  if (const KnownEncoding* known = KnownOfLabel(label)) {
    return Chosen{std::string(known->name), std::string(known->iconv_name)};
  }
  const std::string_view trimmed = TrimBlanks(label);
  if (!SafeForIconv(trimmed)) return std::nullopt;
  std::string upper(trimmed);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (!IconvKnows(upper)) return std::nullopt;
  return Chosen{upper, upper};
}

struct Decision {
  Chosen chosen;
  std::size_t skip = 0;      // bytes of a byte order mark
  bool from_http = false;
  std::string error;
};

Decision Decide(std::string_view bytes, std::string_view content_type) {
  Decision decision;
  if (const Bom bom = BomOf(bytes); bom.length > 0) {
    decision.chosen = Chosen{std::string(bom.encoding), std::string(bom.encoding)};
    decision.skip = bom.length;
    return decision;
  }
  const Width width = WidthOfStart(bytes);
  // Bytes that are plainly 16 or 32-bit units are read as such whatever
  // the labels say: a label of another width cannot be right.
  const auto fits = [&](const Chosen& chosen) { return IsWide(chosen.name) == (width != Width::kBytes); };
  const auto by_width = [&] {
    const std::string name(NameOfWidth(width));
    return Chosen{name, name};
  };
  if (const std::string charset = CharsetThatCounts(content_type); !charset.empty()) {
    // Many servers say UTF-8 of everything they send: where the bytes are
    // not UTF-8, the document's own declaration is the better word.
    auto chosen = ChooseForLabel(charset);
    if (chosen && chosen->name == "UTF-8" && !IsUtf8(bytes)) chosen.reset();
    if (chosen && fits(*chosen)) {
      if (width != Width::kBytes) chosen = by_width();
      decision.chosen = *chosen;
      decision.from_http = true;
      return decision;
    }
  }
  const std::string start = AsciiStart(bytes, width);
  const Declaration declaration = ReadDeclaration(start.substr(LeadingBlanks(start)));
  if (declaration.value_begin > 0) {
    const std::size_t at = LeadingBlanks(start) + declaration.value_begin;
    const std::string label = start.substr(at, declaration.value_end - declaration.value_begin);
    auto chosen = ChooseForLabel(label);
    if (!chosen) {
      decision.error = "the encoding \"" + label.substr(0, 40) + "\" is not known";
      return decision;
    }
    // A document in bytes that calls itself UTF-16 is UTF-8, as browsers
    // read it; one in wide units is read in the width and order it has.
    if (width != Width::kBytes) {
      chosen = by_width();
    } else if (!fits(*chosen)) {
      chosen = Chosen{"UTF-8", "UTF-8"};
    }
    decision.chosen = *chosen;
    return decision;
  }
  decision.chosen = by_width();
  // Nothing names the encoding and the bytes are not UTF-8: they are read
  // as browsers read unlabelled Western text, rather than not at all.
  if (width == Width::kBytes && !IsUtf8(bytes)) decision.chosen = Chosen{"windows-1252", "CP1252"};
  return decision;
}

void ConvertWindows1252(std::string_view bytes, std::string& out) {
  out.reserve(bytes.size() + bytes.size() / 8);
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out += c;
    } else {
      AppendUtf8(out, byte < 0xA0 ? Windows1252High(byte) : static_cast<char32_t>(byte));
    }
  }
}

std::size_t UnitOf(std::string_view name) {
  if (name.substr(0, 6) == "UTF-16") return 2;
  if (name.substr(0, 6) == "UTF-32") return 4;
  return 1;
}

bool ConvertWithIconv(std::string_view bytes, const Chosen& chosen, std::string& out) {
  const iconv_t cd = iconv_open("UTF-8", chosen.iconv.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  const std::size_t unit = UnitOf(chosen.name);
  std::array<char, 16384> buffer;
  // iconv takes a non-const input pointer; it only reads through it.
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  out.reserve(bytes.size() + bytes.size() / 2);
  while (true) {
    char* to = buffer.data();
    std::size_t to_left = buffer.size();
    const std::size_t done = in_left == 0 ? iconv(cd, nullptr, nullptr, &to, &to_left)
                                          : iconv(cd, &in, &in_left, &to, &to_left);
    const int why = errno;
    out.append(buffer.data(), buffer.size() - to_left);
    if (done != static_cast<std::size_t>(-1)) {
      if (in_left == 0) break;
      continue;
    }
    if (why == E2BIG) continue;
    // A byte sequence the encoding does not have, or one cut off at the end.
    AppendUtf8(out, kReplacement);
    if (why == EINVAL || in_left <= unit) break;
    in += unit;
    in_left -= unit;
  }
  iconv_close(cd);
  return true;
}

// The bytes of `name` for a declaration: what the decision reads back.
std::string Quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

}  // namespace

char32_t Windows1252High(unsigned char byte) {
  static constexpr char32_t kHigh[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  if (byte < 0x80 || byte >= 0xA0) return byte;
  return kHigh[byte - 0x80];
}

std::optional<std::string_view> EncodingOfLabel(std::string_view label) {
  if (const KnownEncoding* known = KnownOfLabel(label)) return known->name;
  return std::nullopt;
}

std::string CharsetThatCounts(std::string_view content_type) {
  const std::size_t semicolon = content_type.find(';');
  const std::string type = Lower(TrimBlanks(content_type.substr(0, semicolon)));
  const bool counts = type.substr(0, 5) == "text/" || type == "application/xml" ||
                      (type.substr(0, 12) == "application/" && type.size() > 16 &&
                       type.substr(type.size() - 4) == "+xml");
  if (!counts || semicolon == std::string_view::npos) return {};
  std::string_view rest = content_type.substr(semicolon + 1);
  while (!rest.empty()) {
    const std::size_t next = rest.find(';');
    std::string_view parameter = TrimBlanks(rest.substr(0, next));
    rest = next == std::string_view::npos ? std::string_view{} : rest.substr(next + 1);
    const std::size_t equals = parameter.find('=');
    if (equals == std::string_view::npos || Lower(TrimBlanks(parameter.substr(0, equals))) != "charset") continue;
    std::string_view value = TrimBlanks(parameter.substr(equals + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    return std::string(TrimBlanks(value));
  }
  return {};
}

Utf8Document DecodeDocument(std::string_view bytes, std::string_view content_type, std::string& storage) {
  Utf8Document result;
  Decision decision = Decide(bytes, content_type);
  if (!decision.error.empty()) {
    result.error = std::move(decision.error);
    return result;
  }
  result.encoding = decision.chosen.name;
  const std::string_view body = bytes.substr(decision.skip);
  std::string_view text;
  if (decision.chosen.name == "UTF-8") {
    text = body;
  } else {
    storage.clear();
    if (decision.chosen.name == "windows-1252") {
      ConvertWindows1252(body, storage);
    } else if (!ConvertWithIconv(body, decision.chosen, storage)) {
      result.error = "the encoding \"" + decision.chosen.name + "\" cannot be read here";
      return result;
    }
    text = storage;
    // A byte order mark the conversion kept (UTF-16 read by the width of
    // its first characters never has one, but a label may have said so).
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  }
  const std::size_t blanks = LeadingBlanks(text);
  for (std::size_t k = 0; k < blanks; ++k) result.lines_left_out += text[k] == '\n' ? 1 : 0;
  text.remove_prefix(blanks);
  result.text = text;
  return result;
}

std::string DocumentNamingItsEncoding(std::string_view bytes, std::string_view content_type) {
  const Decision decision = Decide(bytes, content_type);
  // Wide documents are read by their units again; only a document in bytes
  // needs its encoding named.
  if (!decision.from_http || !decision.error.empty() || IsWide(decision.chosen.name)) {
    return std::string(bytes);
  }
  const std::string_view body = bytes.substr(LeadingBlanks(bytes));
  const Declaration declaration = ReadDeclaration(body);
  const std::string name = Quoted(decision.chosen.name);
  std::string out;
  out.reserve(bytes.size() + 48);
  if (!declaration.present) {
    out = "<?xml version=\"1.0\" encoding=" + name + "?>";
    out += body;
  } else if (declaration.value_begin > 0) {
    out.append(body.substr(0, declaration.value_begin - 1));
    out += name;
    out.append(body.substr(declaration.value_end + 1));
  } else {
    const std::size_t at = declaration.version_end > 0 ? declaration.version_end : 5;
    out.append(body.substr(0, at));
    out += " encoding=" + name;
    out.append(body.substr(at));
  }
  return out;
}

}  // namespace gazette::feeds
