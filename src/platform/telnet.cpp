/*
 * Turns a telnet byte stream into caller data and negotiation replies, and escapes data going the
 * other way. Decode walks the input one byte at a time through a state machine and hands each
 * completed option request to Negotiate, which updates the option tables and appends any answer.
 * The parser state, pending verb and tables outlive a call, so input must arrive in order. Encode
 * keeps no state.
 */
#include "platform/telnet.h"

namespace gazette {

using namespace telnet;

namespace {

bool WeSupport(std::uint8_t option) {
  return option == kOptEcho || option == kOptSuppressGoAhead || option == kOptBinary;
}

// Echo is missing here because echoing is our side's job: a client's WILL ECHO is answered with
// DONT.
bool TheySupport(std::uint8_t option) {
  return option == kOptSuppressGoAhead || option == kOptBinary;
}

void Command(std::string& out, std::uint8_t verb, std::uint8_t option) {
  out.push_back(static_cast<char>(kIac));
  out.push_back(static_cast<char>(verb));
  out.push_back(static_cast<char>(option));
}

}  // namespace

std::string TelnetFilter::Greeting() {
  std::string out;
  for (std::uint8_t option : {kOptEcho, kOptSuppressGoAhead}) {
    ours_[option] = true;
    Command(out, kWill, option);
  }
  return out;
}

// Answers follow the rule that keeps negotiation from looping: a request for
// the state an option is already in gets no answer; a change gets one.
void TelnetFilter::Negotiate(std::uint8_t verb, std::uint8_t option, std::string& replies) {
  switch (verb) {
    case kDo:
      if (!WeSupport(option)) {
        // A refusal leaves the table untouched, so a repeated request is refused again each time.
        Command(replies, kWont, option);
      } else if (!ours_[option]) {
        ours_[option] = true;
        Command(replies, kWill, option);
      }
      break;
    case kDont:
      if (ours_[option]) {
        ours_[option] = false;
        Command(replies, kWont, option);
      }
      break;
    case kWill:
      if (!TheySupport(option)) {
        Command(replies, kDont, option);
      } else if (!theirs_[option]) {
        theirs_[option] = true;
        Command(replies, kDo, option);
      }
      break;
    case kWont:
      if (theirs_[option]) {
        theirs_[option] = false;
        Command(replies, kDont, option);
      }
      break;
    default:
      break;
  }
}

void TelnetFilter::Decode(std::string_view raw, std::string& data, std::string& replies) {
  for (const char c : raw) {
    const auto byte = static_cast<std::uint8_t>(c);
    switch (state_) {
      case State::kCarriageReturn:
        // A client not in binary mode sends a bare carriage return as CR NUL;
        // the NUL is protocol, not a key.
        state_ = State::kData;
        // Leaves the switch, dropping the NUL. Any other byte falls through as ordinary input, so
        // CR LF yields both bytes and CR 255 still starts a command.
        if (byte == 0) break;
        [[fallthrough]];
      case State::kData:
        if (byte == kIac) {
          state_ = State::kIac;
        } else {
          data.push_back(c);
          if (byte == '\r' && !theirs_[kOptBinary]) state_ = State::kCarriageReturn;
        }
        break;
      case State::kIac:
        if (byte == kIac) {
          data.push_back(c);
          state_ = State::kData;
        } else if (byte >= kWill && byte <= kDont) {
          verb_ = byte;
          state_ = State::kVerb;
        } else if (byte == kSb) {
          state_ = State::kSub;
        } else {
          state_ = State::kData;  // NOP, go-ahead, break, AYT...: nothing for the door
        }
        break;
      case State::kVerb:
        Negotiate(verb_, byte, replies);
        state_ = State::kData;
        break;
      case State::kSub:
        // Subnegotiation contents are discarded. Only 255 240 ends them; 255 followed by anything
        // else resumes skipping.
        if (byte == kIac) state_ = State::kSubIac;
        break;
      case State::kSubIac:
        state_ = byte == kSe ? State::kData : State::kSub;
        break;
    }
  }
}

void TelnetFilter::Encode(std::string_view data, std::string& wire) {
  wire.reserve(wire.size() + data.size());
  for (const char c : data) {
    wire.push_back(c);
    // For example, 65 255 66 goes out as 65 255 255 66.
    if (static_cast<std::uint8_t>(c) == kIac) wire.push_back(c);
  }
}

}  // namespace gazette
