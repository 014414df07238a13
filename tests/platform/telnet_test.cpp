/*
 * Feeds raw Telnet byte streams to a TelnetFilter and compares the two strings it splits them
 * into: data for the program and replies for the other end. The table runs single streams, while
 * the later tests keep one filter through several Decode calls, because option state and half-read
 * commands live in the filter. Decode appends to both strings, so a test must clear them before it
 * looks at one call's output alone. The last test covers the opposite direction, Encode.
 */
#include "platform/telnet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gazette {
namespace {

using namespace std::string_literals;

struct DecodeCase {
  const char* name;
  // Written as s literals where a stream holds a zero byte, which would end a plain C string.
  std::string raw;
  std::string data;
  std::string replies;
};

// The case by its name in test output, not as a dump of its bytes.
void PrintTo(const DecodeCase& c, std::ostream* out) { *out << c.name; }

class TelnetDecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(TelnetDecodeTest, SplitsDataFromProtocol) {
  const DecodeCase& c = GetParam();
  // A new filter starts with its options off; the DONT and WONT cases rely on that to get no
  // answer.
  TelnetFilter filter;
  std::string data, replies;
  filter.Decode(c.raw, data, replies);
  EXPECT_EQ(data, c.data);
  EXPECT_EQ(replies, c.replies);
}

// IAC 255, DONT 254, DO 253, WONT 252, WILL 251, SB 250, SE 240.
INSTANTIATE_TEST_SUITE_P(
    Cases, TelnetDecodeTest,
    ::testing::Values(
        DecodeCase{"PlainText", "13\r"s, "13\r"s, ""s},
        DecodeCase{"DoubledIacIsOneDataByte", "a\xff\xff" "b"s, "a\xff" "b"s, ""s},
        DecodeCase{"NopAndGoAheadVanish", "1\xff\xf1" "2\xff\xf9" "3"s, "123"s, ""s},
        DecodeCase{"DoEchoIsAccepted", "\xff\xfd\x01x"s, "x"s, "\xff\xfb\x01"s},
        DecodeCase{"DoSuppressGoAheadIsAccepted", "\xff\xfd\x03"s, ""s, "\xff\xfb\x03"s},
        DecodeCase{"DoUnknownIsRefused", "\xff\xfd\x18"s, ""s, "\xff\xfc\x18"s},
        DecodeCase{"WillWindowSizeIsRefused", "\xff\xfb\x1f"s, ""s, "\xff\xfe\x1f"s},
        DecodeCase{"WillBinaryIsAccepted", "\xff\xfb\x00"s, ""s, "\xff\xfd\x00"s},
        DecodeCase{"DontWhatIsOffNeedsNoAnswer", "\xff\xfe\x01"s, ""s, ""s},
        DecodeCase{"WontWhatIsOffNeedsNoAnswer", "\xff\xfc\x03"s, ""s, ""s},
        DecodeCase{"SubnegotiationIsSkippedWhole",
                   "A\xff\xfa\x18\x00xterm\xff\xff\x01\xff\xf0" "B"s, "AB"s, ""s},
        DecodeCase{"BareCarriageReturnLosesItsNul", "\r\x00" "1\r\n"s, "\r1\r\n"s, ""s},
        DecodeCase{"ArrowKeysAreData", "\x1b[A"s, "\x1b[A"s, ""s}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TelnetFilterTest, RequestForTheCurrentStateGetsNoSecondAnswer) {
  TelnetFilter filter;
  std::string data, replies;
  // DO 1 switches the option on and is answered WILL 1. The same DO again changes nothing and
  // stays unanswered, since two ends that answer mere confirmations can go on forever. DONT 1 is a
  // change again and gets WONT 1.
  filter.Decode("\xff\xfd\x01", data, replies);
  EXPECT_EQ(replies, "\xff\xfb\x01");
  replies.clear();
  filter.Decode("\xff\xfd\x01", data, replies);
  EXPECT_EQ(replies, "");
  filter.Decode("\xff\xfe\x01", data, replies);
  EXPECT_EQ(replies, "\xff\xfc\x01");
  EXPECT_FALSE(filter.LocalOption(telnet::kOptEcho));
}

TEST(TelnetFilterTest, GreetingOffersEchoAndSuppressGoAheadAndTheAgreementIsSilent) {
  TelnetFilter filter;
  EXPECT_EQ(filter.Greeting(), "\xff\xfb\x01\xff\xfb\x03");
  std::string data, replies;
  // These DOs agree to the offers the greeting made, so they switch both options on without a
  // reply.
  filter.Decode("\xff\xfd\x01\xff\xfd\x03", data, replies);
  EXPECT_EQ(replies, "");
  EXPECT_TRUE(filter.LocalOption(telnet::kOptEcho));
  EXPECT_TRUE(filter.LocalOption(telnet::kOptSuppressGoAhead));
}

TEST(TelnetFilterTest, CommandsSplitAcrossReadsAreCompleted) {
  // Fifteen bytes, so the cuts run from 0 to 15, both ends included. A cut at 2 leaves a lone IAC
  // at the end of the first read, which the filter must remember until the second.
  const std::string raw = "x\xff\xfd\x01y\xff\xff\xff\xfa\x1f\x00\x50\xff\xf0z"s;
  for (std::size_t cut = 0; cut <= raw.size(); ++cut) {
    TelnetFilter filter;
    std::string data, replies;
    filter.Decode(raw.substr(0, cut), data, replies);
    filter.Decode(raw.substr(cut), data, replies);
    EXPECT_EQ(data, "xy\xffz") << "cut at " << cut;
    EXPECT_EQ(replies, "\xff\xfb\x01") << "cut at " << cut;
  }
}

TEST(TelnetFilterTest, InBinaryModeCarriageReturnNulIsData) {
  TelnetFilter filter;
  std::string data, replies;
  // WILL 0 puts the incoming side into binary mode. Without it the zero after a carriage return
  // would be dropped, as the table's bare carriage return case shows.
  filter.Decode("\xff\xfb\x00"s, data, replies);
  filter.Decode("\r\x00"s, data, replies);
  EXPECT_EQ(data, "\r\x00"s);
}

TEST(TelnetFilterTest, EncodeDoublesEveryByte255AndNothingElse) {
  struct Case {
    std::string data;
    std::string wire;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"plain\r\n", "plain\r\n"},
      {"\xff", "\xff\xff"},
      {"a\xff\xff" "b", "a\xff\xff\xff\xff" "b"},
      {"\x00\xfe\xfd"s, "\x00\xfe\xfd"s},
  };
  for (const Case& c : cases) {
    // The leading ">" shows that Encode appends to the string and leaves its contents alone.
    std::string wire = ">";
    TelnetFilter::Encode(c.data, wire);
    EXPECT_EQ(wire, ">" + c.wire);
  }
}

}  // namespace
}  // namespace gazette
