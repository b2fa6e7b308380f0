// The records the key manager keeps in the app's key store: this device's
// identity (store name "identity") and the state of one peer ("peer." + user
// id), with their JSON forms, and how an identity is loaded or made anew.
//
// Thread safety: plain values; the key manager guards the ones it keeps.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "internal/concurrency/clock.h"
#include "internal/errors/result.h"
#include "pkg/e2ee/backup_secret.h"
#include "pkg/e2ee/bytes.h"
#include "pkg/e2ee/directory_record.h"
#include "sdk/client/keys/keys_store.h"

namespace kandro::client {

inline constexpr size_t kDeviceIdSize = 8;

// This device's identity. Byte fields travel as unpadded base64url text.
struct E2EEIdentity {
  std::string User;
  e2ee::Bytes AccountSeed;  // 32 bytes; only on a device that holds the account key
  e2ee::Bytes Device;       // 8 bytes
  e2ee::Bytes KEM;          // the KEM private key's byte form
  e2ee::Bytes SigSeed;      // 32 bytes
  int64_t Created = 0;      // Unix milliseconds
  e2ee::Seen Seen;          // the last accepted own record; empty account key: none
  bool Bound = false;
  std::optional<e2ee::BackupSecret> Backup;
  std::optional<e2ee::BackupSecret> BackupNext;
  bool BackupOff = false;
  uint64_t BackupVer = 0;
  std::map<std::string, e2ee::Bytes> Restored;

  bool hasSeen() const { return !Seen.AccountKey.empty(); }
};

std::string encodeIdentity(const E2EEIdentity& id);
// "e2ee: malformed data" for text that is not an identity object.
Result<E2EEIdentity> decodeIdentity(std::string_view text);

// One peer's state. A stored peer without `seen` counts as absent.
struct E2EEPeer {
  e2ee::Seen Seen;
  std::string Record;                          // the accepted record exactly as the service sent it
  e2ee::Bytes Verified;                        // the account key the user verified
  std::shared_ptr<const e2ee::Record> record;  // parsed and verified `Record`
};

std::string encodePeer(const E2EEPeer& p);
Result<E2EEPeer> decodePeer(std::string_view text);

// The store key of `name` for `user`: user + "/" + name.
inline std::string storeKey(const std::string& user, std::string_view name) {
  return user + "/" + std::string(name);
}

// The device id of a login session: the first 8 bytes of SHA-256 over the
// device label and the session text.
e2ee::Bytes sessionDeviceId(std::string_view session);

// The identity of `user` for `session`: the stored one when it still belongs
// to this user and session, otherwise a new one, saved before it is returned.
// A store that fails to load, and stored bytes that do not parse, are errors:
// they are never taken for an empty store, so nothing stored is overwritten.
Result<E2EEIdentity> loadOrMakeIdentity(const std::string& user, const std::string& session,
                                        E2EEStore& store, const concurrency::Clock& clock);

}  // namespace kandro::client
