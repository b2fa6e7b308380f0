// AppViewModel: the closures installed on each client, the group service
// hooks, connect and disconnect, and the routing of incoming messages.
#include <QPointer>

#include "app/state/app_view_model.h"

namespace kandro::state {

void AppViewModel::subscribeToClientCallbacks() {
  StateClient* client = kandroVM_.client();
  if (!client) return;
  removeSelfChat();
  wireGroupService(*client);

  QPointer<AppViewModel> self(this);
  client->setOnMessage([self](const std::string& sender, const std::string& target,
                              const std::string& messageId, const std::string& body,
                              std::int64_t ts, const std::vector<store::TextEntity>& entities) {
    if (self) self->receiveMessage(sender, target, messageId, body, ts, entities);
  });
  if (marks_) {
    marks_->setOnWaitingMessage([self](const std::string& sender, const std::string& target,
                                       const std::string& messageId, std::int64_t ts) {
      if (self) self->handleWaitingMessage(sender, target, messageId, ts);
    });
  }
  client->setOnFileAvail([self](const std::string& fileId, const std::string& fileName,
                                std::int64_t size, const std::string& sender,
                                const std::string& recipient) {
    if (!self) return;
    // Queued once more, so the announcement runs after the work already
    // waiting on the main thread, in arrival order.
    QMetaObject::invokeMethod(
        self.data(),
        [self, sender, fileId, fileName, size, recipient] {
          if (self) self->handleFileAvailable(sender, fileId, fileName, size, recipient);
        },
        Qt::QueuedConnection);
  });
  client->setOnUserSearchResult(
      [self](const std::vector<std::string>& users, const std::vector<app::GroupInfoWire>& ch) {
        if (self) self->onUserSearchResult(users, ch);
      });
  client->setOnMessageDeleted([self](const app::MessageDeletedPayload& p) {
    if (self) self->onMessageDeleted(p);
  });
  client->setOnChatCleared([self](const app::ChatClearedPayload& p) {
    if (self) self->onChatCleared(p);
  });
  client->setOnMessageEvent([self](const app::MessageEventPayload& p) {
    if (self) self->onMessageEvent(p);
  });
  subscribeToStatusCallbacks(*client);
}

void AppViewModel::subscribeToStatusCallbacks(StateClient& client) {
  QPointer<AppViewModel> self(this);
  client.setOnMessageSent([self](const std::string& messageId) {
    if (self) self->onMessageSent(messageId);
  });
  client.setOnPresence(
      [self](const std::string& peer, bool online, const std::optional<Date>& lastSeen) {
        if (self) self->onPresence(peer, online, lastSeen);
      });
  client.setOnDirectTyping(
      [self](const std::string& peer, const std::optional<PeerActivity>& activity) {
        if (self) self->onDirectTyping(peer, activity);
      });
}

void AppViewModel::subscribeToCallCallbacks() {
  StateClient* client = kandroVM_.client();
  if (!client) {
    log("subscribeToCallCallbacks: client is nil, callbacks NOT wired");
    return;
  }
  log("subscribeToCallCallbacks: wiring call callbacks on client=" + client->identityText());
  QPointer<AppViewModel> self(this);
  client->setOnCallInviteAck([self](const std::string& callId, const std::string& calleeId,
                                    const std::string& roomId, const std::string& kind) {
    if (!self) return;
    QMetaObject::invokeMethod(
        self.data(),
        [self, callId, calleeId, roomId, kind] {
          if (self && self->callVM_) self->callVM_->onInviteAck(callId, calleeId, roomId, kind);
        },
        Qt::QueuedConnection);
  });
  client->setOnCallStatus([self](const std::string& callId, const std::string& status) {
    if (!self) return;
    QMetaObject::invokeMethod(
        self.data(),
        [self, callId, status] {
          if (self && self->callVM_) self->callVM_->onCallEnded(callId, status);
        },
        Qt::QueuedConnection);
  });
}

void AppViewModel::removeSelfChat() {
  const std::string selfId = kandroVM_.selfId();
  if (selfId.empty()) return;
  store::ChatPtr own = storage_.chat(selfId);
  if (!own) return;
  // A failure is logged by the store; what it could not save stays pending.
  (void)storage_.deleteChat(own);
  saveStore();
  reloadChats();
}

void AppViewModel::wireGroupService(StateClient& client) {
  if (!groups_) return;
  QPointer<AppViewModel> self(this);
  GroupServiceHooks hooks;
  hooks.selfId = [self]() -> std::string { return self ? self->kandroVM_.selfId() : ""; };
  hooks.isOnScreen = [self](const store::Chat& chat) {
    return self ? self->isChatOnScreen(chat) : false;
  };
  hooks.onChatsChanged = [self] {
    if (self) self->noteChatChanged(std::nullopt);
  };
  hooks.onChatChanged = [self](const store::Uuid& id) {
    if (self) self->noteChatChanged(id);
  };
  hooks.onIncomingSound = [self](const store::Chat& chat) {
    if (self) self->kandroVM_.playMessageSound(chat.id(), self->isChatOnScreen(chat));
  };
  hooks.onMediaArrived = [self](const store::MessagePtr& row) {
    if (self) self->kandroVM_.autoDownloadIfNeeded(row);
  };
  hooks.ownFileCard = [self](const std::string& cardId, const std::string& name,
                             const store::Chat& chat) -> store::MessagePtr {
    return self ? self->kandroVM_.ownFileRow(cardId, name, chat.id()) : nullptr;
  };
  hooks.ownFileCardById = [self](const std::string& cardId) -> store::MessagePtr {
    return self ? self->kandroVM_.ownFileRow(cardId) : nullptr;
  };
  hooks.log = [self](const std::string& line) {
    if (self) self->log(line);
  };
  groups_->setHooks(std::move(hooks));
  groups_->loadAvatars(kandroVM_.selfId());
  groups_->attachClient(client);
}

void AppViewModel::onClientCreated() {
  subscribeToClientCallbacks();
  // The session's first frames can bring calls missed while the app was
  // closed (an invite and its cancel right behind it), and they may be
  // delivered before the connect is: the call model takes the client's call
  // events from the start.
  StateClient* client = kandroVM_.client();
  if (callVM_ && client) callVM_->attachClient(*client);
}

void AppViewModel::onClientConnected() {
  ++connectsHeard_;
  const bool behind = finalAcksHeard_ < connectsHeard_;
  catchingUp_ = behind;
  firstSync_ = behind && storage_.allChats().empty();
  log("onClientConnected: re-wiring callVM.client and callbacks");
  StateClient* client = kandroVM_.client();
  if (!client) {
    log("onClientConnected: kandroVM.client is nil!");
    return;
  }
  if (callVM_) {
    callVM_->attachClient(*client);
    callVM_->queryPushOriginCall();
  }
  subscribeToCallCallbacks();
  subscribeToClientCallbacks();
  client->submitHeld();
  runPendingCallBack();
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
        if (self) self->checkTerms();
      },
      Qt::QueuedConnection);
  if (visibleChatId_) {
    if (store::ChatPtr chat = storage_.chat(*visibleChatId_)) startPresencePolling(*chat);
  }
}

void AppViewModel::onClientConnectionLost() { peerStatus_->connectionLost(); }

void AppViewModel::onClientDisconnected() {
  peerStatus_->connectionLost();
  finalAcksHeard_ = std::min(finalAcksHeard_, connectsHeard_);
  if (callVM_) callVM_->transportDisconnected();
  if (groups_) groups_->transportDisconnected();
}

void AppViewModel::receiveMessage(const std::string& sender, const std::string& target,
                                  const std::string& messageId, const std::string& body,
                                  std::int64_t ts, const std::vector<store::TextEntity>& entities) {
  QPointer<AppViewModel> self(this);
  QMetaObject::invokeMethod(
      this,
      [self, sender, target, messageId, body, ts, entities] {
        if (!self) return;
        // An empty sender is the server's own notice, never a chat message.
        if (sender.empty()) {
          self->handleServiceNotice(body);
          return;
        }
        self->handleIncomingMessage(sender, target, messageId, body, ts, entities);
      },
      Qt::QueuedConnection);
}

}  // namespace kandro::state
