// The device-link messages that travel inside the keys op "link" between the
// devices of one account: a new device's "offer" of its public keys, a
// working device's "want" of a missing offer, and the "packet" that carries
// the account key sealed to the new device.
//
// Thread safety: plain values and pure functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "internal/errors/result.h"
#include "pkg/e2ee/bytes.h"
#include "pkg/e2ee/link_packet.h"

namespace kandro::client {

// JSON keys: t, then d, kem, sig and packet, each left out when empty.
struct LinkMessage {
  std::string Type;  // "offer", "want" or "packet"
  e2ee::Bytes Device;
  e2ee::Bytes KEM;
  e2ee::Bytes Sig;
  std::optional<e2ee::LinkPacket> Packet;
};

std::string encodeLinkMessage(const LinkMessage& m);
// "e2ee: malformed data" for text that is not a link message object.
Result<LinkMessage> decodeLinkMessage(std::string_view text);

}  // namespace kandro::client
