// The app's group service with three bare clients on the loopback service:
// a group is created, texts, typing and membership changes flow, and the
// group is deleted.
#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/client/app_notifications.h"
#include "app/client/client_test_support.h"
#include "app/client/e2ee_key_store.h"
#include "app/client/e2ee_test_support.h"
#include "app/client/kandro_client.h"
#include "app/client/off_main_test_support.h"
#include "app/client/sdk_bridge.h"
#include "app/groups/group_info_model.h"
#include "app/groups/group_invite_model.h"
#include "app/groups/group_member_picker_model.h"
#include "app/groups/group_service.h"
#include "app/groups/group_typing_store.h"
#include "app/groups/join_group_model.h"
#include "app/groups/new_group_model.h"
#include "app/platform/keychain_store.h"
#include "app/state/manual_clock.h"
#include "app/store/chat_store.h"
#include "testing/service/test_service.h"

namespace kandro::groups {
namespace {

using app::testing_support::pumpUntil;

using app::testing_support::offMain;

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
    groups_ = std::make_unique<GroupService>(storage_, clock_, bus_);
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
    if (e2ee_)
      services.enableE2EE = [this](app::KandroClient& c) {
        c.enableE2EE(keys_, app::testing_support::processE2EEEvents());
      };
    auto client = std::make_shared<app::KandroClient>(cfg, services);
    EXPECT_TRUE(offMain([&] { return client->connect(); }).ok()) << user;
    return client;
  }

  app::GroupOpPayload run(const app::GroupOpPayload& request) {
    std::optional<app::GroupOpPayload> reply;
    groups_->channel().send(request, [&](app::GroupOpPayload r) { reply = std::move(r); });
    EXPECT_TRUE(pumpUntil([&] { return reply.has_value(); })) << request.op;
    return reply.value_or(app::GroupOpPayload());
  }

  // The result notice that `client` gets for the request id `call` gives.
  app::GroupOpPayload resultAs(app::KandroClient& client,
                               const std::function<std::optional<std::string>()>& call) {
    auto results = std::make_shared<std::vector<app::GroupOpPayload>>();
    client.handlers().setOnGroup([results](const app::GroupNotice& n) {
      if (n.type == "result" && n.result) results->push_back(*n.result);
    });
    const std::optional<std::string> id = call();
    EXPECT_TRUE(id);
    std::optional<app::GroupOpPayload> reply;
    EXPECT_TRUE(pumpUntil([&] {
      for (const auto& r : *results) {
        if (id && r.reqId == id) reply = r;
      }
      return reply.has_value();
    }));
    client.handlers().setOnGroup({});
    return reply.value_or(app::GroupOpPayload());
  }

  // Starts an operation of the group service and waits for its one answer.
  template <typename T>
  std::pair<std::optional<T>, GroupFailure> await(
      const std::function<void(GroupService::ResultDone<T>)>& start) {
    std::optional<std::pair<std::optional<T>, GroupFailure>> got;
    start([&](std::optional<T> value, GroupFailure f) {
      EXPECT_FALSE(got) << "answered twice";
      got.emplace(std::move(value), std::move(f));
    });
    EXPECT_TRUE(pumpUntil([&] { return got.has_value(); }));
    return got.value_or(std::pair{std::optional<T>(), GroupFailure{"no answer"}});
  }
  std::optional<QString> awaitText(const std::function<void(GroupService::TextDone)>& start) {
    std::optional<std::optional<QString>> got;
    start([&](std::optional<QString> failure) { got = failure; });
    EXPECT_TRUE(pumpUntil([&] { return got.has_value(); }));
    return got.value_or(QString("no answer"));
  }
  store::ChatPtr awaitJoin(const GroupLink& link, GroupFailure& failure) {
    std::optional<store::ChatPtr> got;
    groups_->invites().join(link, [&](store::ChatPtr chat, GroupFailure f) {
      got = chat;
      failure = f;
    });
    EXPECT_TRUE(pumpUntil([&] { return got.has_value(); }));
    return got.value_or(nullptr);
  }

