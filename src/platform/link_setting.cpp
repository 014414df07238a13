#include "platform/link_setting.h"

#include <climits>
#include <string_view>

#include "platform/connect.h"
#include "platform/device_link.h"
#include "platform/stream_link.h"

namespace gazette {

namespace {

std::optional<int> DescriptorNumber(std::string_view text) {
  if (text.empty() || text.size() > 10) return std::nullopt;
  long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > INT_MAX) return std::nullopt;
  return static_cast<int>(value);
}

// "HOST:PORT" or "[ADDRESS]:PORT" into its two parts; false when either is
// missing or the port is not a number from 1 to 65535.
bool SplitHostPort(std::string_view text, std::string& host, std::string& port) {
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
  if (host.empty() || !number || *number < 1 || *number > 65535 || port.size() > 5) return false;
  return true;
}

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
  if (text == "stdio") {
    choice.kind = LinkChoice::Kind::kStdio;
    return choice;
  }
  // A link word without its number or address is a mistake, not the path
  // of a device called "telnet" in the door's folder.
  for (const std::string_view word : {"fd", "telnet", "connect", "telnet-connect"}) {
    if (text == word) {
      choice.kind = LinkChoice::Kind::kInvalid;
      choice.problem = std::string(source) + "=" + *setting + ": " + std::string(word) +
                       (word == "fd" || word == "telnet" ? ":N needs the descriptor number"
                                                         : ":HOST:PORT needs the host and port");
      return choice;
    }
  }
  for (const auto& [prefix, kind] : {std::pair{std::string_view("fd:"), LinkChoice::Kind::kDescriptor},
                                     std::pair{std::string_view("telnet:"), LinkChoice::Kind::kTelnet}}) {
    if (text.substr(0, prefix.size()) != prefix) continue;
    if (auto fd = DescriptorNumber(text.substr(prefix.size()))) {
      choice.kind = kind;
      choice.fd = *fd;
    } else {
      choice.kind = LinkChoice::Kind::kInvalid;
      choice.problem = std::string(source) + "=" + *setting + ": not a descriptor number";
    }
    return choice;
  }
  for (const auto& [prefix, kind] :
       {std::pair{std::string_view("connect:"), LinkChoice::Kind::kConnect},
        std::pair{std::string_view("telnet-connect:"), LinkChoice::Kind::kTelnetConnect}}) {
    if (text.substr(0, prefix.size()) != prefix) continue;
    if (SplitHostPort(text.substr(prefix.size()), choice.host, choice.port)) {
      choice.kind = kind;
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
