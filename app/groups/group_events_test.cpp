#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include <QCoreApplication>
#include <QSignalSpy>

#include "app/chat/chatlist/chat_preview.h"
#include "app/client/app_notifications.h"
#include "app/client/client_test_support.h"
#include "app/client/group_event_line.h"
#include "app/groups/group_avatar_store.h"
#include "app/groups/group_service_fixture.h"

namespace kandro::groups {
namespace {

using nlohmann::json;
using testing::GroupServiceFixture;

class GroupEventsTest : public GroupServiceFixture {
 protected:
  json event(const std::string& id, const std::string& kind, const std::string& sender,
             std::optional<std::uint64_t> seq, json body = json::object()) {
    json n = {{"type", "event"},  {"room", "g-1"}, {"message_id", id},
              {"sender", sender}, {"ts", 1500},    {"body", std::move(body)}};
    if (!kind.empty()) n["kind"] = kind;
    if (seq) n["seq"] = *seq;
    return n;
  }
  std::vector<store::MessagePtr> lines() {
    std::vector<store::MessagePtr> out;
    for (auto& m : rows(*chat_)) {
      if (m->kind() == store::KandroChatMessage::MessageKind::system) out.push_back(m);
    }
    return out;
  }
  void SetUp() override {
    GroupServiceFixture::SetUp();
    chat_ = roomChat("g-1");
    chat_->setGroupMembers(std::int64_t{2});
    chat_->setGroupOwner(std::string("alice"));
  }
  store::ChatPtr chat_;
};

TEST_F(GroupEventsTest, EventsChangeTheChatOncePerSeqAndLeaveOneLinePerWireId) {
  notice(event("e1", "member_added", "alice", 1, {{"members", {"me", "bob", "carol"}}}));
  EXPECT_EQ(chat_->groupRole(), "member");
  EXPECT_EQ(chat_->groupMembers(), 2)
      << "an arrival naming the user asks the service for the count";
  EXPECT_EQ(chat_->cursorSeq(), 1);
  ASSERT_EQ(lines().size(), 1u);
  const store::MessagePtr line = lines().front();
  EXPECT_EQ(line->systemKind(), "member_added");
  EXPECT_EQ(line->senderKandroId(), "alice");
  EXPECT_EQ(line->seq(), 1);
  EXPECT_EQ(store::secondsSince1970(line->timestamp()), 1.5);
  EXPECT_EQ(json::parse(*line->body()), json({{"members", {"me", "bob", "carol"}}}));

  // The same event again: no second line, no second change of state, but the
  // member count follows every delivery that is not a replay.
  notice(event("e1", "member_added", "alice", 1, {{"members", {"dave"}}}));
  EXPECT_EQ(lines().size(), 1u);
  EXPECT_EQ(chat_->groupMembers(), 3);
  json replayed = event("e1", "member_added", "alice", 1, {{"members", {"erin"}}});
  replayed["replay"] = true;
  notice(replayed);
  EXPECT_EQ(chat_->groupMembers(), 3);

  notice(event("e2", "role_changed", "alice", 2, {{"members", {"me"}}, {"role", "admin"}}));
  EXPECT_EQ(chat_->groupRole(), "admin");
  // An older seq re-delivered (history paging) changes nothing.
  notice(event("e0", "role_changed", "alice", 1, {{"members", {"me"}}, {"role", "member"}}));
  EXPECT_EQ(chat_->groupRole(), "admin");

  // Without seq: state changes, no line; a deletion always gets one.
  notice(event("e3", "meta_changed", "alice", std::nullopt, {{"name", "Team"}}));
  EXPECT_EQ(chat_->title(), "Team");
  EXPECT_EQ(lines().size(), 3u);
  notice(event("e4", "member_removed", "alice", 4, {{"members", {"me"}}}));
  EXPECT_EQ(chat_->groupState(), "left");
  EXPECT_FALSE(chat_->groupRole());
  EXPECT_EQ(chat_->groupMembers(), 2);
  EXPECT_EQ(chat_->cursorSeq(), 4);
}

// A joiner's count came with the join's reply, which already counts them, or
// is from before they were added back: their own arrival asks the service for
// the count instead of adding to it, and later arrivals of others add to what
// the service said.
TEST_F(GroupEventsTest, TheUsersOwnArrivalAsksForTheCountInsteadOfAddingToIt) {
  chat_->setGroupMembers(std::int64_t{3});
  chat_->setCursorStream(std::int64_t{1});  // its history was read: no page follows the info
  notice(event("j1", "member_added", "g-1", 7, {{"members", {"me"}}}));
  EXPECT_EQ(chat_->groupMembers(), 3);
  QCoreApplication::processEvents();
  ASSERT_EQ(sent_.size(), 1u);
  ASSERT_EQ(sent_[0].op, "info");
  answer(1, {{"ok", true}, {"groups", {{{"room_id", "g-1"}, {"owner", "alice"}, {"members", 3}}}}});
  EXPECT_EQ(chat_->groupMembers(), 3);
  notice(event("j2", "member_added", "alice", 8, {{"members", {"erin"}}}));
  EXPECT_EQ(chat_->groupMembers(), 4);
  notice(event("j3", "member_added", "alice", 9, {{"members", {"frank", "me"}}}));
  EXPECT_EQ(chat_->groupMembers(), 4) << "an arrival naming the user is asked for, not added";
}

// A history page brings a group's earlier membership events as they first
// went out, unmarked, and the count already holds them: while a page is read
// no membership event changes the count, and the service's count is asked for
// once the page is in.
TEST_F(GroupEventsTest, MembershipEventsWhileAPageIsReadLeaveTheCountToTheService) {
  chat_->setGroupMembers(std::int64_t{3});
  service_->sync().loadHistory("g-1", {});
  ASSERT_EQ(sent_.size(), 1u);
  ASSERT_EQ(sent_[0].op, "history");
  notice(event("h1", "member_added", "alice", 2, {{"members", {"carol"}}}));
  notice(event("h2", "member_removed", "alice", 3, {{"members", {"erin"}}}));
  EXPECT_EQ(chat_->groupMembers(), 3);
  answer(1, {{"ok", true}});
  QCoreApplication::processEvents();
  ASSERT_EQ(sent_.size(), 2u);
  ASSERT_EQ(sent_[1].op, "info");
  answer(2, {{"ok", true}, {"groups", {{{"room_id", "g-1"}, {"owner", "alice"}, {"members", 2}}}}});
  EXPECT_EQ(chat_->groupMembers(), 2);
  // Once the page is in, events count again.
  notice(event("h3", "member_added", "alice", 4, {{"members", {"frank"}}}));
  EXPECT_EQ(chat_->groupMembers(), 3);
}

// A channel's count comes from the service's info: others coming and going
// leave it alone, but the user's own removal takes the user out of it, once.
TEST_F(GroupEventsTest, AChannelsCountDropsOnlyWhenTheUserIsTakenOut) {
  struct Case {
    const char* name;
    const char* kind;
    const char* member;
    bool replay;
    std::optional<std::string> stateBefore;
    std::int64_t before;
    std::int64_t after;
  };
  const std::array cases = {
      Case{"own removal", "member_removed", "me", false, std::nullopt, 5, 4},
      Case{"own removal replayed", "member_removed", "me", true, std::nullopt, 5, 4},
      Case{"own removal at zero", "member_removed", "me", false, std::nullopt, 0, 0},
      Case{"already out", "member_removed", "me", false, std::string("left"), 5, 5},
      Case{"another removed", "member_removed", "bob", false, std::nullopt, 5, 5},
      Case{"another added", "member_added", "bob", false, std::nullopt, 5, 5},
      Case{"own return", "member_added", "me", false, std::string("left"), 5, 5},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string room = "g-ch" + std::to_string(++n);
    store::ChatPtr channel = roomChat(room, store::ChatKind::channel);
    channel->setGroupMembers(c.before);
    channel->setGroupState(c.stateBefore);
    json e = event("c" + std::to_string(n), c.kind, "alice", 1, {{"members", {c.member}}});
    e["room"] = room;
    if (c.replay) e["replay"] = true;
    notice(e);
    EXPECT_EQ(channel->groupMembers(), c.after);
  }
  // Delivered again, the same removal leaves the count as it is.
  store::ChatPtr channel = storage_.chats().chat(std::string("g-ch1"));
  ASSERT_TRUE(channel);
  notice([&] {
    json e = event("c1", "member_removed", "alice", 1, {{"members", {"me"}}});
    e["room"] = "g-ch1";
    return e;
  }());
  EXPECT_EQ(channel->groupMembers(), 4);
}

// A subscriber who comes or goes live while the channel pages its history
// has the service's count asked for once the page is in; a membership event
// the page brings from before the page was asked for is not.
TEST_F(GroupEventsTest, ASubscriberChangeDuringAHistoryPageIsCountedOnceThePageIsIn) {
  store::ChatPtr channel = roomChat("g-ch", store::ChatKind::channel);
  channel->setGroupMembers(3);
  channel->setCursorSeq(10);
  service_->sync().loadHistory("g-ch", {});
  ASSERT_EQ(sent_.size(), 1u);
  auto member = [&](const std::string& id, const char* kind, std::uint64_t seq) {
    json e = event(id, kind, "alice", seq, {{"members", {"bob"}}});
    e["room"] = "g-ch";
    notice(e);
  };
  member("m-old", "member_removed", 4);
  app::testing_support::drainMainThread();
  ASSERT_EQ(sent_.size(), 1u) << "asked while the page is paged in";
  answer(1, {{"ok", true}});
  app::testing_support::drainMainThread();
  EXPECT_EQ(sent_.size(), 1u) << "asked for what the page brought";

  channel->setHistoryDone(std::nullopt);
  service_->sync().loadHistory("g-ch", {});
  ASSERT_EQ(sent_.size(), 2u);
  member("m-new", "member_added", 11);
  answer(2, {{"ok", true}});
  app::testing_support::drainMainThread();
  ASSERT_EQ(sent_.size(), 3u);
  EXPECT_EQ(sent_[2].op, "info");
}

TEST_F(GroupEventsTest, MetaChangeLeavesOutAnUnchangedName) {
  chat_->setTitle("Team");
  chat_->setGroupDesc(std::string("old"));
  notice(event("e1", "meta_changed", "alice", 1, {{"name", "Team"}, {"add_by", "admins"}}));
  ASSERT_EQ(lines().size(), 1u);
  EXPECT_EQ(json::parse(*lines().front()->body()), json({{"add_by", "admins"}}));
  EXPECT_EQ(chat_->groupAddBy(), "admins");
  EXPECT_FALSE(chat_->groupDesc()) << "a change without desc clears it";
}

// A settings event hands its avatar to the cache and notes its revision; a
// later event with the same revision stores its line without the avatar.
TEST_F(GroupEventsTest, SettingsEventsReportEachAvatarRevisionOnce) {
  auto* avatars = new GroupAvatarStore(clock_, dir_.path(), service_.get());
  service_->useAvatarStore(avatars);
  avatars->load("me");
  const json green = {{"rev", 3}, {"kind", "color"}, {"color", "#34C759"}};
  const json orange = {{"rev", 4}, {"kind", "color"}, {"color", "#FF9500"}};
  notice(event("e1", "meta_changed", "alice", 1, {{"avatar", green}}));
  notice(event("e2", "meta_changed", "alice", 2, {{"avatar", green}}));
  notice(event("e3", "meta_changed", "alice", 3, {{"avatar", orange}}));
  // An old event delivered again changes nothing.
  notice(event("e4", "meta_changed", "alice", 2, {{"avatar", green}}));
  auto reported = [&](const std::string& id) {
    const store::MessagePtr line = storage_.messages().message(chat_->id(), id);
    EXPECT_TRUE(line) << id;
    return line && json::parse(line->body().value_or("{}")).contains("avatar");
  };
  EXPECT_TRUE(reported("e1"));
  EXPECT_FALSE(reported("e2"));
  EXPECT_TRUE(reported("e3"));
  EXPECT_TRUE(reported("e4")) << "an event that is not new keeps its body";
  EXPECT_EQ(avatars->eventRev("g-1"), 4);
  EXPECT_EQ(avatars->rev("g-1"), 4);
  service_->useAvatarStore(nullptr);
}

// Roles, the owner and the deletion are the owner's to change; the name,
// the picture and the settings the owner's and the admins'. Nobody else
// changes them, whether the chat knows them as members or not at all.
TEST_F(GroupEventsTest, OnlyAllowedSendersChangeRolesSettingsAndDeletion) {
  auto* avatars = new GroupAvatarStore(clock_, dir_.path(), service_.get());
  service_->useAvatarStore(avatars);
  avatars->load("me");
  const json picture = {{"kind", "color"}, {"color", "#34C759"}};
  struct Case {
    const char* name;
    const char* kind;
    const char* sender;
    json body;
    bool applied;
  };
  const std::array cases{
      Case{"role from the owner",
           "role_changed",
           "alice",
           {{"members", {"me"}}, {"role", "admin"}},
           true},
      Case{"role from a known admin",
           "role_changed",
           "bob",
           {{"members", {"me"}}, {"role", "admin"}},
           false},
      Case{"role from a member",
           "role_changed",
           "mallory",
           {{"members", {"me"}}, {"role", "admin"}},
           false},
      Case{"owner change from a member", "owner_changed", "mallory", {{"owner", "mallory"}}, false},
      Case{"owner change from a known admin", "owner_changed", "bob", {{"owner", "bob"}}, false},
      Case{"owner change from the room", "owner_changed", "g-1", {{"owner", "bob"}}, true},
      Case{"name from the owner", "meta_changed", "alice", {{"name", "New"}}, true},
      Case{"name from a known admin", "meta_changed", "bob", {{"name", "New"}}, true},
      Case{"name from a known member", "meta_changed", "carol", {{"name", "New"}}, false},
      Case{"name from an admin made a member again",
           "meta_changed",
           "dave",
           {{"name", "New"}},
           false},
      Case{"name from a member", "meta_changed", "mallory", {{"name", "New"}}, false},
      Case{"name from an unknown sender", "meta_changed", "zed", {{"name", "New"}}, false},
      Case{"picture from the owner", "meta_changed", "alice", {{"avatar", picture}}, true},
      Case{"picture from a known admin", "meta_changed", "bob", {{"avatar", picture}}, true},
      Case{"picture from a known member", "meta_changed", "carol", {{"avatar", picture}}, false},
      Case{"settings from a known member", "meta_changed", "carol", {{"add_by", "members"}}, false},
      Case{"deletion from a member", "group_deleted", "mallory", json::object(), false},
      Case{"deletion from a known admin", "group_deleted", "bob", json::object(), false},
      Case{"deletion from the owner", "group_deleted", "alice", json::object(), true},
  };
  std::uint64_t seq = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    chat_->setTitle("Old");
    chat_->setGroupRole(std::string("member"));
    chat_->setGroupOwner(std::string("alice"));
    chat_->setGroupState(std::nullopt);
    chat_->setGroupAddBy(std::string("admins"));
    // The roles the chat knows come from accepted role events: bob is an
    // admin, carol a member, dave an admin no more.
    for (const auto& [who, role] : std::vector<std::pair<std::string, std::string>>{
             {"bob", "admin"}, {"carol", "member"}, {"dave", "admin"}, {"dave", "member"}}) {
      const std::uint64_t roleSeq = seq++;
      notice(event("r" + std::to_string(roleSeq), "role_changed", "alice", roleSeq,
                   {{"members", {who}}, {"role", role}}));
    }
    const std::uint64_t eventSeq = seq++;
    json body = c.body;
    if (body.contains("avatar")) body["avatar"]["rev"] = eventSeq;
    const std::int64_t avatarBefore = avatars->rev("g-1");
    const std::size_t before = lines().size();
    notice(event("x" + std::to_string(eventSeq), c.kind, c.sender, eventSeq, body));
    const bool changed = chat_->groupRole() != std::optional<std::string>("member") ||
                         chat_->title() != "Old" ||
                         chat_->groupOwner() != std::optional<std::string>("alice") ||
                         chat_->groupState().has_value() ||
                         chat_->groupAddBy() != std::optional<std::string>("admins") ||
                         avatars->rev("g-1") != avatarBefore;
    EXPECT_EQ(changed, c.applied);
    EXPECT_EQ(lines().size() - before, c.applied ? 1u : 0u);
  }
  service_->useAvatarStore(nullptr);
}

// A member's first events can come before the group's details: a settings
// change from someone the chat cannot place yet waits for the details, is
// then handled against the chat as it was (its line names the new name), and
// one from a member is still refused.
TEST_F(GroupEventsTest, ASettingsChangeBeforeTheOwnerIsKnownWaitsForTheDetails) {
  chat_->setGroupOwner(std::nullopt);
  chat_->setGroupMembers(std::nullopt);
  chat_->setTitle("Trip");
  notice(event("e2", "member_added", "g-1", 2, {{"members", {"me"}}}));
  notice(event("e3", "meta_changed", "alice", 3, {{"name", "Road trip"}}));
  notice(event("e4", "meta_changed", "mallory", 4, {{"name", "Mallory's"}}));
  EXPECT_EQ(chat_->title(), "Trip");
  EXPECT_EQ(lines().size(), 1u);
  QCoreApplication::processEvents();
  ASSERT_EQ(sent_.size(), 1u);
  ASSERT_EQ(sent_[0].op, "info");

  // The details were read after the rename.
  answer(1, {{"ok", true},
             {"groups",
              {{{"room_id", "g-1"}, {"name", "Road trip"}, {"owner", "alice"}, {"members", 3}}}}});
  EXPECT_EQ(chat_->title(), "Road trip");
  EXPECT_EQ(chat_->groupOwner(), std::optional<std::string>("alice"));
  ASSERT_EQ(lines().size(), 2u);
  const store::MessagePtr renamed = storage_.messages().message(chat_->id(), "e3");
  ASSERT_TRUE(renamed);
  EXPECT_EQ(renamed->systemKind(), "meta_changed");
  EXPECT_EQ(json::parse(renamed->body().value_or("{}")).value("name", ""), "Road trip");
  EXPECT_NE(
      std::find(logs_.begin(), logs_.end(), "groups: event dropped: meta_changed from mallory"),
      logs_.end());
}

// The same change coming while a list refresh runs: the refresh was reading
// the details then, so none were asked for the change; once the refresh ends
// without having placed the owner, the details are asked for, and the change
// is handled when they come.
TEST_F(GroupEventsTest, ASettingsChangeHeldDuringARefreshAsksForTheDetailsOnceItEnds) {
  chat_->setGroupOwner(std::nullopt);
  chat_->setGroupMembers(std::nullopt);
  chat_->setTitle("Trip");
  service_->sync().refreshList({});
  ASSERT_EQ(sent_.size(), 1u);
  ASSERT_EQ(sent_[0].op, "list");
  answer(1, {{"ok", true}, {"groups", json::array()}});
  ASSERT_EQ(sent_.size(), 2u);
  ASSERT_EQ(sent_[1].op, "sync");

  notice(event("e2", "member_added", "g-1", 2, {{"members", {"me"}}}));
  notice(event("e3", "meta_changed", "alice", 3, {{"name", "Road trip"}}));
  QCoreApplication::processEvents();
  EXPECT_EQ(chat_->title(), "Trip");
  EXPECT_EQ(sent_.size(), 2u) << "no details are asked while the refresh runs";

  answer(2, {{"ok", true}});
  QCoreApplication::processEvents();
  EXPECT_FALSE(service_->sync().syncing());
  ASSERT_EQ(sent_.size(), 3u) << "the held change asked for no details";
  ASSERT_EQ(sent_[2].op, "info");
  ASSERT_TRUE(sent_[2].rooms);
  EXPECT_EQ(*sent_[2].rooms, std::vector<std::string>{"g-1"});
  answer(3, {{"ok", true},
             {"groups",
              {{{"room_id", "g-1"}, {"name", "Road trip"}, {"owner", "alice"}, {"members", 3}}}}});
  EXPECT_EQ(chat_->title(), "Road trip");
  ASSERT_TRUE(storage_.messages().message(chat_->id(), "e3"));
}

// A member added moments before knows no name of the group yet (the new
// chat's stand-in title): the held changes name the group as it stands, so
// that a new picture comes with the name "Trip" it always had. The details
// name the owner; the changes wait for the room's first history page, which
// tells the name before them: the picture reads as a picture, the rename
// after it as a rename (also when a later text made them old), and the
// details have the last word.
TEST_F(GroupEventsTest, HeldChangesOfAMemberWhoKnewNoNameAreReadAgainstTheHistory) {
  chat_->setGroupOwner(std::nullopt);
  chat_->setGroupMembers(std::nullopt);
  ASSERT_EQ(chat_->title(), "Group");
  const json added = {{"members", {"me"}}};
  const json picture = {
      {"name", "Trip"},
      {"avatar", {{"rev", 1}, {"kind", "emoji"}, {"emoji", "x"}, {"color", "#000"}}}};
  const json renamed = {{"name", "Road trip"}};
  notice(event("e2", "member_added", "alice", 2, added));
  notice(event("e3", "meta_changed", "alice", 3, picture));
  notice(event("e4", "meta_changed", "alice", 4, renamed));
  QCoreApplication::processEvents();
  ASSERT_EQ(sent_.size(), 1u);
  ASSERT_EQ(sent_[0].op, "info");
  answer(1, {{"ok", true},
             {"groups",
              {{{"room_id", "g-1"}, {"name", "Road trip"}, {"owner", "alice"}, {"members", 3}}}}});
  QCoreApplication::processEvents();
  ASSERT_EQ(sent_.size(), 2u);
  ASSERT_EQ(sent_[1].op, "history");
  EXPECT_EQ(chat_->title(), "Road trip") << "the details are shown meanwhile";
  EXPECT_EQ(chat_->groupMembers(), 3);
  EXPECT_EQ(lines().size(), 1u);

  // A text comes live meanwhile: the held changes are older than it.
  json text = event("t5", "", "bob", 5);
  text.erase("body");
  text["text"] = "hi";
  notice(text);
  // The page, oldest first, brings the held changes again; then its end.
  notice(event("e1", "group_created", "alice", 1,
               {{"type", "group"}, {"name", "Trip"}, {"owner", "alice"}}));
  notice(event("e2", "member_added", "alice", 2, added));
  notice(event("e3", "meta_changed", "alice", 3, picture));
  notice(event("e4", "meta_changed", "alice", 4, renamed));
  answer(2, {{"ok", true}});

  auto line = [&](const std::string& id) {
    const store::MessagePtr m = storage_.messages().message(chat_->id(), id);
    return m ? app::groupEventLine(m->systemKind(), m->body(), m->senderKandroId()).toStdString()
             : std::string("(none)");
  };
  EXPECT_EQ(line("e3"), "The photo changed");
  EXPECT_EQ(line("e4"), "The name is now \u201cRoad trip\u201d");
  EXPECT_EQ(lines().size(), 4u);
  EXPECT_EQ(chat_->title(), "Road trip");
  EXPECT_EQ(chat_->groupMembers(), 3);
  EXPECT_EQ(chat_->cursorSeq(), 5);
}

// Held changes that nobody allowed made are dropped with the details: they
// keep the details of a member who knew no name from waiting for the history.
TEST_F(GroupEventsTest, HeldChangesOfSomeoneNotAllowedDoNotWaitForTheHistory) {
  chat_->setGroupOwner(std::nullopt);
  chat_->setGroupMembers(std::nullopt);
  notice(event("e2", "member_added", "alice", 2, {{"members", {"me"}}}));
  notice(event("e3", "meta_changed", "mallory", 3, {{"name", "Mallory's"}}));
  QCoreApplication::processEvents();
  ASSERT_EQ(sent_.size(), 1u);
  answer(1, {{"ok", true},
             {"groups",
              {{{"room_id", "g-1"}, {"name", "Trip"}, {"owner", "alice"}, {"members", 3}}}}});
  EXPECT_EQ(chat_->title(), "Trip");
  EXPECT_FALSE(storage_.messages().message(chat_->id(), "e3"));
  EXPECT_NE(
      std::find(logs_.begin(), logs_.end(), "groups: event dropped: meta_changed from mallory"),
      logs_.end());
  // A later change of the owner's is handled at once.
  notice(event("e4", "meta_changed", "alice", 4, {{"name", "Road trip"}}));
  EXPECT_EQ(chat_->title(), "Road trip");
}

TEST_F(GroupEventsTest, OwnDeletionComingBackDeletesTheChat) {
  chat_->setGroupRole(std::string("owner"));
  QSignalSpy deleted(&bus_, &app::AppNotifications::chatDeleted);
  notice(event("e1", "group_deleted", "me", 3));
  EXPECT_FALSE(storage_.chats().chat(std::string("g-1")));
  ASSERT_EQ(deleted.size(), 1);
  EXPECT_EQ(deleted.front().front().toString().toStdString(), chat_->id().toString());
  // For a room without a stored chat nothing happens.
  notice(event("e2", "group_deleted", "g-1", 4));
  EXPECT_FALSE(storage_.chats().chat(std::string("g-1")));
}

// A member can send a group message of any kind the service does not keep
// for itself: a deletion from a member reaches the owner's device too, and is
// not the owner's own deletion coming back.
TEST_F(GroupEventsTest, AMembersDeletionLeavesTheOwnersChat) {
  struct Case {
    const char* name;
    const char* sender;
    bool deletes;
  };
  const std::array cases{
      Case{"a member", "mallory", false},
      Case{"the user", "me", true},
      Case{"the room", "g-1", true},
  };
  std::uint64_t seq = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store::ChatPtr chat = roomChat("g-1");
    chat->setGroupRole(std::string("owner"));
    chat->setGroupOwner(std::string("me"));
    QSignalSpy deleted(&bus_, &app::AppNotifications::chatDeleted);
    notice(event("d" + std::to_string(seq), "group_deleted", c.sender, seq));
    ++seq;
    store::ChatPtr kept = storage_.chats().chat(std::string("g-1"));
    EXPECT_EQ(!kept, c.deletes);
    EXPECT_EQ(deleted.size(), c.deletes ? 1 : 0);
    if (!kept) continue;
    EXPECT_EQ(kept->groupRole(), "owner");
    EXPECT_FALSE(kept->groupState());
  }
}

