#include "app/account/test_surfaces.h"

#include <QTimer>

#include "app/account/connect_panel_model.h"
#include "app/client/app_paths.h"

namespace kandro::account::testing {

FakeChatSurface::FakeChatSurface(QObject* parent) : ChatSurface(parent) {
  connect(this, &ChatSurface::addrChanged, this, [this] {
    if (address_.addr() != addr()) {
      address_.setAddr(addr());
    }
  });
}

void FakeChatSurface::registerUser(const QString& user, const QString& password) {
  accounts_.insert(user, password);
}

void FakeChatSurface::setTransport(const QString& v) {
  if (v == transport()) {
    return;
  }
  storeTransport(v);
  address_.setTransport(v);
  setAddr(address_.addr());
}

void FakeChatSurface::loadSavedConnection() {
  ++loadCalls;
  emit callsChanged();
  const auto settings = app::openUserSettings();
  const SavedConnection saved = readSavedConnection(*settings);
  address_.load(saved.addr, saved.transport);
  storeTransport(address_.transport());
  setAddr(address_.addr());
  setSelfId(saved.selfId);
  setSkipTls(saved.skipTls);
}

void FakeChatSurface::saveConnection() {
  const auto settings = app::openUserSettings();
  writeSavedConnection(*settings, {addr(), selfId(), skipTls(), transport()});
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
    setEchCertificateAlert(true);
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
  app::openUserSettings()->setValue(kAutoConnectKey, false);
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

void FakeChatSurface::serverAddressEdited(const QString& text) {
  lastAddrEdited = text;
  address_.serverAddressEdited(text);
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
