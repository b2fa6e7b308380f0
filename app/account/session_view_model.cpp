#include "app/account/session_view_model.h"

#include <QPointer>

#include "app/account/session_connection.h"
#include "app/chat/chat_view_model.h"
#include "app/client/sdk_bridge.h"

namespace kandro::account {

using chat::ChatViewModel;

SessionViewModel::SessionViewModel(Deps deps, CredentialChanges::Deps credentials,
                                   const ChatMaker& makeChat, QObject* parent)
    : ChatSurface(parent),
      ownedSession_(
          std::make_unique<SessionConnection>(static_cast<const chat::SessionDeps&>(deps))),
      session_(*ownedSession_),
      deps_(std::move(deps)) {
  ownedChat_ = makeChat(session_);
  vm_ = ownedChat_.get();
  credentials_ = std::make_unique<CredentialChanges>(session_, std::move(credentials));
  wire();
}

SessionViewModel::SessionViewModel(SessionConnection& session, ChatViewModel& vm, Deps deps,
                                   QObject* parent)
    : ChatSurface(parent), session_(session), vm_(&vm), deps_(std::move(deps)) {
  wire();
}

SessionViewModel::~SessionViewModel() {
  // The session's last change signals must not reach this half-gone object.
  QObject::disconnect(&session(), nullptr, this, nullptr);
  session().localWipe = nullptr;
  pool_.waitForDone();
}

void SessionViewModel::wire() {
  // The session's changes are this surface's.
  using S = SessionConnection;
  const std::pair<void (S::*)(), void (ChatSurface::*)()> relayed[] = {
      {&S::selfIdChanged, &ChatSurface::selfIdChanged},
      {&S::addrChanged, &ChatSurface::addrChanged},
      {&S::transportChanged, &ChatSurface::transportChanged},
      {&S::skipTlsChanged, &ChatSurface::skipTlsChanged},
      {&S::connectErrorChanged, &ChatSurface::connectErrorChanged},
      {&S::isConnectingChanged, &ChatSurface::isConnectingChanged},
      {&S::isDisconnectingChanged, &ChatSurface::isDisconnectingChanged},
      {&S::connectedChanged, &ChatSurface::connectedChanged},
      {&S::usingStoredSessionChanged, &ChatSurface::usingStoredSessionChanged},
      {&S::hasEverConnectedChanged, &ChatSurface::hasEverConnectedChanged},
      {&S::openConnectRequestedChanged, &ChatSurface::openConnectRequestedChanged},
      {&S::echCertificateAlertChanged, &ChatSurface::echCertificateAlertChanged},
      {&S::sessionEndedAlertChanged, &ChatSurface::sessionEndedAlertChanged},
      {&S::accountNoticeChanged, &ChatSurface::accountNoticeChanged},
      {&S::debugModeChanged, &ChatSurface::debugModeChanged},
  };
  for (const auto& [from, to] : relayed) connect(&session(), from, this, to);
  // The session's remote erase order wipes through the account flows.
  session().localWipe = [this] { wipeLocalData(); };
  callIsOngoing = [] { return false; };
  // `AppModels` replaces this object's query with one of the call view
  // model; the view model asks through this object, so it sees the new one.
  QPointer<SessionViewModel> self(this);
  vm_->callIsOngoing = [self] { return self && self->callIsOngoing && self->callIsOngoing(); };
}

QString SessionViewModel::selfId() const { return session().selfId(); }
QString SessionViewModel::addr() const { return session().addr(); }
QString SessionViewModel::transport() const { return session().transport(); }
bool SessionViewModel::skipTls() const { return session().skipTls(); }
QString SessionViewModel::connectError() const {
  return hasConnectError() ? session().connectError() : QString();
}
bool SessionViewModel::hasConnectError() const { return !session().connectError().isEmpty(); }
bool SessionViewModel::isConnecting() const { return session().isConnecting(); }
bool SessionViewModel::isDisconnecting() const { return session().isDisconnecting(); }
bool SessionViewModel::connected() const { return session().connected(); }
bool SessionViewModel::connectionResumed() const { return session().connectionResumed(); }
bool SessionViewModel::usingStoredSession() const { return session().usingStoredSession(); }
bool SessionViewModel::hasEverConnected() const { return session().hasEverConnected(); }
bool SessionViewModel::openConnectRequested() const { return session().openConnectRequested(); }
bool SessionViewModel::echCertificateAlert() const { return session().echCertificateAlert(); }
bool SessionViewModel::sessionEndedAlert() const { return session().sessionEndedAlert(); }
QString SessionViewModel::accountNotice() const {
  return hasAccountNotice() ? session().accountNotice() : QString();
}
bool SessionViewModel::hasAccountNotice() const { return !session().accountNotice().isEmpty(); }
bool SessionViewModel::debugMode() const { return session().debugMode(); }
void SessionViewModel::setDebugMode(bool on) { session().setDebugMode(on); }

void SessionViewModel::setSelfId(const QString& v) { session().setSelfId(v); }
void SessionViewModel::setAddr(const QString& v) { session().setAddr(v); }
void SessionViewModel::setSkipTls(bool v) { session().setSkipTls(v); }
void SessionViewModel::setConnectError(const QString& message) {
  session().setConnectError(message);
}
void SessionViewModel::clearConnectError() { session().setConnectError(QString()); }
void SessionViewModel::setOpenConnectRequested(bool v) { session().setOpenConnectRequested(v); }
void SessionViewModel::setEchCertificateAlert(bool v) { session().setEchCertificateAlert(v); }
void SessionViewModel::setSessionEndedAlert(bool v) { session().setSessionEndedAlert(v); }
void SessionViewModel::setAccountNotice(const QString& text) { session().setAccountNotice(text); }
void SessionViewModel::clearAccountNotice() { session().setAccountNotice(QString()); }

void SessionViewModel::setTransport(const QString& v) { session().setTransport(v); }
void SessionViewModel::loadSavedConnection() { session().loadSavedConnection(); }
void SessionViewModel::saveConnection() { session().saveConnection(); }
bool SessionViewModel::hasStoredSession() const { return session().hasStoredSession(); }
bool SessionViewModel::resumeStoredSession(bool flag) {
  return session().resumeStoredSession(flag);
}
void SessionViewModel::connectWithPassword(const QString& password) { session().connect(password); }
void SessionViewModel::disconnectFromServer(bool keepCursors) { session().disconnect(keepCursors); }
void SessionViewModel::sendSharedItems() {
  if (drainShareOutbox) drainShareOutbox();
}
void SessionViewModel::serverAddressEdited(const QString& text) {
  session().noteEnteredAddress(text);
}

QObject* SessionViewModel::client() const { return session().client() ? vm_ : nullptr; }

QString SessionViewModel::moderationAccount() const {
  const auto& c = session().client();
  if (!c) return {};
  return QString::fromStdString(c->moderationAccount().value_or(std::string()));
}

void SessionViewModel::registerForPush() { session().registerForPush(); }

void SessionViewModel::startIssuedSession(const QString& accessToken, const QString& userId,
                                          const QString& sessionId, const QString& refreshToken) {
  session().setAutoConnect(accessToken, userId, sessionId, refreshToken);
}

void SessionViewModel::setRecoveryInProgress(bool on) { session().setRecoveryInProgress(on); }

std::shared_ptr<app::KandroClient> SessionViewModel::kandroClient() const {
  const auto& c = session().client();
  return c ? c->kandroClient() : nullptr;
}

void SessionViewModel::notifyNetworkAvailable() {
  if (const auto& c = session().client(); c && c->handle() != 0) {
    app::networkAvailable(c->handle());
  }
}

}  // namespace kandro::account
