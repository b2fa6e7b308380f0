#include "app/entry/chat_view_model_surface.h"

#include <QPointer>

#include "app/client/sdk_bridge.h"

namespace kandro::entry {

using chat::ChatViewModel;

ChatViewModelSurface::ChatViewModelSurface(std::unique_ptr<ChatViewModel> vm,
                                           account::CredentialChanges::Deps credentials,
                                           QObject* parent)
    : ChatViewModelSurface(*vm, parent) {
  owned_ = std::move(vm);
  credentials_ = std::make_unique<account::CredentialChanges>(vm_, std::move(credentials));
}

ChatViewModelSurface::~ChatViewModelSurface() {
  // The view model's last change signals must not reach this half-gone object.
  QObject::disconnect(&vm_, nullptr, this, nullptr);
}

ChatViewModelSurface::ChatViewModelSurface(ChatViewModel& vm, QObject* parent)
    : account::ChatSurface(parent), vm_(vm) {
  pull();
  // Every change of the view model is mirrored here...
  for (auto sig :
       {&ChatViewModel::connectedChanged, &ChatViewModel::transportChanged,
        &ChatViewModel::addrChanged, &ChatViewModel::usingStoredSessionChanged,
        &ChatViewModel::selfIdChanged, &ChatViewModel::skipTlsChanged,
        &ChatViewModel::connectErrorChanged, &ChatViewModel::isConnectingChanged,
        &ChatViewModel::isDisconnectingChanged, &ChatViewModel::openConnectRequestedChanged,
        &ChatViewModel::sessionEndedAlertChanged, &ChatViewModel::accountNoticeChanged,
        &ChatViewModel::echCertificateAlertChanged, &ChatViewModel::hasEverConnectedChanged}) {
    connect(&vm_, sig, this, &ChatViewModelSurface::pull);
  }
  // ...and every edit made through the screens goes back to it.
  connect(this, &ChatSurface::selfIdChanged, this, [this] {
    if (vm_.selfId() != selfId()) vm_.setSelfId(selfId());
  });
  connect(this, &ChatSurface::addrChanged, this, [this] {
    if (vm_.addr() != addr()) vm_.setAddr(addr());
  });
  connect(this, &ChatSurface::skipTlsChanged, this, [this] {
    if (vm_.skipTls() != skipTls()) vm_.setSkipTls(skipTls());
  });
  connect(this, &ChatSurface::openConnectRequestedChanged, this, [this] {
    if (vm_.openConnectRequested() != openConnectRequested())
      vm_.setOpenConnectRequested(openConnectRequested());
  });
  connect(this, &ChatSurface::sessionEndedAlertChanged, this, [this] {
    if (vm_.sessionEndedAlert() != sessionEndedAlert())
      vm_.setSessionEndedAlert(sessionEndedAlert());
  });
  connect(this, &ChatSurface::echCertificateAlertChanged, this, [this] {
    if (vm_.echCertificateAlert() != echCertificateAlert())
      vm_.setEchCertificateAlert(echCertificateAlert());
  });
  connect(this, &ChatSurface::accountNoticeChanged, this, [this] {
    const QString text = hasAccountNotice() ? accountNotice() : QString();
    if (vm_.accountNotice() != text) vm_.setAccountNotice(text);
  });
  callIsOngoing = [] { return false; };
  // `AppModels` replaces this surface's query with one of the call view
  // model; the view model asks through the surface, so it sees the new one.
  QPointer<ChatViewModelSurface> self(this);
  vm_.callIsOngoing = [self] { return self && self->callIsOngoing && self->callIsOngoing(); };
}

void ChatViewModelSurface::pull() {
  setSelfId(vm_.selfId());
  setAddr(vm_.addr());
  storeTransport(vm_.transport());
  setSkipTls(vm_.skipTls());
  if (vm_.connectError().isEmpty()) {
    clearConnectError();
  } else {
    setConnectError(vm_.connectError());
  }
  setIsConnecting(vm_.isConnecting());
  setIsDisconnecting(vm_.isDisconnecting());
  // Before `connected`, whose change the root window reads it with.
  setConnectionResumed(vm_.connectionResumed());
  setConnected(vm_.connected());
  setUsingStoredSession(vm_.usingStoredSession());
  setHasEverConnected(vm_.hasEverConnected());
  setOpenConnectRequested(vm_.openConnectRequested());
  setEchCertificateAlert(vm_.echCertificateAlert());
  setSessionEndedAlert(vm_.sessionEndedAlert());
  if (vm_.accountNotice().isEmpty()) {
    clearAccountNotice();
  } else {
    setAccountNotice(vm_.accountNotice());
  }
}

void ChatViewModelSurface::setTransport(const QString& v) { vm_.setTransport(v); }
void ChatViewModelSurface::loadSavedConnection() { vm_.loadSavedConnection(); }
void ChatViewModelSurface::saveConnection() { vm_.saveConnection(); }
bool ChatViewModelSurface::hasStoredSession() const { return vm_.hasStoredSession(); }
bool ChatViewModelSurface::resumeStoredSession(bool flag) { return vm_.resumeStoredSession(flag); }
void ChatViewModelSurface::connectWithPassword(const QString& password) { vm_.connect(password); }
void ChatViewModelSurface::disconnectFromServer(bool keepCursors) { vm_.disconnect(keepCursors); }
void ChatViewModelSurface::logout() { vm_.logout(); }
void ChatViewModelSurface::sendSharedItems() {
  if (drainShareOutbox) drainShareOutbox();
}
void ChatViewModelSurface::serverAddressEdited(const QString& text) {
  vm_.noteEnteredAddress(text);
}

QObject* ChatViewModelSurface::client() const { return vm_.client() ? &vm_ : nullptr; }

QString ChatViewModelSurface::moderationAccount() const {
  const auto& c = vm_.client();
  if (!c) return {};
  return QString::fromStdString(c->moderationAccount().value_or(std::string()));
}

void ChatViewModelSurface::registerForPush() { vm_.registerForPush(); }

void ChatViewModelSurface::notifyNetworkAvailable() {
  if (const auto& c = vm_.client(); c && c->handle() != 0) {
    app::networkAvailable(c->handle());
  }
}

}  // namespace kandro::entry
