#include "sdk/client/keys/keys_identity.h"

#include <nlohmann/json.hpp>

#include "internal/json/json_reader.h"
#include "pkg/e2ee/crypto_util.h"
#include "pkg/e2ee/errors.h"
#include "pkg/e2ee/json_fields.h"
#include "pkg/e2ee/kem_key.h"
#include "pkg/e2ee/labels.h"
#include "pkg/e2ee/signing_key.h"
#include "sdk/client/keys/byte_views.h"

namespace kandro::client {

using json = nlohmann::json;

namespace {

template <typename T>
void readOpt(const json& j, const char* key, T& out) {
  auto it = j.find(key);
  if (it != j.end() && !it->is_null()) it->get_to(out);
}

}  // namespace

std::string encodeIdentity(const E2EEIdentity& id) {
  json j = json::object();
  j["user"] = id.User;
  if (!id.AccountSeed.empty()) j["account_seed"] = id.AccountSeed;
  j["device"] = id.Device;
  j["kem"] = id.KEM;
  j["sig_seed"] = id.SigSeed;
  j["created"] = id.Created;
  if (id.hasSeen()) j["seen"] = id.Seen;
  if (id.Bound) j["bound"] = true;
  if (id.Backup) j["backup"] = *id.Backup;
  if (id.BackupNext) j["backup_next"] = *id.BackupNext;
  if (id.BackupOff) j["backup_off"] = true;
  if (id.BackupVer != 0) j["backup_ver"] = id.BackupVer;
  if (!id.Restored.empty()) j["restored"] = id.Restored;
  return j.dump();
}

Result<E2EEIdentity> decodeIdentity(std::string_view text) {
  const auto parsed = kandro::json::parse(text);
  if (!parsed || !parsed->is_object()) return e2ee::ErrMalformed;
  const json& j = *parsed;
  try {
    E2EEIdentity id;
    if (auto it = j.find("user"); it != j.end()) id.User = e2ee::jsonfield::readString(*it);
    readOpt(j, "account_seed", id.AccountSeed);
    readOpt(j, "device", id.Device);
    readOpt(j, "kem", id.KEM);
    readOpt(j, "sig_seed", id.SigSeed);
    if (auto it = j.find("created"); it != j.end()) id.Created = e2ee::jsonfield::readI64(*it);
    readOpt(j, "seen", id.Seen);
    if (auto it = j.find("bound"); it != j.end() && it->is_boolean()) id.Bound = it->get<bool>();
    if (auto it = j.find("backup"); it != j.end() && !it->is_null()) {
      id.Backup = it->get<e2ee::BackupSecret>();
    }
    if (auto it = j.find("backup_next"); it != j.end() && !it->is_null()) {
      id.BackupNext = it->get<e2ee::BackupSecret>();
    }
    if (auto it = j.find("backup_off"); it != j.end() && it->is_boolean()) {
      id.BackupOff = it->get<bool>();
    }
    if (auto it = j.find("backup_ver"); it != j.end()) id.BackupVer = e2ee::jsonfield::readU64(*it);
    readOpt(j, "restored", id.Restored);
    return id;
  } catch (const json::exception&) {
    return e2ee::ErrMalformed;
  }
}

std::string encodePeer(const E2EEPeer& p) {
  // The record goes in as the service sent it (it is JSON already), without
  // being parsed and written again.
  std::string out = "{\"seen\":" + json(p.Seen).dump();
  if (!p.Record.empty()) out += ",\"record\":" + p.Record;
  if (!p.Verified.empty()) out += ",\"verified\":" + json(p.Verified).dump();
  out += "}";
  return out;
}

Result<E2EEPeer> decodePeer(std::string_view text) {
  const auto parsed = kandro::json::parse(text);
  if (!parsed || !parsed->is_object()) return e2ee::ErrMalformed;
  const json& j = *parsed;
  try {
    E2EEPeer p;
    auto seen = j.find("seen");
    if (seen == j.end() || seen->is_null()) return e2ee::ErrMalformed;
    seen->get_to(p.Seen);
    if (auto it = j.find("record"); it != j.end() && !it->is_null()) p.Record = it->dump();
    readOpt(j, "verified", p.Verified);
    return p;
  } catch (const json::exception&) {
    return e2ee::ErrMalformed;
  }
}

e2ee::Bytes sessionDeviceId(std::string_view session) {
  const auto digest = e2ee::sha256({bytesOf(e2ee::labels::kDeviceId), bytesOf(session)});
  return e2ee::Bytes(std::span<const uint8_t>(digest.data(), kDeviceIdSize));
}

Result<E2EEIdentity> loadOrMakeIdentity(const std::string& user, const std::string& session,
                                        E2EEStore& store, const concurrency::Clock& clock) {
  auto stored = store.Load(storeKey(user, "identity"));
  if (!stored.ok()) return stored.error();
  E2EEIdentity id;
  if (!stored->empty()) {
    auto parsed = decodeIdentity({reinterpret_cast<const char*>(stored->data()), stored->size()});
    if (!parsed.ok()) return parsed.error();
    id = std::move(*parsed);
  }

  std::vector<uint8_t> random(kDeviceIdSize);
  if (Status s = e2ee::randomBytes(random); !s.ok()) return s;
  const e2ee::Bytes device =
      session.empty() ? e2ee::Bytes(std::move(random)) : sessionDeviceId(session);
  const bool fresh =
      id.User != user || id.Device.empty() || (!session.empty() && id.Device != device);
  if (!fresh) return id;

  auto kem = e2ee::NewKEMKey();
  if (!kem.ok()) return kem.error();
  auto kemBytes = kem->Bytes();
  if (!kemBytes.ok()) return kemBytes.error();
  std::vector<uint8_t> sigSeed(e2ee::kSeedSize);
  if (Status s = e2ee::randomBytes(sigSeed); !s.ok()) return s;

  E2EEIdentity made;
  made.User = user;
  made.Device = device;
  made.KEM = e2ee::Bytes(kemBytes->span());
  made.SigSeed = e2ee::Bytes(std::move(sigSeed));
  made.Created = clock.unixNanos() / 1'000'000;
  const std::string text = encodeIdentity(made);
  if (Status s = store.Save(storeKey(user, "identity"), bytesOf(text)); !s.ok()) return s;
  return made;
}

}  // namespace kandro::client
