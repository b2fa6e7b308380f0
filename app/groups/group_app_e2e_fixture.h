// Fixture of the end-to-end group tests: the app (the chat view model and
// the group service on one real client, signed in as alice) and two bare
// clients, bob and carol, each with a group service and a store of its own,
// on the loopback service. Test-only; not part of the library.
#pragma once

#include <chrono>
#include <future>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/chat/activity_log.h"
#include "app/chat/activity_log_test_support.h"
#include "app/chat/chat_session_test_support.h"
#include "app/chat/chat_view_model.h"
#include "app/chat/sdk_chat_client.h"
#include "app/chat/test_session_store.h"
#include "app/client/app_notifications.h"
#include "app/client/client_test_support.h"
#include "app/client/e2ee_key_store.h"
#include "app/client/e2ee_test_support.h"
#include "app/client/kandro_client.h"
#include "app/groups/group_service.h"
#include "app/media/prep/draft_files.h"
#include "app/media/prep/media_test_support.h"
#include "app/platform/app_paths.h"
#include "app/platform/keychain_store.h"
#include "app/state/manual_clock.h"
#include "app/store/chat_store.h"
#include "testing/service/test_service.h"

namespace kandro::groups::testing {

using app::testing_support::pumpUntil;
using chat::testing::sessionOf;
using nlohmann::json;

constexpr int kWaitMs = 60000;

inline bool wait(const std::function<bool()>& done) { return pumpUntil(done, kWaitMs); }

// A subscriber: a bare client whose notices go to a group service over a
// store of its own.
struct Subscriber {
  std::shared_ptr<app::KandroClient> client;
  std::shared_ptr<store::ModelContext> context;
  store::StorageService storage;
  std::unique_ptr<GroupService> groups;
};

class GroupAppE2eFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    savedDataHome_ = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", (dir_.path() + "/data").toUtf8());
    app::openUserSettings()->clear();
    kandro::testing::ServiceOptions o;
    o.tokens = {{"access-alice", "alice"}, {"tok-b", "bob"}, {"tok-c", "carol"}};
    o.features = {"groups"};
    if (e2ee_) o.features = {"groups", "e2ee", "e2ee_group"};
    service_ = std::make_unique<kandro::testing::TestService>(o);

    keychain_ = std::make_shared<app::MemoryKeychainStore>();
    if (e2ee_) app::installDefaultKeychainStore(keychain_);
    app::KandroClient::installDefaultServices({keychain_, {}, enableE2EE()});
    openStore();
    if (HasFatalFailure()) return;
    sessions_ = chat::testing::testSessionStore(keychain_, dir_.path());
    refresher_ = std::make_unique<app::SessionRefresher>(app::SessionRefresher::Deps{
        sessions_,
        [](const app::SessionRefresher::RefreshRequest&) -> Result<QJsonObject> {
          return QJsonObject{};
        },
        {}});
    startApp();
    if (HasFatalFailure()) return;

