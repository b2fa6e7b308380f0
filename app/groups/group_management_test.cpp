// The management operations through the operation sink: what each request
// carries, and what a reply changes locally.
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QSignalSpy>

#include "app/client/app_notifications.h"
#include "app/groups/group_service_fixture.h"

namespace kandro::groups {
namespace {

using nlohmann::json;
using testing::GroupServiceFixture;

class GroupManagementTest : public GroupServiceFixture {
 protected:
  void SetUp() override {
    GroupServiceFixture::SetUp();
    GroupAvatarHooks avatars;
    avatars.apply = [this](const std::string& room, const std::optional<app::GroupAvatarWire>& a,
                           const std::optional<QByteArray>& image) {
      applied.push_back({room, a, image});
    };
    avatars.remove = [this](const std::string& room) { removed.push_back(room); };
    service_->setAvatarHooks(std::move(avatars));
  }

  GroupService::TextDone text() {
    return [this](std::optional<QString> failure) { texts.push_back(failure); };
  }
  json sentJson(std::size_t n) { return json::parse(app::encodeGroupOpPayload(sent_.at(n - 1))); }

  struct Applied {
    std::string room;
    std::optional<app::GroupAvatarWire> avatar;
    std::optional<QByteArray> image;
  };
  std::vector<std::optional<QString>> texts;
  std::vector<Applied> applied;
  std::vector<std::string> removed;
};

profile::ProfileDraft avatarOf(std::optional<QByteArray> picture, std::optional<std::string> color,
                               std::optional<std::string> emoji) {
  profile::ProfileDraft d;
  d.avatar = std::move(picture);
  d.avatarColor = std::move(color);
  d.avatarEmoji = std::move(emoji);
  return d;
}

TEST_F(GroupManagementTest, EachOperationSendsItsRecord) {
  struct Case {
    const char* name;
    std::function<void(GroupService&)> start;
    json request;
  };
  auto noText = [](std::optional<QString>) {};
  auto noResult = [](auto, GroupFailure) {};
  const std::array<Case, 19> cases{{
      {"role",
       [&](GroupService& s) { s.management().setRole("g-1", "bob", "admin", noText); },
       {{"op", "role"}, {"room_id", "g-1"}, {"members", {"bob"}}, {"role", "admin"}}},
      {"notify off",
       [&](GroupService& s) { s.management().setNotifications("g-1", false, noText); },
       {{"op", "notify"}, {"room_id", "g-1"}, {"on", false}}},
      {"add_by",
       [&](GroupService& s) { s.management().setSettings("g-1", "admins", noText); },
       {{"op", "meta"}, {"room_id", "g-1"}, {"add_by", "admins"}}},
      {"access",
       [&](GroupService& s) { s.management().applySettings("g-1", "invite", noText); },
       {{"op", "meta"}, {"room_id", "g-1"}, {"access", "invite"}}},
      {"remove",
       [&](GroupService& s) { s.management().removeMember("g-1", "bob", noText); },
       {{"op", "remove"}, {"room_id", "g-1"}, {"members", {"bob"}}}},
      {"add",
       [&](GroupService& s) {
         s.management().addMembers("g-1", {"bob", "carol"}, noResult);
       },
       {{"op", "add"}, {"room_id", "g-1"}, {"members", {"bob", "carol"}}}},
      {"first member page",
       [&](GroupService& s) { s.management().loadMembers("g-1", std::nullopt, noResult); },
       {{"op", "members"}, {"room_id", "g-1"}, {"limit", 100}}},
      {"next member page",
       [&](GroupService& s) {
         s.management().loadMembers("g-1", 18446744073709551615ull, noResult);
       },
       {{"op", "members"}, {"room_id", "g-1"}, {"limit", 100}, {"after", 18446744073709551615ull}}},
      {"current link",
       [&](GroupService& s) { s.invites().inviteLink("g-1", false, noResult); },
       {{"op", "invite"}, {"room_id", "g-1"}}},
      {"new link",
       [&](GroupService& s) { s.invites().inviteLink("g-1", true, noResult); },
       {{"op", "invite"}, {"room_id", "g-1"}, {"revoke", true}}},
      {"join by code",
       [&](GroupService& s) {
         s.invites().join(GroupLink{"g-1", "inv-9", std::nullopt},
                          [](store::ChatPtr, GroupFailure) {});
       },
       {{"op", "join"}, {"room_id", "g-1"}, {"invite", "inv-9"}}},
      {"join without code",
       [&](GroupService& s) {
         s.invites().join(GroupLink{"g-1", std::nullopt, std::nullopt},
                          [](store::ChatPtr, GroupFailure) {});
       },
       {{"op", "join"}, {"room_id", "g-1"}}},
      {"peek",
       [&](GroupService& s) {
         s.invites().peek(GroupLink{"g-1", "inv-9", "k"}, noResult);
       },
       {{"op", "peek"}, {"room_id", "g-1"}, {"invite", "inv-9"}}},
      {"empty name, a description",
       [&](GroupService& s) { s.encryption().editInfo("g-1", "", "about", noText); },
       {{"op", "meta"}, {"room_id", "g-1"}, {"name", ""}, {"desc", "about"}}},
      {"picture wins over colour",
       [&](GroupService& s) {
         s.encryption().setAvatarStyle("g-1", avatarOf(QByteArray("\x89PNG", 4), "#ff0000", "x"),
                                       noText);
       },
       {{"op", "avatar"}, {"room_id", "g-1"}, {"avatar_data", "iVBORw=="}}},
      {"colour and emoji",
       [&](GroupService& s) {
         s.encryption().setAvatarStyle("g-1", avatarOf(std::nullopt, "#ff0000", "x"), noText);
       },
       {{"op", "avatar"},
        {"room_id", "g-1"},
        {"avatar", {{"rev", 0}, {"kind", "emoji"}, {"color", "#ff0000"}, {"emoji", "x"}}}}},
      {"colour only",
       [&](GroupService& s) {
         s.encryption().setAvatarStyle("g-1", avatarOf(QByteArray(), "#00ff00", std::nullopt),
                                       noText);
       },
       {{"op", "avatar"},
        {"room_id", "g-1"},
        {"avatar", {{"rev", 0}, {"kind", "color"}, {"color", "#00ff00"}}}}},
      {"emoji without colour clears",
       [&](GroupService& s) {
         s.encryption().setAvatarStyle("g-1", avatarOf(std::nullopt, std::nullopt, "x"), noText);
       },
       {{"op", "avatar"}, {"room_id", "g-1"}, {"clear_avatar", true}}},
      {"nothing clears",
       [&](GroupService& s) {
         s.encryption().setAvatarStyle("g-1", profile::ProfileDraft(), noText);
       },
       {{"op", "avatar"}, {"room_id", "g-1"}, {"clear_avatar", true}}},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sent_.clear();
    c.start(*service_);
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sentJson(1), c.request);
  }
}

TEST_F(GroupManagementTest, TextOperationsChangeNothingUntilASuccessfulReply) {
  store::ChatPtr chat = roomChat("g-1");
  chat->setGroupNotify(true);
  chat->setIsMuted(false);
  const int changedBefore = chatsChanged_;

  service_->management().setNotifications("g-1", false, text());
  EXPECT_EQ(chat->isMuted(), false) << "nothing before the reply";
  answer(1, {{"ok", false}, {"error", "not allowed"}});
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], "You are not allowed to do this.");
  EXPECT_EQ(chat->groupNotify(), true);
  EXPECT_EQ(chat->isMuted(), false);
  EXPECT_EQ(chatsChanged_, changedBefore);

