// Link packets: the account key (and the backup secret, when backup is on)
// sealed by a working device to a new device that showed it a link code.
//
// The working device seals only to keys whose hash matches the code, so keys
// swapped on the way are refused. The plaintext (the 32-byte account seed,
// then optionally the backup key and proof, 32 bytes each) is sealed to the
// new device's KEM key with the link info (link label, user id, sending and
// receiving device ids) as seal info. The tag, HMAC-SHA256 under the code's
// secret over the link info and the sealed bytes, shows the new device that
// the packet comes from someone who saw its code; it is checked in constant
// time before anything is decrypted.
//
// JSON keys: v, d, to, sealed, tag.
// Thread safety: plain values and pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "internal/errors/result.h"
#include "pkg/e2ee/backup_secret.h"
#include "pkg/e2ee/bytes.h"
#include "pkg/e2ee/kem_key.h"
#include "pkg/e2ee/link_code.h"
#include "pkg/e2ee/signing_key.h"

namespace kandro::e2ee {

// What a link packet hands over.
struct LinkedKeys {
  SigningKey Account;
  std::optional<BackupSecret> Backup;
};

struct LinkPacket {
  int64_t V = 0;
  Bytes Device;  // the sending (working) device's id, 8 bytes
  Bytes To;      // the new device's id, the code's Device
  Bytes Sealed;  // the link plaintext sealed to the new device
  Bytes Tag;     // 32 bytes

  // Opens a packet on the new device with its own code and KEM key. A packet
  // for another device is "e2ee: key packet has no entry for this device"; a
  // tag that does not hold (another code or user, any altered field) is
  // "e2ee: signature does not hold", and then nothing is decrypted.
  Result<LinkedKeys> Open(const LinkCode& code, std::string_view user, const KEMKey& ownKEM) const;
};

// The link info: the link label, then the user id and the sending and
// receiving device ids as fields.
Result<std::vector<uint8_t>> linkInfo(std::string_view user, std::span<const uint8_t> from,
                                      std::span<const uint8_t> to);

// Seals the account key (and `backup`, when given) to the device of `code`.
// `kemPublic` and `sigPublic` are the keys that device offered; unless their
// hash is the code's, nothing is sealed and the result is "e2ee: signature
// does not hold". A backup secret with a key or proof not 32 bytes, or a KEM
// key that does not parse, is "e2ee: malformed data".
Result<LinkPacket> SealAccountKey(const LinkCode& code, std::string_view user,
                                  std::span<const uint8_t> from, std::span<const uint8_t> kemPublic,
                                  std::span<const uint8_t> sigPublic, const SigningKey& account,
                                  const std::optional<BackupSecret>& backup);

void to_json(nlohmann::ordered_json& j, const LinkPacket& p);
void from_json(const nlohmann::json& j, LinkPacket& p);

}  // namespace kandro::e2ee
