#include "platform/link_setting.h"

#include <climits>
#include <string_view>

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

// A link whose every open fails with the reason the setting was refused.
class RefusedLink : public PosixLink {
 public:
  explicit RefusedLink(std::string problem) { last_error_ = std::move(problem); }
  bool Open(int, std::int32_t, int) override { return false; }
  void Close() override { open_ = false; }
  bool Uses(const struct stat&) const override { return false; }
};

}  // namespace

LinkChoice ParseLinkSetting(const std::optional<std::string>& setting) {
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
  for (const auto& [prefix, kind] : {std::pair{std::string_view("fd:"), LinkChoice::Kind::kDescriptor},
                                     std::pair{std::string_view("telnet:"), LinkChoice::Kind::kTelnet}}) {
    if (text.substr(0, prefix.size()) != prefix) continue;
    if (auto fd = DescriptorNumber(text.substr(prefix.size()))) {
      choice.kind = kind;
      choice.fd = *fd;
    } else {
      choice.kind = LinkChoice::Kind::kInvalid;
      choice.problem = "GAZETTE_LINK=" + *setting + ": not a descriptor number";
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
    case LinkChoice::Kind::kDevice:
      return std::make_unique<DeviceLink>(choice.path, false);
    case LinkChoice::Kind::kInvalid:
      break;
  }
  return std::make_unique<RefusedLink>(choice.problem);
}

}  // namespace gazette
