// What a profile avatar writes and which colours it offers: the initials of
// a draft, the text sizes for a circle, the eight avatar colours with the
// palette's check mark, and the one-emoji filter of the emoji field.
//
// Texts are UTF-8 and cut at user-perceived characters (ICU graphemes), so a
// flag or a letter with its combining mark stays whole.
//
// Thread safety: pure functions, safe from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "app/people/profiles/profile_draft.h"

namespace kandro::profile {

// The avatar colours, in the order the palette and the emoji picker show them.
inline constexpr std::array<std::string_view, 8> kAvatarColors = {
    "#0A84FF", "#30D158", "#FF9F0A", "#FF453A", "#BF5AF2", "#FF375F", "#64D2FF", "#8E8E93"};
// The emoji picker's colour until the draft or the user names another.
inline constexpr std::string_view kDefaultAvatarColor = kAvatarColors[0];

// The first user-perceived character of the given name, then of the family
// name, each as stored (nothing trimmed) and only when not empty; without
// any, the first character of `kandroId`. Upper-cased in full (ß gives SS),
// independent of the user's locale.
std::string avatarInitials(const ProfileDraft& draft, std::string_view kandroId);

// The point sizes of the text in a circle of `size` points.
struct AvatarTextSizes {
  double initials = 0;  // semibold, white
  double emoji = 0;
};
AvatarTextSizes avatarTextSizes(double size);

// The swatch marked as chosen for `selected`: the index of exactly that text
// (case counts) among `kAvatarColors`; none otherwise.
std::optional<std::size_t> paletteIndex(const std::optional<std::string>& selected);

// The last user-perceived character of `text`; "" for an empty text or one
// that is not valid UTF-8.
std::string lastCharacter(std::string_view text);

// What the emoji field keeps of `text`: its last character when that alone is
// one emoji, else nothing.
std::string oneEmojiFieldText(std::string_view text);

}  // namespace kandro::profile
