// The connect procedure, the handlers of each new client, the token provider,
// the on-connected steps with push registration, disconnect and reconnect.
#include <semaphore>
#include <utility>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include "app/account/session_connection.h"
#include "app/chat/activity_log.h"
#include "app/client/app_notifications.h"
#include "app/client/connection_rules.h"
#include "app/client/dial_failure_text.h"
#include "app/client/ech_settings_store.h"
#include "app/platform/app_paths.h"
#include "app/platform/keychain_strings.h"
#include "app/platform/push_environment.h"
#include "app/platform/stored_settings.h"
#include "app/store/storage_service.h"
#include "app/texts/localized.h"

namespace kandro::account {

using chat::ChatClient;
using chat::ClientConfig;
using chat::ClientHandlers;
using chat::localized;
using chat::logActivity;
namespace {

bool autoConnectOn() { return app::autoConnectOn(*app::openUserSettings()); }

// Posts on the session's bus, if it has one.
void announce(app::AppNotifications* bus, std::function<void(app::AppNotifications&)> emitter) {
  if (bus != nullptr) bus->post(std::move(emitter));
}

bool isTokenRejection(const QString& text) {
  const QString lower = text.toLower();
  return lower.contains("server rejected the handshake") ||
         lower.contains("server rejected the access token");
}

// Once per install: with no chat stored yet, the account's saved cursors go,
// so that the full history is fetched.
void freshInstallReset(const chat::SessionDeps& deps, const QString& userId) {
  auto s = app::openUserSettings();
  if (app::stored::read(*s, app::stored::kInstallWatermarksChecked)) return;
  app::stored::write(*s, app::stored::kInstallWatermarksChecked, true);
  if (!deps.storage || !deps.storage->chats().allChats().empty()) return;
  if (deps.keychain) {
    app::KeychainStrings(deps.keychain).removeAccountCursors(userId);
  }
  logActivity("fresh install: cleared saved watermarks so the full history is fetched");
}

QString prepareDownloadsFolder(const QString& documentsFolder) {
  const QString folder = documentsFolder + "/kandro-downloads";
  QDir().mkpath(folder);
  logActivity("downloads folder ready");
  return folder;
}

QString echConfigFor(const QString& key) {
  return app::ECHSettingsStore(*app::openUserSettings()).echConfig(key).value_or(QString());
}

void storeEchConfig(const QString& text, const QString& key) {
  app::ECHSettingsStore(*app::openUserSettings()).setECHConfig(text, key);
}

QString unreachableText() {
  return localized("Couldn't reach the server — check your connection and try again");
}

QString lastSix(const QString& token) { return token.size() < 6 ? token : token.right(6); }

// Runs `fn` on the main thread in a later turn, while `weak` still exists.
void onMain(const QPointer<SessionConnection>& weak, std::function<void(SessionConnection&)> fn) {
  onMainThreadOf(weak, std::move(fn));
}

}  // namespace

QString SessionConnection::unreachableTextFor(const QString& reason) const {
  if (!addrProven_) {
    const std::string raw = reason.toStdString();
    const app::DialFailure why = app::classifyDialFailure(raw);
    if (why == app::DialFailure::hostNotFound || why == app::DialFailure::nothingAnswers) {
      return app::couldNotReachText(raw);
    }
  }
  return unreachableText();
}

void SessionConnection::connectWithToken(const QString& token, const QString& userId,
                                         bool retryOnRejection) {
  if (deps_.historyUnavailable && deps_.historyUnavailable()) {
    logActivity("✗ not connecting: the chat history could not be opened");
    return;
  }
  freshInstallReset(deps_, userId);
  ClientConfig cfg;
  cfg.addr = address_.addr();
  cfg.token = token;
  cfg.mode = address_.transport();
  cfg.insecure = address_.skipTls();
  cfg.downloadDir = prepareDownloadsFolder(deps_.documentsFolder);
  cfg.autoDownload = false;
  cfg.debug = debugMode_;
  cfg.userId = userId;
  cfg.echConfig = echConfigFor(userId);
  client_ = deps_.makeClient ? deps_.makeClient(cfg) : nullptr;
  answerPending_ = client_;
  dropBeforeAnswer_ = nullptr;
  if (client_) installHandlers(*client_, userId, token);
  announce(deps_.notices, [](app::AppNotifications& n) { emit n.kandroClientCreated(); });

  auto finish = [token, retryOnRejection](SessionConnection& vm,
                                          const std::shared_ptr<ChatClient>& attempted,
                                          const Result<bool>& outcome) {
    const bool accepted = outcome.ok() && *outcome;
    std::function<void()> dropped;
    if (attempted && vm.answerPending_.lock() == attempted) {
      vm.answerPending_.reset();
      dropped = std::exchange(vm.dropBeforeAnswer_, nullptr);
    }
    if (!accepted) {
      QString text;
      if (outcome.ok()) {
        text = "Connect returned false";
        vm.setConnectError(text);
        logActivity("✗ connect failed");
      } else {
        text = QString::fromStdString(outcome.error().message());
        // The transport's own account of a failure is for the log; the screen
        // says what the user can do about it.
        if (isTokenRejection(text) || text.startsWith("ech_certificate")) {
          vm.setConnectError(text);
        } else {
          vm.setConnectError(vm.unreachableTextFor(text), text);
        }
        logActivity("✗ connect error: " + text);
      }
      if (attempted) attempted->close();
      // A client that replaced this one meanwhile is not this attempt's to end.
      if (!attempted || vm.client_ == attempted) {
        vm.client_.reset();
        vm.setConnected(false);
      }
      onMain(&vm, [](SessionConnection& v) { v.setIsConnecting(false); });
      if (!outcome.ok()) {
        if (text.startsWith("ech_certificate")) {
          vm.alerts_.setEchCertificateAlert(true);
        } else if (isTokenRejection(text)) {
          if (retryOnRejection && vm.signIn_.usingStoredSession() && autoConnectOn()) {
            vm.signIn_.markRejectedThenResume(token, false);
          }
        } else {
          vm.signIn_.scheduleRetry();
        }
      } else {
        vm.signIn_.scheduleRetry();
      }
      return;
    }
    // The session dropped before this answer came: the attempt ends here and
    // the drop is handled as it would have been after it.
    if (dropped) {
      vm.setIsConnecting(false);
      dropped();
      return;
    }
    // The SDK took the connect, and its on-connected steps may come later
    // than this answer: until they have run, this attempt is not over, so a
    // resume meanwhile (the window activated, a retry) leaves the new client
    // alone.
    if (attempted && vm.client_ == attempted && !vm.connected_) {
      vm.awaitedConnect_ = attempted;
      return;
    }
    onMain(&vm, [](SessionConnection& v) { v.setIsConnecting(false); });
  };

  auto client = client_;
  if (!client) {
    onMain(this, [finish](SessionConnection& vm) { finish(vm, nullptr, Result<bool>(false)); });
    return;
  }
  inBackground<Result<bool>>([client] { return client->connect(); },
                             [finish, client](SessionConnection& vm, Result<bool> outcome) {
                               finish(vm, client, outcome);
                             });
}

void SessionConnection::installHandlers(ChatClient& client, const QString& userId,
                                        const QString& token) {
  QPointer<SessionConnection> weak(this);
  std::weak_ptr<ChatClient> reporter = client_;
  auto holder = std::make_shared<app::TokenHolder>(token);
  const QString addr = address_.addr();
  const bool insecure = address_.skipTls();
  app::SessionRefresher* refresher = deps_.refresher;
  const auto limit = deps_.tokenProviderLimit;

  ClientHandlers h;
  h.onECHBlocked = [weak, userId] {
    onMain(weak, [userId](auto& vm) { vm.alerts().noteEchBlocked(userId); });
  };
  h.tokenProvider = [userId, addr, insecure, holder, refresher, limit]() -> std::optional<QString> {
    if (!refresher) return std::nullopt;
    auto reply = std::make_shared<app::BlockingReply>();
    auto done = std::make_shared<std::counting_semaphore<>>(0);
    QThreadPool::globalInstance()->start([userId, addr, insecure, holder, reply, done, refresher] {
      refresher->answerTokenRequest(userId, addr, insecure, *holder, *reply, *done);
    });
    // Bounded: an SDK thread is never held longer than the limit; a refresh
    // that answers later fills a reply nobody reads.
    if (!done->try_acquire_for(limit)) return std::nullopt;
    return reply->stored();
  };
  h.onLog = [weak](const QString& level, const QString& line) {
    onMain(weak, [level, line](auto& vm) { vm.logSDKLine(level, line); });
  };
  h.onConnect = [weak, userId] { onMain(weak, [userId](auto& vm) { vm.onConnected(userId); }); };
  h.onConnectionLost = [weak, reporter] {
    onMain(weak, [reporter](auto& vm) { vm.onConnectionLost(reporter); });
  };
  h.onDisconnect = [weak, reporter, token](const QString& reason) {
    onMain(weak, [reason, reporter, token](auto& vm) { vm.onDropped(reason, reporter, token); });
  };
  h.onFileReceived = [weak](const QString& fileId, const QString& name, const QString& path) {
    onMain(weak, [fileId, name, path](auto& vm) {
      if (vm.chat_)
        vm.chat_->fileReceived(fileId.toStdString(), name.toStdString(), path.toStdString());
    });
  };
  h.onProgress = [weak](const QString& key, const QString& direction, std::int64_t done,
                        std::int64_t total) {
    onMain(weak, [key, direction, done, total](auto& vm) {
      if (vm.chat_)
        vm.chat_->transferProgress(key.toStdString(), direction.toStdString(), done, total);
    });
  };
  h.onFileCancel = [weak](const QString& key, const QString& reason) {
    onMain(weak, [key, reason](auto& vm) {
      if (vm.chat_) vm.chat_->transferCancelled(key.toStdString(), reason.toStdString());
    });
  };
  h.onPasswordChanged = [weak](std::optional<QString>, std::optional<QString> refreshToken, int,
                               std::optional<QString> error) {
    onMain(weak, [refreshToken, error](auto& vm) {
      auto& answers = vm.accountAnswers;
      if (answers.passwordChanged) answers.passwordChanged(refreshToken, error);
    });
  };
  h.onEmailChanged = [weak](const QString&, const QString& code) {
    onMain(weak, [code](auto& vm) {
      auto& answers = vm.accountAnswers;
      if (answers.emailChanged) answers.emailChanged(code);
    });
  };
  client.setHandlers(std::move(h));
}

void SessionConnection::onConnected(const QString& userId) {
  setConnected(true);
  setConnectError(QString());
  signIn_.cancelRetry();
  signIn_.resetBackoff();
  QString name;
  if (client_ && client_->handle() != 0) {
    name = QString::fromStdString(client_->account().activeTransport().value_or(""));
  }
  if (name.isEmpty()) name = address_.transport();
  logActivity("✓ connected via " + name);
  if (client_) {
    std::string ech;
    if (client_->handle() != 0) ech = client_->account().exportECHConfig().value_or("");
    storeEchConfig(QString::fromStdString(ech), userId);
  }
  auto s = app::openUserSettings();
  if (!selfId_.isEmpty()) app::stored::write(*s, app::stored::kSavedSelfId, selfId_);
  if (auto wrapper = client_ ? client_->kandroClient() : nullptr) {
    QPointer<SessionConnection> weak(this);
    auto toLog = [weak](const QString& line) {
      if (weak) logActivity(line);
    };
    if (chat_) chat_->attachProfiles(wrapper, selfId_, toLog);
    if (deps_.startContacts) deps_.startContacts(wrapper, selfId_);
  }
  if (!app::stored::read(*s, app::stored::kHasEverConnected)) {
    app::stored::write(*s, app::stored::kHasEverConnected, true);
    if (deps_.requestNotificationPermission) deps_.requestNotificationPermission();
  }
  if (!hasEverConnected_) {
    hasEverConnected_ = true;
    emit hasEverConnectedChanged();
  }
  if (client_) {
    QPointer<SessionConnection> weak(this);
    client_->setOnPushRegistered([weak](const QString& status, const QString& error) {
      onMain(weak, [status, error](auto&) {
        QString line = "push: registration result status=" + status;
        if (!error.isEmpty()) line += " error=" + error;
        logActivity(line);
      });
    });
  }
  registerForPush();
  if (chat_) chat_->runConnectedSteps();
  announce(deps_.notices, [](app::AppNotifications& n) { emit n.kandroClientConnected(); });
  if (client_ && awaitedConnect_.lock() == client_) {
    awaitedConnect_.reset();
    onMain(this, [](SessionConnection& v) { v.setIsConnecting(false); });
  }
}

void SessionConnection::endAwaitedConnect(const std::shared_ptr<ChatClient>& client) {
  auto awaited = awaitedConnect_.lock();
  if (!awaited || (client && awaited != client)) return;
  awaitedConnect_.reset();
  setIsConnecting(false);
}

void SessionConnection::registerForPush() {
  // This platform has no remote push token source: the device token below is
  // only ever present when something stored one, so normally nothing is sent.
  auto s = app::openUserSettings();
  const QVariant device = s->value(app::stored::kPushDeviceToken.name());
  if (!device.isValid()) return;
  const QString token = device.toString();
  const QString voip = app::stored::read(*s, app::stored::kPushVoipToken);
  logActivity("push: registering device (apns token ..." + lastSix(token) + ", voip " +
              (voip.isEmpty() ? QStringLiteral("none") : "..." + lastSix(voip)) + ")");
  if (client_) {
    (void)client_->account().registerPush("ios", app::apsEnvironment().toStdString(),
                                          token.toStdString(), voip.toStdString(), "", 0);
  }
}

void SessionConnection::onDropped(const QString& reason, const std::weak_ptr<ChatClient>& reporter,
                                  const QString& token) {
  auto c = reporter.lock();
  if (!c || !client_ || client_ != c) return;
  if (answerPending_.lock() == c) {
    setConnected(false);
    dropBeforeAnswer_ = [this, reason, reporter, token] { onDropped(reason, reporter, token); };
    return;
  }
  // A session dropped before its on-connected steps ends its attempt.
  endAwaitedConnect(c);
  if (isDisconnecting_) {
    setConnected(false);
    return;
  }
  setConnected(false);
  if (reason.startsWith("ech_certificate")) {
    setConnectError(reason);
  } else {
    setConnectError(unreachableTextFor(reason), reason);
  }
  logActivity("✗ " + reason);
  auto postDropped = [this] {
    announce(deps_.notices, [](app::AppNotifications& n) { emit n.kandroClientDisconnected(); });
  };
  if (reason.startsWith("ech_certificate")) {
    alerts_.setEchCertificateAlert(true);
    postDropped();
    return;
  }
  postDropped();
  if (!autoConnectOn()) return;
  if (isTokenRejection(reason)) {
    signIn_.markRejectedThenResume(token, true);
  } else {
    signIn_.resumeStoredSession(true);
  }
}

void SessionConnection::onConnectionLost(const std::weak_ptr<ChatClient>& reporter) {
  auto c = reporter.lock();
  if (!c || !client_ || client_ != c || isDisconnecting_ || !connected_) return;
  // The client redials by itself; its next connect runs the on-connected
  // steps again. Until then nothing goes out and the window says so.
  setConnected(false);
  connectionResumed_ = true;
  logActivity("✗ connection lost, reconnecting");
  announce(deps_.notices, [](app::AppNotifications& n) { emit n.kandroClientConnectionLost(); });
}

void SessionConnection::disconnect(bool persistCursors) {
  signIn_.cancelRetry();
  signIn_.resetBackoff();
  endAwaitedConnect(nullptr);
  app::stored::write(*app::openUserSettings(), app::stored::kAutoConnect, false);
  if (!client_) {
    setConnected(false);
    return;
  }
  auto old = std::move(client_);
  client_.reset();
  setConnected(false);
  setIsDisconnecting(true);
  old->setPersistDedupOnClose(persistCursors);
  QPointer<SessionConnection> weak(this);
  old->close([weak] {
    if (weak) weak->setIsDisconnecting(false);
  });
}

void SessionConnection::closeForQuit() {
  signIn_.cancelRetry();
  if (!client_) return;
  auto old = std::move(client_);
  client_.reset();
  setConnected(false);
  // The close ends on the main thread; its completion may come after the
  // wait has given up, when nothing on this stack is left.
  auto closed = std::make_shared<bool>(false);
  old->close([closed] { *closed = true; });
  // The bound is the timer's firing itself: a deadline read beside it could
  // still lie ahead when the timer has already come, and then nothing would
  // wake the wait again.
  bool gaveUp = false;
  QTimer bound;
  bound.setSingleShot(true);
  bound.setTimerType(Qt::PreciseTimer);
  QObject::connect(&bound, &QTimer::timeout, [&gaveUp] { gaveUp = true; });
  bound.start(kQuitCloseBound);
  while (!*closed && !gaveUp) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                    QEventLoop::WaitForMoreEvents);
  }
}

void SessionConnection::reconnect() {
  if (!connected_ || isConnecting_ || isDisconnecting_ || (chat_ && chat_->callUnderWay()) ||
      !client_)
    return;
  auto old = std::move(client_);
  client_.reset();
  setConnected(false);
  setIsDisconnecting(true);
  QPointer<SessionConnection> weak(this);
  old->close([weak] {
    if (!weak) return;
    weak->setIsDisconnecting(false);
    weak->signIn_.resumeStoredSession(true);
  });
}

}  // namespace kandro::account
