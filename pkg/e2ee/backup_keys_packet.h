// Backup key packets: the codeword-derived backup secret sealed by the device
// that holds it to the account's other devices, so that each can keep the
// sealed backup current without the user typing the codeword again.
//
// All receivers belong to the sender's own account, so the `to` map files each
// entry under the text of the receiving device id alone. Each entry is the
// backup key and the codeword proof (64 bytes) sealed to one device with the
// seal info (label, user id, sending and receiving device ids, key id); the
// signature by the sending device covers the user id, `d`, `kid` and every
// entry through its digest. Sent as the body of an "e2e_bkey" message.
//
// JSON keys: v, d, kid, to, sig.
// Thread safety: plain values and pure functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "internal/errors/result.h"
#include "pkg/e2ee/backup_secret.h"
#include "pkg/e2ee/bytes.h"
#include "pkg/e2ee/device_seal.h"
#include "pkg/e2ee/kem_key.h"
#include "pkg/e2ee/signing_key.h"

namespace kandro::e2ee {

inline constexpr size_t kMaxBackupKeysReceivers = 32;

struct BackupKeysPacket {
  int64_t V = 0;
  Bytes Device;                     // the sending device's id, 8 bytes
  Bytes Kid;                        // key id of the sealed backup key, 16 bytes
  std::map<std::string, Bytes> To;  // device id text -> sealed entry
  Bytes Sig;                        // 64 bytes, by the sending device

  // The secret sealed to this device. `senderSigPublic` is the signing key of
  // device `d` in the account's directory record; the signature is checked
  // before anything is looked up or decrypted. An entry whose key does not
  // have the packet's key id is "e2ee: malformed data", though it opened.
  Result<BackupSecret> Open(std::string_view user, std::span<const uint8_t> senderSigPublic,
                            std::span<const uint8_t> ownDevice, const KEMKey& ownKEM) const;

  // "e2ee: malformed data" unless `d` is 8 bytes and `kid` 16.
  Result<std::vector<uint8_t>> signedBytes(std::string_view user) const;
};

// The seal info of the entry for one receiving device.
Result<std::vector<uint8_t>> backupKeysInfo(std::string_view user, std::span<const uint8_t> from,
                                            std::span<const uint8_t> to,
                                            std::span<const uint8_t> kid);

// One signed packet sealing `secret` to each receiver. Every receiver must be
// a device of `user`, there may be at most 32, and the secret's key and proof
// must be 32 bytes each; else "e2ee: malformed data". No receivers give a
// signed packet with an empty `to`. Any failure returns no packet.
Result<BackupKeysPacket> SealBackupKeys(std::string_view user, std::span<const uint8_t> device,
                                        const SigningKey& sig, const BackupSecret& secret,
                                        std::span<const Recipient> to);

void to_json(nlohmann::ordered_json& j, const BackupKeysPacket& p);
void from_json(const nlohmann::json& j, BackupKeysPacket& p);

}  // namespace kandro::e2ee
