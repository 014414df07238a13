#include <array>
#include <cstring>

#include "base/error_codes.h"
#include "platform/file_system.h"

namespace gazette {

namespace {

// A DOS line is at most a BASIC string; anything longer is a damaged file,
// and refusing it keeps a file without line ends from eating all memory.
constexpr std::size_t kMaxLineLength = 32767;

[[noreturn]] void Fail(int code, std::string detail) { throw FileError{code, std::move(detail), false}; }

// The first CR, LF or Ctrl-Z in [from, to), or `to`.
const char* LineMarkIn(const char* from, const char* to) {
  const char* stop = to;
  for (const char mark : {'\r', '\n', '\x1a'}) {
    if (const void* hit = std::memchr(from, mark, static_cast<std::size_t>(stop - from))) {
      stop = static_cast<const char*>(hit);
    }
  }
  return stop;
}

}  // namespace

struct TextFileReader::Impl {
  std::unique_ptr<ByteSource> source;  // null once closed
  std::string path;
  std::string firstLineEnd;
  unsigned owner = 0;
  std::array<char, 4096> buffer{};
  std::size_t start = 0;
  std::size_t end = 0;
  bool eof = false;  // the source is exhausted or a Ctrl-Z was seen

  void RequireOpen() const {
    if (!source) Fail(error::kBadFileNumber, "read after close: " + path);
  }

  // The next byte without taking it; empty at the end of the file.
  std::optional<char> Peek() {
    if (start == end && !eof) Fill();
    if (start == end) return std::nullopt;
    if (buffer[start] == '\x1a') {
      eof = true;
      start = end;
      return std::nullopt;
    }
    return buffer[start];
  }

  void Fill() {
    RequireOpen();
    const std::size_t n = source->Read(buffer.data(), buffer.size());
    start = 0;
    end = n;
    if (n == 0) eof = true;
  }

  // Takes the line end `end` (CR, LF) that Peek just showed, with the LF of
  // a CR LF, and notes the first line end of the file.
  void TakeLineEnd(char mark) {
    ++start;
    const bool crLf = mark == '\r' && Peek() == '\n';
    if (crLf) ++start;
    if (firstLineEnd.empty()) firstLineEnd = crLf ? "\r\n" : std::string(1, mark);
  }
};

TextFileReader::TextFileReader(std::unique_ptr<ByteSource> source, std::string shownPath, unsigned owner)
    : impl_(std::make_unique<Impl>()) {
  impl_->source = std::move(source);
  impl_->path = std::move(shownPath);
  impl_->owner = owner;
}

TextFileReader::~TextFileReader() = default;
TextFileReader::TextFileReader(TextFileReader&&) noexcept = default;
TextFileReader& TextFileReader::operator=(TextFileReader&&) noexcept = default;

unsigned TextFileReader::Owner() const { return impl_->owner; }

std::optional<std::string> TextFileReader::ReadLine() {
  Impl& in = *impl_;
  in.RequireOpen();
  if (!in.Peek()) return std::nullopt;
  std::string line;
  // The buffer is taken a run at a time, up to the next CR, LF or Ctrl-Z:
  // a long category is read line after line for every screen.
  while (in.Peek()) {
    const char* from = in.buffer.data() + in.start;
    const char* to = in.buffer.data() + in.end;
    const char* stop = LineMarkIn(from, to);
    const auto run = static_cast<std::size_t>(stop - from);
    if (line.size() + run > kMaxLineLength) Fail(error::kOutOfStringSpace, "line too long in " + in.path);
    line.append(from, run);
    in.start += run;
    if (stop == to || *stop == '\x1a') continue;  // refill, or Peek ends the file
    in.TakeLineEnd(*stop);
    return line;
  }
  return line;
}

std::optional<std::string> TextFileReader::ReadLinePart(std::size_t maxLength, bool& ended) {
  std::string part;
  if (!ReadLinePart(maxLength, ended, part)) return std::nullopt;
  return part;
}

bool TextFileReader::ReadLinePart(std::size_t maxLength, bool& ended, std::string& part) {
  Impl& in = *impl_;
  in.RequireOpen();
  ended = false;
  part.clear();
  if (!in.Peek()) return false;
  if (maxLength == 0) maxLength = 1;
  while (std::optional<char> c = in.Peek()) {
    if (*c == '\n' || *c == '\r') {
      in.TakeLineEnd(*c);
      ended = true;
      return true;
    }
    if (part.size() == maxLength) return true;
    // A run up to the next CR, LF or Ctrl-Z, the part's end or the buffer's
    // end, taken at once; *c itself is none of them.
    const char* from = in.buffer.data() + in.start;
    const char* to = from + std::min(in.end - in.start, maxLength - part.size());
    const char* stop = LineMarkIn(from, to);
    part.append(from, static_cast<std::size_t>(stop - from));
    in.start += static_cast<std::size_t>(stop - from);
  }
  // The file (or a Ctrl-Z) ends the last line.
  ended = true;
  return true;
}

std::string TextFileReader::ReadLineOrFail() {
  std::optional<std::string> line = ReadLine();
  if (!line) Fail(error::kInputPastEnd, "input past end of " + impl_->path);
  return std::move(*line);
}

std::vector<std::string> TextFileReader::ReadLines(std::size_t maxLines) {
  std::vector<std::string> lines;
  while (lines.size() < maxLines) {
    std::optional<std::string> line = ReadLine();
    if (!line) break;
    lines.push_back(std::move(*line));
  }
  return lines;
}

bool TextFileReader::AtEnd() {
  if (!impl_->source) return true;
  return !impl_->Peek();
}

const std::string& TextFileReader::FirstLineEnd() const { return impl_->firstLineEnd; }

void TextFileReader::Close() { impl_->source.reset(); }

}  // namespace gazette
