// Test helpers for the chat view model: a recording client, a temporary store,
// a memory keychain and session store, and a wait for main-thread work.
// Test-only; not part of the library.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include "app/chat/activity_log.h"
#include "app/chat/activity_log_test_support.h"
#include "app/chat/chat_client.h"
#include "app/chat/chat_client_test_support.h"
#include "app/chat/chat_session_test_support.h"
#include "app/chat/chat_view_model.h"
#include "app/chat/test_session_store.h"
#include "app/client/app_notifications.h"
#include "app/client/session_refresher.h"
#include "app/platform/app_paths.h"
#include "app/platform/keychain_store.h"
#include "app/store/chat_store.h"

namespace kandro::chat::testing {

// The identity service's answer to a refresh that issues `access`.
inline QJsonObject refreshReply(const QString& access) {
  return QJsonObject{{"access_token", access}, {"refresh_token", "r-next"}, {"expires_in", 3600}};
}

// Runs the main thread's events until `done` holds; false after 10 s.
inline bool waitUntil(const std::function<bool()>& done) {
  QDeadlineTimer deadline(10000);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
  }
  return true;
}

// Lets every queued main-thread call run.
inline void drainEvents() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// The names the file and media tests use for rows and their two state enums.
using store::FileState;
using store::KandroChatMessage;
using store::UIChatMessage;
using Stored = store::KandroChatMessage::FileState;

// Writes `bytes` to `path`, its folders made first; the path.
inline QString writeTestFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
  return path;
}

// Every regular file below `root`, relative to it, sorted.
inline QStringList filesBelow(const QString& root) {
  QStringList out;
  QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) out << QDir(root).relativeFilePath(it.next());
  out.sort();
  return out;
}

// A view model over a store in a temporary folder, a memory keychain and a
// refresher whose identity exchange the test answers.
class ChatVmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    app::openUserSettings()->clear();
    auto ctx = store::openChatStore(dir_.path().toStdString() + "/store");
    ASSERT_TRUE(ctx.ok()) << ctx.error().message();
    context_ = *ctx;
    storage_.configure(context_);
    store::StorageOptions options;
    options.fileRoots = {dir_.path().toStdString()};
    storage_.setOptions(options);
    keychain_ = std::make_shared<app::MemoryKeychainStore>();
    sessions_ = testSessionStore(keychain_, dir_.path());
    refresher_ = std::make_unique<app::SessionRefresher>(app::SessionRefresher::Deps{
        sessions_,
        [this](const app::SessionRefresher::RefreshRequest& r) { return refresh(r); },
        {}});
    vm_ = makeViewModel();
  }

  void TearDown() override {
    vm_.reset();
    drainEvents();
  }

  // The fixture's stores and documents folder in the dependencies `D` of
  // the session or of a view model over it.
  template <typename D = SessionDeps>
  D sessionStores() {
    D d;
    d.storage = &storage_;
    d.notices = &notices_;
    d.sessions = sessions_;
    d.refresher = refresher_.get();
    d.keychain = keychain_;
    d.documentsFolder = dir_.path() + "/Documents";
    return d;
  }

  std::unique_ptr<ChatViewModel> makeViewModel() {
    ChatViewModelDeps d = sessionStores<ChatViewModelDeps>();
    d.makeClient = [this](const ClientConfig& cfg) -> std::shared_ptr<ChatClient> {
      auto c = std::make_shared<FakeChatClient>(cfg);
      if (prepareClient) prepareClient(*c);
      clients.push_back(c);
      return c;
    };
    d.login = [this](const LoginRequest& r) -> Result<LoginResult> {
      std::lock_guard lock(loginMu_);
      logins.push_back(r);
      return loginAnswer;
    };
    d.historyUnavailable = [this] { return historyUnavailable; };
    d.playSound = [this](NotificationSoundEvent e) { sounds.push_back(e); };
    // Retries wait for the test to fire them.
    d.scheduleRetry = [this](std::chrono::milliseconds wait, std::function<void()> fire) {
      retries.push_back({wait, std::move(fire)});
    };
    d.transferClock = [this] { return transferSeconds; };
    return makeChatWithSession(std::move(d));
  }

  Result<QJsonObject> refresh(const app::SessionRefresher::RefreshRequest& r) {
    if (onRefresh) onRefresh();
    std::lock_guard lock(loginMu_);
    refreshRequests.push_back(r);
    return refreshAnswer;
  }

  // Whether an activity line of this test starts with `prefix` after its time.
  bool loggedLine(const QString& prefix) const { return activityLog_.hasLineStartingWith(prefix); }

  bool logHas(const QString& text) {
    for (const auto& line : activityLog_.lines()) {
      if (line.endsWith("] " + text)) return true;
    }
    return false;
  }

  FakeChatClient& lastClient() { return *clients.back(); }

  TestActivityLog activityLog_;
  // The bus the session announces on; the fixtures' app states hear it.
  app::AppNotifications notices_;
  QTemporaryDir dir_;
  std::shared_ptr<store::ModelContext> context_;
  store::StorageService storage_;
  std::shared_ptr<app::MemoryKeychainStore> keychain_;
  std::shared_ptr<app::SessionStore> sessions_;
  std::unique_ptr<app::SessionRefresher> refresher_;
  std::unique_ptr<ChatViewModel> vm_;

  std::function<void(FakeChatClient&)> prepareClient;
  std::vector<std::shared_ptr<FakeChatClient>> clients;
  std::mutex loginMu_;
  std::vector<LoginRequest> logins;
  Result<LoginResult> loginAnswer = LoginResult{"sess-1", "access-1", "refresh-1", 3600};
  std::vector<app::SessionRefresher::RefreshRequest> refreshRequests;
  Result<QJsonObject> refreshAnswer = QJsonObject{};
  // Runs inside each refresh exchange (the identity service's side effects).
  std::function<void()> onRefresh;
  std::optional<std::string> historyUnavailable;
  std::vector<NotificationSoundEvent> sounds;
  struct Retry {
    std::chrono::milliseconds wait;
    std::function<void()> fire;
  };
  std::vector<Retry> retries;
  // The monotonic clock of transfer progress.
  double transferSeconds = 1000;
};

}  // namespace kandro::chat::testing