    subscribe(bob_, "tok-b", "bob");
    subscribe(carol_, "tok-c", "carol");
    if (e2ee_) {
      for (const app::KandroClient* c : {vm_->session().client()->kandroClient().get(),
                                         bob_.client.get(), carol_.client.get()}) {
        ASSERT_TRUE(wait([&] { return app::testing_support::e2eeStateOf(*c) == "ready"; }));
      }
    }
  }

  // Alice's store on disk, opened again from its file.
  void openStore() {
    storage_.configure(nullptr);
    context_.reset();
    auto ctx = store::openChatStore(dir_.path().toStdString() + "/store");
    ASSERT_TRUE(ctx.ok()) << ctx.error().message();
    context_ = *ctx;
    storage_.configure(context_);
    store::StorageOptions options;
    options.fileRoots = {dir_.path().toStdString()};
    storage_.setOptions(options);
  }

  // The app: the chat view model signed in as alice, and the group service on
  // its client.
  void startApp() {
    chat::ChatViewModelDeps d;
    d.storage = &storage_;
    d.sessions = sessions_;
    d.refresher = refresher_.get();
    d.keychain = keychain_;
    d.makeClient = [](const chat::ClientConfig& cfg) -> std::shared_ptr<chat::ChatClient> {
      return std::make_shared<chat::SdkChatClient>(cfg);
    };
    d.documentsFolder = dir_.path() + "/Documents";
    vm_ = chat::testing::makeChatWithSession(std::move(d));
    sessionOf(*vm_).address().setTransport("ws");
    sessionOf(*vm_).address().setAddr(QString::fromStdString(service_->wsAddr()));
    sessionOf(*vm_).address().setSkipTls(true);
    sessionOf(*vm_).setSelfId("alice");
    sessionOf(*vm_).signIn().setAutoConnect("access-alice", "alice", QString("sess-alice"),
                                            QString("refresh-alice"));
    ASSERT_TRUE(wait([&] { return vm_->session().connected() && !sessionOf(*vm_).isConnecting(); }))
        << vm_->session().connectError().toStdString();

    groups_ = std::make_unique<GroupService>(storage_, clock_, bus_);
    state::GroupServiceHooks hooks;
    hooks.selfId = [] { return std::string("alice"); };
    hooks.log = collectLog("alice");
    groups_->setHooks(std::move(hooks));
    groups_->attachClient(vm_->session().client()->kandroClient());
  }

  // The app quits and starts again over what it stored: its store is read
  // again from disk.
  void restartApp() {
    groups_.reset();
    vm_.reset();
    app::testing_support::drainMainThread();
    openStore();
    if (HasFatalFailure()) return;
    startApp();
  }

  // With `e2ee_`, every client turns end-to-end encryption on as it connects.
  std::function<void(app::KandroClient&)> enableE2EE() const {
    if (!e2ee_) return {};
    return [keys = keys_](app::KandroClient& c) {
      c.enableE2EE(*keys, app::testing_support::processE2EEEvents());
    };
  }

  // What each group service logged, printed when the test failed.
  std::function<void(const std::string&)> collectLog(const std::string& who) {
    return [this, who](const std::string& line) { groupLog_.push_back(who + ": " + line); };
  }

  void TearDown() override {
    if (HasFailure()) {
      std::string lines;
      for (const std::string& l : groupLog_) lines += "\n  " + l;
      std::cerr << "The group services logged:" << (lines.empty() ? " nothing" : lines) << "\n";
    }
    groups_.reset();
    vm_.reset();
    for (Subscriber* s : {&bob_, &carol_}) {
      s->groups.reset();
      if (!s->client) continue;
      bool closed = false;
      s->client->close([&closed] { closed = true; });
      EXPECT_TRUE(wait([&closed] { return closed; }));
    }
    app::testing_support::drainMainThread();
    app::KandroClient::installDefaultServices({});
    if (e2ee_) app::installDefaultKeychainStore(nullptr);
    qputenv("XDG_DATA_HOME", savedDataHome_);
  }

  void subscribe(Subscriber& s, const char* token, const char* user) {
    app::KandroClient::Config cfg;
    cfg.addr = QString::fromStdString(service_->wsAddr());
    cfg.token = token;
    cfg.mode = "ws";
    cfg.insecure = true;
    cfg.downloadDir = dir_.path() + "/" + user;
    cfg.userId = user;
    s.client = std::make_shared<app::KandroClient>(
        cfg, app::KandroClient::Services{
                 std::make_shared<app::MemoryKeychainStore>(), {}, enableE2EE()});
    auto done = std::async(std::launch::async, [c = s.client] { return c->connect(); });
    ASSERT_TRUE(
        wait([&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    ASSERT_TRUE(done.get().ok()) << user;
    auto ctx = store::openInMemoryChatStore();
    ASSERT_TRUE(ctx.ok());
    s.context = *ctx;
    s.storage.configure(s.context);
    s.groups = std::make_unique<GroupService>(s.storage, clock_, bus_);
    state::GroupServiceHooks hooks;
    const std::string self = user;
    hooks.selfId = [self] { return self; };
    hooks.log = collectLog(user);
    s.groups->setHooks(std::move(hooks));
    s.groups->attachClient(s.client);
  }

  app::GroupOpPayload run(const app::GroupOpPayload& request) {
    std::optional<app::GroupOpPayload> reply;
    groups_->channel().send(request, [&](app::GroupOpPayload r) { reply = std::move(r); });
    EXPECT_TRUE(wait([&] { return reply.has_value(); })) << request.op;
    return reply.value_or(app::GroupOpPayload());
  }

  // Alice creates the group "Trip" with bob and carol; it is there once
  // each of them has the chat and alice's first history page of it is in
  // (what arrives while it is paged in is stored without being fetched).
  std::string createTrip() {
    app::GroupOpPayload create("create", std::nullopt);
    create.type = "group";
    create.name = "Trip";
    create.members = std::vector<std::string>{"bob", "carol"};
    const app::GroupOpPayload created = run(create);
    EXPECT_TRUE(created.succeeded()) << created.error.value_or("");
    const std::string room = created.roomId.value_or("");
    EXPECT_TRUE(wait([&] {
      return storage_.chats().chat(room) && bob_.storage.chats().chat(room) &&
             carol_.storage.chats().chat(room) &&
             storage_.chats().chat(room)->historyDone() == true;
    }));
    return room;
  }

  // Alice creates the channel "News" with bob and carol as subscribers; it
  // is there once it is a channel at alice and bob and carol have its chat.
  std::string createNews() {
    app::GroupOpPayload create("create", std::nullopt);
    create.type = "channel";
    create.name = "News";
    create.members = std::vector<std::string>{"bob", "carol"};
    const app::GroupOpPayload created = run(create);
    EXPECT_TRUE(created.succeeded()) << created.error.value_or("");
    const std::string room = created.roomId.value_or("");
    EXPECT_TRUE(wait([&] {
      auto chat = storage_.chats().chat(room);
      return chat && chat->kind() == store::ChatKind::channel && bob_.storage.chats().chat(room) &&
             carol_.storage.chats().chat(room);
    }));
    return room;
  }

  media::PostDraftFile picture(const QString& name, Qt::GlobalColor color) {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(color);
    const QString path = dir_.path() + "/pick/" + name;
    QDir().mkpath(dir_.path() + "/pick");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(media::testing::encodedPicture(image, "PNG"));
    f.close();
    auto files = media::draftFiles({path}, 1);
    EXPECT_EQ(files.size(), 1u);
    return files.empty() ? media::PostDraftFile{} : files[0];
  }

  // The newest post of the room in a store.
  static store::MessagePtr newestPost(store::StorageService& storage, const std::string& room) {
    store::ChatPtr chat = storage.chats().chat(room);
    if (!chat) return nullptr;
    for (const auto& m : storage.messages().messages(chat->id(), std::nullopt, 50)) {
      if (m->kind() == store::KandroChatMessage::MessageKind::post) return m;
    }
    return nullptr;
  }

  static store::MessagePtr postOf(store::StorageService& storage, const std::string& room,
                                  const std::string& wireId) {
    store::ChatPtr chat = storage.chats().chat(room);
    return chat ? storage.messages().message(chat->id(), wireId) : nullptr;
  }

  // How many "reactions" operations alice's connections sent.
  std::size_t reactionRequests() {
    std::size_t n = 0;
    for (const auto& r : service_->core().snapshot()) {
      if (r.user != "alice") continue;
      for (const auto& f : r.frames) {
        if (f.type == 112 && f.payload.find("\"reactions\"") != std::string::npos) ++n;
      }
    }
    return n;
  }

  bool logHas(const QString& text) {
    for (const auto& line : activityLog_.lines()) {
      if (line.contains("] " + text)) return true;
    }
    return false;
  }

  // Set by a test's constructor: the service offers encrypted groups and
  // every client has encryption on.
  bool e2ee_ = false;
  // Outlive the group services that write to them.
  chat::testing::TestActivityLog activityLog_;
  app::AppNotifications bus_;
  std::vector<std::string> groupLog_;
  QTemporaryDir dir_;
  QByteArray savedDataHome_;
  std::unique_ptr<kandro::testing::TestService> service_;
  std::shared_ptr<app::MemoryKeychainStore> keychain_;
  // The key store of every client the fixture makes.
  std::shared_ptr<app::E2EEKeyStore> keys_ = std::make_shared<app::E2EEKeyStore>();
  std::shared_ptr<app::SessionStore> sessions_;
  std::unique_ptr<app::SessionRefresher> refresher_;
  std::shared_ptr<store::ModelContext> context_;
  store::StorageService storage_;
  state::testing::ManualClock clock_{store::dateFromSeconds(1'700'000'000)};
  std::unique_ptr<chat::ChatViewModel> vm_;
  std::unique_ptr<GroupService> groups_;
  Subscriber bob_, carol_;
};

}  // namespace kandro::groups::testing
