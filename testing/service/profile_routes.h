// The loopback service's profiles (frame type 40): one profile per user with
// a revision, an avatar description and picture, and a small gallery of
// profile media. Each field, each phone and the avatar (with the gallery)
// reach the audience the owner gave them: everyone, the people the owner's
// contacts list, or the owner alone. Every answer carries the request id of
// its request. Successful answers are "result" (the changes carry the own
// profile as it now stands), downloads are "avatar", "media" and
// "media_thumbs"; refusals are "error" with a code: "invalid:<key>[:<reason>]",
// "rate_limited" or "not_found".
//
// Thread safety: none of its own; ServiceCore calls it under its lock.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "testing/service/user_routes.h"

namespace kandro::testing {

class ProfileRoutes {
 public:
  static bool handles(uint16_t type) { return type == 40; }
  void onFrame(const RouteContext& ctx, std::string_view payload);

  // The users who hear of a change of `owner`'s profile (set by the user
  // routes: the owner's contacts, those who list the owner, who write with
  // the owner or share a group with the owner): each of their open sessions gets the profile as
  // that user may see it, as a "result" without a request id.
  std::function<std::set<std::string>(const std::string& owner)> audienceOf;
  // True when `owner`'s contacts list `other` (set by the user routes): what
  // `owner` shows to contacts reaches `other`.
  std::function<bool(const std::string& owner, const std::string& other)> listsContact;
  // `owner`'s contacts list now names the users of `changed` anew, or names
  // them no more: when the profile holds something for contacts only, what
  // they may see of it changed, which is a new revision that they hear of
  // with the rest of the audience.
  void contactsChanged(const RouteContext& ctx, const std::string& owner,
                       const std::set<std::string>& changed);
  // `user`'s account is gone: the profile keeps only its name and the mark
  // "deleted" (a new revision), which the audience hears at once.
  void accountDeleted(const RouteContext& ctx, const std::string& user);
  // Keeps every profile in `folder` from now on (one file per user) and takes
  // up the profiles an earlier run kept there; "" or why the folder cannot
  // be used (profile_store_file.cpp).
  std::string keepIn(const std::string& folder);

  // Bounds of what one user may keep.
  static constexpr size_t kMaxPictureBytes = 1048576;
  static constexpr size_t kMaxMediaItems = 12;
  // Changes one user may make within the rate window.
  static constexpr size_t kMaxChangesPerWindow = 60;
  static constexpr int64_t kRateWindowMs = 60'000;

 private:
  // Who one part of a profile is for.
  enum class Audience { everyone, contacts, ownerOnly };
  struct MediaItem {
    std::string id;
    std::string data;  // base64, as received
  };
  struct Profile {
    nlohmann::json data = nlohmann::json::object();  // the ProfileData keys
    uint64_t rev = 0;
    int64_t updatedAt = 0;
    std::string avatar;  // base64; empty when none
    uint64_t avatarRev = 0;
    std::vector<MediaItem> media;
    bool deleted = false;  // the account is gone
  };

  // The profile as `viewer` may see it.
  nlohmann::json view(const std::string& owner, const Profile& p, const std::string& viewer) const;
  // Whether `viewer` may see `owner`'s picture, its description and gallery.
  bool showsAvatar(const std::string& owner, const Profile& p, const std::string& viewer) const;
  // Who a field, a phone or the avatar (`avatar`) is for, read as the app
  // reads it: its "visibility" when that names an audience, else its
  // "public" flag, which unset leaves a field to its owner and the avatar to
  // the owner's contacts. An avatar that names no audience at all (a picture
  // put without a description) is for everyone.
  static Audience partAudience(const nlohmann::json& part, bool avatar);
  // Whether `viewer` may see a part of `owner`'s profile meant for `audience`.
  bool reaches(const std::string& owner, const std::string& viewer, Audience audience) const;
  // The own profile: the full view and the account's e-mail address.
  nlohmann::json ownView(const RouteContext& ctx, const Profile& p) const;
  void touch(Profile& p);
  // Counts a change of `user`; false when the rate limit refuses it.
  bool allowChange(const std::string& user);
  // A user the service knows (has an account, a profile or a connection).
  bool knows(const RouteContext& ctx, const std::string& who) const;
  void answerGet(const RouteContext& ctx, nlohmann::json& answer, const nlohmann::json& req);
  void answerBatch(const RouteContext& ctx, nlohmann::json& answer, const nlohmann::json& req);
  bool putAvatar(Profile& p, const nlohmann::json& req, nlohmann::json& answer);
  bool answerMedia(const RouteContext& ctx, const std::string& op, const nlohmann::json& req,
                   nlohmann::json& answer);

  // Sends `owner`'s profile as it now stands to the audience (and the users
  // of `also`) and to the owner's other sessions, and keeps it.
  void announce(const RouteContext& ctx, const std::string& owner,
                const std::set<std::string>& also = {});
  // Writes `user`'s profile to the kept folder (profile_store_file.cpp).
  void save(const std::string& user) const;

  std::map<std::string, Profile> profiles_;
  std::string folder_;  // "" while the profiles stay in memory
  uint64_t nextMediaID_ = 1;
  std::map<std::string, std::vector<int64_t>> changes_;  // user -> times of recent changes
};

}  // namespace kandro::testing
