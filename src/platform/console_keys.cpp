/*
 * Turns what a terminal sends for a key into the door's PC key strings. Escape sequences and Alt
 * keys go through fixed scan code tables to Extended, which builds the two-character form, while
 * plain bytes pass nearly unchanged. An empty result means the input is not a key known here. The
 * functions keep no state between calls.
 */
#include "platform/console_keys.h"

#include <cstdint>

namespace gazette {

namespace {

// The braces build the string from two characters, so the leading zero is kept; a C string literal
// would end at it.
std::string Extended(std::uint8_t scanCode) { return std::string{'\0', static_cast<char>(scanCode)}; }

// Scan codes of the letter keys, A to Z, and of the digit row, 1 to 0.
constexpr std::uint8_t kLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                          0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                          0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

struct SequenceEntry {
  std::string_view sequence;  // after ESC
  std::uint8_t scan;
};

constexpr SequenceEntry kSequences[] = {
    {"[A", 0x48},   {"[B", 0x50},   {"[C", 0x4D},   {"[D", 0x4B},   {"[H", 0x47},   {"[F", 0x4F},
    {"OA", 0x48},   {"OB", 0x50},   {"OC", 0x4D},   {"OD", 0x4B},   {"OH", 0x47},   {"OF", 0x4F},
    {"OP", 0x3B},   {"OQ", 0x3C},   {"OR", 0x3D},   {"OS", 0x3E},   {"[1~", 0x47},  {"[7~", 0x47},
    {"[4~", 0x4F},  {"[8~", 0x4F},  {"[2~", 0x52},  {"[3~", 0x53},  {"[5~", 0x49},  {"[6~", 0x51},
    {"[11~", 0x3B}, {"[12~", 0x3C}, {"[13~", 0x3D}, {"[14~", 0x3E}, {"[15~", 0x3F}, {"[17~", 0x40},
    {"[18~", 0x41}, {"[19~", 0x42}, {"[20~", 0x43}, {"[21~", 0x44}, {"[23~", 0x85}, {"[24~", 0x86},
    {"[[A", 0x3B},  {"[[B", 0x3C},  {"[[C", 0x3D},  {"[[D", 0x3E},  {"[[E", 0x3F},  {"[Z", 0x0F},
};

}  // namespace

std::string PcKeyFromEscapeSequence(std::string_view afterEscape) {
  // The whole sequence must match, so "[1" does not find "[11~".
  for (const SequenceEntry& e : kSequences) {
    if (e.sequence == afterEscape) return Extended(e.scan);
  }
  return {};
}

std::string PcAltKey(int ch) {
  // Both cases share one entry: 'x' and 'X' give index 23, 0x2D.
  if (ch >= 'a' && ch <= 'z') return Extended(kLetterScan[ch - 'a']);
  if (ch >= 'A' && ch <= 'Z') return Extended(kLetterScan[ch - 'A']);
  // Alt with 1-9 and 0 has scan codes 0x78-0x81 on the PC.
  if (ch >= '1' && ch <= '9') return Extended(static_cast<std::uint8_t>(0x78 + (ch - '1')));
  // Zero follows nine on the digit row, where '9' gives 0x80.
  if (ch == '0') return Extended(0x81);
  return {};
}

std::string PcPlainKey(int ch) {
  if (ch == 127) return "\b";
  if (ch < 0 || ch > 255) return {};
  // Built by count, so byte 0 still gives one character.
  return std::string(1, static_cast<char>(ch));
}

}  // namespace gazette
