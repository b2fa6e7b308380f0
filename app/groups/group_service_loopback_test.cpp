// The app's group service with three bare clients on the loopback service:
// a group is created, texts, typing and membership changes flow, and the
// group is deleted.
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/client/app_notifications.h"
#include "app/client/client_test_support.h"
#include "app/client/kandro_client.h"
#include "app/client/keychain_store.h"
#include "app/groups/group_service.h"
#include "app/groups/group_typing_store.h"
#include "app/state/manual_clock.h"
#include "app/store/chat_store.h"
#include "testing/service/test_service.h"

namespace kandro::groups {
namespace {

using app::testing_support::pumpUntil;

template <typename F>
auto offMain(F fn) {
  auto future = std::async(std::launch::async, std::move(fn));
  EXPECT_TRUE(pumpUntil(
      [&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
      120000));
  return future.get();
}

class GroupServiceLoopbackTest : public ::testing::Test {
 protected:
  // The service and four connected users; with `e2ee`, encryption is on for
  // each and its keys are ready.
  void start(bool e2ee) {
    e2ee_ = e2ee;
    if (e2ee) {
      savedDataHome_ = qgetenv("XDG_DATA_HOME");
      qputenv("XDG_DATA_HOME", dataHome_.path().toUtf8());
      app::installDefaultKeychainStore(keychain_);
    }
    kandro::testing::ServiceOptions o;
    o.tokens = {{"tok-a", "alice"}, {"tok-b", "bob"}, {"tok-c", "carol"}, {"tok-d", "dave"}};
    o.features = {"groups"};
    if (e2ee) o.features = {"groups", "e2ee", "e2ee_group"};
    service_ = std::make_unique<kandro::testing::TestService>(o);
    auto ctx = store::openInMemoryChatStore();
    ASSERT_TRUE(ctx.ok());
    storage_.configure(*ctx);
    alice_ = connect("tok-a", "alice");
    bob_ = connect("tok-b", "bob");
    carol_ = connect("tok-c", "carol");
    dave_ = connect("tok-d", "dave");
    groups_ = std::make_unique<GroupService>(storage_, clock_);
    state::GroupServiceHooks hooks;
    hooks.selfId = [] { return std::string("alice"); };
    groups_->setHooks(std::move(hooks));
    groups_->attachClient(alice_);
    if (e2ee) {
      for (const auto& c : {alice_, bob_, carol_, dave_}) {
        ASSERT_TRUE(pumpUntil([&] { return app::testing_support::e2eeStateOf(*c) == "ready"; }));
      }
    }
  }

  void TearDown() override {
    groups_.reset();
    for (auto* c : {&alice_, &bob_, &carol_, &dave_}) {
      if (!*c) continue;
      bool done = false;
      (*c)->close([&done] { done = true; });
      EXPECT_TRUE(pumpUntil([&done] { return done; }));
    }
    if (e2ee_) {
      app::installDefaultKeychainStore(nullptr);
      qputenv("XDG_DATA_HOME", savedDataHome_);
    }
  }

  std::shared_ptr<app::KandroClient> connect(const char* token, const char* user) {
    app::KandroClient::Config cfg;
    cfg.addr = QString::fromStdString(service_->wsAddr());
    cfg.token = token;
    cfg.mode = "ws";
    cfg.insecure = true;
    cfg.downloadDir = downloads_.path();
    cfg.userId = user;
    app::KandroClient::Services services;
    services.keychain = keychain_;
    if (e2ee_) services.enableE2EE = [](app::KandroClient& c) { c.enableE2EE(); };
    auto client = std::make_shared<app::KandroClient>(cfg, services);
    EXPECT_TRUE(offMain([&] { return client->connect(); }).ok()) << user;
    return client;
  }

  app::GroupOpPayload run(const app::GroupOpPayload& request) {
    std::optional<app::GroupOpPayload> reply;
    groups_->send(request, [&](app::GroupOpPayload r) { reply = std::move(r); });
    EXPECT_TRUE(pumpUntil([&] { return reply.has_value(); })) << request.op;
    return reply.value_or(app::GroupOpPayload());
  }

  std::size_t lines(const store::Chat& chat, const std::string& kind) {
    std::size_t n = 0;
    for (const auto& m : storage_.messages(chat.id(), std::nullopt, 1000)) {
      if (m->systemKind() == kind) ++n;
    }
    return n;
  }

  std::optional<QString> typingLine(const std::string& room) {
    return groups_->typing().typingText(
        room, [](const std::string& id) { return QString::fromStdString(id); });
  }

  QTemporaryDir downloads_, dataHome_;
  QByteArray savedDataHome_;
  bool e2ee_ = false;
  std::shared_ptr<app::MemoryKeychainStore> keychain_ =
      std::make_shared<app::MemoryKeychainStore>();
  std::unique_ptr<kandro::testing::TestService> service_;
  store::StorageService storage_;
  state::testing::ManualClock clock_{store::dateFromSeconds(1'700'000'000)};
  std::shared_ptr<app::KandroClient> alice_, bob_, carol_, dave_;
  std::unique_ptr<GroupService> groups_;
};

TEST_F(GroupServiceLoopbackTest, GroupLifeFromCreateToDelete) {
  start(false);
  app::GroupOpPayload create("create", std::nullopt);
  create.type = "group";
  create.name = "Team";
  create.members = std::vector<std::string>{"bob", "carol", "dave"};
  const app::GroupOpPayload created = run(create);
  ASSERT_TRUE(created.succeeded()) << created.error.value_or("");
  ASSERT_TRUE(created.roomId);
  const std::string room = *created.roomId;

  store::ChatPtr chat;
  ASSERT_TRUE(pumpUntil([&] {
    chat = storage_.chat(room);
    return chat && lines(*chat, "member_added") == 1 && chat->groupMembers() == 4;
  }));
  EXPECT_EQ(chat->title(), "Team");
  EXPECT_EQ(chat->groupRole(), "owner");
  EXPECT_EQ(lines(*chat, "group_created"), 1u);
  EXPECT_EQ(chat->kind(), store::ChatKind::group);

  // A member's text: one row per wire id.
  const auto wire = bob_->sendTextMessage(room, "hello", "");
  ASSERT_TRUE(wire);
  store::MessagePtr hello;
  ASSERT_TRUE(pumpUntil([&] { return (hello = storage_.message(chat->id(), *wire)) != nullptr; }));
  EXPECT_EQ(hello->body(), "hello");
  EXPECT_EQ(hello->senderKandroId(), "bob");
  EXPECT_TRUE(hello->seq());

  // The own text: the pending row takes its sequence number.
  auto own = store::KandroChatMessage::make(
      store::Uuid::random(), chat->id(), store::KandroChatMessage::MessageKind::text, "alice", true,
      store::KandroChatMessage::FileState::idle, clock_.now());
  own->setMessageId(std::string("6f1c5e1e-0000-4000-8000-000000000001"));
  own->setBody(std::string("mine"));
  own->setPendingSince(clock_.now());
  storage_.context().insert(own);
  ASSERT_TRUE(alice_->sendTextMessage(room, "mine", *own->messageId()));
  ASSERT_TRUE(pumpUntil([&] { return own->seq().has_value(); }));
  EXPECT_FALSE(own->pendingSince());
  EXPECT_GE(chat->cursorSeq().value_or(0), *own->seq());

  // Typing: one, two, three people; gone once the prune has run.
  ASSERT_EQ(bob_->sendGroupTyping(room, true), 0);
  ASSERT_TRUE(
      pumpUntil([&] { return typingLine(room) == QString::fromUtf8("bob is typing\u2026"); }));
  ASSERT_EQ(carol_->sendGroupTyping(room, true), 0);
  ASSERT_TRUE(pumpUntil(
      [&] { return typingLine(room) == QString::fromUtf8("bob and carol are typing\u2026"); }));
  ASSERT_EQ(dave_->sendGroupTyping(room, true), 0);
  ASSERT_TRUE(pumpUntil(
      [&] { return typingLine(room) == QString::fromUtf8("3 people are typing\u2026"); }));
  clock_.advance(6.1);
  EXPECT_FALSE(typingLine(room));

  // A role change and a member who leaves and comes back.
  app::GroupOpPayload role("role", room);
  role.members = std::vector<std::string>{"bob"};
  role.role = "admin";
  ASSERT_TRUE(run(role).succeeded());
  ASSERT_TRUE(pumpUntil([&] { return lines(*chat, "role_changed") == 1; }));

  app::GroupOpPayload leave("leave", room);
  std::optional<std::string> carolLeft = carol_->groupOp(leave);
  ASSERT_TRUE(carolLeft);
  ASSERT_TRUE(pumpUntil([&] { return lines(*chat, "member_removed") == 1; }));
  EXPECT_EQ(chat->groupMembers(), 3);

  const app::GroupOpPayload invite = run(app::GroupOpPayload("invite", room));
  ASSERT_TRUE(invite.succeeded());
  ASSERT_TRUE(invite.invite);
  app::GroupOpPayload join("join", room);
  join.invite = invite.invite;
  ASSERT_TRUE(carol_->groupOp(join));
  ASSERT_TRUE(pumpUntil([&] { return lines(*chat, "member_added") == 2; }));
  EXPECT_EQ(chat->groupMembers(), 4);

  // Deleting for everyone removes the chat here.
  QSignalSpy deleted(&app::AppNotifications::instance(), &app::AppNotifications::chatDeleted);
  std::optional<std::optional<QString>> outcome;
  groups_->deleteRoom(room, [&](std::optional<QString> failure) { outcome = failure; });
  ASSERT_TRUE(pumpUntil([&] { return outcome.has_value(); }));
  EXPECT_FALSE(*outcome);
  EXPECT_FALSE(storage_.chat(room));
  ASSERT_TRUE(pumpUntil([&] { return deleted.size() == 1; }));
}

TEST_F(GroupServiceLoopbackTest, EncryptedGroupKeepsItsNameOffTheWire) {
  start(true);
  std::optional<store::ChatPtr> made;
  GroupFailure failure;
  groups_->createEncrypted("Secret", "plans", {"bob", "carol"},
                           [&](store::ChatPtr chat, GroupFailure f) {
                             made = chat;
                             failure = f;
                           });
  ASSERT_TRUE(pumpUntil([&] { return made.has_value(); }));
  ASSERT_TRUE(*made) << failure.reason;
  store::ChatPtr chat = *made;
  const std::string room = chat->peerKandroId();
  EXPECT_EQ(chat->title(), "Secret");
  EXPECT_EQ(chat->groupRole(), "owner");
  EXPECT_TRUE(groups_->isEncrypted(room));

  // What a member reads from the service: a card, no name, no description.
  auto infoAsBob = [&] {
    std::optional<app::GroupOpPayload> reply;
    bob_->setOnGroup([&](const app::GroupNotice& n) {
      if (n.type == "result" && n.result && n.result->op == "info") reply = n.result;
    });
    app::GroupOpPayload info("info", std::nullopt);
    info.rooms = std::vector<std::string>{room};
    EXPECT_TRUE(bob_->groupOp(info));
    EXPECT_TRUE(pumpUntil([&] { return reply.has_value(); }));
    bob_->setOnGroup({});
    return reply.value_or(app::GroupOpPayload());
  };
  app::GroupOpPayload seen = infoAsBob();
  ASSERT_TRUE(seen.groups && !seen.groups->empty());
  EXPECT_EQ(seen.groups->front().name.value_or(""), "");
  EXPECT_FALSE(seen.groups->front().desc);
  EXPECT_FALSE(seen.groups->front().card.value_or("").empty());
  const std::string firstCard = *seen.groups->front().card;
  EXPECT_EQ(firstCard.find("Secret"), std::string::npos);

  // A new name goes into a new sealed card, never into "meta".
  std::optional<std::optional<QString>> edited;
  groups_->editInfo(room, "Renamed", "", [&](std::optional<QString> f) { edited = f; });
  ASSERT_TRUE(pumpUntil([&] { return edited.has_value(); }));
  EXPECT_FALSE(*edited) << edited->value_or("").toStdString();
  seen = infoAsBob();
  ASSERT_TRUE(seen.groups && !seen.groups->empty());
  EXPECT_EQ(seen.groups->front().name.value_or(""), "");
  EXPECT_NE(seen.groups->front().card.value_or(""), firstCard);
  EXPECT_EQ(seen.groups->front().card.value_or("").find("Renamed"), std::string::npos);
}

}  // namespace
}  // namespace kandro::groups
