#include <array>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/chat/chat_rows_test_support.h"
#include "app/store/model_context.h"

namespace kandro::chat {
namespace {

using nlohmann::json;
using store::KandroChatMessage;
using MessageKind = KandroChatMessage::MessageKind;
using testing::drainEvents;
using testing::waitUntil;

using ActionsTest = testing::ChatRowsTest;

TEST_F(ActionsTest, UpEditsTheNewestEditableOfTheThirtyNewestRows) {
  struct Case {
    const char* name;
    int incomingAfter;  // rows of the peer after the own editable one
    bool found;
  };
  const std::array<Case, 3> cases{{
      {"the newest row", 0, true},
      {"the 30th row from the end", 29, true},
      {"the 31st row from the end", 30, false},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<store::Uuid> rows;
    // An own message too old to edit, then the editable one, then the peer's.
    rows.push_back(add(MessageKind::text, true, "old", 3 * 24 * 3600.0)->id());
    const store::Uuid own = add(MessageKind::text, true, "own", 60)->id();
    rows.push_back(own);
    for (int i = 0; i < c.incomingAfter; ++i) {
      rows.push_back(add(MessageKind::text, false, "in" + std::to_string(i), 30)->id());
    }
    const auto got = vm_->actions().lastEditableMessage(rows, false);
    EXPECT_EQ(got.has_value(), c.found);
    if (got) {
      EXPECT_EQ(*got, own);
    }
  }
  // A row whose stored message is gone is passed over.
  const store::Uuid own = add(MessageKind::text, true, "kept", 60)->id();
  EXPECT_EQ(vm_->actions().lastEditableMessage({own, store::Uuid::random()}, false), own);
}

TEST_F(ActionsTest, EditsFollowTheTimeAndOwnershipRule) {
  struct Case {
    const char* name;
    MessageKind kind;
    bool outgoing;
    double age;
    std::string text;
    std::optional<std::vector<TextEntity>> entities;
    bool admin;
    std::optional<std::string> expectedCall;  // without the wire id
  };
  const std::array<Case, 8> cases{{
      {"plain edit", MessageKind::text, true, 10, "  changed \n", std::nullopt, false,
       "edit|bob|W|changed"},
      {"whitespace only", MessageKind::text, true, 10, "  ", std::nullopt, false, std::nullopt},
      {"unchanged", MessageKind::text, true, 10, "hello", std::nullopt, false, std::nullopt},
      {"formatting removed", MessageKind::text, true, 10, "hello", std::vector<TextEntity>{}, false,
       std::nullopt},
      {"formatting added", MessageKind::text, true, 10, "hello",
       std::vector<TextEntity>{{"bold", 0, 5, {}}}, false,
       "formattedEdit|bob|W|hello|" + entitiesJSON({{"bold", 0, 5, {}}})},
      {"too old", MessageKind::text, true, 86401, "late", std::nullopt, false, std::nullopt},
      {"incoming", MessageKind::text, false, 10, "theirs", std::nullopt, false, std::nullopt},
      {"admin edits an old incoming one", MessageKind::text, false, 90000, "moderated",
       std::nullopt, true, "edit|bob|W|moderated"},
  }};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string wire = "w" + std::to_string(n++);
    auto row = add(c.kind, c.outgoing, wire, c.age);
    const auto before = actionCalls().size();
    vm_->actions().editMessage(row, c.text, c.entities, "bob", c.admin);
    if (!c.expectedCall) {
      drainEvents();
      EXPECT_EQ(actionCalls().size(), before);
      EXPECT_EQ(row->body(), "hello");
      continue;
    }
    std::string expected = *c.expectedCall;
    expected.replace(expected.find("|W|"), 3, "|" + wire + "|");
    ASSERT_TRUE(
        waitUntil([&] { return !storage_.events().events(store::TargetMessageId{wire}).empty(); }));
    EXPECT_EQ(actionCalls().back(), expected);
    const auto events = storage_.events().events(store::TargetMessageId{wire});
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]->kind(), "edit");
    EXPECT_EQ(events[0]->senderKandroId(), "amy");
    // The store shows an edit on an incoming row only when its author made it.
    if (c.outgoing) {
      EXPECT_EQ(row->body(), events[0]->text());
      EXPECT_TRUE(row->editedAt().has_value());
    }
  }
}

