// GAZETTE_LINK: which real link is the caller's line, for every port.
//   unset      COMn is the serial device /dev/ttyS(n-1)
//   stdio      standard input and output
//   fd:N       the inherited, connected descriptor N
//   telnet:N   the same, speaking the telnet protocol
//   otherwise  the path of a terminal device
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/posix_link.h"

namespace gazette {

struct LinkChoice {
  enum class Kind { kSerialPorts, kStdio, kDescriptor, kTelnet, kDevice, kInvalid };
  Kind kind = Kind::kSerialPorts;
  int fd = -1;          // kDescriptor, kTelnet
  std::string path;     // kDevice; the prefix for kSerialPorts
  std::string problem;  // kInvalid: what is wrong with the setting
};

LinkChoice ParseLinkSetting(const std::optional<std::string>& setting);

// The link the setting asks for. An invalid setting gives a link that never
// opens, so the door goes its way for a port that cannot be opened.
std::unique_ptr<PosixLink> MakeLink(const LinkChoice& choice);

}  // namespace gazette
