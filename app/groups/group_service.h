// `GroupService`: the app's one road to groups and channels. Operations go out
// as `GroupOpPayload` records through the client wrapper and come back as
// "result" notices; every other group notice ("event", "sent", "typing",
// "keys") is turned into stored chats, messages and system lines here.
//
// The service is a thin owner of its parts, each with its own state: the
// operation channel (`channel`), the list refresh, details and history
// (`sync`), group events and who may change what (`events`), what members
// write (`messages`), receipts of what this device sent (`receipts`),
// management (`management`), invitation links (`invites`) and the rooms'
// encryption (`encryption`). It keeps the app state's and the chat screen's
// sides, the avatar cache's wiring, the typing store and the channel counts.
// The parts share one `GroupContext` and reach each other through the
// service.
//
// Thread safety: main thread only, like the store, the clock and the
// client's group handler. Closures handed to the client and timers hold the
// service or its part through a QPointer and do nothing once it is gone.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QObject>
#include <QString>

#include "app/chat/chatlist/room_actions.h"
#include "app/chat/detail/screen_rooms.h"
#include "app/client/group_payloads.h"
#include "app/groups/group_channel.h"
#include "app/groups/group_context.h"
#include "app/groups/group_encryption.h"
#include "app/groups/group_events.h"
#include "app/groups/group_failure.h"
#include "app/groups/group_invites.h"
#include "app/groups/group_link.h"
#include "app/groups/group_management.h"
#include "app/groups/group_messages.h"
#include "app/groups/group_receipts.h"
#include "app/groups/group_sync.h"
#include "app/state/state_clock.h"
#include "app/state/state_links.h"
#include "app/store/storage_service.h"

namespace kandro::app {
class AppNotifications;
class KandroClient;
}  // namespace kandro::app

namespace kandro::groups {

class ChannelReactions;
class GroupAvatarStore;
class GroupTypingStore;

class GroupService : public QObject,
                     public state::GroupHost,
                     public chat::RoomActions,
                     public chat::ScreenRooms {
  Q_OBJECT

 public:
  using Reply = GroupReply;
  using TextDone = GroupTextDone;
  template <typename T>
  using ResultDone = GroupResultDone<T>;

  // `notices` announces the chats whose messages changed, and the service
  // announces the rooms it deletes there; it must outlive the service.
  GroupService(store::StorageService& storage, state::StateClock& clock,
               app::AppNotifications& notices);
  ~GroupService() override;

  // The bus it was made with; the group sheets announce the chats they open
  // there.
  app::AppNotifications& notices() const { return context_.notices; }
  // The clock the service and the group screens time their waits with.
  state::StateClock& clock() { return context_.clock; }
  // What the parts share.
  GroupContext& context() { return context_; }

  // The parts.
  GroupChannel& channel() { return *channel_; }
  GroupSync& sync() { return *sync_; }
  GroupEvents& events() { return *events_; }
  GroupMessages& messages() { return *messages_; }
  GroupReceipts& receipts() { return *receipts_; }
  GroupManagement& management() { return *management_; }
  GroupInvites& invites() { return *invites_; }
  GroupEncryption& encryption() { return *encryption_; }
  GroupTypingStore& typing() { return *typing_; }
  // The counts of channel posts; asks through the channel.
  ChannelReactions& reactions() { return *reactions_; }

  // state::GroupHost
  void setHooks(state::GroupServiceHooks hooks) override;
  void loadAvatars(const std::string& selfId) override;
  void attachClient(state::StateClient& client) override;
  void refreshList() override;
  void transportDisconnected() override;
  void loadHistoryPage(const std::string& roomId, std::function<void()> done) override;
  state::GroupTypingSource* typingSource() override;
  void commonGroups(const std::string& userId,
                    std::function<void(std::vector<std::string> roomIds)> done) override;

  // chat::RoomActions
  void deleteRoom(const std::string& roomId,
                  std::function<void(std::optional<QString>)> done) override;
  void leaveRoom(const std::string& roomId,
                 std::function<void(std::optional<std::string>)> done) override;
  QString failureText(const std::string& reason) const override;

  // chat::ScreenRooms: rejoining joins with a link that names the room alone.
  void rejoinRoom(const std::string& roomId,
                  std::function<void(std::optional<QString>)> done) override;
  bool isRoomEncrypted(const std::string& roomId) override;
  QMetaObject::Connection watchRoomEncryption(
      QObject* context, std::function<void(const std::string& roomId)> changed) override;
  chat::ChannelReactionsPort* channelReactions() override;

  // The client's group handler: hands each notice to the part it is for.
  void attachClient(const std::shared_ptr<app::KandroClient>& client);
  void receive(const app::GroupNotice& notice);

  void setAvatarHooks(GroupAvatarHooks hooks) { context_.avatars = std::move(hooks); }
  // The colour or emoji an opened card of an encrypted group carries, handed
  // to the avatar cache when the card has no picture of its own (its
  // `avatarRev` is 0), under the wire avatar's revision or else the cached
  // one. A sealed picture the wire names is left to its fetch.
  void applyCardAvatar(const std::string& room, const app::GroupCardView& card,
                       const std::optional<app::GroupAvatarWire>& avatar);
  // The avatar cache: fed through the avatar hooks, switched to the signed-in
  // user by `loadAvatars` and given its fetch and open operations by
  // `attachClient`. The store must outlive the service or be its child.
  void useAvatarStore(GroupAvatarStore* store);
  GroupAvatarStore* avatarStore() const { return context_.avatarStore; }
  // A line for the activity log ("groups: " goes in front).
  void logLine(const std::string& line) { context_.log(line); }

 private:
  void installAvatarOperations();

  GroupContext context_;
  std::unique_ptr<GroupTypingStore> typing_;
  std::unique_ptr<ChannelReactions> reactions_;
  std::unique_ptr<GroupChannel> channel_;
  std::unique_ptr<GroupEncryption> encryption_;
  std::unique_ptr<GroupSync> sync_;
  std::unique_ptr<GroupEvents> events_;
  std::unique_ptr<GroupMessages> messages_;
  std::unique_ptr<GroupReceipts> receipts_;
  std::unique_ptr<GroupManagement> management_;
  std::unique_ptr<GroupInvites> invites_;
};

}  // namespace kandro::groups
