// The neighbours of the app state, seen through the narrow surfaces it uses:
// the client wrapper (`StateClient`), the chat view model (`ChatHost`), the
// call view model (`CallHost`), the group service (`GroupHost`) and the
// encryption marks (`EncryptionMarks`). The app wires the real objects in
// through small adapters; tests put fakes here, with the real store behind.
//
// Thread safety: every surface is used on the main thread only, and every
// closure handed to a surface is called there.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/client/callback_payloads.h"
#include "app/store/storage_service.h"

namespace kandro::app {
class KandroClient;
}

namespace kandro::state {

class GroupTypingSource;

using store::Date;

// What the app state uses of one `KandroClient`: its callback properties
// (setting one replaces the previous closure; a closed client ignores it) and
// the SDK calls made with its handle.
class StateClient {
 public:
  using MessageHandler = std::function<void(
      const std::string& sender, const std::string& target, const std::string& messageId,
      const std::string& body, std::int64_t ts, const std::vector<store::TextEntity>& entities)>;
  using FileAvailHandler =
      std::function<void(const std::string& fileId, const std::string& fileName, std::int64_t size,
                         const std::string& sender, const std::string& recipient)>;
  using UserSearchHandler = std::function<void(const std::vector<std::string>& users,
                                               const std::vector<app::GroupInfoWire>& channels)>;
  using MessageDeletedHandler = std::function<void(const app::MessageDeletedPayload&)>;
  using ChatClearedHandler = std::function<void(const app::ChatClearedPayload&)>;
  using MessageEventHandler = std::function<void(const app::MessageEventPayload&)>;
  using CallInviteAckHandler =
      std::function<void(const std::string& callId, const std::string& calleeId,
                         const std::string& roomId, const std::string& kind)>;
  using CallStatusHandler =
      std::function<void(const std::string& callId, const std::string& status)>;
  using MessageSentHandler = std::function<void(const std::string& messageId)>;
  using PresenceHandler = std::function<void(const std::string& peer, bool online,
                                             const std::optional<Date>& lastSeen)>;
  using DirectTypingHandler =
      std::function<void(const std::string& peer, const std::optional<app::PeerActivity>&)>;

  virtual ~StateClient() = default;

  virtual void setOnMessage(MessageHandler handler) = 0;
  virtual void setOnFileAvail(FileAvailHandler handler) = 0;
  virtual void setOnUserSearchResult(UserSearchHandler handler) = 0;
  virtual void setOnMessageDeleted(MessageDeletedHandler handler) = 0;
  virtual void setOnChatCleared(ChatClearedHandler handler) = 0;
  virtual void setOnMessageEvent(MessageEventHandler handler) = 0;
  virtual void setOnCallInviteAck(CallInviteAckHandler handler) = 0;
  virtual void setOnCallStatus(CallStatusHandler handler) = 0;
  virtual void setOnMessageSent(MessageSentHandler handler) = 0;
  virtual void setOnPresence(PresenceHandler handler) = 0;
  virtual void setOnDirectTyping(DirectTypingHandler handler) = 0;

