// `SessionViewModel`: the signed-in session as the root window and the
// sign-in screens bind to it (the `ChatSurface` they know), and the account
// flows it runs itself: the logout with its wait for the server, the local
// wipe, and the account deletion with its state.
//
// Ownership: made by the app's wiring, it owns the session
// (`SessionConnection`), the chat view model the wiring makes over that
// session (the chat reads it as its `chat::SessionView`), and the e-mail and
// password changes over it. The session makes, connects and ends the one
// client and holds the connection state; this object publishes that state to
// the screens as it is, relays its change signals, hands the screens its
// parts (the address, the alerts), and hands the screens' edits and requests
// to it. The logout and the deletion end the session through its
// `disconnect`, and the wipe clears the chat's rows and the session's
// signed-in state; the session's remote erase order runs the wipe here
// (`SessionSignIn::localWipe`).
//
// Threads: the object lives on the main thread and every property is read and
// written there. The one background task (the refresher forgetting its
// cached token) runs on the object's own pool, which the destructor waits for.
#pragma once

#include <functional>
#include <memory>

#include <QtQml/qqmlregistration.h>
#include <QThreadPool>

#include "app/account/chat_surface.h"
#include "app/account/credential_changes.h"
#include "app/chat/session_deps.h"
#include "app/client/session_refresher.h"
#include "app/client/session_store.h"
#include "app/platform/keychain_store.h"

namespace kandro::store {
class StorageService;
}

namespace kandro::chat {
class ChatViewModel;
class SessionView;
}  // namespace kandro::chat

namespace kandro::account {

class SessionConnection;

class SessionViewModel : public ChatSurface {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("the session view model is made by the app")
  Q_PROPERTY(bool isDeletingAccount READ isDeletingAccount NOTIFY isDeletingAccountChanged)
  Q_PROPERTY(QString accountDeleteError READ accountDeleteError WRITE setAccountDeleteError NOTIFY
                 accountDeleteErrorChanged)

 public:
  // The session's own dependencies, which the account flows clear, and what
  // else they clear; the app's wiring gives the shared instances, tests their
  // own. Each function may be empty while its subsystem does not exist.
  struct Deps : chat::SessionDeps {
    std::function<void(const QString& account)> resetContacts;
    std::function<void(const QString& account)> removeAccountCaches;
    std::function<void()> resetEndToEnd;
  };

  // Makes the chat view model over the session.
  using ChatMaker = std::function<std::unique_ptr<chat::ChatViewModel>(chat::SessionView&)>;

  // The app's: owns the session made from `deps` and the chat view model
  // `makeChat` makes over it; both go with this object, the chat first. The
  // e-mail change and password reset run over the session with
  // `credentials`.
  SessionViewModel(Deps deps, CredentialChanges::Deps credentials, const ChatMaker& makeChat,
                   QObject* parent = nullptr);
  // Over a session and a chat of the caller's, which must outlive this
  // object.
  SessionViewModel(SessionConnection& session, chat::ChatViewModel& vm, Deps deps,
                   QObject* parent = nullptr);
  ~SessionViewModel() override;

  chat::ChatViewModel& viewModel() const { return *vm_; }
  // The whole session: its state, settings and sign-in flows.
  SessionConnection& connection() const { return session_; }

  // ---- account flows (session_view_model_account.cpp) ----
  bool isDeletingAccount() const { return isDeletingAccount_; }
  // A null QString stands for "none"; closing the deletion sheet clears it.
  const QString& accountDeleteError() const { return accountDeleteError_; }
  void setAccountDeleteError(const QString& v);
  // Ends the session on the server when connected and waits up to 3 s for
  // it to close the connection, then wipes this device's data.
  void logout() override;
  // Everything this device holds of the signed-in account goes.
  void wipeLocalData();
  Q_INVOKABLE void deleteAccount();

  // ---- the session surface: the session's state ----
  QString selfId() const override;
  QString connectError() const override;
  bool hasConnectError() const override;
  QString connectErrorDetails() const override;
  bool isConnecting() const override;
  bool isDisconnecting() const override;
  bool connected() const override;
  bool connectionResumed() const override;
  bool usingStoredSession() const override;
  bool hasEverConnected() const override;
  bool debugMode() const override;
  void setDebugMode(bool on) override;
  void setSelfId(const QString& v) override;
  void setConnectError(const QString& message) override;
  void clearConnectError() override;
  // The session's own parts.
  ServerAddress* address() const override;
  SessionAlerts* alerts() const override;

  // ---- the session surface: operations ----
  void loadSavedConnection() override;
  void saveConnection() override;
  bool hasStoredSession() const override;
  bool resumeStoredSession(bool flag) override;
  void connectWithPassword(const QString& password) override;
  void disconnectFromServer(bool keepCursors) override;
  // Runs `drainShareOutbox`, which the app's models set.
  void sendSharedItems() override;
  QObject* client() const override;
  SessionViewModel* accountModel() const override { return const_cast<SessionViewModel*>(this); }
  CredentialChanges* credentials() const override { return credentials_.get(); }
  QString moderationAccount() const override;
  void notifyNetworkAvailable() override;
  void registerForPush() override;
  void startIssuedSession(const QString& accessToken, const QString& userId,
                          const QString& sessionId, const QString& refreshToken) override;
  void setRecoveryInProgress(bool on) override;
  std::shared_ptr<app::KandroClient> kandroClient() const override;

  std::function<void()> drainShareOutbox;

 signals:
  void isDeletingAccountChanged();
  void accountDeleteErrorChanged();

 private:
  SessionConnection& session() const { return session_; }
  // The relays of the session's changes and the hooks into the chat.
  void wire();
  void setIsDeletingAccount(bool v);
  void confirmLogoutWait(int polls);

  // Set when this object owns the session and the chat; declared first so
  // that they are released after everything that refers to them, the chat
  // before the session it reads.
  std::unique_ptr<SessionConnection> ownedSession_;
  std::unique_ptr<chat::ChatViewModel> ownedChat_;
  SessionConnection& session_;
  chat::ChatViewModel* vm_ = nullptr;
  Deps deps_;
  // Made with an owned session; released before it.
  std::unique_ptr<CredentialChanges> credentials_;
  QThreadPool pool_;
  bool isDeletingAccount_ = false;
  QString accountDeleteError_;
};

}  // namespace kandro::account
