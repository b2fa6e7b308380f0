// The changes the avatar menu makes to a draft's avatar members (picture,
// colour, emoji, visibility) and what the menu offers for a draft. No other
// member of the draft is read or written.
//
// Thread safety: pure functions on values, safe from any thread.
#pragma once

#include <array>
#include <string>

#include <QByteArray>

#include "app/people/profiles/profile_draft.h"

namespace kandro::profile {

// The audiences offered for an avatar; nobody hides an avatar from everyone.
inline constexpr std::array<ProfileVisibility, 2> kAvatarVisibilities = {
    ProfileVisibility::everyone, ProfileVisibility::contacts};

// A picture or a colour is set (an emoji avatar always has its colour).
bool hasAvatar(const ProfileDraft& draft);
// The bytes begin with the first four bytes of the PNG signature.
bool startsWithPngSignature(const QByteArray& bytes);

// Picture, colour and emoji go; the avatar's visibility stays.
void removeAvatar(ProfileDraft& draft);
// The cropped picture becomes the avatar alone.
void applyCrop(ProfileDraft& draft, const QByteArray& picture);
// The emoji on its colour replaces any picture.
void applyEmoji(ProfileDraft& draft, const std::string& emoji, const std::string& color);
// A colour behind a PNG picture keeps the picture (it shows through its
// transparent parts); with any other picture, or none, the colour alone
// becomes the avatar.
void applyColor(ProfileDraft& draft, const std::string& color);
// A fitted animated picture becomes the avatar alone.
void applyAnimated(ProfileDraft& draft, const QByteArray& gif);

}  // namespace kandro::profile
