// BackupSecret: the two values derived from the recovery codeword that a
// device needs to keep the account's sealed backup current: the backup key
// and the codeword proof the service checks. Devices of one account hand it
// to each other in backup key packets and link packets.
//
// JSON keys, in this order: key, auth.
// Thread safety: a plain value; both fields wipe themselves when they go.
#pragma once

#include <cstddef>

#include <nlohmann/json_fwd.hpp>

#include "pkg/e2ee/bytes.h"

namespace kandro::e2ee {

inline constexpr size_t kBackupKeySize = 32;
inline constexpr size_t kBackupAuthSize = 32;

struct BackupSecret {
  Bytes Key;   // the backup key, 32 bytes
  Bytes Auth;  // the codeword proof, 32 bytes

  // Both values have their fixed size.
  bool wellFormed() const { return Key.size() == kBackupKeySize && Auth.size() == kBackupAuthSize; }
};

void to_json(nlohmann::ordered_json& j, const BackupSecret& s);
void from_json(const nlohmann::json& j, BackupSecret& s);

}  // namespace kandro::e2ee
