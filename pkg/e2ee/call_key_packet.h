// Call key packets: one side's 32-byte call key, sealed to the devices of the
// peer and signed by the sending device. The key protects the media of the
// sender's wire stream `s` (see call_cipher.h).
//
// Thread safety: CallKeyPacket is a plain value; the functions keep no state.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "internal/errors/result.h"
#include "pkg/e2ee/bytes.h"
#include "pkg/e2ee/device_seal.h"
#include "pkg/e2ee/kem_key.h"
#include "pkg/e2ee/packet_seal.h"
#include "pkg/e2ee/primitives/secret_bytes.h"
#include "pkg/e2ee/signing_key.h"

namespace kandro::e2ee {

inline constexpr size_t kCallKeySize = 32;

// JSON keys: v, call, d, s, to, sig.
struct CallKeyPacket {
  int64_t V = 0;
  std::string Call;     // the call id; never empty
  Bytes Device;         // sending device id, 8 bytes
  uint32_t Stream = 0;  // the sender's wire stream id
  SealedEntries To;     // recipientKey -> sealed call key
  Bytes Sig;            // 64 bytes, by the sending device

  // The 32-byte call key. `senderSigPublic` is the signing key of device `d`
  // in the sender's directory record.
  Result<SecretBytes> Open(std::string_view senderUser, std::span<const uint8_t> senderSigPublic,
                           std::string_view ownUser, std::span<const uint8_t> ownDevice,
                           const KEMKey& ownKEM) const;

  // "e2ee: malformed data" unless `d` is 8 bytes and `call` is not empty.
  Result<std::vector<uint8_t>> signedBytes(std::string_view senderUser) const;
};

// One signed packet per batch of at most 200 recipients (none for an empty
// list). `sig` is the sending device's signing key, not the account key.
// Every failure ends the call with no packets.
Result<std::vector<CallKeyPacket>> SealCallKey(std::string_view user,
                                               std::span<const uint8_t> device,
                                               const SigningKey& sig, std::string_view call,
                                               uint32_t stream, std::span<const uint8_t> key,
                                               std::span<const Recipient> to);

void to_json(nlohmann::ordered_json& j, const CallKeyPacket& p);
void from_json(const nlohmann::json& j, CallKeyPacket& p);

}  // namespace kandro::e2ee
