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
#include "app/chat/chat_session_test_support.h"
#include "app/chat/chat_view_model.h"
#include "app/chat/test_session_store.h"
#include "app/client/app_notifications.h"
#include "app/client/app_paths.h"
#include "app/client/keychain_store.h"
#include "app/client/session_refresher.h"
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

// Records every export call as "name|arg|arg..." and answers from its fields.
class FakeChatClient : public ChatClient {
 public:
  explicit FakeChatClient(ClientConfig cfg) : config(std::move(cfg)) {}

  void setHandlers(ClientHandlers h) override {
    std::lock_guard lock(mu);
    handlers = std::move(h);
  }
  void setOnPushRegistered(std::function<void(QString, QString)> fn) override {
    onPushRegistered = std::move(fn);
  }
  void setOnAccountDeleted(std::function<void(QString)> fn) override {
    onAccountDeleted = std::move(fn);
  }
  Result<bool> connect() override {
    record("connect");
    if (connectError) return errors::make(*connectError);
    if (connectAnswer && fireOnConnect) {
      ClientHandlers h;
      {
        std::lock_guard lock(mu);
        h = handlers;
      }
      if (h.onConnect) h.onConnect();
    }
    if (beforeAnswer) beforeAnswer(*this);
    ++connectsReturned;
    return connectAnswer;
  }
  void close(std::function<void()> completion) override {
    record("close");
    closed = true;
    if (!completion) return;
    if (holdClose) {
      heldCloseCompletion = std::move(completion);
      return;
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [this, completion] {
          completion();
          closeCompleted = true;
        },
        Qt::QueuedConnection);
  }
  std::int64_t handle() const override { return handleValue; }
  void setPersistDedupOnClose(bool p) override { persistDedup = p; }

  std::optional<std::string> sendTextMessage(const std::string& to, const std::string& text,
                                             const std::string& id) override {
    record("text|" + to + "|" + text + "|" + id);
    return id;
  }
  std::optional<std::string> sendFormattedMessage(const std::string& to, const std::string& id,
                                                  const std::string& text,
                                                  const std::string& entities) override {
    record("formatted|" + to + "|" + id + "|" + text + "|" + entities);
    return id;
  }
  std::optional<std::string> activeTransport() override { return transportName; }
  std::optional<std::string> exportECHConfig() override { return echConfig; }
  int registerPush(const std::string& platform, const std::string& env, const std::string& token,
                   const std::string& voip, const std::string& prefs, int dataOnly) override {
    record("push|" + platform + "|" + env + "|" + token + "|" + voip + "|" + prefs + "|" +
           std::to_string(dataOnly));
    return 0;
  }
  std::optional<std::string> sendMessageEdit(const std::string& to, const std::string& id,
                                             const std::string& text) override {
    return recordEvent("edit|" + to + "|" + id + "|" + text);
  }
  std::optional<std::string> sendFormattedEdit(const std::string& to, const std::string& id,
                                               const std::string& text,
                                               const std::string& entities) override {
    return recordEvent("formattedEdit|" + to + "|" + id + "|" + text + "|" + entities);
  }
  std::optional<std::string> sendReaction(const std::string& to, const std::string& id,
                                          const std::string& emoji, bool remove,
                                          bool received) override {
    return recordEvent("reaction|" + to + "|" + id + "|" + emoji + "|" + std::to_string(remove) +
                       "|" + std::to_string(received));
  }
  int deleteMessage(const std::string& peer, const std::string& id,
                    const std::string& scope) override {
    return recordAnswer("delete|" + peer + "|" + id + "|" + scope, deleteStatus);
  }
  int deleteMediaMessage(const std::string& peer, const std::string& id, const std::string& scope,
                         const std::string& type) override {
    return recordAnswer("deleteMedia|" + peer + "|" + id + "|" + scope + "|" + type, deleteStatus);
  }
  std::optional<std::string> deleteGroupMessage(const std::string& group,
                                                const std::string& id) override {
    record("deleteGroup|" + group + "|" + id);
    return std::string("req");
  }
  int clearChat(const std::string& peer, const std::string& scope) override {
    record("clear|" + peer + "|" + scope);
    return 0;
  }
  std::optional<std::string> moderationAccount() override { return moderator; }
  std::optional<std::string> sendReport(const std::string& json) override {
    return recordAnswer("report|" + json, reportAnswer);
  }
  int identityLogout(const std::string& sessionId) override {
    return recordAnswer("identityLogout|" + sessionId, logoutStatus);
  }
  int e2eeLeave() override {
    record("e2eeLeave");
    return 1;
  }
  int deleteAccount(int confirm) override {
    return recordAnswer("deleteAccount|" + std::to_string(confirm), deleteAccountStatus);
  }
  int changeEmail(const std::string& email, const std::string& phrase) override {
    return recordAnswer("changeEmail|" + email + "|" + phrase, changeStatus);
  }
  int changePassword(const std::string& phrase) override {
    return recordAnswer("changePassword|" + phrase, changeStatus);
  }
  bool sendDiagnosticLog(const QString& path) override {
    record("sendDiagnosticLog|" + path.toStdString());
    return false;
  }