  service_->management().setNotifications("g-1", false, text());
  answer(2, {{"ok", true}});
  EXPECT_FALSE(texts[1]);
  EXPECT_EQ(chat->groupNotify(), false);
  EXPECT_EQ(chat->isMuted(), true);
  EXPECT_EQ(chatsChanged_, changedBefore + 1);

  // A room without a stored chat is no error; a reply without "ok" is a
  // failure with the generic text.
  service_->management().setNotifications("g-404", true, text());
  answer(3, {{"ok", true}});
  EXPECT_FALSE(texts[2]);
  EXPECT_FALSE(storage_.chats().chat("g-404"));
  service_->management().removeMember("g-1", "bob", text());
  answer(4, json::object());
  EXPECT_EQ(texts[3], "The request failed. Try again.");
  service_->management().setRole("g-1", "bob", "admin", text());
  clock_.advance(60);
  EXPECT_EQ(texts[4], "No connection to the server. Try again.");
}

TEST_F(GroupManagementTest, LeaveKeepsTheChatAndGivesTheRawReason) {
  std::vector<std::optional<std::string>> reasons;
  auto leave = [&](const std::string& room) {
    service_->leaveRoom(room, [&](std::optional<std::string> r) { reasons.push_back(r); });
  };
  leave("g-404");
  answer(1, {{"ok", true}});
  EXPECT_FALSE(reasons.at(0));
  EXPECT_FALSE(storage_.chats().chat("g-404"));

  store::ChatPtr chat = roomChat("g-1");
  chat->setGroupRole(std::string("admin"));
  leave("g-1");
  answer(2, {{"ok", false}, {"error", "not a member"}});
  EXPECT_EQ(reasons.at(1), "not a member");
  EXPECT_EQ(chat->groupRole(), "admin");
  leave("g-1");
  answer(3, {{"ok", true}});
  EXPECT_FALSE(reasons.at(2));
  ASSERT_TRUE(storage_.chats().chat("g-1"));
  EXPECT_EQ(chat->groupState(), "left");
  EXPECT_FALSE(chat->groupRole());
}

