// The telnet layer given arbitrary bytes from the caller's socket: whatever
// the protocol holds, decoding is the same cut at any point, every command
// earns at most one answer (no negotiation storm), and data sent through the
// encoder comes back out of the decoder unchanged.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "fuzz_common.h"
#include "platform/telnet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using gazette::TelnetFilter;
  FuzzedDataProvider in(data, size);
  const std::size_t cut = in.ConsumeIntegral<std::uint16_t>();
  const std::string raw = in.ConsumeRemainingBytesAsString();
  const std::size_t split = raw.empty() ? 0 : cut % (raw.size() + 1);

  TelnetFilter whole;
  std::string wholeData;
  std::string wholeReplies;
  whole.Greeting();
  whole.Decode(raw, wholeData, wholeReplies);

  TelnetFilter parts;
  std::string partData;
  std::string partReplies;
  parts.Greeting();
  parts.Decode(std::string_view(raw).substr(0, split), partData, partReplies);
  parts.Decode(std::string_view(raw).substr(split), partData, partReplies);
  FUZZ_CHECK(partData == wholeData);
  FUZZ_CHECK(partReplies == wholeReplies);

  // An answer is three bytes, and only a command (IAC and a verb, three
  // bytes or more) is answered.
  FUZZ_CHECK(wholeReplies.size() <= raw.size());
  FUZZ_CHECK(wholeData.size() <= raw.size());

  // Data of the door's own, carriage returns aside (a client's CR NUL is
  // protocol), goes through encoder and decoder unchanged.
  std::string text = raw;
  for (char& c : text) {
    if (c == '\r') c = '\n';
  }
  std::string wire;
  TelnetFilter::Encode(text, wire);
  TelnetFilter fresh;
  std::string back;
  std::string replies;
  fresh.Decode(wire, back, replies);
  FUZZ_CHECK(back == text);
  FUZZ_CHECK(replies.empty());
  return 0;
}