TEST_F(ActionsTest, FormattingRemovalSendsAnEmptyEntityList) {
  auto row = add(MessageKind::text, true, "wf");
  row->setEntitiesJSON(entitiesJSON({{"bold", 0, 5, {}}}));
  (void)context_->save();
  vm_->actions().editMessage(row, "hello", std::vector<TextEntity>{}, "bob", false);
  ASSERT_TRUE(waitUntil([&] { return row->editedAt().has_value(); }));
  EXPECT_EQ(actionCalls().back(), "formattedEdit|bob|wf|hello|");
  EXPECT_FALSE(
      storage_.events().events(store::TargetMessageId{"wf"})[0]->entitiesJSON().has_value());
}

TEST_F(ActionsTest, ReactionsToggleAndStopAtThree) {
  auto incoming = add(MessageKind::text, false, "wr");
  auto react = [&](const std::string& emoji) {
    const auto before = storage_.events().events(store::TargetMessageId{"wr"}).size();
    vm_->actions().toggleReaction(emoji, "wr", "bob");
    return waitUntil([&] {
      return storage_.events().events(store::TargetMessageId{"wr"}).size() == before + 1;
    });
  };
  ASSERT_TRUE(react("👍"));
  EXPECT_EQ(actionCalls().back(), "reaction|bob|wr|👍|0|1");
  ASSERT_TRUE(react("👍"));
  EXPECT_EQ(actionCalls().back(), "reaction|bob|wr|👍|1|1");
  ASSERT_TRUE(react("🔥"));
  ASSERT_TRUE(react("😀"));
  ASSERT_TRUE(react("🎉"));
  const auto count = actionCalls().size();
  vm_->actions().toggleReaction("🚀", "wr", "bob");  // a fourth
  vm_->actions().toggleReaction("a", "wr", "bob");  // not an emoji
  drainEvents();
  EXPECT_EQ(actionCalls().size(), count);
  ASSERT_TRUE(react("🔥"));  // removing still works
  EXPECT_EQ(actionCalls().back(), "reaction|bob|wr|🔥|1|1");
  vm_->actions().toggleReaction("👍", "not-stored", "bob");
  EXPECT_EQ(callsAfterConnect(count + 2).back(), "reaction|bob|not-stored|👍|0|0");
}

TEST_F(ActionsTest, DirectDeletionsByScopeAndWireId) {
  struct Case {
    const char* name;
    std::optional<std::string> wireId;
    std::optional<std::string> fileId;
    std::optional<std::string> sealed;
    const char* scope;
    bool result;
    bool deleted;
    std::optional<std::string> call;
  };
  const std::string photo = R"({"file_id":"f","type":"photo"})";
  const std::array<Case, 6> cases{{
      {"never acknowledged, for me", std::nullopt, std::nullopt, std::nullopt, "for_me", true, true,
       std::nullopt},
      {"never acknowledged, for everyone", std::nullopt, std::nullopt, std::nullopt, "for_everyone",
       false, false, std::nullopt},
      {"text for everyone", "wd", std::nullopt, std::nullopt, "for_everyone", true, true,
       "delete|bob|wd|for_everyone"},
      // A direct message deleted for me goes from the service for me alone.
      {"text for me", "wm", std::nullopt, std::nullopt, "for_me", true, true,
       "delete|bob|wm|for_me"},
      {"own sealed upload for everyone", std::nullopt, "upload-1234", photo, "for_everyone", true,
       true, "deleteMedia|bob|1234|for_everyone|photo"},
      {"own sealed upload for me", std::nullopt, "upload-5678", photo, "for_me", true, true,
       "delete|bob|5678|for_me"},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto row = add(MessageKind::text, true, c.wireId);
    row->setFileId(c.fileId);
    row->setSealedMediaJSON(c.sealed);
    (void)context_->save();
    const auto before = actionCalls().size();
    EXPECT_EQ(vm_->actions().deleteMessage(row, c.scope, "bob"), c.result);
    EXPECT_EQ(storage_.messages().messages(std::set<store::Uuid>{row->id()}).empty(), c.deleted);
    if (c.call) {
      EXPECT_EQ(actionCalls().back(), *c.call);
    } else {
      EXPECT_EQ(actionCalls().size(), before);
    }
  }
}

TEST_F(ActionsTest, DirectDeletionKeepsReactionsButDropsReceipts) {
  auto row = add(MessageKind::text, true, "wk");
  for (const char* kind : {"receipt", "reaction"}) {
    storage_.events().insertEventIfNew(store::MessageEvent::make("bob", kind, "wk", "bob", kind,
                                                                 "read", "👍", false, store::now()));
  }
  (void)context_->save();
  EXPECT_TRUE(vm_->actions().deleteMessage(row, "for_me", "bob"));
  const auto left = storage_.events().events(store::TargetMessageId{"wk"});
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0]->kind(), "reaction");
}

