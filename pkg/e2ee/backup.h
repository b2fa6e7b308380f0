// Sealed backups: the account's keys kept on the service so that only the
// holder of the recovery codeword can open them.
//
// A Backup (the account key's seed, the handed-over keys and the verified
// peers) is JSON-encoded and sealed with AES-256-GCM under a key and nonce
// derived with HKDF-SHA256 from the codeword's backup key and a fresh 24-byte
// nonce. The sealed record names the backup key by a 16-byte key id (HKDF of
// the key, which does not reveal it). The additional data binds the
// normalised user id, the version and the key id, so a record does not open
// for another user, and a changed version or key id makes it fail.
//
// Thread safety: plain values and pure functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "internal/errors/result.h"
#include "pkg/e2ee/bytes.h"
#include "pkg/e2ee/history_packet.h"
#include "pkg/e2ee/primitives/secret_bytes.h"

namespace kandro::e2ee {

inline constexpr size_t kBackupKeyIdSize = 16;
inline constexpr size_t kBackupNonceSize = 24;
// The largest JSON encoding of a Backup (as backupJSON writes it) that the
// service takes; the key manager drops the oldest group keys to stay under it.
inline constexpr size_t kBackupSizeLimit = 573440;

struct SealedBackup;

// A peer the user verified. JSON keys: u, ak.
struct VerifiedPeer {
  std::string User;
  Bytes AccountKey;  // the peer's account key as verified
};

// The plaintext of a backup. JSON keys: v, ver, seed, entries, then verified
// (left out when empty).
struct Backup {
  int64_t V = 1;
  uint64_t Version = 0;  // chosen by the key manager; repeated outside the seal
  Bytes Seed;            // the account key's 32-byte seed
  std::vector<HistoryEntry> Entries;
  std::vector<VerifiedPeer> Verified;

  // Seals the backup for `user` under the 32-byte backup key. "e2ee: malformed
  // data" for a key or seed that is not 32 bytes, "e2ee: unknown format
  // version" for a V other than 1; the random source's error is passed on.
  Result<SealedBackup> Seal(std::string_view user, std::span<const uint8_t> key) const;
};

// What the service stores. JSON keys: v, ver, kid, nonce, ct.
struct SealedBackup {
  int64_t V = 0;
  uint64_t Version = 0;  // equal to the sealed Backup's version
  Bytes Kid;             // key id of the backup key, 16 bytes
  Bytes Nonce;           // 24 random bytes, fresh for every sealing
  Bytes Sealed;          // AES-256-GCM of the JSON Backup, with its tag

  // The backup, for `user` under the 32-byte backup key. A wrong key or user,
  // or a changed version or key id, is "e2ee: cannot decrypt"; a plaintext
  // that is not a version-1 Backup of this version with a 32-byte seed is
  // "e2ee: malformed data".
  Result<Backup> Open(std::string_view user, std::span<const uint8_t> key) const;
};

// The key id of a backup key: HKDF-SHA256 with no salt and the key-id label,
// 16 bytes.
Bytes backupKeyId(std::span<const uint8_t> key);

// The additional data of a sealed backup: the backup label, then the
// normalised user id as a field, the version as u64 and the key id as a field.
Result<std::vector<uint8_t>> backupAAD(std::string_view user, uint64_t version,
                                       std::span<const uint8_t> kid);

// The JSON text that Seal encrypts; its length is what kBackupSizeLimit
// bounds. Text that is not valid UTF-8 is written with replacement characters
// rather than failing. Holds the seed: the caller wipes it.
std::string backupJSON(const Backup& backup);

void to_json(nlohmann::ordered_json& j, const VerifiedPeer& p);
void from_json(const nlohmann::json& j, VerifiedPeer& p);
void to_json(nlohmann::ordered_json& j, const Backup& b);
void from_json(const nlohmann::json& j, Backup& b);
void to_json(nlohmann::ordered_json& j, const SealedBackup& s);
void from_json(const nlohmann::json& j, SealedBackup& s);

}  // namespace kandro::e2ee
