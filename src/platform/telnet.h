// The telnet protocol layer of a telnet:N link. Incoming bytes are split into
// the caller's data and protocol; protocol never reaches the door, and option
// requests get the answers that keep both sides in step (we echo and suppress
// go-ahead, and agree to binary transmission; every other option is refused).
// Outgoing data has its byte 255 doubled. No I/O here: bytes in, bytes out.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace gazette {

namespace telnet {
inline constexpr std::uint8_t kIac = 255;
inline constexpr std::uint8_t kDont = 254;
inline constexpr std::uint8_t kDo = 253;
inline constexpr std::uint8_t kWont = 252;
inline constexpr std::uint8_t kWill = 251;
inline constexpr std::uint8_t kSb = 250;
inline constexpr std::uint8_t kSe = 240;
inline constexpr std::uint8_t kOptBinary = 0;
inline constexpr std::uint8_t kOptEcho = 1;
inline constexpr std::uint8_t kOptSuppressGoAhead = 3;
}  // namespace telnet

class TelnetFilter {
 public:
  // The negotiation a telnet server opens with: it will echo and will not
  // send go-ahead, which puts the caller's client into character mode.
  // Marks both options as ours, so the client's agreement needs no answer.
  std::string Greeting();

  // Splits `raw` from the socket: the caller's data is appended to `data`,
  // answers to option requests to `replies`. A command split across calls
  // is completed by the next call.
  void Decode(std::string_view raw, std::string& data, std::string& replies);

  // `data` as it goes on the wire (byte 255 doubled), appended to `wire`.
  static void Encode(std::string_view data, std::string& wire);

  bool LocalOption(std::uint8_t option) const { return ours_[option]; }
  bool RemoteOption(std::uint8_t option) const { return theirs_[option]; }

 private:
  void Negotiate(std::uint8_t verb, std::uint8_t option, std::string& replies);

  enum class State { kData, kIac, kVerb, kSub, kSubIac, kCarriageReturn };
  State state_ = State::kData;
  std::uint8_t verb_ = 0;
  std::array<bool, 256> ours_{};
  std::array<bool, 256> theirs_{};
};

}  // namespace gazette
