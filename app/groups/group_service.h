// `GroupService`: the app's one road to groups and channels. Operations go out
// as `GroupOpPayload` records through the client wrapper and come back as
// "result" notices; every other group notice ("event", "sent", "typing",
// "keys") is turned into stored chats, messages and system lines here.
//
// The operation channel: each request waits for the "result" notice with its
// request id, at most 60 seconds on the injected clock; every failure comes
// back as an ordinary reply whose `ok` is not true ("groups are not available
// on this connection", "no answer from the server", "disconnected"), and each
// caller's `done` runs exactly once. A reply after the time-out or after a
// disconnect finds no waiter and is dropped.
//
// Who may change what: membership events reach the app only with the
// service's stamp (the SDK clears the kind of any other); on top of that a
// role or owner change counts only from the room or the known owner, a
// settings change only from the room, the owner or a known admin, and a
// deletion only from the room or the owner. A repeated wire id refreshes only
// a row of the same sender.
//
// Thread safety: main thread only, like the store, the clock and the
// client's group handler. Closures handed to the client and timers hold the
// service through a QPointer and do nothing once it is gone.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QByteArray>
#include <QObject>
#include <QString>

#include "app/chat/chatlist/room_actions.h"
#include "app/chat/detail/screen_rooms.h"
#include "app/client/group_payloads.h"
#include "app/groups/group_failure.h"
#include "app/groups/group_link.h"
#include "app/people/profiles/profile_draft.h"
#include "app/state/state_clock.h"
#include "app/state/state_links.h"
#include "app/store/post_records.h"
#include "app/store/storage_service.h"

namespace kandro::app {
class AppNotifications;
class KandroClient;
}  // namespace kandro::app

