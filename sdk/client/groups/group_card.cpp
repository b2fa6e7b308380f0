#include "sdk/client/groups/group_card.h"

#include <nlohmann/json.hpp>

#include "internal/json/json_reader.h"
#include "pkg/e2ee/group_keys.h"

namespace kandro::client {

std::string encodeGroupCard(const GroupCard& card) {
  nlohmann::ordered_json j;
  j["name"] = card.Name;
  if (!card.Desc.empty()) j["desc"] = card.Desc;
  if (!card.Color.empty()) j["color"] = card.Color;
  if (!card.Emoji.empty()) j["emoji"] = card.Emoji;
  if (card.Avatar) j["avatar"] = {{"rev", card.Avatar->Rev}, {"key", card.Avatar->Key.String()}};
  return j.dump();
}

Result<std::string> sealCard(std::span<const uint8_t> key, const GroupCard& card) {
  const std::string plain = encodeGroupCard(card);
  auto sealed = e2ee::SealCard(key, {reinterpret_cast<const uint8_t*>(plain.data()), plain.size()});
  if (!sealed.ok()) return sealed.error();
  return e2ee::base64UrlEncode(*sealed);
}

std::pair<GroupCard, bool> openCard(std::span<const uint8_t> key, std::string_view text) {
  auto sealed = e2ee::base64UrlDecode(text);
  if (!sealed.ok()) return {};
  auto plain = e2ee::OpenCard(key, *sealed);
  if (!plain.ok()) return {};
  const auto parsed = kandro::json::parse(std::span<const uint8_t>(*plain));
  if (!parsed || !parsed->is_object()) return {};
  const nlohmann::json& j = *parsed;
  GroupCard card;
  try {
    auto text = [&j](const char* k) { return j.contains(k) ? j.at(k).get<std::string>() : ""; };
    card.Name = text("name");
    card.Desc = text("desc");
    card.Color = text("color");
    card.Emoji = text("emoji");
    if (auto it = j.find("avatar"); it != j.end() && !it->is_null()) {
      GroupCardAvatar a;
      a.Rev = it->at("rev").get<int64_t>();
      a.Key = it->at("key").get<e2ee::Bytes>();
      card.Avatar = std::move(a);
    }
  } catch (const std::exception&) {
    return {};
  }
  return {std::move(card), true};
}

}  // namespace kandro::client
