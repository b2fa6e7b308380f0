// Groups: the client's group and channel part. It owns the group operation
// requests and their replies (waiters by request id, the one query turn of
// the client, the busy resends), the ordered group callback queue, the typed
// group operations, group messages and typing with their echo and duplicate
// suppression and the catch-up after a join, and channel posts, polls and
// votes.
//
// Membership events ("member_added" and the like) count as such only when
// the service stamped them (the clear part's role "service"); the service
// refuses members' messages of those kinds, so one that arrives without the
// stamp is a member's forgery and is delivered as a plain message.
//
// Thread safety: every public member may be called from any thread. Frames
// arrive on the client's reading task and are never blocked on a waiter;
// callbacks run on the group callback queue's runner (typing on a task of
// its own). Waiting calls block only on their own slot and time limit.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/concurrency/clock.h"
#include "internal/concurrency/context.h"
#include "internal/concurrency/timer_queue.h"
#include "internal/errors/result.h"
#include "internal/logger/logger.h"
#include "pkg/e2ee/epoch_key.h"
#include "pkg/frame/frame.h"
#include "pkg/frame/records_events.h"
#include "pkg/frame/records_group.h"
#include "pkg/frame/records_message.h"
#include "sdk/client/core/call_dispatch_queue.h"
#include "sdk/client/core/frame_routes.h"
#include "sdk/client/core/hooks.h"
#include "sdk/client/groups/asked_members.h"
#include "sdk/client/groups/group_card.h"
#include "sdk/client/groups/group_op_waiters.h"
#include "sdk/client/groups/group_records.h"
#include "sdk/client/groups/group_turns.h"
#include "sdk/client/groups/one_task_per_group.h"
#include "sdk/client/groups/ordered_calls.h"

namespace kandro::client {

class DeviceKeyManager;
struct EpochWant;

KANDRO_SENTINEL inline const Error ErrGroupsUnsupported =
    errors::sentinel("groups are not supported on this connection");
// The refusals of a post query the caller can tell apart.
KANDRO_SENTINEL inline const Error ErrPostHidden =
    errors::sentinel("the message was hidden by Kandro's moderation");
KANDRO_SENTINEL inline const Error ErrPostDeleted = errors::sentinel("the message was deleted");
KANDRO_SENTINEL inline const Error ErrPostNotFound = errors::sentinel("the message was not found");
KANDRO_SENTINEL inline const Error ErrPostMembersOnly =
    errors::sentinel("the channel is for its members");
KANDRO_SENTINEL inline const Error ErrEncryptedGroupsUnavailable =
    errors::sentinel("e2ee: encrypted groups are not available");
KANDRO_SENTINEL inline const Error ErrTooManyGroupMembers =
    errors::sentinel("an encrypted group holds at most 1024 members");
KANDRO_SENTINEL inline const Error ErrCardDoesNotOpen =
    errors::sentinel("the group's card does not open");
KANDRO_SENTINEL inline const Error ErrLinkWithoutKey =
    errors::sentinel("the link has no group key");

// What the group part uses of the client; every reference must outlive it.
struct GroupsEnv {
  std::shared_ptr<logger::Logger> logger;
  concurrency::Clock& clock;
  concurrency::TimerQueue& timers;
  // The client's lifetime.
  const concurrency::Context& ctx;
  // The Groups option is on and the server's HELLO listed "groups".
  std::function<bool()> usable;
  // The own user id (as confirmed by the server, else the configured one).
  std::function<std::string()> selfID;
  // Queues one frame by its priority.
  std::function<Status(frame::FramePtr)> send;
  // Sends a message of `kind` to a group through the message path; the new
  // message id.
  std::function<Result<std::string>(const std::string& target, const std::string& kind,
                                    std::span<const uint8_t> body)>
      sendMessage;
  // True when this device sent the message id less than 300 s ago.
  std::function<bool(const std::string& id)> sentHere;
  // True when the id was received before; records it otherwise (the ring of
  // recently received ids shared with direct messages).
  std::function<bool(const std::string& id)> receivedBefore;
  // Starts a background task of the client; false once the client closes.
  CallDispatchQueue::Spawner spawn;
  // The key manager, when the client has one (encrypted groups).
  std::function<std::shared_ptr<DeviceKeyManager>()> keys;
  // The server's HELLO announced encrypted groups. Empty: it did not.
  std::function<bool()> serverEncryptedGroups;
  // Sends an unsealed control message to a user through the outbox.
  std::function<Status(const std::string& target, const std::string& kind,
                       std::span<const uint8_t> body)>
      sendPlain;
  // Seals and sends the group's held sends once its epoch allows.
  std::function<void(const std::string& group)> flushGroupSends{};
};

class Groups {
 public:
  static constexpr auto kQueryLimit = std::chrono::seconds(60);
  static constexpr auto kOpLimit = std::chrono::seconds(15);
  static constexpr auto kCatchUpDelay = std::chrono::seconds(1);
  static constexpr int64_t kCatchUpPage = 20;
  static constexpr int kCatchUpPages = 25;

