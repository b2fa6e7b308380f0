// Group traffic that a member writes by hand to bring the others down: an
// edit, a post, a vote and a system event whose body nests 50,000 deep,
// typing whose state does, and a text that is an action card's JSON nested as
// deep. The service relays them to every member; the app and carol's bare
// group service stay up, store and show nothing of the first ones, keep the
// text as the plain text it came as, and take the member's next ordinary
// message. The app started again over its store, with the group's cursor
// where a crash would have left it, pages the same messages in again and
// comes up normally. A member who is no admin writes the group's settings
// by hand: nobody takes them, whatever role the member list told of him.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/groups/group_app_e2e_fixture.h"
#include "app/groups/group_typing_store.h"
#include "internal/json/nested_document.h"
#include "testing/service/service_core.h"

namespace kandro::groups {
namespace {

using nlohmann::json;
using testing::GroupAppE2eFixture;
using testing::wait;

constexpr size_t kHostileDepth = 50'000;
constexpr uint16_t kHello = 8, kAuth = 9, kGroupMessage = 113, kGroupTyping = 114;

// A connection whose frames are written by hand, as a modified app would
// write them. What the service answers it is not read.
class HandWrittenConnection : public kandro::testing::Session {
 public:
  explicit HandWrittenConnection(kandro::testing::ServiceCore& core) : core_(core) {}
  uint64_t id() const override { return uint64_t{1} << 40; }
  void sendFrame(std::vector<uint8_t>) override {}

  void send(uint16_t type, std::string_view payload) {
    (void)core_.onMessage(*this, kandro::testing::encodeFrame(type, 0, 0, payload));
  }

 private:
  kandro::testing::ServiceCore& core_;
};

class GroupHostileE2eTest : public GroupAppE2eFixture {
 protected:
  // Bob's second connection, signed in with his token.
  std::shared_ptr<HandWrittenConnection> signInBobByHand() {
    auto c = std::make_shared<HandWrittenConnection>(service_->core());
    service_->core().onOpen(c, "ws");
    c->send(kHello, R"({"app_state":"foreground","features":["groups"],"version":1})");
    c->send(kAuth, json{{"token", "tok-b"}, {"user_id", ""}}.dump());
    return c;
  }

  static std::vector<std::string> texts(store::StorageService& storage, const std::string& room) {
    std::vector<std::string> out;
    store::ChatPtr chat = storage.chats().chat(room);
    if (!chat) return out;
    for (const auto& m : storage.messages().messages(chat->id(), std::nullopt, 100)) {
      out.push_back(m->body().value_or(""));
    }
    return out;
  }

  // Whether bob's "after", sent behind the hand-written messages, is stored
  // in `room`: what came before it was handled.
  static bool hasAfter(store::StorageService& storage, const std::string& room) {
    const std::vector<std::string> all = texts(storage, room);
    return std::find(all.begin(), all.end(), "after") != all.end();
  }

  // The rows and events stored under the hand-written messages' ids.
  static size_t deepRecords(store::StorageService& storage, const std::string& room) {
    size_t n = 0;
    store::ChatPtr chat = storage.chats().chat(room);
    for (const char* kind : kKinds) {
      const std::string id = std::string("deep-") + kind;
      if (chat && storage.messages().message(chat->id(), id)) ++n;
    }
    for (const store::EventPtr& e : storage.events().events(room)) {
      if (e->eventId().starts_with("deep-")) ++n;
    }
    return n;
  }

