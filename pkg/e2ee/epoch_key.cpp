#include "pkg/e2ee/epoch_key.h"

#include <nlohmann/json.hpp>

#include "pkg/e2ee/crypto_util.h"
#include "pkg/e2ee/json_fields.h"
#include "pkg/e2ee/record_fields.h"
#include "pkg/e2ee/sender_key.h"

namespace kandro::e2ee {

bool LogPos::Before(const LogPos& other) const {
  if (SC != other.SC) return SC < other.SC;
  return Seq < other.Seq;
}

bool EpochKey::Newer(const EpochKey& other) const {
  if (Pos.SC != other.Pos.SC) return Pos.SC > other.Pos.SC;
  if (Pos.Seq != other.Pos.Seq) return Pos.Seq > other.Pos.Seq;
  if (Gen != other.Gen) return Gen > other.Gen;
  return KeyID < other.KeyID;
}

Result<EpochKey> NewEpochKey(const LogPos& pos) {
  std::vector<uint8_t> id(kKeyIdSize);
  if (Status st = randomBytes(id); !st.ok()) return st;
  SecretBytes key(kEpochKeySize);
  if (Status st = randomBytes(key.span()); !st.ok()) return st;
  return EpochKey{Bytes(std::move(id)), Bytes(key.span()), pos, 0};
}

void to_json(nlohmann::ordered_json& j, const LogPos& p) { j = {{"sc", p.SC}, {"seq", p.Seq}}; }

void from_json(const nlohmann::json& j, LogPos& p) { jsonfield::readRecord(j, p); }

void to_json(nlohmann::ordered_json& j, const EpochKey& k) {
  j = {{"k", k.KeyID}, {"key", k.Key}, {"pos", k.Pos}};
  if (k.Gen != 0) j["gen"] = k.Gen;
}

void from_json(const nlohmann::json& j, EpochKey& k) { jsonfield::readRecord(j, k); }

void to_json(nlohmann::ordered_json& j, const EpochRequest& r) {
  j = {{"v", r.V}, {"group", r.Group}, {"d", r.Device}, {"want", r.Want}};
}

void from_json(const nlohmann::json& j, EpochRequest& r) { jsonfield::readRecord(j, r); }

}  // namespace kandro::e2ee
