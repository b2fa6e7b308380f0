// The chat view model against the real SDK on the in-process loopback
// service: accounts registered through the identity exports, a temporary
// store, session file and memory keychain per case, view models whose
// clients are real `SdkChatClient`s, and a second real client ("bob") that
// records what reaches it. Test-only; not part of the library.
//
// Thread safety: the fixture runs on the test's main thread; bob's handlers
// are delivered there too.
#pragma once

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include "app/chat/activity_log.h"
#include "app/chat/activity_log_test_support.h"
#include "app/chat/chat_session_test_support.h"
#include "app/chat/chat_view_model.h"
#include "app/chat/sdk_chat_client.h"
#include "app/chat/test_session_store.h"
#include "app/client/app_notifications.h"
#include "app/client/client_test_support.h"
#include "app/client/identity_test_support.h"
#include "app/client/kandro_client.h"
#include "app/client/sdk_bridge.h"
#include "app/platform/app_paths.h"
#include "app/platform/keychain_store.h"
#include "app/store/chat_store.h"
#include "sdk/mobile/identity_table.h"
#include "testing/service/loopback_identity_dialer.h"
#include "testing/service/test_service.h"

namespace kandro::chat::testing {

// Generous: every wait ends as soon as its condition holds.
inline constexpr int kWaitMs = 60000;

inline bool pumpUntil(const std::function<bool()>& done) {
  return app::testing_support::pumpUntil(done, kWaitMs);
}

struct Heard {
  std::string sender, messageId, body;
};

class ChatE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    kandro::testing::ServiceOptions o;
    o.moderation = "moderation";
    service_ = std::make_unique<kandro::testing::TestService>(o);

    // The identity service answers on the loopback service's WebSocket port;
    // "auto" tries that transport first.
    mobile::setIdentityDialerForTest(kandro::testing::webSocketIdentityDialer());

    app::openUserSettings()->clear();
    alicePassword_ = registerUser("alice", &aliceAccess_, &aliceCodeword_);
    registerUser("bob", &bobAccess_);

    keychain_ = std::make_shared<app::MemoryKeychainStore>();
    app::KandroClient::installDefaultServices({keychain_, {}, {}});
    sessions_ = testSessionStore(keychain_, dir_.path());
    refresher_ = newRefresher();

