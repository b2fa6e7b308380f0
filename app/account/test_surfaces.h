// Test doubles of the chat view model's session surface and of the app
// state's terms surface, with a small in-memory account table. Tests of the
// sign-in screens and of the root window drive them in place of a real
// session; completions are queued on the event loop like real ones.
//
// Thread safety: main thread only.
#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include "app/account/chat_surface.h"

namespace kandro::account::testing {

class FakeChatSurface : public ChatSurface {
  Q_OBJECT
  Q_PROPERTY(int connectCalls MEMBER connectCalls NOTIFY callsChanged)
  Q_PROPERTY(int resumeCalls MEMBER resumeCalls NOTIFY callsChanged)
  Q_PROPERTY(int startedResumes MEMBER startedResumes NOTIFY callsChanged)
  Q_PROPERTY(int disconnectCalls MEMBER disconnectCalls NOTIFY callsChanged)
  Q_PROPERTY(int logoutCalls MEMBER logoutCalls NOTIFY callsChanged)
  Q_PROPERTY(int sharedItemsCalls MEMBER sharedItemsCalls NOTIFY callsChanged)
  Q_PROPERTY(int networkAvailableCalls MEMBER networkAvailableCalls NOTIFY callsChanged)
  Q_PROPERTY(int pushRegistrations MEMBER pushRegistrations NOTIFY callsChanged)
  Q_PROPERTY(int loadCalls MEMBER loadCalls NOTIFY callsChanged)
  Q_PROPERTY(bool storedSession MEMBER storedSession)
  Q_PROPERTY(QString failureText MEMBER failureText)
  // What `moderationAccount()` answers.
  Q_PROPERTY(QString moderator MEMBER moderator)

 public:
  explicit FakeChatSurface(QObject* parent = nullptr);

  Q_INVOKABLE void registerUser(const QString& user, const QString& password);
  // Makes the next connection attempt fail with the certificate error of the
  // Encrypted Client Hello path.
  Q_INVOKABLE void failNextWithEchCertificate() { echFailureNext = true; }
  // This device's key state, as the app's key status reports it.
  Q_INVOKABLE void reportE2eeState(const QString& state) { setE2eeState(state); }

  bool isConnecting() const override { return isConnecting_; }
  bool isDisconnecting() const override { return isDisconnecting_; }
  bool connected() const override { return connected_; }
  bool connectionResumed() const override { return connectionResumed_; }
  bool usingStoredSession() const override { return usingStoredSession_; }
  bool hasEverConnected() const override { return hasEverConnected_; }
  // What a session publishes of its connection's progress; each setter
  // emits its change signal only when the value changes.
  void setIsConnecting(bool v);
  void setIsDisconnecting(bool v);
  void setConnected(bool v);
  void setConnectionResumed(bool v) { connectionResumed_ = v; }
  void setUsingStoredSession(bool v);
  void setHasEverConnected(bool v);

  ServerAddress* address() const override { return &address_; }
  SessionAlerts* alerts() const override { return &alerts_; }
  void loadSavedConnection() override;
  void saveConnection() override;
  bool hasStoredSession() const override { return storedSession; }
  bool resumeStoredSession(bool flag) override;
  void connectWithPassword(const QString& password) override;
  void disconnectFromServer(bool keepCursors) override;
  void logout() override;
  void sendSharedItems() override;
  QObject* client() const override { return client_; }
  QString moderationAccount() const override { return moderator; }
  void notifyNetworkAvailable() override;
  void registerForPush() override {
    ++pushRegistrations;
    emit callsChanged();
  }

  int connectCalls = 0;
  int resumeCalls = 0;
  int startedResumes = 0;
  int disconnectCalls = 0;
  int logoutCalls = 0;
  int sharedItemsCalls = 0;
  int networkAvailableCalls = 0;
  int pushRegistrations = 0;
  int loadCalls = 0;
  bool storedSession = false;
  bool echFailureNext = false;
  QString failureText = QStringLiteral("connect failed: invalid credentials");
  QString moderator;

 signals:
  void callsChanged();

 private:
  void finishSignIn(bool withStoredSession, const QString& password = QString());

  bool isConnecting_ = false;
  bool isDisconnecting_ = false;
  bool connected_ = false;
  bool connectionResumed_ = false;
  bool usingStoredSession_ = false;
  bool hasEverConnected_ = false;
  QHash<QString, QString> accounts_;
  // Mutable: QML reaches the parts through const readers.
  mutable ServerAddress address_;
  mutable SessionAlerts alerts_;
  QObject* client_ = nullptr;
};

class FakeTermsSurface : public TermsSurface {
  Q_OBJECT
  Q_PROPERTY(bool acceptResult MEMBER acceptResult)
  Q_PROPERTY(int acceptCalls MEMBER acceptCalls NOTIFY acceptCallsChanged)
  Q_PROPERTY(bool answerAutomatically MEMBER answerAutomatically)

 public:
  explicit FakeTermsSurface(QObject* parent = nullptr) : TermsSurface(parent) {}

  void acceptTerms() override;
  // Answers a held acceptance (when `answerAutomatically` is false).
  Q_INVOKABLE void answer(bool accepted);

  bool acceptResult = true;
  bool answerAutomatically = true;
  int acceptCalls = 0;

 signals:
  void acceptCallsChanged();
};

// The user's settings file, for QML tests that prepare or check what a
// screen stores.
class TestSettings : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  Q_INVOKABLE void clear();
  Q_INVOKABLE void setValue(const QString& key, const QVariant& value);
  Q_INVOKABLE QVariant value(const QString& key) const;
  Q_INVOKABLE bool contains(const QString& key) const;
};

// How many Qt Quick animations under an object are running (a spinner's
// turn, a fade): QML sees none of those that drive a property by `on`.
class TestAnimations : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  Q_INVOKABLE int runningUnder(QObject* root) const;
};

}  // namespace kandro::account::testing
