// The caller's character-set stage given arbitrary bytes: whatever a UTF-8
// caller sends, the door gets at most one character per byte and never a
// control code the caller did not send itself, and every text of the door's
// comes back through encoder and decoder unchanged. The command line is fed
// the same bytes as arguments and must give a verdict, never a crash.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "door/command_line.h"
#include "fuzz_common.h"
#include "platform/charset.h"

namespace {

std::size_t Controls(const std::string& text) {
  std::size_t count = 0;
  for (char c : text) count += static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace gazette;
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  CharsetStage stage;
  stage.Set(CallerCharset::kUtf8);
  std::string decoded;
  for (char c : bytes) stage.Decode(static_cast<std::uint8_t>(c), decoded);
  FUZZ_CHECK(decoded.size() <= bytes.size());
  FUZZ_CHECK(Controls(decoded) == Controls(bytes));

  std::string wire;
  stage.Encode(bytes, wire);
  CharsetStage back;
  back.Set(CallerCharset::kUtf8);
  std::string again;
  for (char c : wire) back.Decode(static_cast<std::uint8_t>(c), again);
  FUZZ_CHECK(again == bytes);

  FuzzedDataProvider in(data, size);
  std::vector<std::string> arguments;
  while (in.remaining_bytes() > 0 && arguments.size() < 16) {
    arguments.push_back(in.ConsumeRandomLengthString(64));
  }
  const CommandLine line = ParseCommandLine(arguments);
  FUZZ_CHECK(line.problem.empty() || line.tail.empty());
  if (line.node) FUZZ_CHECK(*line.node >= 1 && *line.node <= 32767);
  if (line.charset) FUZZ_CHECK(ParseCharset(*line.charset).has_value());
  return 0;
}
