#include "pkg/e2ee/directory_record.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "pkg/e2ee/errors.h"
#include "pkg/e2ee/field_writer.h"
#include "pkg/e2ee/json_fields.h"
#include "pkg/e2ee/kem_key.h"
#include "pkg/e2ee/labels.h"
#include "pkg/e2ee/packet_seal.h"
#include "pkg/e2ee/record_fields.h"
#include "pkg/e2ee/sender_key.h"

namespace kandro::e2ee {

Result<std::vector<uint8_t>> Record::signedBytes() const {
  std::vector<const ::kandro::e2ee::Device*> sorted;
  sorted.reserve(Devices.size());
  for (const auto& d : Devices) sorted.push_back(&d);
  std::sort(sorted.begin(), sorted.end(),
            [](const auto* a, const auto* b) { return a->ID < b->ID; });

  FieldWriter w(labels::kDirectorySignature);
  w.field(User).u32(Epoch).u64(Version).u32(static_cast<uint32_t>(Devices.size()));
  for (const auto* d : sorted) {
    w.field(d->ID).field(d->KEM).field(d->Sig).u64(static_cast<uint64_t>(d->Created));
  }
  return w.finish();
}

Status Record::Sign(const SigningKey& accountKey) {
  V = kFormatVersion;
  AccountKey = accountKey.Public();
  auto bytes = signedBytes();
  if (!bytes.ok()) return bytes.error();
  auto sig = accountKey.sign(*bytes);
  if (!sig.ok()) return sig.error();
  Sig = std::move(*sig);
  return okStatus();
}

Status Record::Verify(std::string_view user) const {
  if (Status st = checkVersion(V); !st.ok()) return st;
  if (User != user || Epoch == 0 || Version == 0 || Devices.size() > kMaxRecordDevices ||
      AccountKey.size() != kPublicKeySize) {
    return ErrMalformed;
  }
  for (size_t i = 0; i < Devices.size(); ++i) {
    const auto& d = Devices[i];
    if (d.ID.size() != kDeviceIdSize || d.KEM.size() != kKemPublicKeySize ||
        d.Sig.size() != kPublicKeySize) {
      return ErrMalformed;
    }
    for (size_t j = 0; j < i; ++j) {
      if (Devices[j].ID == d.ID) return ErrMalformed;
    }
  }
  return checkPacketSignature(AccountKey, signedBytes(), Sig);
}

const ::kandro::e2ee::Device* Record::Device(std::span<const uint8_t> id) const {
  for (const auto& d : Devices) {
    if (std::ranges::equal(d.ID.span(), id)) return &d;
  }
  return nullptr;
}

Result<Change> Seen::Check(const Record& record) const {
  if (Epoch > record.Epoch) return ErrRollback;
  const bool sameKey = AccountKey == record.AccountKey;
  if (Epoch < record.Epoch) return sameKey ? Change::Updated : Change::KeyChanged;
  if (!sameKey || Version > record.Version) return ErrRollback;
  return Version == record.Version ? Change::Unchanged : Change::Updated;
}

Result<Change> Check(const Seen* seen, const Record& record) {
  if (seen == nullptr) return Change::Updated;
  return seen->Check(record);
}

void to_json(nlohmann::ordered_json& j, const Device& d) {
  j = {{"id", d.ID}, {"kem", d.KEM}, {"sig", d.Sig}, {"created", d.Created}};
}

void from_json(const nlohmann::json& j, Device& d) { jsonfield::readRecord(j, d); }

void to_json(nlohmann::ordered_json& j, const Record& r) {
  j = {{"v", r.V},         {"user", r.User},       {"account_key", r.AccountKey},
       {"epoch", r.Epoch}, {"version", r.Version}, {"devices", r.Devices},
       {"sig", r.Sig}};
}

void from_json(const nlohmann::json& j, Record& r) { jsonfield::readRecord(j, r); }

void to_json(nlohmann::ordered_json& j, const Seen& s) {
  j = {{"account_key", s.AccountKey}, {"epoch", s.Epoch}, {"version", s.Version}};
}

void from_json(const nlohmann::json& j, Seen& s) { jsonfield::readRecord(j, s); }

}  // namespace kandro::e2ee
