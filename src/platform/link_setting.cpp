#include "platform/link_setting.h"

#include <climits>
#include <string_view>

#include "base/text.h"
#include "platform/connect.h"
#include "platform/device_link.h"
#include "platform/stream_link.h"

namespace gazette {

namespace {

// Digits only: a descriptor or a port has no sign.
std::optional<int> DescriptorNumber(std::string_view text) {
  if (!text.empty() && text.front() == '-') return std::nullopt;
  const std::optional<long long> value = WholeNumber(text);
  if (!value || *value > INT_MAX) return std::nullopt;
  return static_cast<int>(*value);
}

// "HOST:PORT" or "[ADDRESS]:PORT" into its two parts; false when either is
// missing or the port is not a number from 1 to 65535.
bool SplitHostPort(std::string_view text, std::string& host, std::string& port) {
  // For "[::1]:23" the bracket closes at 4, so the host is "::1", the colon is at 5 and the port
  // is "23". The outputs may already be written when false is returned.
  std::size_t colon;
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') return false;
    host = std::string(text.substr(1, close - 1));
    colon = close + 1;
  } else {
    colon = text.rfind(':');
    if (colon == std::string_view::npos) return false;
    host = std::string(text.substr(0, colon));
    // An unbracketed IPv6 address would make the port ambiguous.
    if (host.find(':') != std::string::npos) return false;
  }
  port = std::string(text.substr(colon + 1));
  const std::optional<int> number = DescriptorNumber(port);
  // The length test also refuses zero-padded ports such as "000023", whose value alone would pass.
  if (host.empty() || !number || *number < 1 || *number > 65535 || port.size() > 5) return false;
  return true;
}

// Every kind of link: what the setting says to ask for it and its name in
// the call record. A word is the whole setting; a prefix is followed by a
// descriptor number or by HOST:PORT. The kinds the setting does not name
// (the serial ports when it is unset, a device path, a refused setting)
// are here for their names.
enum class Takes { kNothing, kWord, kDescriptor, kHostPort };
struct KindEntry {
  LinkChoice::Kind kind;
  std::string_view name;
  Takes takes;
  std::string_view setting;
};
constexpr KindEntry kKinds[] = {
    {LinkChoice::Kind::kSerialPorts, "serial", Takes::kNothing, ""},
    {LinkChoice::Kind::kStdio, "stdio", Takes::kWord, "stdio"},
    {LinkChoice::Kind::kDescriptor, "descriptor", Takes::kDescriptor, "fd:"},
    {LinkChoice::Kind::kTelnet, "telnet", Takes::kDescriptor, "telnet:"},
    {LinkChoice::Kind::kConnect, "connect", Takes::kHostPort, "connect:"},
    {LinkChoice::Kind::kTelnetConnect, "telnet-connect", Takes::kHostPort, "telnet-connect:"},
    {LinkChoice::Kind::kDevice, "device", Takes::kNothing, ""},
    {LinkChoice::Kind::kInvalid, "none", Takes::kNothing, ""},
};

// A link whose every open fails with the reason the setting was refused.
class RefusedLink : public PosixLink {
 public:
  explicit RefusedLink(std::string problem) { last_error_ = std::move(problem); }
  bool Open(int, std::int32_t, int) override { return false; }
  void Close() override { open_ = false; }
  bool Uses(const struct stat&) const override { return false; }
};

}  // namespace

LinkChoice ParseLinkSetting(const std::optional<std::string>& setting, std::string_view source) {
  LinkChoice choice;
  if (!setting || setting->empty()) {
    choice.path = "/dev/ttyS";
    return choice;
  }
  const std::string_view text = *setting;
  for (const KindEntry& k : kKinds) {
    if (k.takes == Takes::kNothing) continue;
    if (k.takes == Takes::kWord) {
      if (text != k.setting) continue;
      choice.kind = k.kind;
      return choice;
    }
    // A link word without its number or address is a mistake, not the path
    // of a device called "telnet" in the door's folder.
    if (const std::string_view word = k.setting.substr(0, k.setting.size() - 1); text == word) {
      choice.kind = LinkChoice::Kind::kInvalid;
      choice.problem = std::string(source) + "=" + *setting + ": " + std::string(word) +
                       (k.takes == Takes::kDescriptor ? ":N needs the descriptor number"
                                                      : ":HOST:PORT needs the host and port");
      return choice;
    }
    if (text.substr(0, k.setting.size()) != k.setting) continue;
    const std::string_view rest = text.substr(k.setting.size());
    if (k.takes == Takes::kDescriptor) {
      if (auto fd = DescriptorNumber(rest)) {
        choice.kind = k.kind;
        choice.fd = *fd;
      } else {
        choice.kind = LinkChoice::Kind::kInvalid;
        choice.problem = std::string(source) + "=" + *setting + ": not a descriptor number";
      }
    } else if (SplitHostPort(rest, choice.host, choice.port)) {
      choice.kind = k.kind;
    } else {
      choice.kind = LinkChoice::Kind::kInvalid;
      choice.problem = std::string(source) + "=" + *setting + ": not HOST:PORT";
    }
    return choice;
  }
  choice.kind = LinkChoice::Kind::kDevice;
  choice.path = *setting;
  return choice;
}

std::string LinkKindName(LinkChoice::Kind kind) {
  for (const KindEntry& k : kKinds) {
    if (k.kind == kind) return std::string(k.name);
  }
  return "none";
}

std::unique_ptr<PosixLink> MakeLink(const LinkChoice& choice) {
  switch (choice.kind) {
    case LinkChoice::Kind::kSerialPorts:
      return std::make_unique<DeviceLink>(choice.path, true);
    case LinkChoice::Kind::kStdio:
      return std::make_unique<StreamLink>(0, 1);
    case LinkChoice::Kind::kDescriptor:
      return std::make_unique<StreamLink>(choice.fd, choice.fd);
    case LinkChoice::Kind::kTelnet:
      return std::make_unique<TelnetLink>(choice.fd);
    case LinkChoice::Kind::kConnect:
    case LinkChoice::Kind::kTelnetConnect: {
      // Host and port are captured by copy because the link keeps this function after `choice` may
      // be gone. Building the link does not itself call ConnectTo here.
      auto connect = [host = choice.host, port = choice.port](std::string& error) {
        return ConnectTo(host, port, error);
      };
      if (choice.kind == LinkChoice::Kind::kConnect) return std::make_unique<StreamLink>(connect);
      return std::make_unique<TelnetLink>(connect);
    }
    case LinkChoice::Kind::kDevice:
      return std::make_unique<DeviceLink>(choice.path, false);
    case LinkChoice::Kind::kInvalid:
      break;
  }
  return std::make_unique<RefusedLink>(choice.problem);
}

}  // namespace gazette