TEST_F(GroupEventsTest, TextsAreStoredOncePerWireIdAndCountAsTheyShould) {
  notice(event("m1", "", "bob", 5, {}));
  json text = event("m2", "", "bob", 6);
  text.erase("body");
  text["text"] = "hi";
  text["entities"] = json::array({{{"type", "bold"}, {"offset", 0}, {"length", 2}}});
  notice(text);
  std::vector<store::MessagePtr> stored = rows(*chat_);
  ASSERT_EQ(stored.size(), 2u);
  const store::MessagePtr hi = storage_.messages().message(chat_->id(), std::string("m2"));
  ASSERT_TRUE(hi);
  EXPECT_EQ(hi->body(), "hi");
  EXPECT_EQ(hi->seq(), 6);
  EXPECT_TRUE(hi->entitiesJSON());
  EXPECT_FALSE(hi->isOutgoing());
  EXPECT_EQ(chat_->unreadCount(), 2);
  EXPECT_EQ(sounds_, 2);

  // A copy under the same id from someone else changes nothing.
  json forged = text;
  forged["sender"] = "mallory";
  forged["seq"] = 9;
  notice(forged);
  EXPECT_EQ(hi->seq(), 6);
  EXPECT_EQ(rows(*chat_).size(), 2u);

  // The own echo: the pending row takes the service's seq and time.
  auto own = store::KandroChatMessage::make(
      store::Uuid::random(), chat_->id(), store::KandroChatMessage::MessageKind::text, "me", true,
      store::KandroChatMessage::FileState::idle, clock_.now());
  own->setMessageId(std::string("m3"));
  own->setPendingSince(clock_.now());
  context_->insert(own);
  json echo = text;
  echo["message_id"] = "m3";
  echo["sender"] = "me";
  echo["seq"] = 7;
  notice(echo);
  EXPECT_EQ(own->seq(), 7);
  EXPECT_FALSE(own->pendingSince());
  EXPECT_EQ(rows(*chat_).size(), 3u);
  EXPECT_EQ(chat_->unreadCount(), 2);

  // The own message from another device: outgoing, no unread, no sound.
  echo["message_id"] = "m4";
  notice(echo);
  const store::MessagePtr m4 = storage_.messages().message(chat_->id(), std::string("m4"));
  ASSERT_TRUE(m4);
  EXPECT_TRUE(m4->isOutgoing());
  EXPECT_EQ(chat_->unreadCount(), 2);
  EXPECT_EQ(sounds_, 2);

  // A replay counts as unread but plays no sound; a muted chat too.
  json replay = text;
  replay["message_id"] = "m5";
  replay["replay"] = true;
  notice(replay);
  EXPECT_EQ(chat_->unreadCount(), 3);
  EXPECT_EQ(sounds_, 2);
  // Only the two live texts of a member ask for attention.
  EXPECT_EQ(arrivals_.size(), 2u);
  for (const std::string& a : arrivals_) EXPECT_EQ(a, chat_->peerKandroId() + " bob text");
}

