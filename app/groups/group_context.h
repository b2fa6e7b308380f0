// `GroupContext`: what every part of the group service works with: the
// store, the clock, the bus, the app state's hooks, the attached client and
// where group avatars go. The service owns it and hands it to its parts,
// which hold it by reference.
//
// Thread safety: main thread only, like the service.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QByteArray>

#include "app/client/group_payloads.h"
#include "app/groups/group_failure.h"
#include "app/state/state_clock.h"
#include "app/state/state_links.h"
#include "app/store/storage_service.h"

namespace kandro::app {
class AppNotifications;
class KandroClient;
}  // namespace kandro::app

namespace kandro::groups {

class GroupAvatarStore;

// The answer to one operation, and the two shapes the callers get it in.
using GroupReply = std::function<void(app::GroupOpPayload)>;
// None on success, else the failure text to show.
using GroupTextDone = std::function<void(std::optional<QString>)>;
// The value on success, else none and the failure's raw reason.
template <typename T>
using GroupResultDone = std::function<void(std::optional<T>, GroupFailure)>;

// Where group avatars go: `apply` records a group's avatar and the picture
// that came with it, `remove` forgets a group's avatar. Either may be empty.
struct GroupAvatarHooks {
  std::function<void(const std::string& room, const std::optional<app::GroupAvatarWire>& avatar,
                     const std::optional<QByteArray>& image)>
      apply;
  std::function<void(const std::string& room)> remove;
};

struct GroupContext {
  GroupContext(store::StorageService& storage, state::StateClock& clock,
               app::AppNotifications& notices)
      : storage(storage), clock(clock), notices(notices) {}

  // The signed-in user's id, empty while none is known.
  std::string selfId() const { return hooks.selfId ? hooks.selfId() : std::string(); }
  // A line for the activity log ("groups: " goes in front).
  void log(const std::string& line) const {
    if (hooks.log) hooks.log("groups: " + line);
  }

  store::StorageService& storage;
  state::StateClock& clock;
  app::AppNotifications& notices;
  state::GroupServiceHooks hooks;
  std::weak_ptr<app::KandroClient> client;
  GroupAvatarHooks avatars;
  GroupAvatarStore* avatarStore = nullptr;
};

// A group or a channel (not a direct room).
inline bool isRoomChat(const store::Chat& chat) {
  return chat.kind() == store::ChatKind::group || chat.kind() == store::ChatKind::channel;
}

// The chat's position in its room's stream moves forward only; a sequence
// number of 0 or beyond the stored range is ignored.
void advanceCursor(store::Chat& chat, std::uint64_t seq);
// Notifications on or off; a group without them is muted.
void applyNotify(store::Chat& chat, bool on);

}  // namespace kandro::groups
