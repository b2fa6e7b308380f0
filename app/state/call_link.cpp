#include "app/state/call_link.h"

#include <QPointer>

namespace kandro::state {

void CallLink::subscribeToCallCallbacks() {
  StateClient* client = context_.host.client();
  if (!client) {
    context_.log("subscribeToCallCallbacks: client is nil, callbacks NOT wired");
    return;
  }
  context_.log("subscribeToCallCallbacks: wiring call callbacks on client=" +
               client->identityText());
  QPointer<CallLink> self(this);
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

void CallLink::clientCreated(StateClient& client) {
  if (callVM_) callVM_->attachClient(client);
}

void CallLink::clientConnected(StateClient& client) {
  if (!callVM_) return;
  callVM_->attachClient(client);
  callVM_->queryPushOriginCall();
}

void CallLink::transportDisconnected() {
  if (callVM_) callVM_->transportDisconnected();
}

void CallLink::runPendingCallBack() {
  if (!pending_) return;
  const PendingCallBack request = *pending_;
  pending_.reset();
  if (request.expires <= context_.clock->now()) {
    context_.log("call back to " + request.peerID + " dropped: connection took too long");
    return;
  }
  if (!callVM_) return;
  const CallState state = callVM_->state();
  if (state == CallState::outgoing || state == CallState::connecting ||
      state == CallState::active) {
    context_.log("call back to " + request.peerID + " dropped: another call is in progress");
    return;
  }
  store::ChatPtr chat = context_.storage.chats().ensureChat(request.peerID);
  if (!chat) return;
  callVM_->startCall(request.peerID, chat->id().toString(), request.kind);
}

}  // namespace kandro::state