TEST_F(ActionsTest, GroupDeletionSendsWireIdsInOrderAndStoresTombstones) {
  auto group = storage_.chats().ensureChat("room-1");
  std::vector<store::MessagePtr> rows;
  for (const auto& wire : {std::optional<std::string>("g1"), std::optional<std::string>(),
                           std::optional<std::string>("g3")}) {
    auto row = KandroChatMessage::make(store::Uuid::random(), group->id(), MessageKind::text, "bob",
                                       false, KandroChatMessage::FileState::idle, store::now());
    row->setMessageId(wire);
    (void)storage_.messages().insertMessage(row, *group, true);
    rows.push_back(row);
  }
  vm_->actions().deleteGroupMessages(rows, true, "room-1");
  const auto calls = callsAfterConnect(2);
  EXPECT_EQ(calls, (std::vector<std::string>{"deleteGroup|room-1|g1", "deleteGroup|room-1|g3"}));
  EXPECT_TRUE(storage_.messages().messages(group->id(), std::nullopt, 10).empty());
  std::set<std::string> tombstones;
  for (const auto& e : storage_.events().events(std::string("room-1"))) {
    if (e->kind() == "delete") tombstones.insert(e->eventId());
  }
  EXPECT_TRUE(tombstones.count("g1") == 1 && tombstones.count("g3") == 1);
}

// Deleted for me, group messages leave this device only: nothing goes to
// the service, and the row the service knew leaves a tombstone of a local
// deletion.
TEST_F(ActionsTest, GroupDeletionForMeSendsNothing) {
  auto group = storage_.chats().ensureChat("room-1");
  std::vector<store::MessagePtr> mine;
  for (const auto& wire : {std::optional<std::string>("g1"), std::optional<std::string>()}) {
    auto row = KandroChatMessage::make(store::Uuid::random(), group->id(), MessageKind::text, "bob",
                                       false, KandroChatMessage::FileState::idle, store::now());
    row->setMessageId(wire);
    (void)storage_.messages().insertMessage(row, *group, true);
    mine.push_back(row);
  }
  auto everyone =
      KandroChatMessage::make(store::Uuid::random(), group->id(), MessageKind::text, "bob", false,
                              KandroChatMessage::FileState::idle, store::now());
  everyone->setMessageId(std::string("g3"));
  (void)storage_.messages().insertMessage(everyone, *group, true);

  vm_->actions().deleteGroupMessages(mine, false, "room-1");
  EXPECT_EQ(storage_.messages().messages(group->id(), std::nullopt, 10).size(), 1u);
  std::map<std::string, std::optional<std::string>> tombstones;
  for (const auto& e : storage_.events().events(std::string("room-1"))) {
    if (e->kind() == "delete") tombstones[e->eventId()] = e->text();
  }
  // A row without a wire id has nothing a tombstone could name.
  EXPECT_EQ(tombstones, (std::map<std::string, std::optional<std::string>>{{"g1", "local"}}));
  // A deletion for everyone after it is the only one the service hears of.
  // The sends run on the view model's pool, in any order: its end waits
  // for each of them.
  vm_->actions().deleteGroupMessages({everyone}, true, "room-1");
  (void)callsAfterConnect(1);
  vm_.reset();
  std::vector<std::string> deletions;
  for (const std::string& call : actionCalls()) {
    if (call.starts_with("deleteGroup|")) deletions.push_back(call);
  }
  EXPECT_EQ(deletions, std::vector<std::string>{"deleteGroup|room-1|g3"});
}

