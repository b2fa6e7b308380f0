#include <array>
#include <string>

#include "app/groups/group_service_fixture.h"

namespace kandro::groups {
namespace {

using nlohmann::json;
using testing::GroupServiceFixture;

// Who may delete, edit, hide and show a message: the table of senders, each
// in a group and in a channel, with what the app knows of their roles (olga
// owns the room, adam is an admin, mia and ann are members, ann wrote the
// message; "me" is a member and wrote the own message).
class GroupMessageEventsTest : public GroupServiceFixture {
 protected:
  struct Room {
    store::ChatPtr chat;
    store::MessagePtr anns, mine;
  };

  Room room(const std::string& id, store::ChatKind kind) {
    Room r;
    r.chat = roomChat(id, kind);
    r.chat->setGroupOwner(std::string("olga"));
    r.chat->setGroupRole(std::string("member"));
    service_->events().noteMembers(id, {{"adam", "admin", std::nullopt},
                                        {"mia", "member", std::nullopt},
                                        {"ann", "member", std::nullopt}});
    // Wire ids are unique across rooms, as the service's are.
    r.anns = message(*r.chat, "ann", "t-ann-" + id, false);
    r.mine = message(*r.chat, "me", "t-me-" + id, true);
    return r;
  }

  store::MessagePtr message(store::Chat& chat, const std::string& from, const std::string& id,
                            bool outgoing) {
    auto m = store::KandroChatMessage::make(
        store::Uuid::random(), chat.id(), store::KandroChatMessage::MessageKind::text, from,
        outgoing, store::KandroChatMessage::FileState::idle, clock_.now());
    m->setMessageId(id);
    m->setBody(std::string("original"));
    context_->insert(m);
    return m;
  }

  void send(const std::string& room, const std::string& kind, const std::string& sender,
            const std::string& target, const std::optional<std::string>& claimed) {
    json member = {{"message_id", target}};
    if (claimed) member["role"] = *claimed;
    if (kind == "edit") member["text"] = "changed";
    const std::string key = kind == "delete" ? "delete" : kind;
    notice({{"type", "event"},
            {"room", room},
            {"sender", sender},
            {"message_id", "ev-" + std::to_string(++events_)},
            {"ts", static_cast<std::int64_t>(store::secondsSince1970(clock_.now()) * 1000)},
            {"kind", kind},
            {"body", {{key, member}}}});
  }

