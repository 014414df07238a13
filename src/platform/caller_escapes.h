// What the caller's terminal sends that is not typing: the escape sequences
// of cursor and function keys (ESC [ A, ESC O P, ESC [ 1 5 ~, the Linux
// console's ESC [ [ A), Alt with a key (ESC x), and the answers to terminal
// queries (a cursor report ESC [ 12;40 R arriving late, ESC ] ... BEL,
// ESC P ... ESC \). The filter is fed the caller's bytes one by one and
// says which belong to such a sequence, so that a prompt neither echoes
// "[A" nor takes it as an answer.
//
// A sequence is only ever recognised from bytes already received: nothing
// waits for the rest of one. A lone ESC is swallowed like the rest (it is no
// key at a prompt); a sequence split across reads is still recognised when
// its next byte comes within kSequenceGapMs; after that gap the next byte is
// judged on its own, so a key typed after a lone ESC counts.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gazette {

class CallerEscapes {
 public:
  static constexpr std::int64_t kSequenceGapMs = 500;
  // Longest sequence taken as one; a longer one ends there.
  static constexpr std::size_t kLongestControl = 64;
  static constexpr std::size_t kLongestString = 1024;

  // True when `byte`, received at `nowMs` (milliseconds of any steady
  // count), is part of an escape sequence and is no key.
  bool Swallow(std::uint8_t byte, std::int64_t nowMs);

  // Whether a sequence is under way.
  bool InSequence() const { return state_ != State::kGround; }

 private:
  enum class State {
    kGround,
    kEscape,        // ESC seen
    kIntermediate,  // ESC and 0x20-0x2F bytes: ESC ( B and the like
    kControl,       // ESC [ (CSI) or ESC O (SS3): parameters to a final byte
    kLinuxKey,      // ESC [ [: one more byte
    kString,        // ESC ] / P / _ / ^ / X: to BEL or ESC backslash
    kStringEscape,  // ESC inside a string
  };
  bool Step(std::uint8_t byte);

  State state_ = State::kGround;
  std::size_t length_ = 0;
  std::int64_t last_ms_ = 0;
};

}  // namespace gazette
