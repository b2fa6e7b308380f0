#include "app/account/session_view_model.h"

#include <QPointer>

#include "app/chat/chat_view_model.h"
#include "app/client/sdk_bridge.h"

namespace kandro::account {

using chat::ChatViewModel;

SessionViewModel::SessionViewModel(std::unique_ptr<ChatViewModel> vm, Deps deps,
                                   CredentialChanges::Deps credentials, QObject* parent)
    : SessionViewModel(*vm, std::move(deps), parent) {
  owned_ = std::move(vm);
  credentials_ = std::make_unique<CredentialChanges>(vm_, std::move(credentials));
}

SessionViewModel::~SessionViewModel() {
  // The view model's last change signals must not reach this half-gone object.
  QObject::disconnect(&vm_, nullptr, this, nullptr);
  vm_.session().localWipe = nullptr;
  pool_.waitForDone();
}

SessionViewModel::SessionViewModel(ChatViewModel& vm, Deps deps, QObject* parent)
    : ChatSurface(parent), vm_(vm), deps_(std::move(deps)) {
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
    connect(&vm_, sig, this, &SessionViewModel::pull);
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
  // The chat view model's remote erase order wipes through the account flows.
  vm_.session().localWipe = [this] { wipeLocalData(); };
  callIsOngoing = [] { return false; };
  // `AppModels` replaces this object's query with one of the call view
  // model; the view model asks through this object, so it sees the new one.
  QPointer<SessionViewModel> self(this);
  vm_.callIsOngoing = [self] { return self && self->callIsOngoing && self->callIsOngoing(); };
}

void SessionViewModel::pull() {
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

void SessionViewModel::setTransport(const QString& v) { vm_.setTransport(v); }
void SessionViewModel::loadSavedConnection() { vm_.loadSavedConnection(); }
void SessionViewModel::saveConnection() { vm_.saveConnection(); }
bool SessionViewModel::hasStoredSession() const { return vm_.hasStoredSession(); }
bool SessionViewModel::resumeStoredSession(bool flag) { return vm_.resumeStoredSession(flag); }
void SessionViewModel::connectWithPassword(const QString& password) { vm_.connect(password); }
void SessionViewModel::disconnectFromServer(bool keepCursors) { vm_.disconnect(keepCursors); }
void SessionViewModel::sendSharedItems() {
  if (drainShareOutbox) drainShareOutbox();
}
void SessionViewModel::serverAddressEdited(const QString& text) { vm_.noteEnteredAddress(text); }

QObject* SessionViewModel::client() const { return vm_.client() ? &vm_ : nullptr; }

QString SessionViewModel::moderationAccount() const {
  const auto& c = vm_.client();
  if (!c) return {};
  return QString::fromStdString(c->moderationAccount().value_or(std::string()));
}

void SessionViewModel::registerForPush() { vm_.registerForPush(); }

void SessionViewModel::startIssuedSession(const QString& accessToken, const QString& userId,
                                          const QString& sessionId, const QString& refreshToken) {
  vm_.setAutoConnect(accessToken, userId, sessionId, refreshToken);
}

void SessionViewModel::setRecoveryInProgress(bool on) { vm_.setRecoveryInProgress(on); }

std::shared_ptr<app::KandroClient> SessionViewModel::kandroClient() const {
  const auto& c = vm_.client();
  return c ? c->kandroClient() : nullptr;
}

void SessionViewModel::notifyNetworkAvailable() {
  if (const auto& c = vm_.client(); c && c->handle() != 0) {
    app::networkAvailable(c->handle());
  }
}

}  // namespace kandro::account
