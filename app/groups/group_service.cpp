// GroupService: the operation channel, the routing of notices and the
// bookkeeping shared by the notice handlers.
#include "app/groups/group_service.h"

#include <algorithm>
#include <limits>
#include <utility>

#include <QPointer>

#include "app/client/app_notifications.h"
#include "app/client/group_event_line.h"
#include "app/client/kandro_client.h"
#include "app/groups/channel_reactions.h"
#include "app/groups/group_avatar_store.h"
#include "app/groups/group_failure.h"
#include "app/groups/group_typing_store.h"

namespace kandro::groups {
namespace {

constexpr double kAnswerSeconds = 60.0;

app::GroupOpPayload failed(app::GroupOpPayload reply, const char* reason) {
  reply.ok = false;
  reply.error = reason;
  return reply;
}

store::Date dateOf(const app::GroupNotice& n, store::Date now) {
  if (!n.ts) return now;
  return store::dateFromSeconds(static_cast<double>(*n.ts) / 1000.0);
}

}  // namespace

GroupService::GroupService(store::StorageService& storage, state::StateClock& clock,
                           app::AppNotifications& notices)
    : storage_(storage),
      clock_(clock),
      notices_(notices),
      typing_(std::make_unique<GroupTypingStore>(clock)),
      reactions_(std::make_unique<ChannelReactions>(storage, clock)) {
  // A row that has just taken its wire id (a post whose send answered) is
  // announced with its chat's messages.
  connect(&notices, &app::AppNotifications::chatMessagesUpdated, this, [this] {
    if (!earlySent_.empty()) retryEarlySent();
  });
  storeChanges_.listen(storage_.announcements(), [this](const store::StoreChange& change) {
    // As once per announced chat on the bus.
    for (std::size_t i = 0; i < change.chats.size() && !earlySent_.empty(); ++i) retryEarlySent();
  });
  QPointer<GroupService> self(this);
  reactions_->setAsk([self](const std::string& room, const std::vector<std::string>& ids,
                            const std::vector<std::string>& pollIds,
                            std::function<void(ChannelReactions::Answer)> done) {
    if (!self) return done(std::nullopt);
    app::GroupOpPayload request("reactions", room);
    request.messageIds = ids;
    if (!pollIds.empty()) request.pollIds = pollIds;
    self->send(request, [done](app::GroupOpPayload reply) {
      if (!reply.succeeded()) return done(std::nullopt);
      done(reply.reactions.value_or(std::vector<app::GroupReactionsWire>{}));
    });
  });
}

GroupService::~GroupService() = default;

void GroupService::setHooks(state::GroupServiceHooks hooks) { hooks_ = std::move(hooks); }

void GroupService::useAvatarStore(GroupAvatarStore* store) {
  avatarStore_ = store;
  if (!store) {
    avatars_ = {};
    return;
  }
  avatars_.apply =
      [store](const std::string& room, const std::optional<app::GroupAvatarWire>& avatar,
              const std::optional<QByteArray>& image) { store->apply(room, avatar, image); };
  avatars_.remove = [store](const std::string& room) { store->remove(room); };
  installAvatarOperations();
}

void GroupService::loadAvatars(const std::string& selfId) {
  if (avatarStore_) avatarStore_->load(selfId);
}

void GroupService::installAvatarOperations() {
  if (!avatarStore_) return;
  QPointer<GroupService> self(this);
  auto fetch = [self](const std::string& room, const std::optional<std::string>& invite,
                      std::function<void(app::GroupOpPayload)> done) {
    app::GroupOpPayload request("avatar_get", room);
    request.invite = invite;
    if (!self) {
      done(failed(request, kDisconnected));
      return;
    }
    self->send(request, std::move(done));
  };
  auto open = [self](const std::string& room,
                     const QByteArray& sealed) -> std::optional<QByteArray> {
    if (!self) return std::nullopt;
    auto card = self->sealedCards_.find(room);
    auto client = self->client_.lock();
    if (card == self->sealedCards_.end() || !client) return std::nullopt;
    return client->groups().openGroupPicture(room, card->second, sealed);
  };
  avatarStore_->setOperations(std::move(open), std::move(fetch));
}

void GroupService::loadHistoryPage(const std::string& roomId, std::function<void()> done) {
  loadHistory(roomId, [done = std::move(done)](bool) {
    if (done) done();
  });
}

state::GroupTypingSource* GroupService::typingSource() { return typing_.get(); }

void GroupService::attachClient(state::StateClient& client) { attachClient(client.kandroClient()); }

void GroupService::attachClient(const std::shared_ptr<app::KandroClient>& client) {
  transportDisconnected();
  client_ = client;
  if (!client) return;
  installAvatarOperations();
  QPointer<GroupService> self(this);
  client->handlers().setOnGroup([self](const app::GroupNotice& notice) {
    if (self) self->receive(notice);
  });
}

void GroupService::transportDisconnected() {
  std::map<std::string, Waiter> waiting;
  waiting.swap(waiting_);
  syncing_ = false;
  pagingHistory_.clear();
  pagedFrom_.clear();
  recountAfterPage_.clear();
  infoAfterPage_.clear();
  for (auto& [id, waiter] : waiting) {
    waiter.timer.reset();
    waiter.done(failed(app::GroupOpPayload(), kDisconnected));
  }
}

void GroupService::send(const app::GroupOpPayload& request, Reply done) {
  std::optional<std::string> reqId;
  if (sink_) {
    reqId = sink_(request);
  } else if (auto client = client_.lock(); client && client->groups().groupsSupported()) {
    reqId = client->groups().groupOp(request);
  }
  if (!reqId) {
    done(failed(request, kGroupsUnavailable));
    return;
  }
  answer(*reqId, request, std::move(done));
}

void GroupService::answer(const std::string& reqId, const app::GroupOpPayload& request,
                          Reply done) {
  QPointer<GroupService> self(this);
  Waiter waiter;
  waiter.done = std::move(done);
  waiter.timer = clock_.after(kAnswerSeconds, [self, reqId, request] {
    if (!self) return;
    auto it = self->waiting_.find(reqId);
    if (it == self->waiting_.end()) return;
    Reply done = std::move(it->second.done);
    self->waiting_.erase(it);  // ends this timer's own handle, which is allowed
    done(failed(request, kNoAnswer));
  });
  // A second request under a live id would leave the first one unanswered;
  // the SDK hands out fresh ids, so the older waiter is failed instead.
  if (auto it = waiting_.find(reqId); it != waiting_.end()) {
    Reply older = std::move(it->second.done);
    waiting_.erase(it);
    older(failed(request, kNoAnswer));
  }
  waiting_.emplace(reqId, std::move(waiter));
}

void GroupService::receive(const app::GroupNotice& n) {
  if (n.type == "result") {
    if (!n.result || !n.result->reqId) return;
    auto it = waiting_.find(*n.result->reqId);
    if (it == waiting_.end()) return;
    Reply done = std::move(it->second.done);
    waiting_.erase(it);
    done(*n.result);
  } else if (n.type == "event") {
    handleEvent(n);
  } else if (n.type == "sent") {
    if (n.messageId && n.seq) markSent(*n.messageId, *n.seq);
  } else if (n.type == "typing") {
    if (!n.room || !n.user || *n.user == selfId()) return;
    typing_->set(*n.room, *n.user, n.state == std::optional<std::string>("typing"));
  } else if (n.type == "keys") {
    if (!n.room) return;
    noteEncrypted(*n.room);
    QPointer<GroupService> self(this);
    const std::string room = *n.room;
    QMetaObject::invokeMethod(
        this,
        [self, room] {
          if (self) self->loadInfo({room}, {});
        },
        Qt::QueuedConnection);
  }
}

void GroupService::handleEvent(const app::GroupNotice& n) {
  if (!n.room || n.room->empty() || !n.messageId || n.messageId->empty()) return;
  // Sequence numbers are stored signed; one beyond that range cannot be a
  // real position and the notice is refused.
  if (n.seq && *n.seq > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return;
  }
  const std::string kind = n.kind.value_or(std::string());
  const std::string sender = n.sender.value_or(std::string());
  if (kind == "group_deleted") {
    store::ChatPtr stored = storage_.chat(*n.room);
    if (!stored) return;
    // The owner's own deletion comes back from the user or the room; a
    // member's message of this kind goes on to the checks of every event,
    // which drop it.
    if (stored->groupRole() == std::optional<std::string>("owner") &&
        (sender == selfId() || eventAllowed(kind, *stored, sender))) {
      deleteOwnRoom(stored);
      return;
    }
  }
  store::ChatPtr chat = storage_.ensureRoomChat(*n.room, std::nullopt);
  if (!chat) return;
  if (!chat->groupMembers()) wantInfo(*n.room);
  if (holdUntilOwnerKnown(*chat, n, kind, sender)) return;
  const store::Date date = dateOf(n, clock_.now());
  const std::uint64_t seq = n.seq.value_or(0);
  const bool replay = n.replay.value_or(false);

  if (app::isGroupEventKind(kind)) {
    handleGroupEvent(kind, *chat, n, sender, date);
  } else if (kind.empty()) {
    handleGroupText(*chat, n, sender, date, replay);
  } else if (kind == "edit" || kind == "reaction" || kind == "delete" || kind == "vote" ||
             kind == "hidden" || kind == "shown") {
    handleMessageEvent(kind, *chat, n, sender, date);
  } else if (kind == "media" || kind == "file") {
    handleGroupMedia(kind, *chat, n, sender, date, replay);
  } else if (kind == "post") {
    if (store::MessagePtr row = handlePost(*chat, n, sender, date)) {
      noteActivity(*chat, row->isOutgoing(), date, replay);
      if (pagingHistory_.count(*n.room) == 0 && hooks_.onMediaArrived) hooks_.onMediaArrived(row);
    }
  }
  advanceCursor(*chat, seq);
  if (hooks_.onChatChanged) hooks_.onChatChanged(chat->id());
}

void GroupService::deleteOwnRoom(const store::ChatPtr& chat) {
  const store::Uuid id = chat->id();
  if (avatars_.remove) avatars_.remove(chat->peerKandroId());
  if (!storage_.deleteChat(chat).ok()) return;
  storage_.saveChanges();
  if (hooks_.onChatsChanged) hooks_.onChatsChanged();
  notices_.post([id](app::AppNotifications& bus) {
    emit bus.chatDeleted(QString::fromStdString(id.toString()));
  });
}

void GroupService::noteActivity(store::Chat& chat, bool outgoing, store::Date at, bool replay) {
  if (!chat.lastMessageAt() || *chat.lastMessageAt() < at) chat.setLastMessageAt(at);
  if (outgoing) return;
  if (pagingHistory_.count(chat.peerKandroId()) > 0) return;
  if (!(hooks_.isOnScreen && hooks_.isOnScreen(chat))) chat.setUnreadCount(chat.unreadCount() + 1);
  if (!replay && !chat.isMuted() && hooks_.onIncomingSound) hooks_.onIncomingSound(chat);
  if (hooks_.onChatsChanged) hooks_.onChatsChanged();
}

void GroupService::advanceCursor(store::Chat& chat, std::uint64_t seq) {
  if (seq == 0 || seq > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return;
  }
  const auto value = static_cast<std::int64_t>(seq);
  if (!chat.cursorSeq() || *chat.cursorSeq() < value) chat.setCursorSeq(value);
}

void GroupService::applyNotify(store::Chat& chat, bool on) {
  chat.setGroupNotify(on);
  chat.setIsMuted(!on);
}

void GroupService::markSent(const std::string& messageId, std::uint64_t seq) {
  if (seq == 0 || seq > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return;
  }
  store::MessagePtr row = storage_.message(messageId);
  if (!row && hooks_.ownFileCardById) row = hooks_.ownFileCardById(messageId);
  if (!row) {
    keepEarlySent(messageId, seq);
    return;
  }
  earlySent_.erase(messageId);
  row->setSeq(static_cast<std::int64_t>(seq));
  row->setPendingSince(std::nullopt);
  if (!row->messageId() && row->fileId() != std::optional<std::string>(messageId)) {
    row->setMessageId(messageId);
  }
  if (store::ChatPtr chat = storage_.chat(row->chatId())) advanceCursor(*chat, seq);
  if (hooks_.onChatChanged) hooks_.onChatChanged(row->chatId());
}

void GroupService::keepEarlySent(const std::string& messageId, std::uint64_t seq) {
  constexpr std::size_t kKept = 64;
  constexpr double kKeptSeconds = 30;
  if (earlySent_.count(messageId) == 0 && earlySent_.size() >= kKept) {
    // The oldest goes: receipts of what this device sends come one by one.
    auto oldest = std::min_element(earlySent_.begin(), earlySent_.end(), [](auto& a, auto& b) {
      return a.second.order < b.second.order;
    });
    earlySent_.erase(oldest);
  }
  EarlySent& kept = earlySent_[messageId];
  kept.seq = seq;
  kept.order = ++earlySentCount_;
  QPointer<GroupService> self(this);
  kept.expiry = clock_.after(kKeptSeconds, [self, messageId] {
    if (self) self->earlySent_.erase(messageId);  // ends this timer's own handle
  });
}

void GroupService::retryEarlySent() {
  std::vector<std::pair<std::string, std::uint64_t>> known;
  for (const auto& [id, kept] : earlySent_) {
    if (storage_.message(id) || (hooks_.ownFileCardById && hooks_.ownFileCardById(id))) {
      known.emplace_back(id, kept.seq);
    }
  }
  for (const auto& [id, seq] : known) markSent(id, seq);
}

bool GroupService::isEncrypted(const std::string& roomId) {
  if (encryptedRooms_.count(roomId) > 0) return true;
  if (openRooms_.count(roomId) > 0) return false;
  auto client = client_.lock();
  if (!client) return false;
  if (client->groups().groupIsEncrypted(roomId) == 1) {
    noteEncrypted(roomId);
    return true;
  }
  openRooms_.insert(roomId);
  return false;
}

void GroupService::noteEncrypted(const std::string& roomId) {
  openRooms_.erase(roomId);
  if (!encryptedRooms_.insert(roomId).second) return;
  emit roomEncrypted(QString::fromStdString(roomId));
}

QMetaObject::Connection GroupService::watchRoomEncryption(
    QObject* context, std::function<void(const std::string& roomId)> changed) {
  // Queued: the state is often learnt while a screen reads it.
  return connect(
      this, &GroupService::roomEncrypted, context,
      [changed = std::move(changed)](const QString& room) { changed(room.toStdString()); },
      Qt::QueuedConnection);
}

void GroupService::deleteRoom(const std::string& roomId,
                              std::function<void(std::optional<QString>)> done) {
  QPointer<GroupService> self(this);
  send(app::GroupOpPayload("delete", roomId), [self, roomId, done](app::GroupOpPayload reply) {
    if (!reply.succeeded()) {
      done(groups::failureText(reply.error));
      return;
    }
    if (self) {
      if (store::ChatPtr chat = self->storage_.chat(roomId)) self->deleteOwnRoom(chat);
    }
    done(std::nullopt);
  });
}

void GroupService::leaveRoom(const std::string& roomId,
                             std::function<void(std::optional<std::string>)> done) {
  QPointer<GroupService> self(this);
  send(app::GroupOpPayload("leave", roomId), [self, roomId, done](app::GroupOpPayload reply) {
    if (!reply.succeeded()) {
      done(reply.error.value_or(std::string()));
      return;
    }
    if (self) self->setLocalState(roomId, "left");
    done(std::nullopt);
  });
}

QString GroupService::failureText(const std::string& reason) const {
  return groups::failureText(reason);
}

void GroupService::log(const std::string& line) {
  if (hooks_.log) hooks_.log("groups: " + line);
}

std::string GroupService::selfId() const { return hooks_.selfId ? hooks_.selfId() : std::string(); }

}  // namespace kandro::groups
