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
void ChatSurface::setAddr(const QString& v) {
  assign(addr_, v, [this] { emit addrChanged(); });
}
void ChatSurface::setTransport(const QString& v) { storeTransport(v); }
void ChatSurface::storeTransport(const QString& v) {
  assign(transport_, v, [this] { emit transportChanged(); });
}
void ChatSurface::setSkipTls(bool v) {
  assign(skipTls_, v, [this] { emit skipTlsChanged(); });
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
void ChatSurface::setIsConnecting(bool v) {
  assign(isConnecting_, v, [this] { emit isConnectingChanged(); });
}
void ChatSurface::setIsDisconnecting(bool v) {
  assign(isDisconnecting_, v, [this] { emit isDisconnectingChanged(); });
}
void ChatSurface::setConnected(bool v) {
  assign(connected_, v, [this] { emit connectedChanged(); });
}
void ChatSurface::setUsingStoredSession(bool v) {
  assign(usingStoredSession_, v, [this] { emit usingStoredSessionChanged(); });
}
void ChatSurface::setHasEverConnected(bool v) {
  assign(hasEverConnected_, v, [this] { emit hasEverConnectedChanged(); });
}
void ChatSurface::setOpenConnectRequested(bool v) {
  assign(openConnectRequested_, v, [this] { emit openConnectRequestedChanged(); });
}
void ChatSurface::setEchCertificateAlert(bool v) {
  assign(echCertificateAlert_, v, [this] { emit echCertificateAlertChanged(); });
}
void ChatSurface::setSessionEndedAlert(bool v) {
  assign(sessionEndedAlert_, v, [this] { emit sessionEndedAlertChanged(); });
}
void ChatSurface::setAccountNotice(const QString& text) {
  if (hasAccountNotice_ && accountNotice_ == text) {
    return;
  }
  hasAccountNotice_ = true;
  accountNotice_ = text;
  emit accountNoticeChanged();
}
void ChatSurface::clearAccountNotice() {
  if (!hasAccountNotice_) {
    return;
  }
  hasAccountNotice_ = false;
  accountNotice_.clear();
  emit accountNoticeChanged();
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