  // Hands the held encrypted messages to the SDK; acts once per client.
  virtual void submitHeld() = 0;
  // The receipt message's id, or no value when the SDK refused or failed.
  virtual std::optional<std::string> sendReceipt(const std::string& peer, const std::string& wireId,
                                                 const std::string& status) = 0;
  // Each returns true when the SDK accepted the call (status 0).
  virtual bool sendDirectTyping(const std::string& peer, int code) = 0;
  virtual bool sendGroupTyping(const std::string& room, int state) = 0;
  virtual bool queryPresence(const std::string& peer) = 0;
  // Asks (empty version) or accepts (a version) the terms; `done` runs once,
  // on the main thread, with the reply text or no value.
  virtual void terms(const std::string& version,
                     std::function<void(std::optional<std::string>)> done) = 0;
  // The client object's identity as shown in log lines.
  virtual std::string identityText() const = 0;
  // The wrapper behind this surface, for the group service; null when there
  // is none (fakes, a released wrapper).
  virtual std::shared_ptr<app::KandroClient> kandroClient() const { return nullptr; }
};

// What the app state uses of the chat view model.
class ChatHost {
 public:
  virtual ~ChatHost() = default;
  // The current client; null while signed out and before the first connect.
  virtual StateClient* client() = 0;
  // The signed-in user's id; empty when nobody is signed in.
  virtual std::string selfId() const = 0;
  // A line for the activity log (the log adds its time prefix).
  virtual void logActivity(const std::string& line) { (void)line; }
  // A debug line, written only while the chat view model's debug mode is on.
  virtual void logDebug(const std::string& text) { (void)text; }
  // The message sound for a chat; `deferred` plays it 0.3 s later.
  virtual void playMessageSound(const store::Uuid& chatId, bool deferred) {
    (void)chatId;
    (void)deferred;
  }
  virtual void autoDownloadIfNeeded(const store::MessagePtr& row) { (void)row; }
  // The row of a file this device sent for a group file card, or null.
  virtual store::MessagePtr ownFileRow(const std::string& cardId, const std::string& name,
                                       const store::Uuid& chatId) {
    (void)cardId;
    (void)name;
    (void)chatId;
    return nullptr;
  }
  virtual store::MessagePtr ownFileRow(const std::string& cardId) {
    (void)cardId;
    return nullptr;
  }
  // Drops rows with this wire id from the open chat's shown list.
  virtual void removeShownMessages(const std::string& wireId) { (void)wireId; }
};

enum class CallState { idle, outgoing, incoming, connecting, active, ended };

// What the app state uses of the call view model.
class CallHost {
 public:
  virtual ~CallHost() = default;
  // Takes the client as its own (weakly) and installs its call callbacks.
  virtual void attachClient(StateClient& client) = 0;
  virtual void queryPushOriginCall() = 0;
  virtual void transportDisconnected() = 0;
  virtual void onInviteAck(const std::string& callId, const std::string& calleeId,
                           const std::string& roomId, const std::string& kind) = 0;
  virtual void onCallEnded(const std::string& callId, const std::string& status) = 0;
  virtual CallState state() const = 0;
  virtual void startCall(const std::string& peerId, const std::string& chatId,
                         const std::string& kind) = 0;
};

// The closures through which the group service reaches the app state; each
// holds the app state weakly and answers the bracketed value once it is gone.
struct GroupServiceHooks {
  std::function<std::string()> selfId;                 // [empty]
  std::function<bool(const store::Chat&)> isOnScreen;  // [false]
  std::function<void()> onChatsChanged;
  std::function<void(const store::Uuid&)> onChatChanged;
  std::function<void(const store::Chat&)> onIncomingSound;
  // Someone else's new message, file, media or post that came live (no
  // history page, no replay) to a chat that is not muted.
  std::function<void(const store::Chat&, const store::KandroChatMessage&)> onIncomingMessage;
  std::function<void(const store::MessagePtr&)> onMediaArrived;
  std::function<store::MessagePtr(const std::string& cardId, const std::string& name,
                                  const store::Chat&)>
      ownFileCard;                                                              // [null]
  std::function<store::MessagePtr(const std::string& cardId)> ownFileCardById;  // [null]
  std::function<void(const std::string&)> log;
};

// What the app state uses of the group service it owns.
class GroupHost {
 public:
  virtual ~GroupHost() = default;
  virtual void setHooks(GroupServiceHooks hooks) = 0;
  // Points the avatar store at the chat view model's profiles and loads the
  // user's stored group avatars.
  virtual void loadAvatars(const std::string& selfId) = 0;
  virtual void attachClient(StateClient& client) = 0;
  // Starts the "list" operation; nobody waits for it.
  virtual void refreshList() = 0;
  virtual void transportDisconnected() = 0;
  // Fetches one page of a room's older history; `done` runs once it ended,
  // whatever the outcome.
  virtual void loadHistoryPage(const std::string& /*roomId*/, std::function<void()> done) {
    done();
  }
  // Who is typing in the rooms; none when nobody keeps track.
  virtual GroupTypingSource* typingSource() { return nullptr; }
  // The ids of the rooms the signed-in user shares with `userId`, as the
  // service lists them; `done` runs once, with none when the request failed
  // or got no answer.
  virtual void commonGroups(const std::string& /*userId*/,
                            std::function<void(std::vector<std::string> roomIds)> done) {
    done({});
  }
};

// The shared marks of messages that wait for their end-to-end keys.
class EncryptionMarks {
 public:
  using WaitingHandler = std::function<void(const std::string& sender, const std::string& target,
                                            const std::string& messageId, std::int64_t ts)>;
  virtual ~EncryptionMarks() = default;
  // Removes the id's waiting mark; true when that mark had shown a row.
  virtual bool takeWaiting(const std::string& messageId) = 0;
  // The report of a newly held message that should show a placeholder.
  virtual void setOnWaitingMessage(WaitingHandler handler) = 0;
};

// One chat offered to the share tool.
struct ShareTarget {
  std::string peerId;
  std::string title;
  friend bool operator==(const ShareTarget&, const ShareTarget&) = default;
};

}  // namespace kandro::state
