#include "app/entry/call_host_adapter.h"

#include "app/calls/kandro_call_client.h"

namespace kandro::entry {
namespace {
QString q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

std::shared_ptr<calls::CallClient> callClientOf(const chat::ChatViewModel& chat) {
  if (!chat.session().client()) return nullptr;
  std::shared_ptr<app::KandroClient> wrapper = chat.session().client()->kandroClient();
  if (!wrapper) return nullptr;
  return std::make_shared<calls::KandroCallClient>(wrapper);
}

void CallHostAdapter::attachClient(state::StateClient&) {
  if (model_) model_->attachClient(&chat_);
}

void CallHostAdapter::queryPushOriginCall() {
  if (model_) model_->signalling().queryPushOriginCall();
}

void CallHostAdapter::transportDisconnected() {
  if (model_) model_->signalling().transportDisconnected();
}

void CallHostAdapter::onInviteAck(const std::string& callId, const std::string& calleeId,
                                  const std::string& roomId, const std::string& kind) {
  if (model_) model_->signalling().onInviteAck(q(callId), q(calleeId), q(roomId), q(kind));
}

void CallHostAdapter::onCallEnded(const std::string& callId, const std::string& status) {
  if (model_) model_->signalling().applyCallStatus(q(callId), q(status));
}

state::CallState CallHostAdapter::state() const {
  if (!model_) return state::CallState::idle;
  switch (model_->callState().kind()) {
    case calls::CallState::Case::outgoing:
      return state::CallState::outgoing;
    case calls::CallState::Case::incoming:
      return state::CallState::incoming;
    case calls::CallState::Case::connecting:
      return state::CallState::connecting;
    case calls::CallState::Case::active:
      return state::CallState::active;
    case calls::CallState::Case::ended:
      return state::CallState::ended;
    case calls::CallState::Case::idle:
      break;
  }
  return state::CallState::idle;
}

void CallHostAdapter::startCall(const std::string& peerId, const std::string& chatId,
                                const std::string& kind) {
  if (model_) model_->startCall(q(peerId), q(chatId), q(kind));
}

}  // namespace kandro::entry