  bool sendFileWithID(const QString& path, const QString& peer, const QString& fileId) override {
    std::function<bool()> answer = recordAnswer(
        "sendFile|" + path.toStdString() + "|" + peer.toStdString() + "|" + fileId.toStdString(),
        uploadAnswer);
    return answer ? answer() : false;
  }
  bool sendMedia(const QString& peer, const QString& path,
                 const store::MediaPayload& payload) override {
    return recordAnswer("sendMedia|" + peer.toStdString() + "|" + path.toStdString() + "|" +
                            payload.jsonString().value_or(""),
                        mediaAnswer);
  }
  std::optional<std::string> forwardMedia(const std::string& to, const std::string& doc) override {
    return recordAnswer("forwardMedia|" + to + "|" + doc, forwardAnswer);
  }
  int downloadFile(const std::string& fileId) override {
    return recordAnswer("download|" + fileId, downloadStatus);
  }
  int downloadMedia(const std::string& fileId, const std::string& type) override {
    return recordAnswer("downloadMedia|" + fileId + "|" + type, downloadStatus);
  }
  int downloadChannelMedia(const std::string& channel, const std::string& fileId) override {
    return recordAnswer("downloadChannel|" + channel + "|" + fileId, downloadStatus);
  }
  int downloadSealedMedia(const std::string& block) override {
    return recordAnswer("downloadSealed|" + block, downloadStatus);
  }
  int cancelDownload(const std::string& fileId) override {
    record("cancelDownload|" + fileId);
    return 0;
  }
  int cancelUpload(const std::string& fileId) override {
    record("cancelUpload|" + fileId);
    return 0;
  }

  std::optional<std::string> uploadPostFile(const std::string& room, const std::string& path,
                                            const std::string& mediaJSON) override {
    std::function<std::optional<std::string>(int, const std::string&)> answer;
    int n = 0;
    {
      std::lock_guard lock(mu);
      calls_.push_back("uploadPost|" + room + "|" + path + "|" + mediaJSON);
      answer = postUploadAnswer;
      n = ++postUploads_;
    }
    return answer ? answer(n, mediaJSON) : std::nullopt;
  }
  std::optional<std::string> sendPost(const std::string& room, const std::string& text,
                                      const std::string& entities, const std::string& media,
                                      const std::optional<std::string>& poll) override {
    return recordAnswer(
        "post|" + room + "|" + text + "|" + entities + "|" + media + "|" + poll.value_or("-"),
        postAnswer);
  }
  std::optional<std::string> sendPostEdit(const std::string& room, const std::string& id,
                                          const std::string& text, const std::string& entities,
                                          const std::string& media) override {
    return recordEvent("postEdit|" + room + "|" + id + "|" + text + "|" + entities + "|" + media);
  }
  std::optional<std::string> sendVote(const std::string& room, const std::string& id,
                                      std::int32_t option, bool remove) override {
    return recordEvent("vote|" + room + "|" + id + "|" + std::to_string(option) + "|" +
                       std::to_string(remove));
  }
  std::optional<std::string> sendVoteJSON(const std::string& room, const std::string& id,
                                          const std::vector<std::int64_t>& options,
                                          bool open) override {
    std::string list;
    for (std::int64_t o : options) list += (list.empty() ? "" : ",") + std::to_string(o);
    return recordEvent("voteJSON|" + room + "|" + id + "|" + list + "|" + std::to_string(open));
  }