TEST_F(ActionsTest, ClearingKeepsOrDropsTheChat) {
  add(MessageKind::text, true, "c1");
  vm_->actions().clearChatHistory(chat_, "for_both");
  EXPECT_TRUE(storage_.chats().chat(std::string("bob")));
  EXPECT_TRUE(storage_.messages().messages(chat_->id(), std::nullopt, 10).empty());
  EXPECT_EQ(actionCalls().back(), "clear|bob|for_both");
  vm_->actions().clearChat(chat_, "delete_for_me");
  EXPECT_FALSE(storage_.chats().chat(std::string("bob")));
  EXPECT_EQ(actionCalls().back(), "clear|bob|delete_for_me");
}

TEST_F(ActionsTest, ForwardSendsTextsInOriginalOrderUnderOneBatch) {
  auto late = add(MessageKind::text, false, "f-late", 5, "second");
  auto early = add(MessageKind::text, false, std::nullopt, 50, "first");
  auto reforward = add(MessageKind::text, true, "f-re", 1, "zeroth");
  reforward->setForwardedOriginalMessageId("orig");
  reforward->setForwardedOriginalSenderId("carol");
  reforward->setForwardedOriginalSenderName("Carol");
  reforward->setForwardedOriginalTimestamp(store::dateFromSeconds(1000));
  auto noBody = add(MessageKind::text, false, "f-none");
  noBody->setBody(std::nullopt);
  (void)context_->save();

  vm_->actions().forward({late, early, reforward, noBody}, "dave",
                         [](const std::string& id) -> std::optional<std::string> {
                           return id == "bob" ? std::optional<std::string>("Bob") : std::nullopt;
                         });
  const auto calls = callsAfterConnect(3);
  ASSERT_EQ(calls.size(), 3u);
  std::vector<json> forwards;
  for (const auto& c : calls) {
    const auto parts = QString::fromStdString(c).split('|');
    forwards.push_back(json::parse(parts[2].toStdString()));
  }
  EXPECT_EQ(forwards[0]["forward"]["original_message_id"], "orig");
  EXPECT_EQ(forwards[0]["forward"]["original_sender_name"], "Carol");
  EXPECT_EQ(forwards[0]["forward"]["original_ts"], 1000000);
  EXPECT_EQ(forwards[1]["text"], "first");
  EXPECT_EQ(forwards[1]["forward"]["original_message_id"],
            QString::fromStdString(early->id().toString()).toUpper().toStdString());
  EXPECT_EQ(forwards[1]["forward"]["original_sender_name"], "Bob");
  EXPECT_EQ(forwards[2]["text"], "second");
  const auto batch = forwards[0]["forward"]["batch_id"];
  EXPECT_EQ(batch.get<std::string>().size(), 36u);
  EXPECT_EQ(forwards[1]["forward"]["batch_id"], batch);
  EXPECT_EQ(forwards[2]["forward"]["batch_id"], batch);
  auto dave = storage_.chats().chat(std::string("dave"));
  ASSERT_TRUE(dave);
  for (const auto& row : storage_.messages().messages(dave->id(), std::nullopt, 10)) {
    EXPECT_FALSE(row->entitiesJSON().has_value());
    EXPECT_EQ(row->forwardedBatchId(), batch.get<std::string>());
  }
}

}  // namespace
}  // namespace kandro::chat
