// AppViewModel: the closures installed on each client, the group service
// hooks, connect and disconnect, and the routing of incoming messages.
#include <QPointer>

#include "app/state/app_view_model.h"

namespace kandro::state {

void AppViewModel::subscribeToClientCallbacks() {
  StateClient* client = context_.host.client();
  if (!client) return;
  deletions_->removeSelfChat();
  wireGroupService(*client);

  // The client calls back on the main thread, each callback in a turn of its
  // own and in the order the service sent them: each is handled at once, so
  // that a message is in the store before a later event or deletion of it.
  QPointer<AppViewModel> self(this);
  client->setOnMessage([self](const std::string& sender, const std::string& target,
                              const std::string& messageId, const std::string& body,
                              std::int64_t ts, const std::vector<store::TextEntity>& entities) {
    if (!self) return;
    // An empty sender is the server's own notice, never a chat message.
    if (sender.empty()) {
      self->handleServiceNotice(body);
      return;
    }
    self->incoming_->handleIncomingMessage(sender, target, messageId, body, ts, entities);
  });
  if (context_.marks) {
    context_.marks->setOnWaitingMessage([self](const std::string& sender, const std::string& target,
                                               const std::string& messageId, std::int64_t ts) {
      if (self) self->incoming_->handleWaitingMessage(sender, target, messageId, ts);
    });
  }
  client->setOnFileAvail([self](const std::string& fileId, const std::string& fileName,
                                std::int64_t size, const std::string& sender,
                                const std::string& recipient) {
    if (self) self->incoming_->handleFileAvailable(sender, fileId, fileName, size, recipient);
  });
  client->setOnUserSearchResult(
      [self](const std::vector<std::string>& users, const std::vector<app::GroupInfoWire>& ch) {
        if (self) self->search_->setResults(users, ch);
      });
  client->setOnMessageDeleted([self](const app::MessageDeletedPayload& p) {
    if (self) self->deletions_->onMessageDeleted(p);
  });
  client->setOnChatCleared([self](const app::ChatClearedPayload& p) {
    if (self) self->deletions_->onChatCleared(p);
  });
  client->setOnMessageEvent([self](const app::MessageEventPayload& p) {
    if (self) self->events_->onMessageEvent(p);
  });
  client->setOnMessageSent([self](const std::string& messageId) {
    if (self) self->receipts_->onMessageSent(messageId);
  });
  client->setOnPresence(
      [self](const std::string& peer, bool online, const std::optional<Date>& lastSeen) {
        if (self) self->peerStatus_->setPresence(peer, PeerStatusStore::Presence{online, lastSeen});
      });
  client->setOnDirectTyping(
      [self](const std::string& peer, const std::optional<PeerActivity>& activity) {
        if (self) self->peerStatus_->setActivity(activity, peer);
      });
}

void AppViewModel::wireGroupService(StateClient& client) {
  if (!groups_) return;
  QPointer<AppViewModel> self(this);
  GroupServiceHooks hooks;
  hooks.selfId = [self]() -> std::string { return self ? self->context_.host.selfId() : ""; };
  hooks.isOnScreen = [self](const store::Chat& chat) {
    return self ? self->screen_.isChatOnScreen(chat) : false;
  };
  hooks.onChatsChanged = [self] {
    if (self) self->noteChatsChanged();
  };
  hooks.onChatChanged = [self](const store::Uuid&) {
    if (self) self->noteChatsChanged();
  };
  hooks.onIncomingSound = [self](const store::Chat& chat) {
    if (self) self->context_.host.playMessageSound(chat.id(), self->screen_.isChatOnScreen(chat));
  };
  hooks.onIncomingMessage = [self](const store::Chat& chat, const store::KandroChatMessage& row) {
    if (self) self->incoming_->notifyArrival(chat, row);
  };
  hooks.onMediaArrived = [self](const store::MessagePtr& row) {
    if (self) self->context_.host.autoDownloadIfNeeded(row);
  };
  hooks.ownFileCard = [self](const std::string& cardId, const std::string& name,
                             const store::Chat& chat) -> store::MessagePtr {
    return self ? self->context_.host.ownFileRow(cardId, name, chat.id()) : nullptr;
  };
  hooks.ownFileCardById = [self](const std::string& cardId) -> store::MessagePtr {
    return self ? self->context_.host.ownFileRow(cardId) : nullptr;
  };
  hooks.log = [self](const std::string& line) {
    if (self) self->context_.log(line);
  };
  groups_->setHooks(std::move(hooks));
  groups_->loadAvatars(context_.host.selfId());
  groups_->attachClient(client);
}

void AppViewModel::onClientConnected() {
  catchUp_.connected(context_.storage.chats().allChats().empty());
  context_.log("onClientConnected: re-wiring callVM.client and callbacks");
  StateClient* client = context_.host.client();
  if (!client) {
    context_.log("onClientConnected: kandroVM.client is nil!");
    return;
  }
  calls_->clientConnected(*client);
  calls_->subscribeToCallCallbacks();
  subscribeToClientCallbacks();
  client->submitHeld();
  calls_->runPendingCallBack();
  // Both run after the current turn; nobody waits for them.
  QPointer<AppViewModel> self(this);
  QMetaObject::invokeMethod(
      this,
      [self] {
        if (self && self->groups_) self->groups_->refreshList();
      },
      Qt::QueuedConnection);
  QMetaObject::invokeMethod(
      this,
      [self] {
        if (self) self->terms_->check();
      },
      Qt::QueuedConnection);
  if (const auto visible = screen_.visibleChatId()) {
    if (store::ChatPtr chat = context_.storage.chats().chat(*visible))
      activity_->startPresencePolling(*chat);
  }
}

void AppViewModel::onClientDisconnected() {
  peerStatus_->connectionLost();
  catchUp_.disconnected();
  calls_->transportDisconnected();
  if (groups_) groups_->transportDisconnected();
}

}  // namespace kandro::state