  std::size_t lines(const store::Chat& chat, const std::string& kind) {
    std::size_t n = 0;
    for (const auto& m : storage_.messages().messages(chat.id(), std::nullopt, 1000)) {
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
  app::E2EEKeyStore keys_;
  std::unique_ptr<kandro::testing::TestService> service_;
  store::StorageService storage_;
  app::AppNotifications bus_;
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
    chat = storage_.chats().chat(room);
    return chat && lines(*chat, "member_added") == 1 && chat->groupMembers() == 4;
  }));
  EXPECT_EQ(chat->title(), "Team");
  EXPECT_EQ(chat->groupRole(), "owner");
  EXPECT_EQ(lines(*chat, "group_created"), 1u);
  EXPECT_EQ(chat->kind(), store::ChatKind::group);

  // A member's text: one row per wire id.
  const auto wire = bob_->messages().sendTextMessage(room, "hello", "");
  ASSERT_TRUE(wire);
  store::MessagePtr hello;
  ASSERT_TRUE(pumpUntil(
      [&] { return (hello = storage_.messages().message(chat->id(), *wire)) != nullptr; }));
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
  ASSERT_TRUE(alice_->messages().sendTextMessage(room, "mine", *own->messageId()));
  ASSERT_TRUE(pumpUntil([&] { return own->seq().has_value(); }));
  EXPECT_FALSE(own->pendingSince());
  EXPECT_GE(chat->cursorSeq().value_or(0), *own->seq());

  // Typing: one, two, three people; gone once the prune has run.
  ASSERT_EQ(bob_->groups().sendGroupTyping(room, true), 0);
  ASSERT_TRUE(
      pumpUntil([&] { return typingLine(room) == QString::fromUtf8("bob is typing\u2026"); }));
  ASSERT_EQ(carol_->groups().sendGroupTyping(room, true), 0);
  ASSERT_TRUE(pumpUntil(
      [&] { return typingLine(room) == QString::fromUtf8("bob and carol are typing\u2026"); }));
  ASSERT_EQ(dave_->groups().sendGroupTyping(room, true), 0);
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
  std::optional<std::string> carolLeft = carol_->groups().groupOp(leave);
  ASSERT_TRUE(carolLeft);
  ASSERT_TRUE(pumpUntil([&] { return lines(*chat, "member_removed") == 1; }));
  EXPECT_EQ(chat->groupMembers(), 3);

  const app::GroupOpPayload invite = run(app::GroupOpPayload("invite", room));
  ASSERT_TRUE(invite.succeeded());
  ASSERT_TRUE(invite.invite);
  app::GroupOpPayload join("join", room);
  join.invite = invite.invite;
  ASSERT_TRUE(carol_->groups().groupOp(join));
  ASSERT_TRUE(pumpUntil([&] { return lines(*chat, "member_added") == 2; }));
  EXPECT_EQ(chat->groupMembers(), 4);

  // Deleting for everyone removes the chat here.
  QSignalSpy deleted(&bus_, &app::AppNotifications::chatDeleted);
  std::optional<std::optional<QString>> outcome;
  groups_->deleteRoom(room, [&](std::optional<QString> failure) { outcome = failure; });
  ASSERT_TRUE(pumpUntil([&] { return outcome.has_value(); }));
  EXPECT_FALSE(*outcome);
  EXPECT_FALSE(storage_.chats().chat(room));
  ASSERT_TRUE(pumpUntil([&] { return deleted.size() == 1; }));
}

