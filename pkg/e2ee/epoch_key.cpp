#include "pkg/e2ee/epoch_key.h"

#include <nlohmann/json.hpp>

#include "pkg/e2ee/crypto_util.h"
#include "pkg/e2ee/json_fields.h"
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

void from_json(const nlohmann::json& j, LogPos& p) {
  p.SC = jsonfield::readI64(j.at("sc"));
  p.Seq = jsonfield::readU64(j.at("seq"));
}

void to_json(nlohmann::ordered_json& j, const EpochKey& k) {
  j = {{"k", k.KeyID}, {"key", k.Key}, {"pos", k.Pos}};
  if (k.Gen != 0) j["gen"] = k.Gen;
}

void from_json(const nlohmann::json& j, EpochKey& k) {
  j.at("k").get_to(k.KeyID);
  j.at("key").get_to(k.Key);
  j.at("pos").get_to(k.Pos);
  auto gen = j.find("gen");
  k.Gen = gen == j.end() || gen->is_null() ? 0 : jsonfield::readU32(*gen);
}

void to_json(nlohmann::ordered_json& j, const EpochRequest& r) {
  j = {{"v", r.V}, {"group", r.Group}, {"d", r.Device}, {"want", r.Want}};
}

void from_json(const nlohmann::json& j, EpochRequest& r) {
  r.V = jsonfield::readI64(j.at("v"));
  r.Group = jsonfield::readString(j.at("group"));
  j.at("d").get_to(r.Device);
  const auto& want = j.at("want");
  if (!want.is_array() && !want.is_null()) jsonfield::malformed(want);
  r.Want = want.is_null() ? std::vector<Bytes>{} : want.get<std::vector<Bytes>>();
}

}  // namespace kandro::e2ee
