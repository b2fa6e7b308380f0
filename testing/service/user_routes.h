// The loopback service's per-user features beyond 1:1 messaging: profiles
// and avatars, contacts and the block list, rooms and user search, push
// registration and moderation. ServiceCore hands every frame of an
// authenticated user here first; the routes take the frames they own and
// refuse direct messages to a user who blocked the sender.
//
// Thread safety: none of its own; ServiceCore calls it under its lock.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "testing/service/service_core.h"

namespace kandro::testing {

// What one frame's handling may touch: the sender, the connections, and the
// two outputs (answers to the sender, frames for other sessions).
struct RouteContext {
  const std::string& user;
  const std::vector<ConnectionRecord>& records;
  std::map<uint64_t, std::weak_ptr<Session>>& sessions;
  std::vector<std::pair<std::shared_ptr<Session>, std::vector<uint8_t>>>& out;
  std::vector<std::vector<uint8_t>>& replies;
  // The accounts, for the user search.
  const IdentityService& identity;
  // The connection the frame came on (0: none).
  uint64_t connection = 0;

  void reply(uint16_t type, const std::string& payload, uint8_t flags = 0) const;
  // To every open session of `to` (the sender's own included when asked).
  void sendTo(const std::string& to, uint16_t type, const std::string& payload,
              uint8_t flags = 0) const;
  // To every other open session of the sender (not the one the frame came
  // on).
  void sendToOthers(uint16_t type, const std::string& payload) const;
  // A service error frame about a request of `originalType`.
  void error(uint16_t originalType, const std::string& message) const;
};

class ProfileRoutes;
class ContactsRoutes;
class RoomsRoutes;
class ModerationRoutes;

class UserRoutes {
 public:
  // `moderationAccount` may run every moderation operation.
  explicit UserRoutes(std::string moderationAccount);
  ~UserRoutes();

  // True when the frame was taken here (answered, routed or refused).
  bool onFrame(const RouteContext& ctx, uint16_t type, std::string_view payload);
  // True when `user` hides presence and typing from others.
  bool hidesActivity(const std::string& user) const;
  // True when `owner` has blocked `other`.
  bool blocks(const std::string& owner, const std::string& other) const;
  // The users who hold `user` as a contact.
  std::set<std::string> contactHoldersOf(const std::string& user) const;
  // Who hears of a change of a user's activity setting or block list, and
  // whether a user's typing may reach a room member.
  void setActivityHooks(
      std::function<void(const RouteContext& ctx, const std::string& user)> shownChanged,
      std::function<void(const RouteContext& ctx, const std::string& owner,
                         const std::string& other)>
          blockChanged,
      std::function<bool(const std::string& user, const std::string& viewer)> showsActivityTo);
  // Who else hears of a change of `owner`'s profile besides those holding
  // `owner` as a contact (the service core's correspondents and group
  // members).
  void setProfileAudience(std::function<std::set<std::string>(const std::string& owner)> more);
  // `user`'s account was deleted: its profile says so to those who see it.
  void accountDeleted(const RouteContext& ctx, const std::string& user);
  // Keeps the profiles in `folder` (see ProfileRoutes::keepIn).
  std::string keepProfilesIn(const std::string& folder);
  // Keeps the block lists and hide-activity settings in `folder` (see
  // ContactsRoutes::keepIn).
  std::string keepPrivacyIn(const std::string& folder);
  // Where the user search finds channels (see RoomsRoutes::findChannels).
  void setChannelFinder(
      std::function<nlohmann::json(const std::string& user, const std::string& prefix)> find);

 private:
  std::unique_ptr<ProfileRoutes> profiles_;
  std::unique_ptr<ContactsRoutes> contacts_;
  std::unique_ptr<RoomsRoutes> rooms_;
  std::unique_ptr<ModerationRoutes> moderation_;
};

}  // namespace kandro::testing