namespace kandro::chat::testing {

// Starts a session for `user` with an issued token; `connected` turns true
// once the stand-in client has connected.
inline void startIssuedSession(ChatViewModel& vm, const QString& user) {
  sessionOf(vm).signIn().setAutoConnect("access-" + user, user, QString("sess-") + user,
                                        QString("refresh-") + user);
}

// Signs in with an issued session and waits for the on-connected steps.
inline void connectAs(ChatViewModel& vm, const QString& user) {
  startIssuedSession(vm, user);
  ASSERT_TRUE(waitUntil([&] { return vm.session().connected() && !sessionOf(vm).isConnecting(); }));
}

// A real chat view model for the screen tests: its sessions over a memory
// keychain with their settings in `folder`, a refresher whose identity
// exchange answers nothing, and SDK stand-ins that record what they are asked.
// Its session announces on `notices`, which must outlive it (the process's
// bus unless given).
class ScreenViewModel {
 public:
  ScreenViewModel(const QString& folder, store::StorageService& storage)
      : ScreenViewModel(folder, storage, app::AppNotifications::instance()) {}
  ScreenViewModel(const QString& folder, store::StorageService& storage,
                  app::AppNotifications& notices)
      : keychain_(std::make_shared<app::MemoryKeychainStore>()),
        sessions_(testSessionStore(keychain_, folder)),
        refresher_(std::make_unique<app::SessionRefresher>(app::SessionRefresher::Deps{
            sessions_,
            [](const app::SessionRefresher::RefreshRequest&) -> Result<QJsonObject> {
              return QJsonObject{};
            },
            {}})) {
    ChatViewModelDeps deps;
    deps.storage = &storage;
    deps.notices = &notices;
    deps.sessions = sessions_;
    deps.refresher = refresher_.get();
    deps.keychain = keychain_;
    deps.makeClient = [this](const ClientConfig& cfg) -> std::shared_ptr<ChatClient> {
      auto client = std::make_shared<FakeChatClient>(cfg);
      clients_.push_back(client);
      return client;
    };
    deps.historyUnavailable = [] { return std::optional<std::string>(); };
    deps.documentsFolder = folder + "/Documents";
    deps.playSound = [](NotificationSoundEvent) {};
    deps.transferClock = [this] { return transferSeconds; };
    vm_ = makeChatWithSession(std::move(deps));
  }

  ChatViewModel& vm() { return *vm_; }
  // The clock of the view model's progress sampling, in seconds.
  double transferSeconds = 1000;
  // Every stand-in client the view model has made, oldest first.
  const std::vector<std::shared_ptr<FakeChatClient>>& clients() const { return clients_; }

 private:
  std::shared_ptr<app::MemoryKeychainStore> keychain_;
  std::shared_ptr<app::SessionStore> sessions_;
  std::unique_ptr<app::SessionRefresher> refresher_;
  std::vector<std::shared_ptr<FakeChatClient>> clients_;
  // Declared last: it goes before everything it was made with.
  std::unique_ptr<ChatViewModel> vm_;
};

}  // namespace kandro::chat::testing
