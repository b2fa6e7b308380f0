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
  QObject::disconnect(&session().signIn(), nullptr, this, nullptr);
  session().signIn().localWipe = nullptr;
  pool_.waitForDone();
}

void SessionViewModel::wire() {
  // The session's changes are this surface's.
  using S = SessionConnection;
  const std::pair<void (S::*)(), void (ChatSurface::*)()> relayed[] = {
      {&S::selfIdChanged, &ChatSurface::selfIdChanged},
      {&S::connectErrorChanged, &ChatSurface::connectErrorChanged},
      {&S::isConnectingChanged, &ChatSurface::isConnectingChanged},
      {&S::isDisconnectingChanged, &ChatSurface::isDisconnectingChanged},
      {&S::connectedChanged, &ChatSurface::connectedChanged},
      {&S::hasEverConnectedChanged, &ChatSurface::hasEverConnectedChanged},
      {&S::debugModeChanged, &ChatSurface::debugModeChanged},
  };
  for (const auto& [from, to] : relayed) connect(&session(), from, this, to);
  connect(&session().signIn(), &SessionSignIn::usingStoredSessionChanged, this,
          &ChatSurface::usingStoredSessionChanged);
  // The session's remote erase order wipes through the account flows.
  session().signIn().localWipe = [this] { wipeLocalData(); };
  callIsOngoing = [] { return false; };
  // `AppModels` replaces this object's query with one of the call view
  // model; the view model asks through this object, so it sees the new one.
  QPointer<SessionViewModel> self(this);
  vm_->callIsOngoing = [self] { return self && self->callIsOngoing && self->callIsOngoing(); };
}

QString SessionViewModel::selfId() const { return session().selfId(); }
QString SessionViewModel::connectError() const {
  return hasConnectError() ? session().connectError() : QString();
}
bool SessionViewModel::hasConnectError() const { return !session().connectError().isEmpty(); }
QString SessionViewModel::connectErrorDetails() const {
  return hasConnectError() ? session().connectErrorDetails() : QString();
}
bool SessionViewModel::isConnecting() const { return session().isConnecting(); }
bool SessionViewModel::isDisconnecting() const { return session().isDisconnecting(); }
bool SessionViewModel::connected() const { return session().connected(); }
bool SessionViewModel::connectionResumed() const { return session().connectionResumed(); }
bool SessionViewModel::usingStoredSession() const {
  return session().signIn().usingStoredSession();
}
bool SessionViewModel::hasEverConnected() const { return session().hasEverConnected(); }
bool SessionViewModel::debugMode() const { return session().debugMode(); }
void SessionViewModel::setDebugMode(bool on) { session().setDebugMode(on); }

void SessionViewModel::setSelfId(const QString& v) { session().setSelfId(v); }
void SessionViewModel::setConnectError(const QString& message) {
  session().setConnectError(message);
}
void SessionViewModel::clearConnectError() { session().setConnectError(QString()); }
ServerAddress* SessionViewModel::address() const { return &session().address(); }
SessionAlerts* SessionViewModel::alerts() const { return &session().alerts(); }

void SessionViewModel::loadSavedConnection() { session().loadSavedConnection(); }
void SessionViewModel::saveConnection() { session().saveConnection(); }
bool SessionViewModel::hasStoredSession() const { return session().signIn().hasStoredSession(); }
bool SessionViewModel::resumeStoredSession(bool flag) {
  return session().signIn().resumeStoredSession(flag);
}
void SessionViewModel::connectWithPassword(const QString& password) {
  session().signIn().connect(password);
}
void SessionViewModel::disconnectFromServer(bool keepCursors) { session().disconnect(keepCursors); }
void SessionViewModel::sendSharedItems() {
  if (drainShareOutbox) drainShareOutbox();
}

QObject* SessionViewModel::client() const { return session().client() ? vm_ : nullptr; }

QString SessionViewModel::moderationAccount() const {
  const auto& c = session().client();
  if (!c) return {};
  return QString::fromStdString(c->account().moderationAccount().value_or(std::string()));
}

void SessionViewModel::registerForPush() { session().registerForPush(); }

void SessionViewModel::startIssuedSession(const QString& accessToken, const QString& userId,
                                          const QString& sessionId, const QString& refreshToken) {
  session().signIn().setAutoConnect(accessToken, userId, sessionId, refreshToken);
}

void SessionViewModel::setRecoveryInProgress(bool on) {
  session().signIn().setRecoveryInProgress(on);
}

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
