// Connecting out to the host: some hosts open a TCP server for the call and
// wait for the door to connect to it, instead of handing over a socket.
#pragma once

#include <string>

namespace gazette {

// How long a connection may take before the door gives up on it.
inline constexpr int kConnectTimeoutMs = 15000;

// A connected stream socket to `host` (a name or address) at `port`, or -1
// with `error` saying why. Every address the name has is tried in turn.
int ConnectTo(const std::string& host, const std::string& port, std::string& error);

}  // namespace gazette
