// The loopback service's relay of external-protocol frames (types 59 and 60)
// between the users of a swarm: a unicast goes to the sessions of its target
// agent (agents are user ids here), anything else to every other user's
// sessions. Frames are forwarded byte for byte, header bytes included, so
// priority, extension byte and stream id arrive unchanged.
//
// Thread safety: none of its own; ServiceCore calls it under its lock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "testing/service/service_core.h"

namespace kandro::testing {

bool isRelayFrame(uint16_t type);

void relayExternalProtocol(
    const std::string& from, std::span<const uint8_t> encoded, std::string_view payload,
    const std::vector<ConnectionRecord>& records,
    std::map<uint64_t, std::weak_ptr<Session>>& sessions,
    std::vector<std::pair<std::shared_ptr<Session>, std::vector<uint8_t>>>& out);

}  // namespace kandro::testing