  std::vector<std::string> calls() {
    std::lock_guard lock(mu);
    return calls_;
  }
  bool called(const std::string& prefix) {
    for (const auto& c : calls()) {
      if (c.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }
  ClientHandlers currentHandlers() {
    std::lock_guard lock(mu);
    return handlers;
  }

  ClientConfig config;
  std::mutex mu;
  ClientHandlers handlers;
  std::function<void(QString, QString)> onPushRegistered;
  std::function<void(QString)> onAccountDeleted;
  std::optional<std::string> connectError;
  bool connectAnswer = true;
  bool fireOnConnect = true;
  // Runs on the connect's worker once the connect is through, before its
  // answer is handed back: what the server does meanwhile. Empty: nothing.
  std::function<void(FakeChatClient&)> beforeAnswer;
  // Counts the connects that answered true or false (on the connect's
  // worker, just before it hands the answer back).
  std::atomic<int> connectsReturned{0};
  bool closed = false;
  // The close's completion ran (on the main thread, after close returned).
  bool closeCompleted = false;
  // A close that never ends: its completion is kept here and never run.
  bool holdClose = false;
  std::function<void()> heldCloseCompletion;
  bool persistDedup = true;
  std::int64_t handleValue = 7;
  std::optional<std::string> transportName = std::string("quic");
  std::optional<std::string> echConfig = std::string("ZWNo");
  std::optional<std::string> eventId = std::string("event-1");
  int deleteStatus = 0;
  int logoutStatus = 0;
  int deleteAccountStatus = 0;
  int changeStatus = 0;
  std::optional<std::string> moderator = std::string("moderation");
  std::optional<std::string> reportAnswer = std::string("report-1");
  // Runs on the upload's worker (it may block there); empty: the upload fails.
  std::function<bool()> uploadAnswer = [] { return true; };
  int downloadStatus = 0;
  bool mediaAnswer = true;
  std::optional<std::string> forwardAnswer = std::string("fwd-1");
  // Post uploads, numbered from 1; runs on the upload's worker. The default
  // answers the record under the service's file id "srv-<n>".
  std::function<std::optional<std::string>(int n, const std::string& mediaJSON)> postUploadAnswer =
      [](int n, const std::string& mediaJSON) -> std::optional<std::string> {
    auto j = nlohmann::json::parse(mediaJSON, nullptr, false);
    if (!j.is_object()) return std::nullopt;
    j["file_id"] = "srv-" + std::to_string(n);
    return j.dump();
  };
  std::optional<std::string> postAnswer = std::string("post-1");

 private:
  // A call is recorded and its answer taken in one step under the lock: a
  // test that has seen a call may change the answers for the next ones, and
  // the call it saw keeps the answer it was given.
  template <typename T>
  T recordAnswer(std::string c, const T& answer) {
    std::lock_guard lock(mu);
    calls_.push_back(std::move(c));
    return answer;
  }
  // The same for a call answered with a fresh event id (none while `eventId`
  // is unset).
  std::optional<std::string> recordEvent(std::string c) {
    std::lock_guard lock(mu);
    calls_.push_back(std::move(c));
    if (!eventId) return std::nullopt;
    return *eventId + "-" + std::to_string(++events_);
  }
  void record(std::string c) {
    std::lock_guard lock(mu);
    calls_.push_back(std::move(c));
  }
  std::vector<std::string> calls_;
  int events_ = 0;
  int postUploads_ = 0;
};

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