namespace kandro::groups {

class ChannelReactions;
class GroupAvatarStore;
class GroupTypingStore;

inline constexpr const char* kGroupsUnavailable = "groups are not available on this connection";
inline constexpr const char* kNoAnswer = "no answer from the server";
inline constexpr const char* kDisconnected = "disconnected";
// Set in the user's settings once the channel posts were paged in again
// after an update of how posts are stored; until then each list refresh
// ends with that pass.
inline constexpr const char* kChannelPostsBackfilledKey = "groups.channelPostsBackfilled.v13";

// Where group avatars go: `apply` records a group's avatar and the picture
// that came with it, `remove` forgets a group's avatar. Either may be empty.
struct GroupAvatarHooks {
  std::function<void(const std::string& room, const std::optional<app::GroupAvatarWire>& avatar,
                     const std::optional<QByteArray>& image)>
      apply;
  std::function<void(const std::string& room)> remove;
};

// One page of a group's member list; `next` is the cursor of the following
// page, none once the list is complete.
struct GroupMemberPage {
  std::vector<app::GroupMemberWire> members;
  std::optional<std::uint64_t> next;
};

class GroupService : public QObject,
                     public state::GroupHost,
                     public chat::RoomActions,
                     public chat::ScreenRooms {
  Q_OBJECT

 public:
  using Reply = std::function<void(app::GroupOpPayload)>;
  // None on success, else the failure text to show.
  using TextDone = std::function<void(std::optional<QString>)>;
  // The value on success, else none and the failure's raw reason.
  template <typename T>
  using ResultDone = std::function<void(std::optional<T>, GroupFailure)>;

  // `notices` announces the chats whose messages changed, and the service
  // announces the rooms it deletes there; it must outlive the service.
  GroupService(store::StorageService& storage, state::StateClock& clock,
               app::AppNotifications& notices);
  ~GroupService() override;

  // The bus it was made with; the group sheets announce the chats they open
  // there.
  app::AppNotifications& notices() const { return notices_; }

  // state::GroupHost
  void setHooks(state::GroupServiceHooks hooks) override;
  void loadAvatars(const std::string& selfId) override;
  void attachClient(state::StateClient& client) override;
  void refreshList() override { refreshList({}); }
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
  bool isRoomEncrypted(const std::string& roomId) override { return isEncrypted(roomId); }
  QMetaObject::Connection watchRoomEncryption(
      QObject* context, std::function<void(const std::string& roomId)> changed) override;
  chat::ChannelReactionsPort* channelReactions() override;

  // The channel.
  void attachClient(const std::shared_ptr<app::KandroClient>& client);
  void send(const app::GroupOpPayload& request, Reply done);
  void answer(const std::string& reqId, const app::GroupOpPayload& request, Reply done);
  void receive(const app::GroupNotice& notice);
  void handleEvent(const app::GroupNotice& notice);
  std::size_t waitingCount() const { return waiting_.size(); }
  // Replaces the client's operation call (tests control the answers with
  // it): takes each request and gives its request id, none to refuse it.
  using OperationSink = std::function<std::optional<std::string>(const app::GroupOpPayload&)>;
  void setOperationSink(OperationSink sink) { sink_ = std::move(sink); }

  // List, details, missed events and history; `done` runs once the refresh
  // ended (also when it could not start).
  void refreshList(std::function<void()> done);
  // Deletes the chats of rooms with ids of the old "g_" form, with their
  // events, messages and avatars; the first step of each refresh.
  void purgeLegacyGroupChats();
  void loadInfo(const std::vector<std::string>& roomIds, std::function<void()> done);
  void sync(std::function<void()> done);
  // `done` gets the reply's `more` (false when nothing was asked).
  void loadHistory(const std::string& roomId, std::function<void(bool)> done);
  // Resets the history position of every channel without a group state and
  // pages in its newest page again, one channel after the other. `done` gets
  // false when some channel ended with neither a cursor nor a complete
  // history (its page did not arrive).
  void backfillChannelPosts(std::function<void(bool)> done);

  // Creates an end-to-end encrypted group: `done` gets the stored chat, or
  // null and the failure.
  void createEncrypted(const std::string& name, const std::string& desc,
                       const std::vector<std::string>& members,
                       std::function<void(store::ChatPtr, GroupFailure)> done);
  // A new name and description: sealed in the card of an encrypted group,
  // else the "meta" operation. `done` gets none, or the failure text.
  void editInfo(const std::string& roomId, const std::string& name, const std::string& desc,
                std::function<void(std::optional<QString>)> done);
  // Stores a group the user created or joined, then loads its details and,
  // for a chat without a stream stamp, its first history page.
  void storeJoinedGroup(const app::GroupInfoWire& info, std::function<void(store::ChatPtr)> done);

  void setAvatarHooks(GroupAvatarHooks hooks) { avatars_ = std::move(hooks); }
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
  GroupAvatarStore* avatarStore() const { return avatarStore_; }

  // Management. Each sends one request, changes the store only after a
  // successful reply and never retries; several may be in flight at once.
  // A room without a stored chat skips the local step.
  void join(const GroupLink& link, std::function<void(store::ChatPtr, GroupFailure)> done);
  // The group behind a link, not stored; an encrypted group's name and
  // description come from its card, opened with the link's key.
  void peek(const GroupLink& link, ResultDone<app::GroupInfoWire> done);
  void setRole(const std::string& roomId, const std::string& userId, const std::string& role,
               TextDone done);
  void setNotifications(const std::string& roomId, bool on, TextDone done);
  void setSettings(const std::string& roomId, const std::string& addBy, TextDone done);
  void applySettings(const std::string& roomId, const std::string& access, TextDone done);
  void removeMember(const std::string& roomId, const std::string& userId, TextDone done);
  // The ids the service added.
  void addMembers(const std::string& roomId, const std::vector<std::string>& userIds,
                  ResultDone<std::vector<std::string>> done);
  // Pages of 100; the first page is asked without a cursor.
  void loadMembers(const std::string& roomId, std::optional<std::uint64_t> after,
                   ResultDone<GroupMemberPage> done);
  // The current link, or a new one when `replace`; an encrypted group's link
  // carries its key.
  void inviteLink(const std::string& roomId, bool replace, ResultDone<GroupLink> done);
  // A picture, else a colour (with an emoji when given), else no avatar.
  void setAvatarStyle(const std::string& roomId, const profile::ProfileDraft& avatar,
                      TextDone done);
  // Marks the stored chat (e.g. "left") and clears its role.
  void setLocalState(const std::string& roomId, const std::string& state);
  // The key an invitation link of the room carries, none when not held here.
  std::optional<std::string> linkKey(const std::string& roomId);

  // Remembers the roles of a "members" reply; they decide who may delete,
  // hide, show and (in a channel) edit.
  void noteMembers(const std::string& room, const std::vector<app::GroupMemberWire>& members);

  // Bookkeeping shared by the notice handlers.
  void noteActivity(store::Chat& chat, bool outgoing, store::Date at, bool replay);
  void advanceCursor(store::Chat& chat, std::uint64_t seq);
  void applyNotify(store::Chat& chat, bool on);
  void markSent(const std::string& messageId, std::uint64_t seq);
  bool isEncrypted(const std::string& roomId);

 signals:
  // A room became known as end-to-end encrypted.
  void roomEncrypted(const QString& roomId);

 public:
  GroupTypingStore& typing() { return *typing_; }
  // A line for the activity log ("groups: " goes in front).
  void logLine(const std::string& line) { log(line); }
  // Whether the attached client can create encrypted groups; false without
  // one. Tests put their own answer.
  bool encryptedGroupsSupported();
  void setEncryptedGroupsCheck(std::function<bool()> check) {
    encryptedGroupsCheck_ = std::move(check);
  }
  // The clock the service and the group screens time their waits with.
  state::StateClock& clock() { return clock_; }

  // The counts of channel posts; asks through `send`.
  ChannelReactions& reactions() { return *reactions_; }

  // An incoming post: the new row (in the context, not saved), or null when
  // nothing new was stored.
  store::MessagePtr handlePost(store::Chat& chat, const app::GroupNotice& notice,
                               const std::string& sender, store::Date date);
  static std::optional<store::PostBody> decodePostBody(const std::string& body);
  bool syncing() const { return syncing_; }
  const std::set<std::string>& pagingHistory() const { return pagingHistory_; }

 private:
  struct Waiter {
    Reply done;
    state::TimerPtr timer;
  };

  void handleGroupEvent(const std::string& kind, store::Chat& chat, const app::GroupNotice& notice,
                        const std::string& sender, store::Date date);
  bool eventAllowed(const std::string& kind, const store::Chat& chat,
                    const std::string& sender) const;
  void applyGroupEvent(const std::string& kind, store::Chat& chat,
                       const std::optional<app::GroupEventBody>& body, const std::string& sender);
  void handleMessageEvent(const std::string& kind, store::Chat& chat,
                          const app::GroupNotice& notice, const std::string& sender,
                          store::Date at);
  // A reaction or vote on a post whose counts the service keeps: the post's
  // counts are asked for again at once (batched with others), so that they
  // change while the chat is open. Nothing for history pages and replays;
  // while the room pages its history, one newer than the room's cursor when
  // the page was asked for came in live and is asked for once the page is in.
  void recountLater(const store::Chat& chat, const std::string& messageId,
                    const app::GroupNotice& notice);
  std::optional<std::string> knownRole(const store::Chat& chat, const std::string& user) const;
  void handleGroupText(store::Chat& chat, const app::GroupNotice& notice, const std::string& sender,
                       store::Date date, bool replay);
  void handleGroupMedia(const std::string& kind, store::Chat& chat, const app::GroupNotice& notice,
                        const std::string& sender, store::Date date, bool replay);
  void deleteOwnRoom(const store::ChatPtr& chat);
  bool sameAuthor(const store::Chat& chat, const store::KandroChatMessage& row,
                  const std::string& sender) const;
  // Sends `request`; on success runs `applied` and answers none, else the
  // failure text.
  void sendForText(const app::GroupOpPayload& request, std::function<void()> applied,
                   TextDone done);
  // "join" or "peek": the first group of a successful reply.
  void linkRequest(const std::string& op, const GroupLink& link,
                   ResultDone<app::GroupInfoWire> done);
  // Waits for the result of an encrypted-group call that gave `reqId`; no id
  // answers at once with the template refused.
  void awaitExport(const std::optional<std::string>& reqId, const app::GroupOpPayload& request,
                   Reply done);
  // Whether to take the encrypted path, asked of the SDK again; none when
  // that cannot be known (no client), and then nothing may be sent.
  std::optional<bool> encryptedNow(const std::string& roomId);
  // Records the room as encrypted; the first time, `roomEncrypted` follows.
  void noteEncrypted(const std::string& roomId);
  void joinEncrypted(const GroupLink& link, std::function<void(store::ChatPtr, GroupFailure)> done);
  void encryptedLink(const std::string& roomId, bool replace, ResultDone<GroupLink> done);
  // Ends a list refresh; asks the details of rooms whose held changes wait.
  void endRefresh();
  void wantInfo(const std::string& room);
  // Whether `n` waits in heldForOwner_ until the room's owner is known.
  bool holdUntilOwnerKnown(const store::Chat& chat, const app::GroupNotice& n,
                           const std::string& kind, const std::string& sender);
  void releaseHeldForOwner(const std::string& room);
  // Handles the changes held for a room whose name was not known, once its
  // first history page is in, then applies again the details kept in
  // heldInfo_.
  void releaseHeldAfterHistory(const std::string& room);
  // Whether the chat's title is the group's name rather than the stand-in a
  // new room chat gets.
  bool knowsItsName(const store::Chat& chat) const;
  // Keeps a receipt that matched no row, to be tried again.
  void keepEarlySent(const std::string& messageId, std::uint64_t seq);
  void retryEarlySent();
  void installAvatarOperations();
  void applyInfo(const app::GroupInfoWire& info, bool fromList);
  void refreshSealedState(store::Chat& chat);
  void applyGoneRooms(const std::vector<std::string>& gone,
                      const std::vector<std::string>& deleted);
  void replayDeletion(const std::string& room);
  void syncPass(int pass, std::function<void()> done);
  void infoChunks(std::vector<std::string> rooms, std::size_t from, std::function<void()> done);
  void log(const std::string& line);
  std::string selfId() const;

  store::StorageService& storage_;
  store::StoreSubscription storeChanges_;
  state::StateClock& clock_;
  app::AppNotifications& notices_;
  state::GroupServiceHooks hooks_;
  std::weak_ptr<app::KandroClient> client_;
  OperationSink sink_;
  std::function<bool()> encryptedGroupsCheck_;
  GroupAvatarHooks avatars_;
  GroupAvatarStore* avatarStore_ = nullptr;
  std::unique_ptr<GroupTypingStore> typing_;
  std::unique_ptr<ChannelReactions> reactions_;
  std::map<std::string, Waiter> waiting_;
  bool syncing_ = false;
  std::set<std::string> pagingHistory_, infoWanted_, encryptedRooms_, openRooms_, cardRead_;
  // Room -> its cursor when its history page was asked for, and the posts
  // whose counts changed live while that page was paged in.
  std::map<std::string, std::int64_t> pagedFrom_;
  std::map<std::string, std::set<std::string>> recountAfterPage_;
  // Channels whose subscribers came or went live while a page was paged in.
  std::set<std::string> infoAfterPage_;
  std::map<std::string, std::string> sealedCards_;
  // Room -> member -> role, from "members" replies and accepted role events.
  std::map<std::string, std::map<std::string, std::string>> knownRoles_;
  // Receipts ("sent") for a wire id no stored row carries yet: the id of a
  // post comes back from the SDK's send on a worker and reaches its row in a
  // later turn of the event loop than the service's receipt can. Each is
  // tried again whenever a chat's messages change, for 30 seconds.
  struct EarlySent {
    std::uint64_t seq = 0;
    std::uint64_t order = 0;
    state::TimerPtr expiry;
  };
  std::map<std::string, EarlySent> earlySent_;
  std::uint64_t earlySentCount_ = 0;
  // Room -> settings changes that came before the room's owner was known
  // (a member's first events can come before the group's details): handled
  // once the details name the owner, in the order they came.
  std::map<std::string, std::vector<app::GroupNotice>> heldForOwner_;
  // Room -> the details that named the owner and the chat's title before
  // them, kept while its held changes wait for the room's first history page.
  struct HeldInfo {
    app::GroupInfoWire info;
    std::string titleBefore;
  };
  std::map<std::string, HeldInfo> heldInfo_;
};

}  // namespace kandro::groups
