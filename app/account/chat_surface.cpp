#include "app/account/chat_surface.h"

namespace kandro::account {

namespace {

template <typename T, typename Emit>
void assign(T& field, const T& value, Emit emitChange) {
  if (field == value) {
    return;
  }
  field = value;
  emitChange();
}

}  // namespace

void ChatSurface::setSelfId(const QString& v) {
  assign(selfId_, v, [this] { emit selfIdChanged(); });
}
void ChatSurface::setConnectError(const QString& message) {
  if (hasConnectError_ && connectError_ == message) {
    return;
  }
  hasConnectError_ = true;
  connectError_ = message;
  emit connectErrorChanged();
}
void ChatSurface::clearConnectError() {
  if (!hasConnectError_) {
    return;
  }
  hasConnectError_ = false;
  connectError_.clear();
  emit connectErrorChanged();
}

void ChatSurface::setE2eeState(const QString& v) {
  assign(e2eeState_, v, [this] { emit e2eeStateChanged(); });
}

void ChatSurface::setDebugMode(bool on) {
  assign(debugMode_, on, [this] { emit debugModeChanged(); });
}

void TermsSurface::setTermsPending(bool v) {
  if (termsPending_ == v) {
    return;
  }
  termsPending_ = v;
  emit termsPendingChanged();
}

}  // namespace kandro::account
