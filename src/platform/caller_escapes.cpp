#include "platform/caller_escapes.h"

namespace gazette {

namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kBel = 0x07;

bool IsParameter(std::uint8_t b) { return b >= 0x30 && b <= 0x3F; }
bool IsIntermediate(std::uint8_t b) { return b >= 0x20 && b <= 0x2F; }
bool IsFinal(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }

}  // namespace

bool CallerEscapes::Swallow(std::uint8_t byte, std::int64_t nowMs) {
  // Too long after the last byte of a sequence: that sequence is over (a
  // lone ESC), and this byte is judged afresh.
  if (state_ != State::kGround && (nowMs - last_ms_ > kSequenceGapMs || nowMs < last_ms_)) {
    state_ = State::kGround;
  }
  const bool swallowed = Step(byte);
  if (swallowed) last_ms_ = nowMs;
  return swallowed;
}

// One byte through the sequence grammar; true when it belongs to a sequence.
bool CallerEscapes::Step(std::uint8_t byte) {
  ++length_;
  switch (state_) {
    case State::kGround:
      if (byte != kEsc) return false;
      state_ = State::kEscape;
      length_ = 1;
      return true;
    case State::kEscape:
      if (byte == '[' || byte == 'O') {
        state_ = State::kControl;
        return true;
      }
      if (byte == ']' || byte == 'P' || byte == '_' || byte == '^' || byte == 'X') {
        state_ = State::kString;
        return true;
      }
      // ESC ESC [ A is Alt with a cursor key.
      if (byte == kEsc) return true;
      if (IsIntermediate(byte)) {
        state_ = State::kIntermediate;
        return true;
      }
      if (byte >= 0x30 && byte <= 0x7E) {
        // Alt with a key, or a two-byte sequence.
        state_ = State::kGround;
        return true;
      }
      // A control character (Enter) or a byte above ASCII after a lone ESC
      // is the caller's own.
      state_ = State::kGround;
      return false;
    case State::kIntermediate:
      if (IsIntermediate(byte) && length_ < kLongestControl) return true;
      state_ = State::kGround;
      return byte >= 0x30 && byte <= 0x7E;
    case State::kControl:
      if (length_ == 3 && byte == '[') {
        state_ = State::kLinuxKey;
        return true;
      }
      if ((IsParameter(byte) || IsIntermediate(byte)) && length_ < kLongestControl) return true;
      state_ = State::kGround;
      return IsFinal(byte);
    case State::kLinuxKey:
      state_ = State::kGround;
      return IsFinal(byte);
    case State::kString:
      if (byte == kBel) {
        state_ = State::kGround;
      } else if (byte == kEsc) {
        state_ = State::kStringEscape;
      } else if (length_ >= kLongestString) {
        state_ = State::kGround;
      }
      return true;
    case State::kStringEscape:
      // ESC \ ends the string; anything else after an ESC inside it ends
      // the string too, and that byte is no key either.
      state_ = State::kGround;
      return true;
  }
  return false;
}

}  // namespace gazette