  explicit Groups(GroupsEnv env);
  Groups(const Groups&) = delete;
  Groups& operator=(const Groups&) = delete;

  // Registers the group frames (112, 113, 114).
  void ownFrames(FrameRoutes& routes);
  // Forgets the query turns (connect, reconnect, close).
  void dropGroupTurns() { turns_.drop(); }
  // Closes the group callback queue and forgets the query turns.
  void stop();

  // --- callbacks: set before connecting; each replaces the earlier one ---
  void OnGroupOpReply(std::function<void(frame::GroupOpPayload)> h) {
    onOpReply_.set(std::move(h));
  }
  void OnGroupMessage(std::function<void(const GroupMessage&)> h) { onMessage_.set(std::move(h)); }
  void OnGroupTyping(
      std::function<void(const std::string&, const std::string&, const std::string&)> h) {
    onTyping_.set(std::move(h));
  }
  // A group's keys arrived or changed (an accepted epoch packet).
  void OnGroupKeys(std::function<void(const std::string& group)> h) { onKeys_.set(std::move(h)); }

  // --- requests and replies ---
  // Sends a request whose answer goes to the app's callback.
  GroupRequestSent SendGroupOp(frame::GroupOpPayload req);
  // Sends a request and waits 60 s for a query, 15 s otherwise.
  GroupAnswer<frame::GroupOpPayload> GroupOp(frame::GroupOpPayload req);
  GroupAnswer<frame::GroupOpPayload> groupOpWithin(frame::GroupOpPayload req,
                                                   concurrency::Duration limit);
  // The queue the group callbacks run on, in order.
  OrderedCalls& groupCalls() { return calls_; }

  // --- typed operations ---
  GroupAnswer<std::string> CreateGroup(const std::string& type, const std::string& name,
                                       const std::string& desc,
                                       const std::vector<std::string>& members);
  GroupAnswer<std::vector<std::string>> AddGroupMembers(const std::string& room,
                                                        const std::vector<std::string>& members);
  Status RemoveGroupMember(const std::string& room, const std::string& user);
  Status LeaveGroup(const std::string& room);
  Status SetGroupRole(const std::string& room, const std::string& user, const std::string& role);
  Status UpdateGroupMeta(const std::string& room, const std::string& name, const std::string& desc);
  Status UpdateGroupSettings(const std::string& room, const std::string& access,
                             const std::string& addBy, const std::string& forward);
  Status DeleteGroup(const std::string& room);
  GroupAnswer<std::string> GroupInvite(const std::string& room, bool revoke);
  GroupAnswer<frame::GroupInfo> PeekGroup(const std::string& room, const std::string& invite);
  GroupAnswer<frame::GroupInfo> JoinGroup(const std::string& room, const std::string& invite);
  Status SetGroupNotifications(const std::string& room, bool on);
  GroupAnswer<std::vector<frame::GroupInfo>> ListGroups();
  GroupAnswer<std::vector<frame::GroupInfo>> GroupInfo(const std::vector<std::string>& rooms);
  GroupAnswer<GroupMembersPage> GroupMembers(const std::string& room, uint64_t after,
                                             int64_t limit);
  GroupAnswer<std::vector<frame::GroupReactions>> GroupReactions(
      const std::string& room, const std::vector<std::string>& messageIDs,
      const std::vector<std::string>& pollIDs);
  GroupAnswer<GroupSync> SyncGroups(const std::map<std::string, frame::GroupCursor>& cursors);
  GroupAnswer<GroupHistoryPage> GroupHistory(const std::string& room,
                                             const std::optional<frame::GroupCursor>& before,
                                             int64_t limit);

