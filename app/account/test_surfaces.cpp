#include "app/account/test_surfaces.h"

#include <QTimer>

#include "app/account/connect_panel_model.h"
#include "app/account/connection_settings.h"
#include "app/platform/app_paths.h"
#include "app/platform/stored_settings.h"

namespace kandro::account::testing {

namespace {

void assign(bool& field, bool value, FakeChatSurface* surface, void (ChatSurface::*signal)()) {
  if (field == value) return;
  field = value;
  emit(surface->*signal)();
}

}  // namespace

FakeChatSurface::FakeChatSurface(QObject* parent) : ChatSurface(parent) {}

void FakeChatSurface::setIsConnecting(bool v) {
  assign(isConnecting_, v, this, &ChatSurface::isConnectingChanged);
}
void FakeChatSurface::setIsDisconnecting(bool v) {
  assign(isDisconnecting_, v, this, &ChatSurface::isDisconnectingChanged);
}
void FakeChatSurface::setConnected(bool v) {
  assign(connected_, v, this, &ChatSurface::connectedChanged);
}
void FakeChatSurface::setUsingStoredSession(bool v) {
  assign(usingStoredSession_, v, this, &ChatSurface::usingStoredSessionChanged);
}
void FakeChatSurface::setHasEverConnected(bool v) {
  assign(hasEverConnected_, v, this, &ChatSurface::hasEverConnectedChanged);
}

void FakeChatSurface::registerUser(const QString& user, const QString& password) {
  accounts_.insert(user, password);
}

void FakeChatSurface::loadSavedConnection() {
  ++loadCalls;
  emit callsChanged();
  const auto settings = app::openUserSettings();
  const SavedConnection saved = readSavedConnection(*settings);
  address_.loadSaved(saved.addr, saved.transport);
  setSelfId(saved.selfId);
  address_.setSkipTls(saved.skipTls);
}

void FakeChatSurface::saveConnection() {
  const auto settings = app::openUserSettings();
  writeSavedConnection(*settings,
                       {address_.addr(), selfId(), address_.skipTls(), address_.transport()});
}

bool FakeChatSurface::resumeStoredSession(bool) {
  ++resumeCalls;
  emit callsChanged();
  if (isConnecting() || isDisconnecting() || connected() || !storedSession) {
    return false;
  }
  ++startedResumes;
  emit callsChanged();
  setUsingStoredSession(true);
  setIsConnecting(true);
  QTimer::singleShot(0, this, [this] { finishSignIn(true); });
  return true;
}

void FakeChatSurface::connectWithPassword(const QString& password) {
  ++connectCalls;
  emit callsChanged();
  if (isConnecting() || isDisconnecting()) {
    return;
  }
  const QString filtered = filterUsernameInput(selfId());
  if (filtered != selfId()) {
    setSelfId(filtered);
  }
  if (filtered.isEmpty()) {
    setConnectError(QStringLiteral("Enter your username before connecting"));
    return;
  }
  if (password.isEmpty()) {
    setConnectError(QStringLiteral("Enter your password before connecting"));
    return;
  }
  setUsingStoredSession(false);
  setIsConnecting(true);
  saveConnection();
  QTimer::singleShot(0, this, [this, password] { finishSignIn(false, password); });
}

void FakeChatSurface::finishSignIn(bool withStoredSession, const QString& password) {
  setIsConnecting(false);
  if (echFailureNext) {
    echFailureNext = false;
    alerts_.setEchCertificateAlert(true);
    return;
  }
  const bool ok = withStoredSession
                      ? storedSession
                      : (accounts_.contains(selfId()) && accounts_.value(selfId()) == password);
  if (!ok) {
    setConnectError(failureText);
    return;
  }
  clearConnectError();
  storedSession = true;
  if (!client_) {
    client_ = new QObject(this);
    client_->setObjectName(QStringLiteral("fakeClient"));
  }
  setHasEverConnected(true);
  setConnected(true);
}

void FakeChatSurface::disconnectFromServer(bool) {
  ++disconnectCalls;
  emit callsChanged();
  app::stored::write(*app::openUserSettings(), app::stored::kAutoConnect, false);
  setConnected(false);
}

void FakeChatSurface::logout() {
  ++logoutCalls;
  emit callsChanged();
  setConnected(false);
  storedSession = false;
  setHasEverConnected(false);
  setSelfId(QString());
  setUsingStoredSession(false);
}

void FakeChatSurface::sendSharedItems() {
  ++sharedItemsCalls;
  emit callsChanged();
}

void FakeChatSurface::notifyNetworkAvailable() {
  if (!client_) {
    return;
  }
  ++networkAvailableCalls;
  emit callsChanged();
}

void FakeTermsSurface::acceptTerms() {
  ++acceptCalls;
  emit acceptCallsChanged();
  if (answerAutomatically) {
    const bool result = acceptResult;
    QTimer::singleShot(0, this, [this, result] { answer(result); });
  }
}

void FakeTermsSurface::answer(bool accepted) {
  if (accepted) {
    setTermsPending(false);
  }
  emit termsAcceptFinished(accepted);
}

void TestSettings::clear() { app::openUserSettings()->clear(); }

void TestSettings::setValue(const QString& key, const QVariant& value) {
  app::openUserSettings()->setValue(key, value);
}

QVariant TestSettings::value(const QString& key) const {
  return app::openUserSettings()->value(key);
}

bool TestSettings::contains(const QString& key) const {
  return app::openUserSettings()->contains(key);
}

int TestAnimations::runningUnder(QObject* root) const {
  if (root == nullptr) return 0;
  int running = 0;
  for (QObject* o : root->findChildren<QObject*>()) {
    if (o->inherits("QQuickAbstractAnimation") && o->property("running").toBool()) ++running;
  }
  return running;
}

}  // namespace kandro::account::testing
