// GroupService: the owner of the parts, the app state's and the chat
// screen's sides, the routing of notices and the avatar cache's wiring.
#include "app/groups/group_service.h"

#include <utility>

#include <QPointer>

#include "app/client/app_notifications.h"
#include "app/client/kandro_client.h"
#include "app/groups/channel_reactions.h"
#include "app/groups/group_avatar_store.h"
#include "app/groups/group_failure.h"
#include "app/groups/group_typing_store.h"

namespace kandro::groups {

GroupService::GroupService(store::StorageService& storage, state::StateClock& clock,
                           app::AppNotifications& notices)
    : context_(storage, clock, notices),
      typing_(std::make_unique<GroupTypingStore>(clock)),
      reactions_(std::make_unique<ChannelReactions>(storage, clock)),
      channel_(std::make_unique<GroupChannel>(context_)),
      encryption_(std::make_unique<GroupEncryption>(*this, context_)),
      sync_(std::make_unique<GroupSync>(*this, context_)),
      events_(std::make_unique<GroupEvents>(*this, context_)),
      messages_(std::make_unique<GroupMessages>(*this, context_)),
      receipts_(std::make_unique<GroupReceipts>(context_)),
      management_(std::make_unique<GroupManagement>(*this, context_)),
      invites_(std::make_unique<GroupInvites>(*this, context_)) {
  QPointer<GroupService> self(this);
  reactions_->setAsk([self](const std::string& room, const std::vector<std::string>& ids,
                            const std::vector<std::string>& pollIds,
                            std::function<void(ChannelReactions::Answer)> done) {
    if (!self) return done(std::nullopt);
    app::GroupOpPayload request("reactions", room);
    request.messageIds = ids;
    if (!pollIds.empty()) request.pollIds = pollIds;
    self->channel_->send(request, [done](app::GroupOpPayload reply) {
      if (!reply.succeeded()) return done(std::nullopt);
      done(reply.reactions.value_or(std::vector<app::GroupReactionsWire>{}));
    });
  });
}

GroupService::~GroupService() = default;

void GroupService::setHooks(state::GroupServiceHooks hooks) { context_.hooks = std::move(hooks); }

void GroupService::useAvatarStore(GroupAvatarStore* store) {
  context_.avatarStore = store;
  if (!store) {
    context_.avatars = {};
    return;
  }
  context_.avatars.apply =
      [store](const std::string& room, const std::optional<app::GroupAvatarWire>& avatar,
              const std::optional<QByteArray>& image) { store->apply(room, avatar, image); };
  context_.avatars.remove = [store](const std::string& room) { store->remove(room); };
  installAvatarOperations();
}

void GroupService::loadAvatars(const std::string& selfId) {
  if (context_.avatarStore) context_.avatarStore->load(selfId);
}

void GroupService::installAvatarOperations() {
  if (!context_.avatarStore) return;
  QPointer<GroupService> self(this);
  auto fetch = [self](const std::string& room, const std::optional<std::string>& invite,
                      std::function<void(app::GroupOpPayload)> done) {
    app::GroupOpPayload request("avatar_get", room);
    request.invite = invite;
    if (!self) {
      done(failedReply(request, kDisconnected));
      return;
    }
    self->channel_->send(request, std::move(done));
  };
  auto open = [self](const std::string& room,
                     const QByteArray& sealed) -> std::optional<QByteArray> {
    if (!self) return std::nullopt;
    std::optional<std::string> card = self->encryption_->sealedCard(room);
    auto client = self->context_.client.lock();
    if (!card || !client) return std::nullopt;
    return client->groups().openGroupPicture(room, *card, sealed);
  };
  context_.avatarStore->setOperations(std::move(open), std::move(fetch));
}

void GroupService::applyCardAvatar(const std::string& room, const app::GroupCardView& card,
                                   const std::optional<app::GroupAvatarWire>& avatar) {
  if (card.avatarRev != 0 || !context_.avatars.apply) return;
  app::GroupAvatarWire applied;
  applied.rev = avatar ? avatar->rev : (context_.avatarStore ? context_.avatarStore->rev(room) : 0);
  if (card.emoji && !card.emoji->empty()) {
    applied.kind = "emoji";
    applied.color = card.color;
    applied.emoji = card.emoji;
  } else if (card.color && !card.color->empty()) {
    applied.kind = "color";
    applied.color = card.color;
  } else if (avatar && avatar->kind == std::optional<std::string>("sealed")) {
    return;
  }
  context_.avatars.apply(room, applied, std::nullopt);
}

void GroupService::refreshList() { sync_->refreshList({}); }

void GroupService::loadHistoryPage(const std::string& roomId, std::function<void()> done) {
  sync_->loadHistory(roomId, [done = std::move(done)](bool) {
    if (done) done();
  });
}

state::GroupTypingSource* GroupService::typingSource() { return typing_.get(); }

void GroupService::attachClient(state::StateClient& client) { attachClient(client.kandroClient()); }

void GroupService::attachClient(const std::shared_ptr<app::KandroClient>& client) {
  transportDisconnected();
  context_.client = client;
  if (!client) return;
  installAvatarOperations();
  QPointer<GroupService> self(this);
  client->handlers().setOnGroup([self](const app::GroupNotice& notice) {
    if (self) self->receive(notice);
  });
}

void GroupService::transportDisconnected() {
  sync_->reset();
  channel_->failAll();
}

void GroupService::receive(const app::GroupNotice& n) {
  if (n.type == "result") {
    if (n.result) channel_->takeResult(*n.result);
  } else if (n.type == "event") {
    events_->handle(n);
  } else if (n.type == "sent") {
    if (n.messageId && n.seq) receipts_->markSent(*n.messageId, *n.seq);
  } else if (n.type == "typing") {
    if (!n.room || !n.user || *n.user == context_.selfId()) return;
    typing_->set(*n.room, *n.user, n.state == std::optional<std::string>("typing"));
  } else if (n.type == "keys") {
    if (!n.room) return;
    encryption_->noteEncrypted(*n.room);
    QPointer<GroupService> self(this);
    const std::string room = *n.room;
    QMetaObject::invokeMethod(
        this,
        [self, room] {
          if (self) self->sync_->loadInfo({room}, {});
        },
        Qt::QueuedConnection);
  }
}

// The rooms the signed-in user shares with another user: the "common"
// operation names that user as its one member and is answered with room ids.
void GroupService::commonGroups(const std::string& userId,
                                std::function<void(std::vector<std::string> roomIds)> done) {
  if (userId.empty()) {
    done({});
    return;
  }
  app::GroupOpPayload request;
  request.op = "common";
  request.members = std::vector<std::string>{userId};
  channel_->send(request, [done = std::move(done)](app::GroupOpPayload reply) {
    if (reply.ok != true) {
      done({});
      return;
    }
    done(reply.rooms.value_or(std::vector<std::string>{}));
  });
}

bool GroupService::isRoomEncrypted(const std::string& roomId) {
  return encryption_->isEncrypted(roomId);
}

QMetaObject::Connection GroupService::watchRoomEncryption(
    QObject* context, std::function<void(const std::string& roomId)> changed) {
  // Queued: the state is often learnt while a screen reads it.
  return connect(
      encryption_.get(), &GroupEncryption::roomEncrypted, context,
      [changed = std::move(changed)](const QString& room) { changed(room.toStdString()); },
      Qt::QueuedConnection);
}

void GroupService::rejoinRoom(const std::string& roomId,
                              std::function<void(std::optional<QString>)> done) {
  invites_->join(GroupLink{roomId, std::nullopt, std::nullopt},
                 [done = std::move(done)](const store::ChatPtr& chat, const GroupFailure& failure) {
                   if (chat) {
                     done(std::nullopt);
                   } else {
                     done(groups::failureText(failure.reason));
                   }
                 });
}

chat::ChannelReactionsPort* GroupService::channelReactions() { return reactions_.get(); }

void GroupService::deleteRoom(const std::string& roomId,
                              std::function<void(std::optional<QString>)> done) {
  QPointer<GroupService> self(this);
  channel_->send(app::GroupOpPayload("delete", roomId),
                 [self, roomId, done](app::GroupOpPayload reply) {
                   if (!reply.succeeded()) {
                     done(groups::failureText(reply.error));
                     return;
                   }
                   if (self) {
                     if (store::ChatPtr chat = self->context_.storage.chats().chat(roomId))
                       self->events_->deleteOwnRoom(chat);
                   }
                   done(std::nullopt);
                 });
}

void GroupService::leaveRoom(const std::string& roomId,
                             std::function<void(std::optional<std::string>)> done) {
  QPointer<GroupService> self(this);
  channel_->send(app::GroupOpPayload("leave", roomId),
                 [self, roomId, done](app::GroupOpPayload reply) {
                   if (!reply.succeeded()) {
                     done(reply.error.value_or(std::string()));
                     return;
                   }
                   if (self) self->management_->setLocalState(roomId, "left");
                   done(std::nullopt);
                 });
}

QString GroupService::failureText(const std::string& reason) const {
  return groups::failureText(reason);
}

}  // namespace kandro::groups
