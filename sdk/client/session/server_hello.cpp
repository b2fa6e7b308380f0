#include "sdk/client/session/server_hello.h"

#include <algorithm>
#include <vector>

#include "internal/json/json_scan.h"
#include "pkg/frame/json_document.h"

namespace kandro::client {

using json = nlohmann::json;

bool ServerHello::take(std::string_view payload) {
  const std::optional<json> doc = frame::parseJsonDocument(payload);
  static const json kNone;
  const json& hello = doc ? *doc : kNone;
  std::vector<std::string> features;
  if (hello.is_object()) {
    if (auto it = hello.find("features"); it != hello.end() && it->is_array()) {
      for (const auto& v : *it) {
        if (v.is_string()) features.push_back(v.get<std::string>());
      }
    }
  }
  auto has = [&](std::string_view name) {
    return std::find(features.begin(), features.end(), name) != features.end();
  };
  groups_.store(has("groups"));
  keyframes_.store(has("keyframe_request"));
  feedback_.store(has("media_feedback"));
  avatarColor_.store(has("avatar_color"));
  profileMedia_.store(has("profile_media"));
  blockList_.store(has("block_list"));
  e2ee_.store(has("e2ee"));
  e2eeCall_.store(has("e2ee_call"));
  e2eeGroup_.store(has("e2ee_group"));
  seen_.store(true);
  frame::HelloLimits limits;
  std::string moderation;
  if (hello.is_object()) {
    // The limits are decoded from the exact text they arrived in.
    if (auto it = hello.find("limits"); it != hello.end() && it->is_object()) {
      for (const auto& [key, text] : kandro::json::jsonObjectMembers(payload)) {
        if (key != "limits") continue;
        auto decoded = frame::decodeJson<frame::HelloLimits>(text);
        if (decoded.ok()) limits = *decoded;
      }
    }
    moderation = frame::jsonTextMember(hello, "moderation");
  }
  std::lock_guard lk(mu_);
  limits_ = limits;
  moderation_ = moderation;
  return doc.has_value();
}

frame::HelloLimits ServerHello::limits() const {
  std::lock_guard lk(mu_);
  return limits_;
}

std::string ServerHello::moderation() const {
  std::lock_guard lk(mu_);
  return moderation_;
}

}  // namespace kandro::client