  // --- messages and typing ---
  Result<std::string> SendGroupMessage(const std::string& group, const std::string& text);
  Result<std::string> DeleteGroupMessage(const std::string& group, const std::string& messageID);
  Status SendGroupTyping(const std::string& group, const std::string& state);

  // --- channel posts, polls and votes ---
  Result<std::string> SendPost(const std::string& channel, const std::string& text,
                               const std::vector<frame::TextEntity>& entities,
                               const std::vector<frame::MessageMediaEvent>& media,
                               const std::optional<frame::MessagePoll>& poll);
  Result<std::string> SendVote(const std::string& group, const std::string& messageID,
                               int64_t option, bool remove);
  Result<std::string> SendVoteEvent(const std::string& group, const frame::MessageVoteEvent& vote);
  Result<std::string> SendPostEdit(
      const std::string& channel, const std::string& messageID, const std::string& text,
      const std::vector<frame::TextEntity>& entities,
      const std::optional<std::vector<frame::MessageMediaEvent>>& media);
  Status GroupPost(const std::string& group, const std::string& messageID);

  // --- incoming frames (the reading task) ---
  void handleGroupOpReply(const frame::Frame& f);
  void handleGroupMessage(const frame::Frame& f);
  void handleGroupTyping(const frame::Frame& f);

  // Fetches recent history of `group` 1 s from now: one page after a join
  // (`after` 0), else paging back to `after`; one catch-up per group at a
  // time.
  void catchUpGroupLater(const std::string& group, uint64_t after);
  // Whether a "member_added" body names the own user.
  bool addedToGroup(std::span<const uint8_t> body);

  // --- encrypted group messages (group_sealed_messages.cpp) ---
  static constexpr size_t kMaxHeldGroupMessages = 512;
  // Opens a sealed message in place. True when it is taken here (held until
  // its keys come, or dropped) and must not be delivered.
  bool openGroupMessage(GroupMessage& m);
  // Opens the held messages again, delivering those that open in order.
  void retryGroupHeld();
  // Sends every group's held sends whose epoch allows it.
  void flushAllGroupSends();
  size_t heldGroupMessages();
  // Records which groups a reply names as encrypted or plain; a group known
  // as encrypted (or whose keys are held) stays encrypted whatever a reply says.
  void noteEncryptedGroups(const frame::GroupOpPayload& reply);
  // Reads the group's info on a task of its own, so that a group just come
  // into is known as encrypted or plain.
  void askGroupState(const std::string& group);

  // --- encrypted groups: creation and the sealed card (encrypted_group_ops.cpp) ---
  static constexpr size_t kMaxEncryptedMembers = 1024;
  // A key manager, the server's announcement and the Groups option.
  bool EncryptedGroupsSupported();
  // Creates a group whose name and description travel only in its sealed
  // card; its keys go to the members the service lists that were asked for.
  GroupAnswer<CreatedGroup> CreateEncryptedGroup(const std::string& name, const std::string& desc,
                                                 const std::vector<std::string>& members);
  // Seals the card under the group's card key and stores it on the service.
  Status SetGroupCard(const std::string& group, const GroupCard& card);
  // Opens a sealed card with the group's card key held here.
  std::pair<GroupCard, bool> OpenGroupCard(const std::string& group, std::string_view text);
  // Reads the group's stored card from the service and opens it.
  Result<GroupCard> currentCard(const std::string& group);
  // Sets the card's name and description (an empty one removes it); the
  // rest of the card stays as read.
  Status RenameGroup(const std::string& group, const std::string& name, const std::string& desc);

  // --- invitation links (group_links.cpp) ---
  // The group's card key as a link key: URL-safe base64 without padding.
  Result<std::string> GroupLinkKey(const std::string& group);
  // Opens a sealed card with a link's key alone (before joining, too).
  std::pair<GroupCard, bool> OpenGroupCardWithLink(const std::string& group,
                                                   std::string_view sealedCard,
                                                   std::string_view linkKey);
  // Joins by the link's invite code; the link key becomes the group's card
  // key here. Nothing is sent when the link key is not a group key.
  GroupAnswer<frame::GroupOpPayload> JoinEncryptedGroup(const std::string& group,
                                                        const std::string& invite,
                                                        std::string_view linkKey);
  // A new invite code and a new card key, which the members get with the
  // current epoch; the card is stored again under the new key, so the old
  // link opens nothing. The new invite code, also with a later error.
  GroupAnswer<std::string> RevokeEncryptedGroupLink(const std::string& group);

