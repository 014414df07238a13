/*
 * Checks how the text of a link setting becomes a LinkChoice and how a choice becomes a link
 * object. ParseLinkSetting sorts the text into a kind and fills in the descriptor, path or host
 * and port that goes with it; a refused text gives kInvalid with a readable problem. MakeLink then
 * builds the link for a choice, including one for a refused choice that fails to open with the
 * same problem. The tests are tables of settings, and they also cover the port-to-path rule of
 * DeviceLink and the names LinkKindName gives.
 */
#include "platform/link_setting.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/device_link.h"
#include "platform/stream_link.h"

namespace gazette {
namespace {

using Kind = LinkChoice::Kind;

// Unset and empty settings both mean the serial ports. Keywords are matched in lower case only, so
// "STDIO" falls through to the last choice and is taken as a device path. Fields a kind doesn't
// use must keep their resting values, -1 for the descriptor and an empty path.
TEST(LinkSettingTest, EachSettingNamesItsLink) {
  struct Case {
    std::optional<std::string> setting;
    Kind kind;
    int fd;
    std::string path;
  };
  const std::vector<Case> cases = {
      {std::nullopt, Kind::kSerialPorts, -1, "/dev/ttyS"},
      {"", Kind::kSerialPorts, -1, "/dev/ttyS"},
      {"stdio", Kind::kStdio, -1, ""},
      {"fd:3", Kind::kDescriptor, 3, ""},
      {"fd:0", Kind::kDescriptor, 0, ""},
      {"fd:2147483647", Kind::kDescriptor, 2147483647, ""},
      {"telnet:7", Kind::kTelnet, 7, ""},
      {"/dev/ttyUSB0", Kind::kDevice, -1, "/dev/ttyUSB0"},
      {"/dev/pts/4", Kind::kDevice, -1, "/dev/pts/4"},
      {"STDIO", Kind::kDevice, -1, "STDIO"},
  };
  for (const Case& c : cases) {
    const LinkChoice choice = ParseLinkSetting(c.setting);
    EXPECT_EQ(choice.kind, c.kind) << c.setting.value_or("(unset)");
    EXPECT_EQ(choice.fd, c.fd) << c.setting.value_or("(unset)");
    EXPECT_EQ(choice.path, c.path) << c.setting.value_or("(unset)");
    EXPECT_EQ(choice.problem, "");
  }
}

// The whole text after the colon has to be a number from 0 to 2147483647. So a trailing space, a
// sign and the first value past that limit, 2147483648, are refused rather than cut short or
// wrapped.
TEST(LinkSettingTest, ABadDescriptorNumberIsRefusedWithAReason) {
  for (const char* setting : {"fd:", "fd:x", "fd:-1", "fd:3 ", "telnet:", "telnet:2147483648",
                              "fd:99999999999"}) {
    const LinkChoice choice = ParseLinkSetting(std::string(setting));
    EXPECT_EQ(choice.kind, Kind::kInvalid) << setting;
    // With no second argument the message names the setting GAZETTE_LINK and quotes the text
    // unchanged: "fd:x" gives "GAZETTE_LINK=fd:x: not a descriptor number".
    EXPECT_EQ(choice.problem, std::string("GAZETTE_LINK=") + setting + ": not a descriptor number");
    // A refused choice still yields a link object, so callers need no null check here; the reason
    // surfaces through Open and last_error like other open failures.
    auto link = MakeLink(choice);
    EXPECT_FALSE(link->Open(1, 0, 3)) << setting;
    EXPECT_FALSE(link->IsOpen());
    EXPECT_EQ(link->last_error(), choice.problem);
  }
}

// Without this rule a bare word such as "telnet" would be taken as a device path, as "STDIO" is
// above, and the user would get a puzzling open error instead of the missing part.
TEST(LinkSettingTest, ALinkWordWithoutItsNumberOrAddressIsRefused) {
  struct Case {
    const char* setting;
    const char* problem;
  };
  for (const Case& c : {Case{"telnet", "--link=telnet: telnet:N needs the descriptor number"},
                        Case{"fd", "--link=fd: fd:N needs the descriptor number"},
                        Case{"connect", "--link=connect: connect:HOST:PORT needs the host and port"},
                        Case{"telnet-connect",
                             "--link=telnet-connect: telnet-connect:HOST:PORT needs the host and port"}}) {
    // The second argument replaces the name at the front of the message, so a command line option
    // is reported under its own name.
    const LinkChoice choice = ParseLinkSetting(std::string(c.setting), "--link");
    EXPECT_EQ(choice.kind, Kind::kInvalid) << c.setting;
    EXPECT_EQ(choice.problem, c.problem);
  }
  // A device path that only ends in such a word is still a path.
  EXPECT_EQ(ParseLinkSetting(std::string("/dev/telnet")).kind, Kind::kDevice);
}

TEST(LinkSettingTest, SerialPortsFollowTheComPortNumber) {
  // With true the path is a prefix and the port number less one is appended, since COM ports count
  // from 1 and ttyS devices from 0: port 15 gives ttyS14. With false the path is used as it stands
  // for whatever port is asked.
  DeviceLink ports("/dev/ttyS", true);
  EXPECT_EQ(ports.DevicePath(1), "/dev/ttyS0");
  EXPECT_EQ(ports.DevicePath(2), "/dev/ttyS1");
  EXPECT_EQ(ports.DevicePath(15), "/dev/ttyS14");
  DeviceLink fixed("/dev/ttyUSB0", false);
  EXPECT_EQ(fixed.DevicePath(1), "/dev/ttyUSB0");
  EXPECT_EQ(fixed.DevicePath(4), "/dev/ttyUSB0");
}

TEST(LinkSettingTest, OnlyATelnetSettingMakesATelnetLink) {
  // The object MakeLink returns is a temporary that lives until the end of this statement, so the
  // raw pointer may be compared here but must not be kept.
  EXPECT_NE(dynamic_cast<TelnetLink*>(MakeLink(ParseLinkSetting(std::string("telnet:5"))).get()), nullptr);
  for (const char* setting : {"fd:5", "stdio", "/dev/null"}) {
    EXPECT_EQ(dynamic_cast<TelnetLink*>(MakeLink(ParseLinkSetting(std::string(setting))).get()), nullptr)
        << setting;
  }
}

// The refused "fd:x" is in the table too: kInvalid has the name "none", so a record can be made
// for it.
TEST(LinkSettingTest, TheCallRecordNamesEachKind) {
  struct Case {
    std::optional<std::string> setting;
    std::string name;
  };
  const std::vector<Case> cases = {
      {std::nullopt, "serial"},          {std::string("stdio"), "stdio"},
      {std::string("fd:5"), "descriptor"}, {std::string("telnet:5"), "telnet"},
      {std::string("connect:bbs.example:23"), "connect"},
      {std::string("telnet-connect:bbs.example:23"), "telnet-connect"},
      {std::string("/dev/ttyUSB0"), "device"}, {std::string("fd:x"), "none"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LinkKindName(ParseLinkSetting(c.setting).kind), c.name) << c.setting.value_or("unset");
  }
}

// The links that connect out to a server the host opened for the call.
TEST(LinkSettingTest, ConnectSettingsNameAHostAndAPort) {
  struct Case {
    std::string setting;
    Kind kind;
    std::string host;
    std::string port;
  };
  // Square brackets let an IPv6 address hold colons of its own; they are stripped from the host,
  // while a zone such as %eth0 stays. The port is kept as text, and 1 and 65535 are the ends of
  // its range.
  const std::vector<Case> cases = {
      {"connect:127.0.0.1:2323", Kind::kConnect, "127.0.0.1", "2323"},
      {"connect:localhost:1", Kind::kConnect, "localhost", "1"},
      {"connect:bbs.example.org:65535", Kind::kConnect, "bbs.example.org", "65535"},
      {"connect:[::1]:4000", Kind::kConnect, "::1", "4000"},
      {"telnet-connect:127.0.0.1:23", Kind::kTelnetConnect, "127.0.0.1", "23"},
      {"telnet-connect:[fe80::1%eth0]:2323", Kind::kTelnetConnect, "fe80::1%eth0", "2323"},
  };
  for (const Case& c : cases) {
    const LinkChoice choice = ParseLinkSetting(c.setting);
    EXPECT_EQ(choice.kind, c.kind) << c.setting;
    EXPECT_EQ(choice.host, c.host) << c.setting;
    EXPECT_EQ(choice.port, c.port) << c.setting;
    EXPECT_EQ(choice.problem, "") << c.setting;
  }
}

// The cases cover an empty or absent host or port, port numbers just outside 1 to 65535, trailing
// letters, and IPv6 addresses without brackets, with an unclosed or empty bracket, or with no
// colon after it. "connect:" with its colon gets this message, while the bare word "connect" gets
// the longer one tested above.
TEST(LinkSettingTest, AConnectSettingWithoutHostAndPortIsRefused) {
  for (const char* setting : {"connect:", "connect:host", "connect::23", "connect:host:",
                              "connect:host:0", "connect:host:65536", "connect:host:123456",
                              "connect:host:23x", "connect:::1:23", "connect:[::1]23",
                              "connect:[::1", "connect:[]:23", "telnet-connect:host",
                              "telnet-connect:host:-5"}) {
    const LinkChoice choice = ParseLinkSetting(std::string(setting), "--link");
    EXPECT_EQ(choice.kind, Kind::kInvalid) << setting;
    EXPECT_EQ(choice.problem, std::string("--link=") + setting + ": not HOST:PORT");
  }
}

}  // namespace
}  // namespace gazette