TEST_F(GroupEventsTest, AMemberAddedAtCreationSeesTheAddingAsTheChatsLastLine) {
  // Created with its members in one step: both events carry one time. The
  // member hears of the adding live and of the creation from the history
  // page that follows.
  notice(event("e2", "member_added", "alice", 2, {{"members", {"me", "carol"}}}));
  for (json n : {event("e1", "group_created", "alice", 1, {{"type", "group"}, {"owner", "alice"}}),
                 event("e2", "member_added", "alice", 2, {{"members", {"me", "carol"}}})}) {
    n["replay"] = true;
    notice(n);
  }
  ASSERT_EQ(lines().size(), 2u);
  const auto preview = chat::lastMessagePreview(storage_, *chat_, nullptr);
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->toStdString(), "alice added me, carol");
}

TEST_F(GroupEventsTest, ReplayedDeletionKeepsAnOddRoomIdInsideItsText) {
  const std::string odd = "g-1\",\"kind\":\"member_added";
  store::ChatPtr chat = roomChat(odd);
  chat->setGroupRole(std::string("member"));
  chat->setGroupMembers(std::int64_t{3});
  service_->sync().sync({});
  ASSERT_EQ(sent_.size(), 1u);
  answer(1, {{"ok", true}, {"gone", {odd, "g-1"}}, {"deleted", {odd}}});
  EXPECT_EQ(chat->groupState(), "deleted");
  auto deletion = storage_.messages().message(chat->id(), "ge:" + odd + ":group_deleted");
  ASSERT_TRUE(deletion);
  EXPECT_EQ(deletion->systemKind(), "group_deleted");
  EXPECT_EQ(chat_->groupState(), "left");
}

}  // namespace
}  // namespace kandro::groups
