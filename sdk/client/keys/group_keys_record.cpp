#include "sdk/client/keys/group_keys_record.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "internal/json/json_reader.h"
#include "pkg/e2ee/errors.h"

namespace kandro::client {

std::optional<e2ee::EpochKey> GroupKeys::current() const {
  if (Epochs.empty()) return std::nullopt;
  const e2ee::EpochKey* best = &Epochs.front();
  for (const auto& e : Epochs) {
    if (e.Newer(*best)) best = &e;
  }
  return *best;
}

const e2ee::EpochKey* GroupKeys::epoch(std::span<const uint8_t> keyID) const {
  for (const auto& e : Epochs) {
    if (std::ranges::equal(e.KeyID.span(), keyID)) return &e;
  }
  return nullptr;
}

bool GroupKeys::add(std::span<const e2ee::EpochKey> epochs, int64_t nowMs) {
  bool changed = false;
  for (const auto& e : epochs) {
    if (epoch(e.KeyID.span()) != nullptr) continue;
    Epochs.push_back(e);
    Seen[e.KeyID.String()] = nowMs;
    changed = true;
  }
  std::stable_sort(Epochs.begin(), Epochs.end(),
                   [](const e2ee::EpochKey& a, const e2ee::EpochKey& b) { return b.Newer(a); });
  return changed;
}

std::string encodeGroupKeys(const GroupKeys& keys) {
  nlohmann::ordered_json j;
  j["card"] = keys.Card.String();
  if (keys.Epochs.empty()) {
    j["epochs"] = nullptr;
  } else {
    j["epochs"] = keys.Epochs;
  }
  if (!keys.Seen.empty()) j["seen"] = keys.Seen;
  return j.dump();
}

Result<GroupKeys> decodeGroupKeys(std::string_view text) {
  const auto parsed = kandro::json::parse(text);
  if (!parsed || !parsed->is_object()) return e2ee::ErrMalformed;
  const nlohmann::json& j = *parsed;
  GroupKeys out;
  try {
    out.Card = j.at("card").get<e2ee::Bytes>();
    if (auto it = j.find("epochs"); it != j.end() && !it->is_null()) {
      out.Epochs = it->get<std::vector<e2ee::EpochKey>>();
    }
    if (auto it = j.find("seen"); it != j.end() && !it->is_null()) {
      out.Seen = it->get<std::map<std::string, int64_t>>();
    }
  } catch (const std::exception&) {
    return e2ee::ErrMalformed;
  }
  if (out.Card.size() != e2ee::kCardKeySize) return e2ee::ErrMalformed;
  return out;
}

}  // namespace kandro::client