    auto ctx = store::openChatStore(dir_.path().toStdString() + "/store");
    ASSERT_TRUE(ctx.ok()) << ctx.error().message();
    context_ = *ctx;
    storage_.configure(context_);
    store::StorageOptions options;
    options.fileRoots = {dir_.path().toStdString()};
    storage_.setOptions(options);
    QDir().mkpath(dir_.path() + "/tmp");
    vm_ = makeViewModel();
  }

  void TearDown() override {
    vm_.reset();
    if (bob_) {
      bool closed = false;
      bob_->close([&closed] { closed = true; });
      EXPECT_TRUE(pumpUntil([&closed] { return closed; }));
    }
    app::testing_support::drainMainThread();
    app::KandroClient::installDefaultServices({});
    mobile::setIdentityDialerForTest(std::nullopt);
  }

  // Registers `user` through the identity exports; its password, its first
  // access token in `access` and, when asked, its recovery phrase.
  std::string registerUser(const std::string& user, std::string* access,
                           std::string* codeword = nullptr) {
    const std::string doc = nlohmann::json{
        {"addr", service_->wsAddr()},
        {"mode", "ws"},
        {"insecure", true},
        {"device_label",
         "Desk"}}.dump();
    app::testing_support::IdentityTestSession identity(doc);
    EXPECT_TRUE(identity.dialed()) << identity.lastError();
    const std::string email = user + "@example.org";
    EXPECT_EQ(identity.registerSubmitEmail(user, email).value_or(""),
              R"({"status":"confirmation_sent"})");
    auto mail = service_->core().identity().mailbox(email);
    EXPECT_EQ(mail.size(), 1u);
    if (mail.empty()) return {};
    const auto done =
        nlohmann::json::parse(identity.registerConfirm(mail.back()).value_or(""), nullptr, false);
    EXPECT_TRUE(done.is_object() && done.value("username", "") == user);
    if (!done.is_object()) return {};
    *access = done.value("access_token", "");
    if (codeword) *codeword = done.value("codeword", "");
    return done.value("password", "");
  }

  std::unique_ptr<app::SessionRefresher> newRefresher() {
    return std::make_unique<app::SessionRefresher>(
        app::SessionRefresher::Deps{sessions_, &app::refreshOverIdentityService, {}});
  }

  // The fixture's stores and documents folder in the dependencies `D` of
  // the session or of a view model over it.
  template <typename D = SessionDeps>
  D sessionStores() {
    D d;
    d.storage = &storage_;
    // The end-to-end tests' app states hear the process's bus.
    d.notices = &app::AppNotifications::instance();
    d.sessions = sessions_;
    d.refresher = refresher_.get();
    d.keychain = keychain_;
    d.documentsFolder = dir_.path() + "/Documents";
    return d;
  }

  std::unique_ptr<ChatViewModel> makeViewModel() {
    ChatViewModelDeps d = sessionStores<ChatViewModelDeps>();
    d.makeClient = [](const ClientConfig& cfg) -> std::shared_ptr<ChatClient> {
      return std::make_shared<SdkChatClient>(cfg);
    };
    d.login = loginOverIdentityService;
    d.scheduleRetry = scheduleRetry_;
    auto vm = makeChatWithSession(std::move(d));
    sessionOf(*vm).address().setTransport("ws");
    sessionOf(*vm).address().setAddr(QString::fromStdString(service_->wsAddr()));
    sessionOf(*vm).address().setSkipTls(true);
    return vm;
  }

  // The app quits and starts again over the same data: a new view model and
  // a new refresher (its memory goes with the process).
  void restart() {
    vm_.reset();
    app::testing_support::drainMainThread();
    refresher_ = newRefresher();
    activityLog_.panel().clear();
    vm_ = makeViewModel();
  }

  // Password sign-in as alice, up to the on-connected steps.
  void signIn() {
    sessionOf(*vm_).setSelfId("alice");
    sessionOf(*vm_).signIn().connect(QString::fromStdString(alicePassword_));
    ASSERT_TRUE(pumpUntil([&] {
      return vm_->session().connected() && !sessionOf(*vm_).isConnecting();
    })) << vm_->session().connectError().toStdString();
  }

  // Resumes the stored session and waits until the attempt has settled.
  void resumeAndSettle(const std::function<bool()>& settled) {
    ASSERT_TRUE(sessionOf(*vm_).signIn().resumeStoredSession(true));
    ASSERT_TRUE(pumpUntil([&] { return !sessionOf(*vm_).isConnecting() && settled(); }))
        << vm_->session().connectError().toStdString();
  }

  // A real client of the service over WebSocket with `token`, downloading
  // into `folder` under the test's directory; not connected yet.
  std::shared_ptr<app::KandroClient> plainClient(const std::string& token, const QString& folder,
                                                 const QString& userId = {}) {
    app::KandroClient::Config cfg;
    cfg.addr = QString::fromStdString(service_->wsAddr());
    cfg.token = QString::fromStdString(token);
    cfg.mode = "ws";
    cfg.insecure = true;
    cfg.downloadDir = dir_.path() + "/" + folder;
    cfg.userId = userId;
    return std::make_shared<app::KandroClient>(
        cfg, app::KandroClient::Services{std::make_shared<app::MemoryKeychainStore>(), {}, {}});
  }

  // Connects `c`, pumping the main thread meanwhile.
  void connectPlain(const std::shared_ptr<app::KandroClient>& c) {
    auto done = std::async(std::launch::async, [c] { return c->connect(); });
    ASSERT_TRUE(pumpUntil(
        [&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    ASSERT_TRUE(done.get().ok());
  }

  // Bob's own real client, recording what reaches it.
  void connectBob() {
    bob_ = plainClient(bobAccess_, "bob", "bob");
    bob_->handlers().setOnMessage([this](const std::string& sender, const std::string&,
                                         const std::string& id, const std::string& body, int64_t,
                                         const std::vector<store::TextEntity>&) {
      // The history's acknowledgement arrives here too, without a sender.
      if (sender.empty()) return;
      bobHeard_.push_back({sender, id, body});
    });
    bob_->handlers().setOnMessageEvent(
        [this](const app::MessageEventPayload& e) { bobEvents_.push_back(e); });
    bob_->handlers().setOnMessageDeleted(
        [this](const app::MessageDeletedPayload& p) { bobDeleted_.push_back(p); });
    bob_->handlers().setOnChatCleared(
        [this](const app::ChatClearedPayload& p) { bobCleared_.push_back(p); });
    connectPlain(bob_);
  }

  bool logHas(const QString& text) const { return logCount(text) > 0; }
  // The activity log of this run, for the message of a failed wait.
  std::string activity() const {
    std::string out;
    for (const auto& line : activityLog_.panel().lines()) out += "\n  " + line.toStdString();
    return out;
  }
  // Lines of this run that begin with `text` after their time.
  int logCount(const QString& text) const {
    int n = 0;
    for (const auto& line : activityLog_.panel().lines()) {
      const auto end = line.indexOf("] ");
      n += end >= 0 && line.mid(end + 2).startsWith(text) ? 1 : 0;
    }
    return n;
  }

  // Payloads of the frames of `type` that `user`'s connections sent.
  std::vector<std::string> sentBy(const std::string& user, uint16_t type) const {
    std::vector<std::string> out;
    for (const auto& r : service_->core().snapshot()) {
      if (r.user != user) continue;
      for (const auto& f : r.frames) {
        if (f.type == type) out.push_back(f.payload);
      }
    }
    return out;
  }

  std::vector<store::MessagePtr> rowsWith(const std::string& peer) {
    auto chat = storage_.chats().chat(peer);
    return chat ? storage_.messages().messages(chat->id(), std::nullopt, 100)
                : std::vector<store::MessagePtr>{};
  }

  TestActivityLog activityLog_;
  QTemporaryDir dir_;
  std::unique_ptr<kandro::testing::TestService> service_;
  std::string alicePassword_, aliceAccess_, aliceCodeword_, bobAccess_;
  std::shared_ptr<app::MemoryKeychainStore> keychain_;
  std::shared_ptr<app::SessionStore> sessions_;
  std::unique_ptr<app::SessionRefresher> refresher_;
  std::shared_ptr<store::ModelContext> context_;
  store::StorageService storage_;
  std::unique_ptr<ChatViewModel> vm_;
  // Handed to the view models made from now on; empty: their own timers.
  std::function<void(std::chrono::milliseconds, std::function<void()>)> scheduleRetry_;

  std::shared_ptr<app::KandroClient> bob_;
  std::vector<Heard> bobHeard_;
  std::vector<app::MessageEventPayload> bobEvents_;
  std::vector<app::MessageDeletedPayload> bobDeleted_;
  std::vector<app::ChatClearedPayload> bobCleared_;
};

// Alice's and carol's view models (each with its own store and sessions) on
// the one service, for what travels between two apps.
class ChatE2eWithCarolTest : public ChatE2eTest {
 protected:
  void SetUp() override {
    ChatE2eTest::SetUp();
    if (HasFatalFailure()) return;
    carolPassword_ = registerUser("carol", &carolAccess_);
    auto ctx = store::openChatStore(dir_.path().toStdString() + "/carol-store");
    ASSERT_TRUE(ctx.ok()) << ctx.error().message();
    carolContext_ = *ctx;
    carolStorage_.configure(carolContext_);
    store::StorageOptions options;
    options.fileRoots = {dir_.path().toStdString()};
    carolStorage_.setOptions(options);
    carolSessions_ =
        testSessionStore(std::make_shared<app::MemoryKeychainStore>(), dir_.path() + "/carol");
    carolRefresher_ = std::make_unique<app::SessionRefresher>(
        app::SessionRefresher::Deps{carolSessions_, &app::refreshOverIdentityService, {}});
    ChatViewModelDeps d;
    d.storage = &carolStorage_;
    d.notices = &app::AppNotifications::instance();
    d.sessions = carolSessions_;
    d.refresher = carolRefresher_.get();
    d.keychain = keychain_;
    d.makeClient = [](const ClientConfig& cfg) -> std::shared_ptr<ChatClient> {
      return std::make_shared<SdkChatClient>(cfg);
    };
    d.login = loginOverIdentityService;
    d.documentsFolder = carolDocuments();
    d.transferClock = carolTransferClock_;
    carol_ = makeChatWithSession(std::move(d));
    sessionOf(*carol_).address().setTransport("ws");
    sessionOf(*carol_).address().setAddr(QString::fromStdString(service_->wsAddr()));
    sessionOf(*carol_).address().setSkipTls(true);
  }

  void TearDown() override {
    carol_.reset();
    ChatE2eTest::TearDown();
  }

  // The clock carol's transfer speeds are measured by; the real one when
  // empty. Set before SetUp.
  std::function<double()> carolTransferClock_;

  QString carolDocuments() const { return dir_.path() + "/carol-docs"; }
  QString carolDownloads() const { return carolDocuments() + "/kandro-downloads"; }

  // Runs after alice signed in, before carol connects.
  virtual void beforeCarolConnects() {}

  void signInBoth() {
    signIn();
    beforeCarolConnects();
    sessionOf(*carol_).setSelfId("carol");
    sessionOf(*carol_).signIn().connect(QString::fromStdString(carolPassword_));
    ASSERT_TRUE(pumpUntil([&] {
      return carol_->session().connected() && !sessionOf(*carol_).isConnecting();
    })) << carol_->session().connectError().toStdString();
    vm_->setTarget("carol");
    carol_->setTarget("alice");
  }

  std::string carolPassword_, carolAccess_;
  std::shared_ptr<store::ModelContext> carolContext_;
  store::StorageService carolStorage_;
  std::shared_ptr<app::SessionStore> carolSessions_;
  std::unique_ptr<app::SessionRefresher> carolRefresher_;
  std::unique_ptr<ChatViewModel> carol_;
};

}  // namespace kandro::chat::testing
