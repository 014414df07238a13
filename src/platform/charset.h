// The caller's character set. The door thinks in code page 437 bytes; a
// caller whose terminal speaks UTF-8 gets every byte 128-255 as the UTF-8 of
// its PC glyph, and what such a caller types is turned back into code page
// 437. This is one stage on the caller link's path, between the door's
// bytes and the link, and knows nothing of either side.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace gazette {

enum class CallerCharset {
  kCp437,  // bytes as the door writes them
  kUtf8,   // converted both ways
  kAuto,   // decided by asking the caller's terminal (terminal detection)
};

// "cp437", "utf8" (or "utf-8"), "auto", in any case; empty for anything else.
std::optional<CallerCharset> ParseCharset(std::string_view text);

class CharsetStage {
 public:
  // kAuto passes bytes unchanged until terminal detection decides.
  void Set(CallerCharset charset);
  bool Converts() const { return utf8_; }

  // The door's code page 437 `text` as it goes to the caller, appended to
  // `wire`. Control codes (0-31, 127) stay what they are: they steer the
  // terminal and are not glyphs there.
  void Encode(std::string_view text, std::string& wire) const;

  // One byte from the caller. Appends the code page 437 character it
  // completes to `out` (nothing while a UTF-8 sequence is still open). A
  // character code page 437 does not have, or a broken sequence, gives "?".
  void Decode(std::uint8_t byte, std::string& out);

  // Forgets a sequence that was open (the caller's input was flushed).
  void Reset() { need_ = 0; }

 private:
  void Finish(std::string& out);

  bool utf8_ = false;
  int need_ = 0;         // continuation bytes still expected
  int length_ = 0;       // bytes of the open sequence
  char32_t point_ = 0;   // its code point so far
};

}  // namespace gazette
