// The connection's state: its setters, the saved connection settings and the
// debug mode.
#include <QCoreApplication>

#include "app/account/session_connection.h"
#include "app/chat/activity_log.h"
#include "app/client/connection_rules.h"
#include "app/platform/app_paths.h"
#include "app/platform/stored_settings.h"

namespace kandro::account {

using chat::activityLine;
using chat::appendActivityLine;
using chat::logActivity;

namespace {

template <typename T>
void assign(SessionConnection& session, T& member, const T& value,
            void (SessionConnection::*signal)()) {
  if (member == value) return;
  member = value;
  emit(session.*signal)();
}

}  // namespace

SessionConnection::SessionConnection(Deps deps, QObject* parent)
    : SessionView(parent), deps_(std::move(deps)), signIn_(*this, deps_, address_, alerts_, pool_) {
  auto settings = app::openUserSettings();
  debugMode_ = app::stored::read(*settings, app::stored::kDebugMode);
  hasEverConnected_ = app::stored::read(*settings, app::stored::kHasEverConnected);
  address_.applyTransportDefaultPort();
  QObject::connect(&address_, &ServerAddress::addrChanged, this, [this] { addrProven_ = false; });
  if (auto* app = QCoreApplication::instance()) {
    QObject::connect(app, &QCoreApplication::aboutToQuit, this, &SessionConnection::closeForQuit);
  }
}

SessionConnection::~SessionConnection() { pool_.waitForDone(); }

void SessionConnection::setConnectError(const QString& v) { setConnectError(v, QString()); }

void SessionConnection::setConnectError(const QString& v, const QString& details) {
  if (connectError_ == v && connectError_.isNull() == v.isNull() &&
      connectErrorDetails_ == details) {
    return;
  }
  connectError_ = v;
  connectErrorDetails_ = details;
  emit connectErrorChanged();
}

void SessionConnection::setSelfId(const QString& v) {
  assign(*this, selfId_, v, &SessionConnection::selfIdChanged);
}
void SessionConnection::setConnected(bool v) {
  if (!v) connectionResumed_ = false;
  if (v) addrProven_ = true;
  if (v) sessionEnded_ = false;
  assign(*this, connected_, v, &SessionConnection::connectedChanged);
}
void SessionConnection::setIsConnecting(bool v) {
  assign(*this, isConnecting_, v, &SessionConnection::isConnectingChanged);
}
void SessionConnection::setIsDisconnecting(bool v) {
  assign(*this, isDisconnecting_, v, &SessionConnection::isDisconnectingChanged);
}

void SessionConnection::resetSignedInState() {
  setSelfId(QString(""));
  signIn_.setUsingStoredSession(false);
  assign(*this, hasEverConnected_, false, &SessionConnection::hasEverConnectedChanged);
  setConnectError(QString());
}

void SessionConnection::saveConnection() {
  app::writeSavedConnection(*app::openUserSettings(),
                            {address_.addr(), selfId_, address_.skipTls(), address_.transport()});
}

void SessionConnection::loadSavedConnection() {
  const app::SavedConnection stored = app::readSavedConnection(*app::openUserSettings());
  setSelfId(stored.selfId);
  address_.setSkipTls(stored.skipTls);
  address_.loadSaved(stored.addr, stored.transport);
}

void SessionConnection::setDebugMode(bool on) {
  if (on == debugMode_) return;
  debugMode_ = on;
  emit debugModeChanged();
  app::stored::write(*app::openUserSettings(), app::stored::kDebugMode, on);
  logActivity(QStringLiteral("debug log ") + (on ? "on" : "off"));
  reconnect();
}

void SessionConnection::logSDKLine(const QString& level, const QString& message) {
  if (level == "DEBUG" && !debugMode_) return;
  appendActivityLine(activityLine("[" + level + "] " + message));
}

void SessionConnection::closeClientSilently() {
  if (!client_) return;
  client_->close();
  client_.reset();
}

void SessionConnection::endRevokedClient() {
  closeClientSilently();
  sessionEnded_ = true;
  setConnected(false);
  // Connected was false already while the session was resumed.
  emit connectedChanged();
}

}  // namespace kandro::account
