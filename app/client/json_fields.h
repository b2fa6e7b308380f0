// The strict readers behind the callback and group record decoders: one
// `convert` per value type and record, and `Fields`, which reads the members
// of one object and keeps the first failure. Internal to app/client.
//
// Rules: text must be a JSON string and booleans JSON booleans; an integer
// must be whole and fit its declared width (a number written with a fraction
// or exponent passes only when it is whole and exact); a required member that
// is missing or null fails; an optional member that is missing or null stays
// absent; unknown members are ignored.
//
// Thread safety: pure functions; safe from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/client/callback_payloads.h"

namespace kandro::app::json_fields {

using nlohmann::json;

bool convert(const json& v, std::string& out);
bool convert(const json& v, bool& out);
bool convert(const json& v, int32_t& out);
bool convert(const json& v, int64_t& out);
bool convert(const json& v, uint64_t& out);
bool convert(const json& v, json& out);
// Standard base64 with padding.
bool convert(const json& v, std::vector<uint8_t>& out);

// Records, each defined beside its decoder.
bool convert(const json& v, TextEntity& out);
bool convert(const json& v, MediaPayload& out);
bool convert(const json& v, GroupAvatarWire& out);
bool convert(const json& v, GroupInfoWire& out);
bool convert(const json& v, GroupCursor& out);
bool convert(const json& v, GroupMemberWire& out);
bool convert(const json& v, GroupReactionsWire& out);
bool convert(const json& v, GroupOpPayload& out);
bool convert(const json& v, GroupEventBody& out);
bool convert(const json& v, MessageEventPayload::Edit& out);
bool convert(const json& v, MessageEventPayload::Vote& out);
bool convert(const json& v, MessageEventPayload::Reaction& out);
bool convert(const json& v, MessageEventPayload::Receipt& out);
bool convert(const json& v, MessageEventPayload::Delete& out);
bool convert(const json& v, MessageEventPayload::File& out);
bool convert(const json& v, MessageEventPayload::Body& out);

template <typename T>
bool convert(const json& v, std::vector<T>& out) {
  if (!v.is_array()) return false;
  out.clear();
  out.reserve(v.size());
  for (const json& item : v) {
    T element{};
    if (!convert(item, element)) return false;
    out.push_back(std::move(element));
  }
  return true;
}

// An object keyed by text; every value read by the same rules.
template <typename T>
bool convert(const json& v, std::map<std::string, T>& out) {
  if (!v.is_object()) return false;
  out.clear();
  for (auto it = v.begin(); it != v.end(); ++it) {
    T element{};
    if (!convert(it.value(), element)) return false;
    out.emplace(it.key(), std::move(element));
  }
  return true;
}

// Reads the members of one object; the first failure sticks.
class Fields {
 public:
  explicit Fields(const json& j) : j_(j), ok_(j.is_object()) {}

  template <typename T>
  Fields& req(const char* key, T& out) {
    if (!ok_) return *this;
    auto it = j_.find(key);
    ok_ = it != j_.end() && !it->is_null() && convert(*it, out);
    return *this;
  }

  template <typename T>
  Fields& opt(const char* key, std::optional<T>& out) {
    if (!ok_) return *this;
    auto it = j_.find(key);
    if (it == j_.end() || it->is_null()) return *this;
    T value{};
    ok_ = convert(*it, value);
    if (ok_) out = std::move(value);
    return *this;
  }

  bool ok() const { return ok_; }

 private:
  const json& j_;
  bool ok_;
};

// Parses `text` as one JSON object within kCallbackDocumentLimits; a
// discarded value when it is not one or is over the limits.
json parseObject(std::string_view text);

}  // namespace kandro::app::json_fields