TEST_F(GroupManagementTest, JoinStoresTheGroupLoadsItsInfoAndFirstPage) {
  struct Case {
    const char* name;
    bool leftBefore;
    bool hasStream;
    json group;
    const char* storedRole;
  };
  const std::array<Case, 3> cases{{
      {"new chat, no role", false, false, {{"room_id", "g-1"}, {"type", "group"}}, "member"},
      {"left before, empty role",
       true,
       false,
       {{"room_id", "g-1"}, {"type", "group"}, {"role", ""}},
       "member"},
      {"has a stream",
       false,
       true,
       {{"room_id", "g-1"}, {"type", "channel"}, {"role", "admin"}},
       "admin"},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sent_.clear();
    if (store::ChatPtr old = storage_.chats().chat("g-1")) {
      ASSERT_TRUE(storage_.deleteChat(old).ok());
    }
    const store::Date earlier = store::dateFromSeconds(1'600'000'000);
    if (c.leftBefore || c.hasStream) {
      store::ChatPtr stored = roomChat("g-1");
      stored->setLastMessageAt(earlier);
      if (c.leftBefore) stored->setGroupState(std::string("left"));
      if (c.hasStream) stored->setCursorStream(std::int64_t{5});
    }
    std::optional<store::ChatPtr> joined;
    service_->invites().join(GroupLink{"g-1", "inv", std::nullopt},
                             [&](store::ChatPtr chat, GroupFailure) { joined = chat; });
    answer(1, {{"ok", true}, {"groups", {c.group}}});
    ASSERT_EQ(sent_.size(), 2u);
    EXPECT_EQ(sent_[1].op, "info");
    EXPECT_FALSE(joined) << "the stored chat is handed over once its info is in";
    answer(2, {{"ok", true}});
    if (!c.hasStream) {
      ASSERT_EQ(sent_.size(), 3u);
      EXPECT_EQ(sent_[2].op, "history");
      answer(3, {{"ok", true}});
    } else {
      EXPECT_EQ(sent_.size(), 2u);
    }
    ASSERT_TRUE(joined && *joined);
    const store::Chat& chat = **joined;
    EXPECT_EQ(chat.groupRole(), c.storedRole);
    EXPECT_FALSE(chat.groupState());
    EXPECT_EQ(*chat.lastMessageAt(), c.leftBefore || c.hasStream ? earlier : clock_.now());
  }
}

TEST_F(GroupManagementTest, LinkRepliesWithoutWhatTheyNeedFail) {
  std::vector<std::string> reasons;
  auto failJoin = [&](store::ChatPtr chat, GroupFailure f) {
    EXPECT_FALSE(chat);
    reasons.push_back(f.reason);
  };
  service_->invites().join(GroupLink{"g-1", "inv", std::nullopt}, failJoin);
  answer(1, {{"ok", true}, {"groups", json::array()}});
  service_->invites().join(GroupLink{"g-1", "inv", std::nullopt}, failJoin);
  answer(2, {{"ok", false}, {"error", "group is full"}});
  EXPECT_EQ(reasons, (std::vector<std::string>{"", "group is full"}));
  EXPECT_FALSE(storage_.chats().chat("g-1"));

  // A key, even an empty one, takes the encrypted path; without a client it
  // ends at once and sends nothing.
  reasons.clear();
  service_->invites().join(GroupLink{"g-1", "inv", ""}, failJoin);
  EXPECT_EQ(sent_.size(), 2u);
  EXPECT_EQ(reasons,
            std::vector<std::string>{"encrypted groups are not available on this connection"});
  EXPECT_FALSE(service_->encryption().isEncrypted("g-1")) << "a failed join marks nothing";

  // Peek: a plain group comes back as it is; an encrypted one needs the
  // link's key to open its card.
  std::vector<std::pair<std::optional<app::GroupInfoWire>, std::string>> peeks;
  auto peeked = [&](std::optional<app::GroupInfoWire> info, GroupFailure f) {
    peeks.emplace_back(std::move(info), f.reason);
  };
  service_->invites().peek(GroupLink{"g-1", "inv", std::nullopt}, peeked);
  answer(3, {{"ok", true}, {"groups", {{{"room_id", "g-1"}, {"name", "Open"}}}}});
  service_->invites().peek(GroupLink{"g-2", "inv", std::nullopt}, peeked);
  answer(4, {{"ok", true}, {"groups", {{{"room_id", "g-2"}, {"e2e", true}, {"card", "c"}}}}});
  service_->invites().peek(GroupLink{"g-2", "inv", "key"}, peeked);
  answer(5, {{"ok", true}, {"groups", {{{"room_id", "g-2"}, {"e2e", true}}}}});
  ASSERT_EQ(peeks.size(), 3u);
  ASSERT_TRUE(peeks[0].first);
  EXPECT_EQ(peeks[0].first->name, "Open");
  EXPECT_FALSE(storage_.chats().chat("g-1")) << "a peek stores nothing";
  EXPECT_FALSE(peeks[1].first);
  EXPECT_EQ(peeks[1].second, "this link has no key");
  EXPECT_EQ(peeks[2].second, "this link has no key") << "no card to open";
}

TEST_F(GroupManagementTest, MemberPagesAndAddedMembers) {
  struct Case {
    const char* name;
    json reply;
    std::size_t members;
    std::optional<std::uint64_t> next;
    const char* reason;
  };
  const std::array<Case, 5> cases{{
      {"more with a cursor",
       {{"ok", true},
        {"more", true},
        {"after", 100},
        {"member_list", {{{"user_id", "a"}, {"role", "owner"}}}}},
       1,
       100,
       ""},
      {"more without a cursor ends", {{"ok", true}, {"more", true}}, 0, std::nullopt, ""},
      {"a cursor without more ends", {{"ok", true}, {"after", 100}}, 0, std::nullopt, ""},
      {"failure", {{"ok", false}, {"error", "not a member"}}, 0, std::nullopt, "not a member"},
      {"no answer", json(), 0, std::nullopt, "no answer from the server"},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sent_.clear();
    std::optional<std::optional<GroupMemberPage>> got;
    std::string reason;
    service_->management().loadMembers("g-1", std::nullopt,
                                       [&](std::optional<GroupMemberPage> p, GroupFailure f) {
                                         got = std::move(p);
                                         reason = f.reason;
                                       });
    if (c.reply.is_null()) {
      clock_.advance(60);
    } else {
      answer(1, c.reply);
    }
    ASSERT_TRUE(got);
    EXPECT_EQ(reason, c.reason);
    EXPECT_EQ(got->has_value(), std::string(c.reason).empty());
    if (*got) {
      EXPECT_EQ((*got)->members.size(), c.members);
      EXPECT_EQ((*got)->next, c.next);
    }
  }

  std::vector<std::optional<std::vector<std::string>>> added;
  auto add = [&](std::optional<std::vector<std::string>> ids, GroupFailure) {
    added.push_back(ids);
  };
  service_->management().addMembers("g-1", {"bob", "carol"}, add);
  service_->management().addMembers("g-1", {"bob"}, add);
  service_->management().addMembers("g-1", {"bob"}, add);
  answer(2, {{"ok", true}, {"members", {"carol"}}});
  answer(3, {{"ok", true}});
  answer(4, {{"ok", false}, {"error", "unknown user"}});
  ASSERT_EQ(added.size(), 3u);
  EXPECT_EQ(added[0], std::vector<std::string>{"carol"});
  EXPECT_EQ(added[1], std::vector<std::string>{});
  EXPECT_FALSE(added[2]);
}

TEST_F(GroupManagementTest, InvitationLinks) {
  std::vector<std::pair<std::optional<GroupLink>, std::string>> links;
  auto got = [&](std::optional<GroupLink> l, GroupFailure f) { links.emplace_back(l, f.reason); };
  service_->invites().inviteLink("g-1", true, got);
  answer(1, {{"ok", true}, {"invite", "inv-2"}});
  service_->invites().inviteLink("g-1", false, got);
  answer(2, {{"ok", true}, {"invite", ""}});
  service_->invites().inviteLink("g-1", false, got);
  answer(3, {{"ok", false}, {"error", "not allowed"}});
  ASSERT_EQ(links.size(), 3u);
  EXPECT_EQ(links[0].first, (GroupLink{"g-1", "inv-2", std::nullopt}));
  EXPECT_FALSE(links[1].first);
  EXPECT_EQ(links[1].second, "") << "a success without a code fails with its own reason";
  EXPECT_EQ(links[2].second, "not allowed");

  // An encrypted group: fetching its link is the plain request, but a link
  // without the group's key is no link; replacing needs the SDK.
  notice({{"type", "keys"}, {"room", "g-9"}});
  links.clear();
  sent_.clear();
  service_->invites().inviteLink("g-9", false, got);
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sentJson(1), (json{{"op", "invite"}, {"room_id", "g-9"}}));
  answer(1, {{"ok", true}, {"invite", "inv-3"}});
  service_->invites().inviteLink("g-9", true, got);
  EXPECT_EQ(sent_.size(), 1u);
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0].second, "no invitation yet");
  EXPECT_EQ(links[1].second, "encrypted groups are not available on this connection");
}