  // --- group pictures (group_pictures.cpp) ---
  // Seals the picture under a fresh key, stores it on the service and names
  // its revision and key in the card.
  Status SetGroupPicture(const std::string& group, std::span<const uint8_t> picture);
  // A picture-less avatar: the stored picture is removed (when the card
  // names one) and the card holds the colour and emoji.
  Status SetGroupPictureStyle(const std::string& group, const std::string& color,
                              const std::string& emoji);
  // Opens a downloaded sealed picture with the key of the group's card.
  Result<std::vector<uint8_t>> OpenGroupPicture(const std::string& group,
                                                std::string_view sealedCard,
                                                std::span<const uint8_t> sealedPicture);

  // --- encrypted-group notices and queries (group_notices.cpp) ---
  // True when the group is known as encrypted or its keys are held here;
  // false without a key manager.
  bool IsEncryptedGroup(const std::string& group);
  // The key manager took new keys of `group`: it counts as encrypted, and
  // the app hears of it through the group callback queue, in order with
  // the group's messages (nothing is called without a callback).
  void groupKeysCame(const std::string& group);
  // Hands the outcome of an encrypted-group operation that ran on a task of
  // the C interface to the app's reply callback, in order with the other
  // group callbacks. No waiting caller is looked up: it always goes to the
  // app.
  void DeliverGroupOpReply(frame::GroupOpPayload reply);

  // --- epochs to members, member lists (group_epochs.cpp) ---
  static constexpr auto kEpochRecordWait = std::chrono::seconds(10);
  static constexpr int64_t kEntryPage = 200;
  static constexpr int kEntryPages = 50;
  static constexpr int64_t kMemberPage = 256;
  // Seals and sends a group's card key and epochs to the recipients' devices;
  // those without a directory record get one more attempt once it arrives
  // (within 10 s).
  void sendGroupEpoch(const std::string& group, const std::string& reason, const e2ee::Bytes& card,
                      const std::vector<e2ee::EpochKey>& epochs,
                      const std::vector<std::string>& recipients);
  // Reads the group's full member list into the key manager; callers while a
  // read runs wait for it (or for the client to close).
  void fetchGroupMembers(const std::string& group);

  // --- new epochs after removals, keys to joiners (group_rekey.cpp) ---
  // This client's "remove" succeeded: a new epoch at once.
  void rekeyAfterRemove(const frame::GroupOpPayload& reply);
  // The service reported a removal: a new epoch after this member's turn,
  // unless one arrived first.
  void scheduleRekey(const std::shared_ptr<DeviceKeyManager>& keys,
                     const frame::MessageHeader& header, std::span<const uint8_t> body);
  // This client's "add" succeeded: a new epoch at once, from where the log
  // stands, to the members with the added ones that the request asked for
  // (`asked`, kept under its request id), so that they read what is said
  // from now on and nothing from before; nothing when the reply names
  // another group.
  void handOverToJoiners(const frame::GroupOpPayload& reply, const AskedMembers::Asked& asked);
  // The service reported a user who came in by link: a new epoch at the
  // join after this member's turn, unless one arrived first.
  void scheduleJoinRekey(const std::shared_ptr<DeviceKeyManager>& keys,
                         const frame::MessageHeader& header, std::span<const uint8_t> body);
  // The "add" requests whose replies have not come yet (nor their wait ended).
  size_t pendingAdds() { return asked_.size(); }
  // --- missing epochs asked of and answered to members (group_epoch_requests.cpp) ---
  // Asks the want's sender for its epoch ("e2e_epochreq", one key id).
  void sendEpochRequest(const EpochWant& want);
  // An incoming request for epochs, answered on a task of its own once the
  // group's member list is known: the key manager's packets go to the
  // requester, one message each.
  void takeEpochRequest(const frame::MessageHeader& header, std::vector<uint8_t> body);
  // A new epoch when the current one is too old; one renewal per group at a
  // time.
  void renewIfOld(const std::string& group);
  // A new epoch for every encrypted group with keys here, after one of the
  // user's devices left.
  void renewAllGroups();

