// The identity dialer that tests install (mobile::setIdentityDialerForTest)
// so that the identity exchanges reach the loopback service on its
// WebSocket port: every address is dialled as given, and of the transports
// that "auto" probes only the WebSocket one answers.
//
// Thread safety: the dialer holds no state; any thread may use it.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/client/account/identity_client.h"

namespace kandro::testing {

inline client::IdentityDialer webSocketIdentityDialer() {
  client::IdentityDialer d = client::defaultIdentityDialer();
  d.addrFor = [](std::string_view addr, std::string_view) { return std::string(addr); };
  d.probe = [](const std::string&, const std::vector<std::string>& modes) {
    std::map<std::string, bool> open;
    for (const auto& m : modes) open[m] = m == "ws";
    return open;
  };
  return d;
}

}  // namespace kandro::testing
