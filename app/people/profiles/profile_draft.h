// `ProfileDraft`: the app's value record of one user profile (the own one,
// which the profile screen edits, and every peer's), each named text field
// with its own audience (`ProfileVisibility`).
//
// Copies are independent. Two drafts are equal when every member is equal,
// texts compared canonically (a precomposed letter equals the letter followed
// by its combining mark), phones and gallery items in order, bytes by
// content.
//
// Thread safety: plain values, safe from any thread; `title` reads the
// app-language catalogue, which is safe from any thread.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QByteArray>
#include <QString>

#include "app/people/profiles/profile_wire.h"

namespace kandro::profile {

// Who may see a profile value.
enum class ProfileVisibility { everyone, contacts, onlyMe };

inline constexpr std::array<ProfileVisibility, 3> kAllVisibilities = {
    ProfileVisibility::everyone, ProfileVisibility::contacts, ProfileVisibility::onlyMe};

// "everyone", "contacts" or "only_me".
std::string_view rawValue(ProfileVisibility v);
// The visibility of exactly one of the three raw values (case included).
std::optional<ProfileVisibility> visibilityFromRaw(std::string_view raw);
// The text shown for it: "Everyone", "My Contacts" or "Only Me", in the
// app's language.
QString title(ProfileVisibility v);
// The visibility a screen's menu index stands for: 1 contacts, 2 only me,
// any other everyone.
ProfileVisibility visibilityFromIndex(int index);

// One text value as typed, with its audience.
struct ProfileField {
  std::string value;
  ProfileVisibility visibility = ProfileVisibility::everyone;

  bool operator==(const ProfileField& o) const;
};

struct ProfileDraft {
  ProfileField givenName;
  ProfileField familyName;
  ProfileField middleName;
  ProfileField organization;
  ProfileField jobTitle;
  std::vector<ProfileField> phones;
  ProfileField notes{"", ProfileVisibility::onlyMe};
  std::optional<QByteArray> avatar;  // the picture of a photo or GIF avatar
  std::optional<std::string> avatarColor;
  std::optional<std::string> avatarEmoji;
  ProfileVisibility avatarVisibility = ProfileVisibility::everyone;
  std::optional<std::string> email;
  bool isDeleted = false;
  std::vector<ProfileWireMedia> media;

  // The non-empty of the given and family name values, in that order, joined
  // by one space (nothing trimmed); none when both are empty.
  std::optional<std::string> fullName() const;

  bool operator==(const ProfileDraft& o) const;
};

}  // namespace kandro::profile
