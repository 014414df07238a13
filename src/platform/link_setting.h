// GAZETTE_LINK: which real link is the caller's line, for every port.
//   unset      COMn is the serial device /dev/ttyS(n-1)
//   stdio      standard input and output
//   fd:N       the inherited, connected descriptor N
//   telnet:N   the same, speaking the telnet protocol
//   connect:HOST:PORT         a TCP connection the door makes to the host
//   telnet-connect:HOST:PORT  the same, speaking the telnet protocol
//   otherwise  the path of a terminal device
// HOST is a name or an address; an IPv6 address is written in brackets.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/posix_link.h"

namespace gazette {

struct LinkChoice {
  enum class Kind {
    kSerialPorts, kStdio, kDescriptor, kTelnet, kConnect, kTelnetConnect, kDevice, kInvalid
  };
  Kind kind = Kind::kSerialPorts;
  int fd = -1;          // kDescriptor, kTelnet
  std::string host;     // kConnect, kTelnetConnect
  std::string port;     //   (digits, 1-65535)
  std::string path;     // kDevice; the prefix for kSerialPorts
  std::string problem;  // kInvalid: what is wrong with the setting
};

// `source` names where the setting came from in a problem ("GAZETTE_LINK",
// "--link").
LinkChoice ParseLinkSetting(const std::optional<std::string>& setting,
                            std::string_view source = "GAZETTE_LINK");

// The kind of link as the call record names it ("serial", "stdio",
// "descriptor", "telnet", "connect", "telnet-connect", "device"; "none" for
// a refused setting).
std::string LinkKindName(LinkChoice::Kind kind);

// The link the setting asks for. An invalid setting gives a link that never
// opens, so the door goes its way for a port that cannot be opened.
std::unique_ptr<PosixLink> MakeLink(const LinkChoice& choice);

}  // namespace gazette