  int events_ = 0;
};

TEST_F(GroupMessageEventsTest, PermissionTable) {
  struct Row {
    const char* sender;
    const char* action;
    std::optional<std::string> claimed;  // the role the sender writes in
    bool inGroup;
    bool inChannel;
  };
  const std::array rows{
      Row{"olga", "delete", {}, true, true},       Row{"adam", "delete", {}, true, true},
      Row{"mia", "delete", {}, false, false},      Row{"mia", "delete", "admin", false, false},
      Row{"mia", "delete", "local", false, false}, Row{"ann", "delete", {}, true, true},
      Row{"me", "delete", {}, true, true},         Row{"zed", "delete", "owner", false, false},
      Row{"olga", "edit", {}, false, true},        Row{"adam", "edit", {}, false, true},
      Row{"mia", "edit", "admin", false, false},   Row{"ann", "edit", {}, true, false},
      Row{"me", "edit", {}, true, false},          Row{"zed", "edit", "owner", false, false},
      Row{"olga", "hidden", {}, true, true},       Row{"adam", "hidden", {}, true, true},
      Row{"mia", "hidden", "admin", false, false}, Row{"ann", "hidden", {}, false, false},
      Row{"me", "hidden", {}, false, false},       Row{"zed", "hidden", {}, false, false},
      Row{"olga", "shown", {}, true, true},        Row{"adam", "shown", {}, true, true},
      Row{"mia", "shown", "owner", false, false},  Row{"ann", "shown", {}, false, false},
      Row{"me", "shown", {}, false, false},        Row{"zed", "shown", {}, false, false},
  };
  int n = 0;
  for (const Row& row : rows) {
    for (const bool channel : {false, true}) {
      SCOPED_TRACE(std::string(row.sender) + " " + row.action + " " + row.claimed.value_or("-") +
                   (channel ? " in a channel" : " in a group"));
      const std::string id = "g-" + std::to_string(++n);
      Room r = room(id, channel ? store::ChatKind::channel : store::ChatKind::group);
      // Own device: the user's own message; everyone else acts on ann's.
      const store::MessagePtr target = std::string(row.sender) == "me" ? r.mine : r.anns;
      const std::string targetId = *target->messageId();
      send(id, row.action, row.sender, targetId, row.claimed);
      bool applied = false;
      if (std::string(row.action) == "delete") {
        applied = !storage_.messages().message(r.chat->id(), targetId);
      } else if (std::string(row.action) == "edit") {
        applied = target->body() == std::optional<std::string>("changed");
      } else {
        applied = !storage_.events().events(id, {row.action}).empty();
      }
      EXPECT_EQ(applied, channel ? row.inChannel : row.inGroup);
    }
  }
}

TEST_F(GroupMessageEventsTest, DeletionBeforeItsMessageKeepsOnlyTheKnownRole) {
  Room r = room("g-1", store::ChatKind::group);
  send("g-1", "delete", "mia", "later-1", "admin");
  send("g-1", "delete", "adam", "later-2", std::nullopt);
  const auto claimed = storage_.events().events("g-1", {"delete"});
  ASSERT_EQ(claimed.size(), 2u);
  for (const auto& e : claimed) {
    SCOPED_TRACE(e->senderKandroId());
    EXPECT_EQ(e->text(),
              e->senderKandroId() == "adam" ? std::optional<std::string>("admin") : std::nullopt);
  }
  // ann's message arriving after mia's claimed deletion is stored.
  EXPECT_FALSE(storage_.events().deletionInfo("later-1", "ann"));
  EXPECT_TRUE(storage_.events().deletionInfo("later-2", "ann"));
}

TEST_F(GroupMessageEventsTest, ReactionsToOwnMessagesCountOnceAndVotesNeedAnOpenPoll) {
  Room r = room("g-1", store::ChatKind::group);
  auto react = [&](const std::string& sender, const std::string& target, bool remove) {
    notice(
        {{"type", "event"},
         {"room", "g-1"},
         {"sender", sender},
         {"message_id", "ev-" + std::to_string(++events_)},
         {"kind", "reaction"},
         {"body", {{"reaction", {{"message_id", target}, {"emoji", "+"}, {"remove", remove}}}}}});
  };
  react("mia", "t-me-g-1", false);
  EXPECT_EQ(r.chat->unreadCount(), 1);
  react("mia", "t-me-g-1", true);
  react("me", "t-me-g-1", false);
  react("mia", "t-ann-g-1", false);
  EXPECT_EQ(r.chat->unreadCount(), 1);
  EXPECT_EQ(storage_.events().events("g-1", {"reaction"}).size(), 4u);

  auto vote = [&](json body) {
    notice({{"type", "event"},
            {"room", "g-1"},
            {"sender", "mia"},
            {"message_id", "ev-" + std::to_string(++events_)},
            {"kind", "vote"},
            {"body", {{"vote", body}}}});
  };
  vote({{"message_id", "p1"}, {"options", {0, 2}}});
  vote({{"message_id", "p1"}, {"open", true}});
  const auto votes = storage_.events().events("g-1", {"vote"});
  ASSERT_EQ(votes.size(), 1u);
  EXPECT_EQ(votes.front()->text(), "[]");
}

// A reaction that comes in live while the channel pages its history changes
// the post's counts: they are asked for once the page is in. What the page
// itself brings (older than the room's cursor when the page was asked for)
// is not asked for.
TEST_F(GroupMessageEventsTest, ALiveReactionDuringAHistoryPageIsCountedOnceThePageIsIn) {
  store::ChatPtr chat = roomChat("g-1", store::ChatKind::channel);
  chat->setGroupMembers(3);
  chat->setCursorSeq(10);
  message(*chat, "olga", "p-old", false);
  message(*chat, "olga", "p-new", false);
  bool done = false;
  service_->sync().loadHistory("g-1", [&done](bool) { done = true; });
  ASSERT_EQ(sent_.size(), 1u);
  ASSERT_EQ(sent_[0].op, "history");
  auto react = [&](const std::string& target, std::int64_t seq) {
    notice({{"type", "event"},
            {"room", "g-1"},
            {"sender", "mia"},
            {"message_id", "ev-" + target},
            {"seq", seq},
            {"kind", "reaction"},
            {"body", {{"reaction", {{"message_id", target}, {"emoji", "\U0001F44D"}}}}}});
  };
  react("p-old", 4);
  react("p-new", 11);
  clock_.advance(1.0);
  ASSERT_EQ(sent_.size(), 1u) << "asked while the page is paged in";
  answer(1, {{"ok", true}});
  ASSERT_TRUE(done);
  clock_.advance(1.0);
  ASSERT_EQ(sent_.size(), 2u);
  EXPECT_EQ(sent_[1].op, "reactions");
  EXPECT_EQ(sent_[1].messageIds, std::optional(std::vector<std::string>{"p-new"}));
}

}  // namespace
}  // namespace kandro::groups