 private:
  Status sendGroupOpFrame(const frame::GroupOpPayload& req, std::vector<uint8_t> payload);
  Status sendOpBytes(const std::vector<uint8_t>& payload);
  GroupAnswer<frame::GroupInfo> groupCard(const std::string& op, const std::string& room,
                                          const std::string& invite);
  void runCatchUp(const std::string& group, uint64_t after);
  // Sends {"<kind>": <record>} as a message of `kind`; `record` is the
  // record's own encoding (or its encoding error, returned unchanged).
  // Makes, stores and sends a new epoch at `pos` (its stream time read from
  // the group's history when unknown) to the members and own devices.
  // `leftOut` are members that get none of it.
  void makeEpoch(DeviceKeyManager& keys, const std::string& group, e2ee::LogPos pos,
                 const std::string& reason, const std::vector<std::string>& leftOut = {});
  // Where the group's log stands now: its newest message's position.
  e2ee::LogPos newestLogPos(DeviceKeyManager& keys, const std::string& group);
  // Reads the group's log back from its newest message until the key
  // manager knows where `user` last came in (the membership events of each
  // page reach it through the receive path), at most kEntryPages pages.
  void readEntryOf(DeviceKeyManager& keys, const std::string& group, const std::string& user);
  void readPagesFor(DeviceKeyManager& keys, const std::string& group, const std::string& user);
  // The recipients without a directory record.
  std::vector<std::string> sealAndSendEpoch(DeviceKeyManager& keys, const std::string& group,
                                            const std::string& reason, const e2ee::Bytes& card,
                                            const std::vector<e2ee::EpochKey>& epochs,
                                            const std::vector<std::string>& recipients);
  Result<std::string> sendWrapped(const std::string& target, const std::string& kind,
                                  const Result<std::string>& record);
  void answerEpochRequest(DeviceKeyManager& keys, const frame::MessageHeader& header,
                          std::span<const uint8_t> body);

  GroupsEnv env_;
  // The groups whose log is being read back for where a member came in, with
  // the newest sequence when the read began and the reads under way: what
  // such a read brings up to that sequence reaches the app as a replay.
  struct ReadBack {
    uint64_t upTo = 0;
    int reads = 0;
  };
  std::mutex readBackMu_;
  std::map<std::string, ReadBack> readingBack_;  // guarded by readBackMu_
  bool readBack(const std::string& group, uint64_t seq);
  // Held from the sealing of epoch packets to their queueing, so that the
  // members get this device's packets in the order they were sealed: one
  // sealed before a revoked link's new card key is never queued after it.
  std::mutex epochSendMu_;
  std::mutex heldMu_;
  std::deque<GroupMessage> held_;  // guarded by heldMu_; oldest first
  // Counts the retries of the held messages; a message found wanting while
  // one ran is opened again rather than held past it. Guarded by heldMu_.
  uint64_t heldRetries_ = 0;
  GroupOpWaiters waiters_;
  AskedMembers asked_;  // by the req_id of each "add" sent
  GroupTurns turns_;
  OrderedCalls calls_;
  HookSlot<void(frame::GroupOpPayload)> onOpReply_;
  HookSlot<void(const GroupMessage&)> onMessage_;
  HookSlot<void(const std::string&, const std::string&, const std::string&)> onTyping_;
  HookSlot<void(const std::string&)> onKeys_;
  OneTaskPerGroup renewing_;  // renewals by age
  OneTaskPerGroup settling_;  // catch-ups after a join
};

// Splits a group message payload at its first 0x1E into the header and the
// body; false when there is no separator or the header does not decode.
bool splitGroupPayload(std::span<const uint8_t> payload, frame::MessageHeader& header,
                       std::span<const uint8_t>& body);
// The request for epochs in `body`, when it is one this client answers:
// version 1, a group, and 1 to 16 key ids.
std::optional<e2ee::EpochRequest> acceptedEpochRequest(std::span<const uint8_t> body);
// Whether `op` is one of the seven query operations (exact, case-sensitive).
bool isGroupQueryOp(const std::string& op);
// Whether `kind` is one of the five membership event kinds.
bool isMembershipKind(const std::string& kind);

}  // namespace kandro::client