TEST_F(GroupManagementTest, PicturesReachTheAvatarCacheOnlyOnSuccess) {
  const QByteArray png("\x89PNG", 4);
  service_->encryption().setAvatarStyle("g-1", avatarOf(png, std::nullopt, std::nullopt), text());
  answer(1, {{"ok", false}, {"error", "invalid avatar"}});
  service_->encryption().setAvatarStyle("g-1", avatarOf(png, std::nullopt, std::nullopt), text());
  answer(2, {{"ok", true}, {"avatar", {{"rev", 3}}}});
  service_->encryption().setAvatarStyle("g-1", avatarOf(std::nullopt, "#123456", std::nullopt),
                                        text());
  answer(3, {{"ok", true}});
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0], "This picture cannot be used.");
  EXPECT_FALSE(texts[1]);
  ASSERT_EQ(applied.size(), 2u);
  EXPECT_EQ(applied[0].room, "g-1");
  ASSERT_TRUE(applied[0].avatar);
  EXPECT_EQ(applied[0].avatar->rev, 3);
  EXPECT_EQ(applied[0].image, png);
  EXPECT_FALSE(applied[1].avatar);
  EXPECT_FALSE(applied[1].image);

  // An encrypted group's picture never goes out plain; without a client
  // nothing can seal it.
  notice({{"type", "keys"}, {"room", "g-9"}});
  service_->encryption().setAvatarStyle("g-9", avatarOf(png, std::nullopt, std::nullopt), text());
  EXPECT_EQ(sent_.size(), 3u);
  EXPECT_EQ(texts.back(), "Encrypted groups are not available on this device yet.");
  // Nor without any client at all: whether it is encrypted is unknown.
  GroupService bare(storage_, clock_, bus_);
  std::optional<QString> refused;
  bare.encryption().setAvatarStyle("g-1", avatarOf(png, std::nullopt, std::nullopt),
                                   [&](std::optional<QString> f) { refused = f; });
  EXPECT_EQ(refused, "Encrypted groups are not available on this device yet.");
}

TEST_F(GroupManagementTest, DeleteForgetsTheChatAndItsAvatar) {
  QSignalSpy deleted(&bus_, &app::AppNotifications::chatDeleted);
  service_->deleteRoom("g-404", text());
  answer(1, {{"ok", true}});
  EXPECT_FALSE(texts.at(0));
  EXPECT_TRUE(removed.empty());

  store::ChatPtr chat = roomChat("g-1");
  const QString id = QString::fromStdString(chat->id().toString());
  service_->deleteRoom("g-1", text());
  answer(2, {{"ok", false}, {"error", "not allowed"}});
  EXPECT_EQ(texts.at(1), "You are not allowed to do this.");
  EXPECT_TRUE(storage_.chats().chat("g-1"));
  service_->deleteRoom("g-1", text());
  answer(3, {{"ok", true}});
  EXPECT_FALSE(texts.at(2));
  EXPECT_FALSE(storage_.chats().chat("g-1"));
  EXPECT_EQ(removed, std::vector<std::string>{"g-1"});
  if (deleted.isEmpty()) deleted.wait(1000);
  ASSERT_EQ(deleted.size(), 1);
  EXPECT_EQ(deleted.at(0).at(0).toString(), id);
}

}  // namespace
}  // namespace kandro::groups
