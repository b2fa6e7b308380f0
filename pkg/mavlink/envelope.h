// The envelope in which relayed external-protocol packets travel (frame types
// 59 and 60): a compact JSON header, the record separator byte 0x1E, then the
// packet bytes (one packet, or a run of length-prefixed packet records).
//
// Thread safety: plain values and pure functions.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "internal/errors/error.h"
#include "internal/errors/result.h"
#include "pkg/frame/json_record.h"

namespace kandro::mavlink {

inline constexpr uint8_t kRecordSeparator = 0x1E;

// Delivery modes that this client puts into the header.
inline constexpr std::string_view kModeUnicast = "unicast";
inline constexpr std::string_view kModeBroadcast = "broadcast";

struct ExternalProtocolEnvelopeHeader {
  std::string ProtocolID{};
  std::string SwarmID{};
  std::string AgentID{};  // the sending agent
  std::string Mode{};
  std::string TargetAgentID{};  // the receiving agent of a unicast
  int64_t Timestamp = 0;        // milliseconds since 1970-01-01 UTC

  static constexpr std::string_view kJsonName = "ExternalProtocolEnvelopeHeader";
  static constexpr auto jsonFields() {
    using R = ExternalProtocolEnvelopeHeader;
    return std::tuple{frame::always("protocol_id", &R::ProtocolID),
                      frame::always("swarm_id", &R::SwarmID),
                      frame::always("agent_id", &R::AgentID),
                      frame::omitEmpty("mode", &R::Mode),
                      frame::omitEmpty("target_agent_id", &R::TargetAgentID),
                      frame::omitEmpty("ts", &R::Timestamp)};
  }
  bool operator==(const ExternalProtocolEnvelopeHeader&) const = default;
};

// The payload has no 0x1E byte, so there is no header to read.
KANDRO_SENTINEL inline const Error ErrMissingSeparator = errors::sentinel("missing RS separator");

// Header JSON, 0x1E, body: one buffer of exactly that size.
std::vector<uint8_t> buildEnvelope(std::string_view headerJson, std::span<const uint8_t> body);

struct Envelope {
  ExternalProtocolEnvelopeHeader header;
  // Everything after the first 0x1E; a view into the parsed payload.
  std::span<const uint8_t> body;
};

// Splits a payload at its first 0x1E and decodes the header before it.
// ErrMissingSeparator without a separator; a header that is not the JSON
// record fails with the record decoder's error.
Result<Envelope> parseEnvelope(std::span<const uint8_t> payload);

}  // namespace kandro::mavlink
