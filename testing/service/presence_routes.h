// The loopback service's presence and direct typing: it answers presence
// queries (22), forwards direct typing (23 without a room) and tells, at
// once, the people who look at a user when that user comes online, goes
// offline, hides or shows their activity, or blocks or unblocks them.
//
// What a viewer may see of a user: nothing (only the user id) while the user
// hides their activity or has blocked the viewer; otherwise "online" with
// the current time, or the time the user was last seen. A user's typing
// reaches nobody while the user hides their activity, never a peer the user
// blocked, and never a peer who blocked the user. Hiding one's activity
// hides nothing of the others from oneself.
//
// Who looks at a user: everyone who asked for the user's presence, and
// everyone the service counts as the user's audience (set by the service
// core: correspondents and those who hold the user as a contact).
//
// Thread safety: none of its own; ServiceCore calls it under its lock.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "testing/service/service_core.h"
#include "testing/service/user_routes.h"

namespace kandro::testing {

class PresenceRoutes {
 public:
  // True for the frame types handled here: presence, and typing (a typing
  // frame that names a room goes to the rooms first).
  static bool handles(uint16_t type) { return type == 22 || type == 23; }

  void onFrame(const RouteContext& ctx, uint16_t type, std::string_view payload);

  // Whether `user`'s activity (typing) may reach `viewer`.
  bool showsActivityTo(const std::string& user, const std::string& viewer) const;

  // `user`'s connections changed: when that made the user come online or go
  // offline, the people who look at the user hear it.
  void connectionsChanged(const RouteContext& ctx, const std::string& user);
  // `user` hid or showed their activity: everyone who looks at the user hears
  // what they may now see, and a typing shown to them stops.
  void activityShownChanged(const RouteContext& ctx, const std::string& user);
  // `owner` blocked or unblocked `other`: `other` hears what they may now see
  // of `owner`, and typing shown between the two stops.
  void blockChanged(const RouteContext& ctx, const std::string& owner, const std::string& other);

  // Set by the service core.
  std::function<bool(const std::string& user)> hidesActivity;
  std::function<bool(const std::string& owner, const std::string& other)> blocks;
  // When `user` was last seen as the service keeps it across its restarts
  // (0: never).
  std::function<int64_t(const std::string& user)> lastSeenOf;
  // Who looks at `user` besides those who asked.
  std::function<std::set<std::string>(const std::string& user)> audienceOf;

 private:
  // Whether `user` has a connection that counts (signed in, its session not
  // over, not a call's own media connection).
  static bool isOnline(const std::vector<ConnectionRecord>& records, const std::string& user);
  // The presence record of `user` as `viewer` may see it.
  std::string stateFor(const std::vector<ConnectionRecord>& records, const std::string& user,
                       const std::string& viewer) const;
  std::set<std::string> lookersAt(const std::string& user) const;
  void typing(const RouteContext& ctx, std::string_view payload);
  // Tells `to` that `from` stopped typing when `from`'s last typing to `to`
  // said it was typing.
  void stopTyping(const RouteContext& ctx, const std::string& from, const std::string& to);

  std::map<std::string, std::set<std::string>> askers_;     // user -> who asked for its presence
  std::map<std::string, bool> announced_;                   // user -> online as last told
  std::set<std::pair<std::string, std::string>> typingTo_;  // (from, to) last told typing
};

}  // namespace kandro::testing
