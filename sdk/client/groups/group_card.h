// The group card of an encrypted group: its name, description, avatar colour
// and emoji and picture reference, which the service keeps only sealed under
// the group's card key, as unpadded base64url text.
//
// JSON: "name" (always), "desc", "color", "emoji", "avatar" {"rev", "key"}
// (each left out when empty).
//
// Thread safety: plain values and pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "internal/errors/result.h"
#include "pkg/e2ee/bytes.h"

namespace kandro::client {

struct GroupCardAvatar {
  int64_t Rev = 0;  // the service's revision of the stored picture
  e2ee::Bytes Key;  // 32 bytes; seals the picture
  bool operator==(const GroupCardAvatar&) const = default;
};

struct GroupCard {
  std::string Name;
  std::string Desc;
  std::string Color;
  std::string Emoji;
  std::optional<GroupCardAvatar> Avatar;
  bool operator==(const GroupCard&) const = default;
};

std::string encodeGroupCard(const GroupCard& card);
// The card sealed under `key` (32 bytes), as unpadded base64url text.
Result<std::string> sealCard(std::span<const uint8_t> key, const GroupCard& card);
// The card and true; an empty card and false when the text is not base64url,
// does not open under `key` or is not a card.
std::pair<GroupCard, bool> openCard(std::span<const uint8_t> key, std::string_view text);

}  // namespace kandro::client
