// Directory records: an account's signed list of devices, and the rollback
// guard that refuses a record older than the last one accepted.
//
// A Record is signed by the account key over the user, epoch, version and
// every device (taken in ascending byte order of id, so the order of the list
// does not matter). The account key itself is not signed: it is bound by being
// the key the signature must verify under, and the rollback guard (Seen) pins
// it between epochs.
//
// Thread safety: plain values; a const Record or Seen may be read from any
// thread. The key manager guards the ones it keeps.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "internal/errors/result.h"
#include "pkg/e2ee/bytes.h"
#include "pkg/e2ee/signing_key.h"

namespace kandro::e2ee {

inline constexpr size_t kMaxRecordDevices = 32;

// One device of a record. JSON keys: id, kem, sig, created.
struct Device {
  Bytes ID;             // 8 bytes, unique within the record
  Bytes KEM;            // KEM public key, 1665 bytes
  Bytes Sig;            // Ed25519 signing public key, 32 bytes (not a signature)
  int64_t Created = 0;  // milliseconds since 1970-01-01 UTC
};

// JSON keys: v, user, account_key, epoch, version, devices, sig.
struct Record {
  int64_t V = 0;
  std::string User;
  Bytes AccountKey;  // 32 bytes
  uint32_t Epoch = 0;
  uint64_t Version = 0;
  std::vector<::kandro::e2ee::Device> Devices;  // at most 32
  Bytes Sig;                                    // 64 bytes, by the account key

  // Sets V and AccountKey, then signs. The caller sets User, Epoch, Version
  // and Devices first. "e2ee: field too long" leaves Sig unchanged.
  Status Sign(const SigningKey& accountKey);
  // Shape and signature; the rollback guard is Seen::Check. Changes nothing.
  Status Verify(std::string_view user) const;
  // The first device whose id equals `id` (same length and bytes), or null.
  const ::kandro::e2ee::Device* Device(std::span<const uint8_t> id) const;

  Result<std::vector<uint8_t>> signedBytes() const;
};

// The outcome of a rollback check that passed.
enum class Change : int {
  Unchanged = 0,   // the record already seen
  Updated = 1,     // newer under the same account key, or the first seen
  KeyChanged = 2,  // a higher epoch under a different account key
};

// The last accepted record of one account. JSON keys: account_key, epoch,
// version.
struct Seen {
  Bytes AccountKey;
  uint32_t Epoch = 0;
  uint64_t Version = 0;

  // The rollback guard against a record that passed Verify; "e2ee: directory
  // record is older than the one seen" for an older record, or another account
  // key in the same or an older epoch. Changes nothing: the caller replaces
  // the Seen after accepting a newer record.
  Result<Change> Check(const Record& record) const;
};

// Check with no record accepted yet (`seen` null): Updated.
Result<Change> Check(const Seen* seen, const Record& record);

void to_json(nlohmann::ordered_json& j, const Device& d);
void from_json(const nlohmann::json& j, Device& d);
void to_json(nlohmann::ordered_json& j, const Record& r);
void from_json(const nlohmann::json& j, Record& r);
void to_json(nlohmann::ordered_json& j, const Seen& s);
void from_json(const nlohmann::json& j, Seen& s);

}  // namespace kandro::e2ee
