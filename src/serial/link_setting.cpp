/*
 * Turns the caller-link setting into a LinkSpec, and the LinkSpec into the link object the door
 * will use. Parsing opens nothing: a malformed descriptor setting becomes a spec of kind kInvalid
 * that carries its error text. MakeLink turns such a spec into a link that refuses to open, so the
 * caller gets an object in either case and meets the error at Open.
 */
#include "serial/link_setting.h"

#include <climits>
#include <string_view>

#include "serial/device_link.h"
#include "serial/stream_link.h"

namespace gazette {

namespace {

// Takes digits only, up to INT_MAX: "7" gives 7, while "", "-7" and "2147483648" give nothing. The
// ten-digit cap keeps the running value well inside long long, so the range test can wait until
// the end.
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

LinkSpec ParseLinkSetting(const std::optional<std::string>& setting) {
  LinkSpec spec;
  if (!setting || setting->empty()) {
    spec.path = "/dev/ttyS";
    return spec;
  }
  const std::string_view text = *setting;
  if (text == "stdio") {
    spec.kind = LinkSpec::Kind::kStdio;
    return spec;
  }
  for (const auto& [prefix, kind] : {std::pair{std::string_view("fd:"), LinkSpec::Kind::kDescriptor},
                                     std::pair{std::string_view("telnet:"), LinkSpec::Kind::kTelnet}}) {
    // A setting that begins with one of these prefixes is settled here, good or bad; it never
    // falls through to be taken as a device path.
    if (text.substr(0, prefix.size()) != prefix) continue;
    if (auto fd = DescriptorNumber(text.substr(prefix.size()))) {
      spec.kind = kind;
      spec.fd = *fd;
    } else {
      spec.kind = LinkSpec::Kind::kInvalid;
      spec.problem = "GAZETTE_LINK=" + *setting + ": not a descriptor number";
    }
    return spec;
  }
  spec.kind = LinkSpec::Kind::kDevice;
  spec.path = *setting;
  return spec;
}

std::unique_ptr<PosixLink> MakeLink(const LinkSpec& spec) {
  switch (spec.kind) {
    case LinkSpec::Kind::kSerialPorts:
      return std::make_unique<DeviceLink>(spec.path, true);
    case LinkSpec::Kind::kStdio:
      return std::make_unique<StreamLink>(0, 1);
    case LinkSpec::Kind::kDescriptor:
      // One descriptor serves both directions here, where stdio reads from 0 and writes to 1.
      return std::make_unique<StreamLink>(spec.fd, spec.fd);
    case LinkSpec::Kind::kTelnet:
      return std::make_unique<TelnetLink>(spec.fd);
    case LinkSpec::Kind::kDevice:
      return std::make_unique<DeviceLink>(spec.path, false);
    case LinkSpec::Kind::kInvalid:
      break;
  }
  return std::make_unique<RefusedLink>(spec.problem);
}

}  // namespace gazette
