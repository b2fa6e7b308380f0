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
  void SetUp() override {
    kandro::testing::ServiceOptions o;
    o.tokens = {{"tok-a", "alice"}, {"tok-b", "bob"}, {"tok-c", "carol"}, {"tok-d", "dave"}};
    o.features = {"groups"};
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
  }

  void TearDown() override {
    groups_.reset();
    for (auto* c : {&alice_, &bob_, &carol_, &dave_}) {
      if (!*c) continue;
      bool done = false;
      (*c)->close([&done] { done = true; });
      EXPECT_TRUE(pumpUntil([&done] { return done; }));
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
    auto client = std::make_shared<app::KandroClient>(
        cfg, app::KandroClient::Services{std::make_shared<app::MemoryKeychainStore>(), {}, {}});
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

  QTemporaryDir downloads_;
  std::unique_ptr<kandro::testing::TestService> service_;
  store::StorageService storage_;
  state::testing::ManualClock clock_{store::dateFromSeconds(1'700'000'000)};
  std::shared_ptr<app::KandroClient> alice_, bob_, carol_, dave_;
  std::unique_ptr<GroupService> groups_;
};

TEST_F(GroupServiceLoopbackTest, GroupLifeFromCreateToDelete) {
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

}  // namespace
}  // namespace kandro::groups
