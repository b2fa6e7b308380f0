// Profile records (frame type 40): requests, answers, and the profile data
// with its fields, picture and media items.
//
// Thread safety: plain value types.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "pkg/frame/json_record.h"

namespace kandro::frame {

// The largest encoded profile request the client sends.
inline constexpr size_t ProfileFrameMaxBytes = 1572864;

struct ProfileField {
  std::string Value{};
  bool Public = false;
  std::string Visibility{};

  static constexpr std::string_view kJsonName = "ProfileField";
  static constexpr auto jsonFields() {
    using R = ProfileField;
    return std::tuple{always("value", &R::Value), always("public", &R::Public),
                      omitEmpty("visibility", &R::Visibility)};
  }
  bool operator==(const ProfileField&) const = default;
};

struct ProfileAvatar {
  std::string Kind{};
  uint64_t Rev = 0;
  bool Public = false;
  std::string Visibility{};
  std::string Color{};
  std::string Emoji{};

  static constexpr std::string_view kJsonName = "ProfileAvatar";
  static constexpr auto jsonFields() {
    using R = ProfileAvatar;
    return std::tuple{omitEmpty("kind", &R::Kind),   omitEmpty("rev", &R::Rev),
                      always("public", &R::Public),  omitEmpty("visibility", &R::Visibility),
                      omitEmpty("color", &R::Color), omitEmpty("emoji", &R::Emoji)};
  }
  bool operator==(const ProfileAvatar&) const = default;
};

// Size is in bytes; Width and Height in pixels.
struct ProfileMediaItem {
  std::string ID{};
  std::string Kind{};
  int64_t Size = 0;
  int64_t Width = 0;
  int64_t Height = 0;

  static constexpr std::string_view kJsonName = "ProfileMediaItem";
  static constexpr auto jsonFields() {
    using R = ProfileMediaItem;
    return std::tuple{always("id", &R::ID), always("kind", &R::Kind), always("size", &R::Size),
                      always("w", &R::Width), always("h", &R::Height)};
  }
  bool operator==(const ProfileMediaItem&) const = default;
};

struct ProfileMediaThumb {
  std::string ID{};
  Bytes Data{};

  static constexpr std::string_view kJsonName = "ProfileMediaThumb";
  static constexpr auto jsonFields() {
    using R = ProfileMediaThumb;
    return std::tuple{always("id", &R::ID), always("data", &R::Data)};
  }
  bool operator==(const ProfileMediaThumb&) const = default;
};

struct ProfileData {
  std::map<std::string, ProfileField> Fields{};
  std::vector<ProfileField> Phones{};
  std::optional<ProfileAvatar> Avatar{};
  std::vector<ProfileMediaItem> Media{};
  bool Deleted = false;

  static constexpr std::string_view kJsonName = "ProfileData";
  static constexpr auto jsonFields() {
    using R = ProfileData;
    return std::tuple{omitEmpty("fields", &R::Fields), omitEmpty("phones", &R::Phones),
                      omitEmpty("avatar", &R::Avatar), omitEmpty("media", &R::Media),
                      omitEmpty("deleted", &R::Deleted)};
  }
  bool operator==(const ProfileData&) const = default;
};

// A profile as the service shows it: the ProfileData keys sit at the same
// level as username, rev and updated_at (embedded, not nested).
struct ProfileView : ProfileData {
  std::string Username{};
  uint64_t Rev = 0;
  int64_t UpdatedAt = 0;
  std::string Email{};

  static constexpr std::string_view kJsonName = "ProfileView";
  static constexpr auto jsonFields() {
    using R = ProfileView;
    return std::tuple{always("username", &R::Username), always("rev", &R::Rev),
                      always("updated_at", &R::UpdatedAt), embedded<ProfileData>(),
                      omitEmpty("email", &R::Email)};
  }
  bool operator==(const ProfileView&) const = default;
};

// Every key but op is left out when empty. AvatarPublic: absent means
// unchanged.
struct ProfileRequest {
  std::string Op{};
  std::string ReqID{};
  std::string Username{};
  uint64_t Rev = 0;
  std::map<std::string, uint64_t> Revs{};
  std::optional<ProfileData> Profile{};
  Bytes Avatar{};
  std::optional<bool> AvatarPublic{};
  std::string AvatarColor{};
  Bytes Media{};
  std::string MediaID{};
  std::vector<std::string> MediaIDs{};

  static constexpr std::string_view kJsonName = "ProfileRequest";
  static constexpr auto jsonFields() {
    using R = ProfileRequest;
    return std::tuple{always("op", &R::Op),
                      omitEmpty("req_id", &R::ReqID),
                      omitEmpty("username", &R::Username),
                      omitEmpty("rev", &R::Rev),
                      omitEmpty("revs", &R::Revs),
                      omitEmpty("profile", &R::Profile),
                      omitEmpty("avatar", &R::Avatar),
                      omitEmpty("avatar_public", &R::AvatarPublic),
                      omitEmpty("avatar_color", &R::AvatarColor),
                      omitEmpty("media", &R::Media),
                      omitEmpty("media_id", &R::MediaID),
                      omitEmpty("media_ids", &R::MediaIDs)};
  }
  bool operator==(const ProfileRequest&) const = default;
};

// Every key but op is left out when empty; op is "error" for a refusal.
struct ProfileResponse {
  std::string Op{};
  std::string ReqID{};
  std::string Username{};
  bool NotModified = false;
  std::optional<ProfileView> Profile{};
  std::vector<ProfileView> Profiles{};
  std::vector<std::string> Gone{};
  uint64_t AvatarRev = 0;
  std::string AvatarKind{};
  Bytes Avatar{};
  std::string Error{};
  std::string MediaID{};
  std::string MediaKind{};
  Bytes Media{};
  std::vector<ProfileMediaThumb> Thumbs{};

  static constexpr std::string_view kJsonName = "ProfileResponse";
  static constexpr auto jsonFields() {
    using R = ProfileResponse;
    return std::tuple{always("op", &R::Op),
                      omitEmpty("req_id", &R::ReqID),
                      omitEmpty("username", &R::Username),
                      omitEmpty("not_modified", &R::NotModified),
                      omitEmpty("profile", &R::Profile),
                      omitEmpty("profiles", &R::Profiles),
                      omitEmpty("gone", &R::Gone),
                      omitEmpty("avatar_rev", &R::AvatarRev),
                      omitEmpty("avatar_kind", &R::AvatarKind),
                      omitEmpty("avatar", &R::Avatar),
                      omitEmpty("error", &R::Error),
                      omitEmpty("media_id", &R::MediaID),
                      omitEmpty("media_kind", &R::MediaKind),
                      omitEmpty("media", &R::Media),
                      omitEmpty("thumbs", &R::Thumbs)};
  }
  bool operator==(const ProfileResponse&) const = default;
};

}  // namespace kandro::frame