  static constexpr const char* kKinds[] = {"edit", "post", "vote", "meta_changed"};
};

TEST_F(GroupHostileE2eTest, DeeplyNestedGroupTrafficIsDroppedAndTheAppStartsAgain) {
  const std::string room = createTrip();
  ASSERT_FALSE(room.empty());
  const std::optional<std::int64_t> cursorBefore = storage_.chats().chat(room)->cursorSeq();

  auto bob = signInBobByHand();
  const std::string body = kandro::json::nestedObject(kHostileDepth);
  for (const char* kind : kKinds) {
    const json header = {{"message_id", std::string("deep-") + kind}, {"to", room}, {"kind", kind}};
    bob->send(kGroupMessage, header.dump() + '\x1e' + body);
  }
  const std::string deepText = R"({"actions":)" + body + R"(,"text":"t"})";
  bob->send(kGroupMessage,
            json{{"message_id", "hostile-text"}, {"to", room}}.dump() + '\x1e' + deepText);
  // The service passes on only the state of typing, as a text; the frame of
  // a service that passed it on as it came.
  ASSERT_EQ(service_->core().sendRaw(
                "alice", kGroupTyping,
                R"({"room_id":")" + room + R"(","from":"carol","state":)" + body + "}"),
            1u);
  ASSERT_EQ(service_->core().sendRaw(
                "alice", kGroupTyping,
                json{{"room_id", room}, {"from", "bob"}, {"state", "typing"}}.dump()),
            1u);
  ASSERT_TRUE(bob_.client->messages().sendFormattedMessage(room, "", "after", "").has_value());

  ASSERT_TRUE(wait([&] { return hasAfter(storage_, room) && hasAfter(carol_.storage, room); }));
  ASSERT_TRUE(wait([&] {
    return groups_->typingSource()->typingText(room, [](auto& id) {
      return QString::fromStdString(id);
    }) == QString("bob is typing\u2026");
  }));
  for (store::StorageService* storage : {&storage_, &carol_.storage}) {
    EXPECT_EQ(deepRecords(*storage, room), 0u);
    EXPECT_EQ(storage->chats().chat(room)->title(), "Trip");
    // Kept as it came, unless the SDK refused the frame before it reached
    // the app.
    if (store::MessagePtr text =
            storage->messages().message(storage->chats().chat(room)->id(), "hostile-text")) {
      EXPECT_TRUE(text->body() == deepText) << "not kept as the text it came as";
    }
  }

  // As a crash on the first of them left it: the cursor before them, so the
  // next start pages them in again.
  storage_.chats().chat(room)->setCursorSeq(cursorBefore);
  storage_.saveChanges();
  restartApp();
  ASSERT_FALSE(HasFatalFailure());
  bool refreshed = false;
  groups_->sync().refreshList([&] { refreshed = true; });
  ASSERT_TRUE(wait([&] { return refreshed; }));
  ASSERT_TRUE(storage_.chats().chat(room));
  EXPECT_GT(storage_.chats().chat(room)->cursorSeq().value_or(0), cursorBefore.value_or(0));
  EXPECT_TRUE(hasAfter(storage_, room));
  EXPECT_EQ(deepRecords(storage_, room), 0u);
  if (store::MessagePtr text =
          storage_.messages().message(storage_.chats().chat(room)->id(), "hostile-text")) {
    EXPECT_TRUE(text->body() == deepText) << "not kept as the text it came as";
  }
  EXPECT_EQ(storage_.chats().chat(room)->title(), "Trip");
}

// The service passes a member's settings changes on as he wrote them: only
// the app tells that bob, a member and no admin, changes nothing, also once
// the member list has told it bob's role.
TEST_F(GroupHostileE2eTest, SettingsWrittenByAMemberChangeNothing) {
  const std::string room = createTrip();
  ASSERT_FALSE(room.empty());
  for (GroupService* groups : {groups_.get(), carol_.groups.get()}) {
    bool listed = false;
    groups->management().loadMembers(room, std::nullopt,
                                     [&](std::optional<GroupMemberPage> page, GroupFailure) {
                                       listed = page && page->members.size() == 3;
                                     });
    ASSERT_TRUE(wait([&] { return listed; }));
  }
  const std::optional<std::string> addBy = storage_.chats().chat(room)->groupAddBy();

  auto bob = signInBobByHand();
  const json changes[] = {
      {{"name", "Taken over"}},
      {{"add_by", addBy == std::optional<std::string>("members") ? "admins" : "members"}},
  };
  int n = 0;
  for (const json& body : changes) {
    const json header = {
        {"message_id", "settings-" + std::to_string(n++)}, {"to", room}, {"kind", "meta_changed"}};
    bob->send(kGroupMessage, header.dump() + '\x1e' + body.dump());
  }
  ASSERT_TRUE(bob_.client->messages().sendFormattedMessage(room, "", "after", "").has_value());
  ASSERT_TRUE(wait([&] { return hasAfter(storage_, room) && hasAfter(carol_.storage, room); }));
  for (store::StorageService* storage : {&storage_, &carol_.storage}) {
    EXPECT_EQ(storage->chats().chat(room)->title(), "Trip");
    EXPECT_EQ(storage->chats().chat(room)->groupAddBy(), addBy);
  }
}

}  // namespace
}  // namespace kandro::groups