TEST_F(GroupServiceLoopbackTest, CommonGroupsAreTheGroupsBothBelongTo) {
  start(false);
  auto make = [&](const char* type, const char* name, std::vector<std::string> members) {
    app::GroupOpPayload create("create", std::nullopt);
    create.type = type;
    create.name = name;
    create.members = std::move(members);
    const app::GroupOpPayload created = run(create);
    EXPECT_TRUE(created.succeeded()) << created.error.value_or("");
    return created.roomId.value_or("");
  };
  const std::string withBob = make("group", "Bob and Carol", {"bob", "carol"});
  make("group", "Carol only", {"carol"});
  make("channel", "News", {"bob"});
  const std::string alsoBob = make("group", "Again", {"bob"});
  auto common = [&](const std::string& user) {
    std::optional<std::vector<std::string>> got;
    groups_->commonGroups(user, [&](std::vector<std::string> ids) {
      EXPECT_FALSE(got) << "answered twice";
      got = std::move(ids);
    });
    EXPECT_TRUE(pumpUntil([&] { return got.has_value(); })) << user;
    return got.value_or(std::vector<std::string>{"no answer"});
  };
  auto sorted = [](std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  EXPECT_EQ(sorted(common("bob")), sorted({withBob, alsoBob}));
  EXPECT_EQ(common("dave"), std::vector<std::string>{});
  EXPECT_EQ(common(""), std::vector<std::string>{});
  // Without a connection the answer is empty too.
  groups_->transportDisconnected();
  groups_ = std::make_unique<GroupService>(storage_, clock_, bus_);
  EXPECT_EQ(common("bob"), std::vector<std::string>{});
}

TEST_F(GroupServiceLoopbackTest, EncryptedGroupKeepsItsNameOffTheWire) {
  start(true);
  std::optional<app::GroupAvatarWire> lastAvatar;
  GroupAvatarHooks avatarHooks;
  avatarHooks.apply = [&](const std::string&, const std::optional<app::GroupAvatarWire>& a,
                          const std::optional<QByteArray>&) { lastAvatar = a; };
  groups_->setAvatarHooks(std::move(avatarHooks));
  std::optional<store::ChatPtr> made;
  GroupFailure failure;
  groups_->encryption().createEncrypted("Secret", "plans", {"bob", "carol"},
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
  EXPECT_TRUE(groups_->encryption().isEncrypted(room));

  // What a member reads from the service: a card, no name, no description.
  auto infoAsBob = [&] {
    std::optional<app::GroupOpPayload> reply;
    bob_->handlers().setOnGroup([&](const app::GroupNotice& n) {
      if (n.type == "result" && n.result && n.result->op == "info") reply = n.result;
    });
    app::GroupOpPayload info("info", std::nullopt);
    info.rooms = std::vector<std::string>{room};
    EXPECT_TRUE(bob_->groups().groupOp(info));
    EXPECT_TRUE(pumpUntil([&] { return reply.has_value(); }));
    bob_->handlers().setOnGroup({});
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
  groups_->encryption().editInfo(room, "Renamed", "",
                                 [&](std::optional<QString> f) { edited = f; });
  ASSERT_TRUE(pumpUntil([&] { return edited.has_value(); }));
  EXPECT_FALSE(*edited) << edited->value_or("").toStdString();
  seen = infoAsBob();
  ASSERT_TRUE(seen.groups && !seen.groups->empty());
  EXPECT_EQ(seen.groups->front().name.value_or(""), "");
  EXPECT_NE(seen.groups->front().card.value_or(""), firstCard);
  EXPECT_EQ(seen.groups->front().card.value_or("").find("Renamed"), std::string::npos);

  // The owner's link carries the group's key; a replaced one a new code and
  // a new key. A new colour goes into the card too.
  auto [link, linkFailure] = await<GroupLink>([&](GroupService::ResultDone<GroupLink> done) {
    groups_->invites().inviteLink(room, false, done);
  });
  ASSERT_TRUE(link) << linkFailure.reason;
  EXPECT_FALSE(link->invite.value_or("").empty());
  EXPECT_EQ(link->key, alice_->groups().groupLinkKey(room));
  ASSERT_TRUE(link->key);
  auto [replaced, replaceFailure] = await<GroupLink>([&](GroupService::ResultDone<GroupLink> done) {
    groups_->invites().inviteLink(room, true, done);
  });
  ASSERT_TRUE(replaced) << replaceFailure.reason;
  EXPECT_NE(replaced->invite, link->invite);
  EXPECT_NE(replaced->key, link->key);
  EXPECT_EQ(replaced->key, alice_->groups().groupLinkKey(room));
  profile::ProfileDraft style;
  style.avatarColor = "#3366ff";
  EXPECT_FALSE(awaitText([&](GroupService::TextDone done) {
    groups_->encryption().setAvatarStyle(room, style, done);
  }));
  // The colour comes back only inside the card, which the service's record
  // opens into the room's avatar.
  ASSERT_TRUE(pumpUntil([&] { return lastAvatar && lastAvatar->color == "#3366ff"; }));
  EXPECT_EQ(lastAvatar->kind, "color");
}

TEST_F(GroupServiceLoopbackTest, MembersRolesAndLinksThroughTheService) {
  start(false);
  std::vector<std::pair<std::string, std::optional<app::GroupAvatarWire>>> avatars;
  GroupAvatarHooks avatarHooks;
  avatarHooks.apply = [&](const std::string& room, const std::optional<app::GroupAvatarWire>& a,
                          const std::optional<QByteArray>&) { avatars.emplace_back(room, a); };
  groups_->setAvatarHooks(std::move(avatarHooks));
  app::GroupOpPayload create("create", std::nullopt);
  create.name = "Crew";
  create.members = std::vector<std::string>{"bob"};
  const app::GroupOpPayload created = run(create);
  ASSERT_TRUE(created.roomId) << created.error.value_or("");
  const std::string room = *created.roomId;
  store::ChatPtr chat;
  ASSERT_TRUE(
      pumpUntil([&] { return (chat = storage_.chats().chat(room)) && chat->groupMembers() == 2; }));

  auto [added, addFailure] =
      await<std::vector<std::string>>([&](GroupService::ResultDone<std::vector<std::string>> done) {
        groups_->management().addMembers(room, {"carol", "dave"}, done);
      });
  ASSERT_TRUE(added) << addFailure.reason;
  EXPECT_EQ(*added, (std::vector<std::string>{"carol", "dave"}));
  ASSERT_TRUE(pumpUntil([&] { return lines(*chat, "member_added") == 2; }));

  auto [page, pageFailure] =
      await<GroupMemberPage>([&](GroupService::ResultDone<GroupMemberPage> done) {
        groups_->management().loadMembers(room, std::nullopt, done);
      });
  ASSERT_TRUE(page) << pageFailure.reason;
  EXPECT_EQ(page->members.size(), 4u);
  EXPECT_FALSE(page->next);

  EXPECT_FALSE(awaitText([&](GroupService::TextDone done) {
    groups_->management().setRole(room, "bob", "admin", done);
  }));
  ASSERT_TRUE(pumpUntil([&] { return lines(*chat, "role_changed") == 1; }));
  EXPECT_FALSE(awaitText([&](GroupService::TextDone done) {
    groups_->management().removeMember(room, "dave", done);
  }));
  ASSERT_TRUE(pumpUntil([&] { return lines(*chat, "member_removed") == 1; }));
  EXPECT_EQ(chat->groupMembers(), 3);
  EXPECT_FALSE(awaitText([&](GroupService::TextDone done) {
    groups_->management().setNotifications(room, false, done);
  }));
  EXPECT_TRUE(chat->isMuted());

  profile::ProfileDraft picture;
  picture.avatar = QByteArray("\x89PNG", 4);
  EXPECT_FALSE(awaitText([&](GroupService::TextDone done) {
    groups_->encryption().setAvatarStyle(room, picture, done);
  }));
  // The answer brings the new picture's revision, and the event that tells
  // every member brings the same one.
  ASSERT_TRUE(pumpUntil([&] { return avatars.size() == 2; }));
  for (const auto& [applied, avatar] : avatars) {
    EXPECT_EQ(applied, room);
    ASSERT_TRUE(avatar);
    EXPECT_GT(avatar->rev, 0);
    EXPECT_EQ(avatar->rev, avatars[0].second->rev);
  }

  auto [link, linkFailure] = await<GroupLink>([&](GroupService::ResultDone<GroupLink> done) {
    groups_->invites().inviteLink(room, false, done);
  });
  ASSERT_TRUE(link) << linkFailure.reason;
  EXPECT_FALSE(link->key);
  auto [peeked, peekFailure] =
      await<app::GroupInfoWire>([&](GroupService::ResultDone<app::GroupInfoWire> done) {
        groups_->invites().peek(*link, done);
      });
  ASSERT_TRUE(peeked) << peekFailure.reason;
  EXPECT_EQ(peeked->name, "Crew");

  // In bob's group alice is a member: a wrong code fails with the service's
  // reason, the right one stores the chat, and managing is not allowed.
  app::GroupOpPayload other("create", std::nullopt);
  other.name = "Bob's";
  const app::GroupOpPayload bobs = resultAs(*bob_, [&] { return bob_->groups().groupOp(other); });
  ASSERT_TRUE(bobs.roomId);
  const app::GroupOpPayload bobsInvite = resultAs(
      *bob_, [&] { return bob_->groups().groupOp(app::GroupOpPayload("invite", *bobs.roomId)); });
  ASSERT_TRUE(bobsInvite.invite);
  GroupFailure joinFailure;
  EXPECT_FALSE(awaitJoin(GroupLink{*bobs.roomId, "wrong", std::nullopt}, joinFailure));
  EXPECT_FALSE(joinFailure.reason.empty());
  EXPECT_FALSE(storage_.chats().chat(*bobs.roomId));
  store::ChatPtr joined =
      awaitJoin(GroupLink{*bobs.roomId, bobsInvite.invite, std::nullopt}, joinFailure);
  ASSERT_TRUE(joined) << joinFailure.reason;
  EXPECT_EQ(joined->groupRole(), "member");
  EXPECT_EQ(joined->title(), "Bob's");
  EXPECT_EQ(awaitText([&](GroupService::TextDone done) {
              groups_->management().removeMember(*bobs.roomId, "bob", done);
            }),
            "You are not allowed to do this.");
  EXPECT_EQ(joined->groupMembers(), 2);
}

}  // namespace
}  // namespace kandro::groups

namespace kandro::groups {
namespace {

TEST_F(GroupServiceLoopbackTest, EncryptedGroupIsSeenAndJoinedThroughItsLink) {
  start(true);
  const app::GroupOpPayload made = resultAs(
      *bob_, [&] { return bob_->groups().createEncryptedGroup("Club", "Hiking", {"carol"}); });
  ASSERT_TRUE(made.succeeded()) << made.error.value_or("");
  ASSERT_TRUE(made.roomId);
  const std::string room = *made.roomId;
  const app::GroupOpPayload invite =
      resultAs(*bob_, [&] { return bob_->groups().groupOp(app::GroupOpPayload("invite", room)); });
  ASSERT_TRUE(invite.invite);
  std::optional<std::string> key;
  ASSERT_TRUE(pumpUntil([&] { return (key = bob_->groups().groupLinkKey(room)).has_value(); }));

  // Looking: the name comes out of the card only with the link's key.
  auto peek = [&](const GroupLink& link) {
    return await<app::GroupInfoWire>([&](GroupService::ResultDone<app::GroupInfoWire> done) {
      groups_->invites().peek(link, done);
    });
  };
  auto [seen, seenFailure] = peek(GroupLink{room, invite.invite, key});
  ASSERT_TRUE(seen) << seenFailure.reason;
  EXPECT_EQ(seen->name, "Club");
  EXPECT_EQ(seen->desc, "Hiking");
  EXPECT_FALSE(storage_.chats().chat(room));
  auto [blind, blindFailure] = peek(GroupLink{room, invite.invite, std::nullopt});
  EXPECT_FALSE(blind);
  EXPECT_EQ(blindFailure.reason, "this link has no key");

  GroupFailure failure;
  std::optional<store::ChatPtr> joined;
  groups_->invites().join(GroupLink{room, invite.invite, key},
                          [&](store::ChatPtr chat, GroupFailure f) {
                            joined = chat;
                            failure = f;
                          });
  ASSERT_TRUE(pumpUntil([&] { return joined.has_value(); }));
  ASSERT_TRUE(*joined) << failure.reason;
  store::ChatPtr chat = *joined;
  EXPECT_TRUE(groups_->encryption().isEncrypted(room));
  EXPECT_EQ(chat->groupRole(), "member");
  // The group's keys reach the new member; its card then names the chat.
  ASSERT_TRUE(pumpUntil([&] { return chat->title() == "Club"; }));
}

}  // namespace
}  // namespace kandro::groups

namespace kandro::groups {
namespace {

// The group screens' models on the real service: what the user does on the
// new-group sheet and the information screen reaches the other clients.
class GroupScreensLoopbackTest : public GroupServiceLoopbackTest {
 protected:
  // Runs the new-group sheet's Create and answers the stored chat.
  store::ChatPtr create(NewGroupModel& sheet) {
    QSignalSpy shown(&bus_, &app::AppNotifications::showChat);
    QSignalSpy closed(&sheet, &NewGroupModel::dismissRequested);
    sheet.create();
    EXPECT_TRUE(pumpUntil([&] { return closed.count() == 1 || sheet.hasError(); })) << "no answer";
    EXPECT_FALSE(sheet.hasError()) << sheet.errorText().toStdString();
    if (shown.isEmpty()) return nullptr;
    const auto id = store::Uuid::parse(shown.last().at(0).toString().toStdString());
    return id ? storage_.chats().chat(*id) : nullptr;
  }

  void openInfo(GroupInfoModel& info, const store::ChatPtr& chat) {
    info.setStorage(&storage_);
    info.setNotices(&bus_);
    info.setService(groups_.get());
    info.setSelfId("alice");
    info.setChatId(QString::fromStdString(chat->id().toString()));
  }

  // Waits until the screen is idle and shows the member with `role`.
  bool listsAs(GroupInfoModel& info, const char* user, const char* role) {
    return pumpUntil([&] {
      return !info.task()->busy() &&
             info.memberActions()->memberCard(user).value("role").toString() == role;
    });
  }

  // `client` sends `request` and answers the group's reply.
  app::GroupOpPayload as(app::KandroClient& client, const app::GroupOpPayload& request) {
    return resultAs(client, [&] { return client.groups().groupOp(request); });
  }

  // The room's members and their roles as the service tells `client`.
  std::map<std::string, std::string> rolesAs(app::KandroClient& client, const std::string& room) {
    const app::GroupOpPayload page = as(client, app::GroupOpPayload("members", room));
    EXPECT_TRUE(page.memberList) << page.error.value_or("");
    std::map<std::string, std::string> roles;
    for (const auto& m : page.memberList.value_or(std::vector<app::GroupMemberWire>{})) {
      roles[m.userId] = m.role;
    }
    return roles;
  }
};

TEST_F(GroupScreensLoopbackTest, OwnerBuildsAnEncryptedGroupAndHandsItOver) {
  start(true);
  NewGroupModel sheet;
  sheet.setService(groups_.get());
  ASSERT_TRUE(sheet.encryptionAvailable());
  GroupMemberPickerModel picker;
  picker.setExcluded({"alice"});
  QObject::connect(&picker, &GroupMemberPickerModel::selectedEdited, &sheet,
                   &NewGroupModel::setMembers);
  picker.toggle("alice");
  picker.toggle("bob");
  sheet.setName("  Crew  ");
  store::ChatPtr chat = create(sheet);
  ASSERT_TRUE(chat);
  const std::string room = chat->peerKandroId();
  EXPECT_TRUE(groups_->encryption().isEncrypted(room));
  EXPECT_EQ(chat->groupRole(), "owner");
  EXPECT_EQ(chat->title(), "Crew");

  GroupInfoModel info;
  openInfo(info, chat);
  info.refresh();
  ASSERT_TRUE(listsAs(info, "bob", "member"));
  EXPECT_EQ(info.memberActions()->memberIds(), (QStringList{"alice", "bob"}));

  info.memberActions()->addMembers({"carol"});
  ASSERT_TRUE(listsAs(info, "carol", "member")) << info.task()->errorText().toStdString();
  info.memberActions()->makeAdmin("carol");
  ASSERT_TRUE(listsAs(info, "carol", "admin")) << info.task()->errorText().toStdString();

  // The owner's first leave is refused; the successor's pick hands over
  // ownership and leaves.
  QSignalSpy dismissed(&info, &GroupInfoModel::dismissRequested);
  info.leaving()->leave();
  ASSERT_TRUE(pumpUntil([&] { return !info.task()->busy(); }));
  EXPECT_TRUE(info.leaving()->pickSuccessor());
  EXPECT_FALSE(info.task()->hasError()) << info.task()->errorText().toStdString();
  EXPECT_EQ(chat->groupState(), std::nullopt);
  info.leaving()->chooseNewOwner("carol");
  ASSERT_TRUE(pumpUntil([&] { return dismissed.count() == 1 || info.task()->hasError(); }));
  EXPECT_FALSE(info.task()->hasError()) << info.task()->errorText().toStdString();
  EXPECT_EQ(chat->groupState(), "left");

  // Carol owns the group now, bob is still in it.
  EXPECT_EQ(rolesAs(*carol_, room),
            (std::map<std::string, std::string>{{"bob", "member"}, {"carol", "owner"}}));
}

TEST_F(GroupScreensLoopbackTest, LinksAreFetchedCopiedReplacedAndOpenChannelsJoined) {
  start(false);
  NewGroupModel sheet;
  sheet.setService(groups_.get());
  EXPECT_FALSE(sheet.encryptionAvailable());
  sheet.setName("Open");
  store::ChatPtr chat = create(sheet);
  ASSERT_TRUE(chat);
  const std::string room = chat->peerKandroId();

  GroupInfoModel info;
  openInfo(info, chat);
  info.invite()->fetch();
  ASSERT_TRUE(pumpUntil([&] { return !info.task()->busy(); }));
  ASSERT_FALSE(info.invite()->link().isEmpty()) << info.task()->errorText().toStdString();
  EXPECT_FALSE(info.invite()->keyed());

  GroupInviteModel invite;
  invite.setService(groups_.get());
  invite.setRoomId(QString::fromStdString(room));
  invite.setInitialLink(info.invite()->link());
  invite.copy();
  EXPECT_TRUE(invite.copied());
  const QString first = invite.link();
  invite.replace();
  ASSERT_TRUE(pumpUntil([&] { return !invite.busy(); }));
  ASSERT_NE(invite.link(), first) << invite.errorText().toStdString();
  EXPECT_FALSE(invite.copied());

  // Dave looks at the group through the new link, and the old one no
  // longer lets him in.
  const auto oldLink = GroupLink::parse(first);
  const auto newLink = GroupLink::parse(invite.link());
  ASSERT_TRUE(oldLink && newLink);
  app::GroupOpPayload peek("peek", room);
  peek.invite = newLink->invite;
  const app::GroupOpPayload seen = as(*dave_, peek);
  ASSERT_TRUE(seen.succeeded()) << seen.error.value_or("");
  ASSERT_TRUE(seen.groups && !seen.groups->empty());
  EXPECT_EQ((*seen.groups)[0].name, "Open");
  app::GroupOpPayload stale("join", room);
  stale.invite = oldLink->invite;
  EXPECT_FALSE(as(*dave_, stale).succeeded());
  app::GroupOpPayload join("join", room);
  join.invite = newLink->invite;
  ASSERT_TRUE(as(*dave_, join).succeeded());
  info.refresh();
  ASSERT_TRUE(listsAs(info, "dave", "member"));

  // A public channel: its room alone lets bob in.
  NewGroupModel channelSheet;
  channelSheet.setService(groups_.get());
  channelSheet.setIsChannel(true);
  channelSheet.setIsPublic(true);
  channelSheet.setName("News");
  store::ChatPtr channel = create(channelSheet);
  ASSERT_TRUE(channel);
  EXPECT_EQ(channel->kind(), store::ChatKind::channel);
  const app::GroupOpPayload entered =
      as(*bob_, app::GroupOpPayload("join", channel->peerKandroId()));
  EXPECT_TRUE(entered.succeeded()) << entered.error.value_or("");
  // A closed group's room alone does not.
  EXPECT_FALSE(as(*bob_, app::GroupOpPayload("join", room)).succeeded());
}

// A public channel that someone else made turns up in the app's search by its
// name and is joined from the found entry's link; a closed channel with the
// same start of name does not turn up.
TEST_F(GroupScreensLoopbackTest, APublicChannelIsFoundBySearchAndJoined) {
  start(false);
  auto channel = [&](const char* name, const char* access) {
    app::GroupOpPayload create("create", std::nullopt);
    create.type = "channel";
    create.name = name;
    const app::GroupOpPayload made = as(*bob_, create);
    EXPECT_TRUE(made.succeeded() && made.roomId) << made.error.value_or("");
    const std::string room = made.roomId.value_or("");
    app::GroupOpPayload meta("meta", room);
    meta.access = access;
    EXPECT_TRUE(as(*bob_, meta).succeeded());
    return room;
  };
  const std::string open = channel("Harbour news", "public");
  channel("Harbour crew", "closed");

  std::optional<std::vector<app::GroupInfoWire>> found;
  alice_->handlers().setOnUserSearchResult(
      [&](const QStringList&, const std::vector<app::GroupInfoWire>& channels) {
        found = channels;
      });
  ASSERT_EQ(app::searchUsers(alice_->handle(), "harb"), 0);
  ASSERT_TRUE(pumpUntil([&] { return found.has_value(); }));
  alice_->handlers().setOnUserSearchResult({});
  ASSERT_EQ(found->size(), 1u);
  EXPECT_EQ(found->front().roomId, open);
  EXPECT_EQ(found->front().name, "Harbour news");
  EXPECT_EQ(found->front().type, "channel");

  // The found entry opens the join sheet on the room's link: previewed, then
  // joined as a subscriber.
  JoinGroupModel sheet;
  sheet.setService(groups_.get());
  sheet.setStorage(&storage_);
  sheet.setNotices(&bus_);
  sheet.setInitialLink(sheet.channelLink(QString::fromStdString(open)));
  sheet.shown();
  ASSERT_TRUE(pumpUntil([&] { return sheet.hasCard() || sheet.hasError(); }));
  ASSERT_FALSE(sheet.hasError()) << sheet.errorText().toStdString();
  EXPECT_EQ(sheet.cardName(), "Harbour news");
  QSignalSpy closed(&sheet, &JoinGroupModel::dismissRequested);
  sheet.join();
  ASSERT_TRUE(pumpUntil([&] { return closed.count() == 1 || sheet.hasError(); }));
  ASSERT_FALSE(sheet.hasError()) << sheet.errorText().toStdString();
  const store::ChatPtr joined = storage_.chats().chat(open);
  ASSERT_TRUE(joined);
  EXPECT_EQ(joined->kind(), store::ChatKind::channel);
  EXPECT_EQ(joined->title(), "Harbour news");
  EXPECT_EQ(rolesAs(*bob_, open).count("alice"), 1u);
}

}  // namespace
}  // namespace kandro::groups
