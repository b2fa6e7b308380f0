// The eighteen schema versions: identifiers, models lists, what each stage
// changes, and the nested enums of the message copies.
#include "app/store/schema_history.h"

#include <gtest/gtest.h>

#include <array>

#include "app/store/call_history_entry.h"
#include "app/store/chat.h"
#include "app/store/chat_message.h"
#include "app/store/contact.h"
#include "app/store/message_event.h"
#include "app/store/migration_plan.h"
#include "app/store/post_attachment.h"

namespace kandro::store {
namespace {

// "Entity:columns" for each model of a version, in list order.
std::string describeModels(const SchemaVersion& v) {
  std::string out;
  for (const EntityInfo* e : v.entities) {
    out += (out.empty() ? "" : " ") + e->name + ":" + std::to_string(e->columns.size());
  }
  return out;
}

TEST(SchemaHistory, VersionsListTheirModelsInOrder) {
  const std::array<const char*, 18> expected{{
      "Chat:6 KandroChatMessage:12 Contact:13",
      "Chat:7 KandroChatMessage:12 Contact:13",
      "Chat:8 KandroChatMessage:12 Contact:13",
      "Chat:8 KandroChatMessage:12 Contact:13 CallHistoryEntry:8",
      "Chat:8 KandroChatMessage:16 Contact:13 CallHistoryEntry:8",
      "Chat:8 KandroChatMessage:18 Contact:13 CallHistoryEntry:8",
      "Chat:8 KandroChatMessage:18 Contact:15 CallHistoryEntry:8",
      "Chat:8 KandroChatMessage:19 Contact:15 CallHistoryEntry:8 MessageEvent:10",
      "Chat:8 KandroChatMessage:20 Contact:15 CallHistoryEntry:8 MessageEvent:11",
      "Chat:8 KandroChatMessage:27 Contact:15 CallHistoryEntry:8 MessageEvent:11",
      "Chat:8 KandroChatMessage:28 Contact:15 CallHistoryEntry:8 MessageEvent:11",
      "Chat:22 KandroChatMessage:39 Contact:15 CallHistoryEntry:8 MessageEvent:11 "
      "PostAttachment:14",
      "Chat:22 KandroChatMessage:42 Contact:15 CallHistoryEntry:8 MessageEvent:12 "
      "PostAttachment:14",
      "Chat:22 KandroChatMessage:42 Contact:15 CallHistoryEntry:8 MessageEvent:13 "
      "PostAttachment:14",
      "Chat:22 KandroChatMessage:42 Contact:15 CallHistoryEntry:8 MessageEvent:13 "
      "PostAttachment:14",
      "Chat:22 KandroChatMessage:43 Contact:15 CallHistoryEntry:8 MessageEvent:13 "
      "PostAttachment:14",
      "Chat:22 KandroChatMessage:44 Contact:15 CallHistoryEntry:8 MessageEvent:13 "
      "PostAttachment:14",
      "Chat:22 KandroChatMessage:45 Contact:15 CallHistoryEntry:8 MessageEvent:13 "
      "PostAttachment:14",
  }};
  for (int n = 1; n <= 18; ++n) {
    SCOPED_TRACE(n);
    const SchemaVersion& v = chatSchema(n);
    EXPECT_EQ(v.version, n);
    EXPECT_EQ(v.identifier(), std::to_string(n) + ".0.0");
    EXPECT_EQ(describeModels(v), expected[static_cast<std::size_t>(n - 1)]);
  }
}

TEST(SchemaHistory, VersionsShareTheCopiesTheyList) {
  EXPECT_EQ(chatSchema(2).entities[2], &ChatSchemaV6::contact());
  EXPECT_EQ(chatSchema(4).entities[1], &ChatSchemaV1::kandroChatMessage());
  EXPECT_EQ(chatSchema(6).entities[1], &ChatSchemaV7::kandroChatMessage());
  EXPECT_EQ(chatSchema(9).entities[4], &ChatSchemaV12::messageEvent());
  EXPECT_EQ(chatSchema(11).entities[0], &ChatSchemaV3::chat());
  EXPECT_EQ(chatSchema(13).entities[1], &ChatSchemaV14::kandroChatMessage());
  EXPECT_EQ(chatSchema(14).entities[4], &MessageEvent::entity());
  const std::vector<const EntityInfo*> live{&Chat::entity(),         &KandroChatMessage::entity(),
                                            &Contact::entity(),      &CallHistoryEntry::entity(),
                                            &MessageEvent::entity(), &PostAttachment::entity()};
  EXPECT_EQ(chatSchema(18).entities, live);
}

TEST(SchemaHistory, ThePlanStepsThroughEveryVersionOnce) {
  const auto& schemas = ChatMigrationPlan::schemas();
  const auto& stages = ChatMigrationPlan::stages();
  ASSERT_EQ(schemas.size(), 18u);
  ASSERT_EQ(stages.size(), 17u);
  for (int k = 1; k <= 17; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(schemas[static_cast<std::size_t>(k - 1)], &chatSchema(k));
    EXPECT_EQ(stages[static_cast<std::size_t>(k - 1)].fromVersion->version, k);
    EXPECT_EQ(stages[static_cast<std::size_t>(k - 1)].toVersion->version, k + 1);
  }
}

bool sameColumn(const ColumnInfo& a, const ColumnInfo& b) {
  return a.name == b.name && a.type == b.type && a.nullable == b.nullable;
}

bool declaresIndex(const EntityInfo& e) {
  for (const IndexInfo& i : e.indexes) {
    if (i.columns == std::vector<std::string>{"chatId", "timestamp"}) return true;
  }
  return false;
}

// What a stage changes, as "+Model" for an added model, "Model+col" for an
// appended column (with "=default" when it has one) and "Model+index" for the
// message index; it also checks that nothing else changes.
std::string describeStage(const MigrationStage& s) {
  std::string out;
  const auto add = [&out](const std::string& part) { out += (out.empty() ? "" : " ") + part; };
  for (const EntityInfo* to : s.toVersion->entities) {
    const EntityInfo* from = nullptr;
    for (const EntityInfo* e : s.fromVersion->entities) {
      if (e->name == to->name) from = e;
    }
    if (from == nullptr) {
      add("+" + to->name);
      continue;
    }
    EXPECT_LE(from->columns.size(), to->columns.size()) << to->name;
    for (std::size_t i = 0; i < to->columns.size(); ++i) {
      const ColumnInfo& c = to->columns[i];
      if (i < from->columns.size()) {
        EXPECT_TRUE(sameColumn(from->columns[i], c)) << to->name << "." << c.name;
        continue;
      }
      std::string part = to->name + "+" + c.name;
      if (c.defaultValue) {
        const Value& d = *c.defaultValue;
        part += "=" + (std::holds_alternative<std::string>(d)
                           ? std::get<std::string>(d)
                           : std::to_string(std::get<std::int64_t>(d)));
      }
      // Carried rows must read a value the app accepts: empty, or the default.
      EXPECT_TRUE(c.nullable || c.defaultValue) << to->name << "." << c.name;
      add(part);
    }
    if (!declaresIndex(*from) && declaresIndex(*to)) add(to->name + "+index");
    EXPECT_FALSE(declaresIndex(*from) && !declaresIndex(*to)) << to->name;
  }
  for (const EntityInfo* e : s.fromVersion->entities) {
    bool kept = false;
    for (const EntityInfo* t : s.toVersion->entities) kept = kept || t->name == e->name;
    EXPECT_TRUE(kept) << "stage drops " << e->name;
  }
  return out;
}

TEST(SchemaHistory, EachStageOnlyAppends) {
  const char* const msg = "KandroChatMessage+";
  const std::array<std::string, 17> expected{{
      "Chat+unreadCount=0",
      "Chat+isMuted=0",
      "+CallHistoryEntry",
      std::string(msg) + "messageId " + msg + "forwardedOriginalMessageId " + msg +
          "forwardedOriginalSenderId " + msg + "forwardedOriginalSenderName",
      std::string(msg) + "forwardedBatchId " + msg + "forwardedOriginalTimestamp",
      "Contact+syncUpdatedAt Contact+syncPending",
      std::string(msg) + "editedAt +MessageEvent",
      std::string(msg) + "pendingSince MessageEvent+targetTimestamp",
      std::string(msg) + "mediaType " + msg + "mediaMime " + msg + "mediaWidth " + msg +
          "mediaHeight " + msg + "mediaDurationMs " + msg + "mediaThumb " + msg + "mediaExpiresAt",
      std::string(msg) + "quotedJSON",
      "Chat+kindRaw=direct Chat+groupRole Chat+groupDesc Chat+groupMembers Chat+groupAccess "
      "Chat+groupAddBy Chat+groupForward Chat+groupOwner Chat+groupNotify Chat+groupState "
      "Chat+cursorSeq Chat+cursorStream Chat+historyBefore Chat+historyDone " +
          std::string(msg) + "seq " + msg + "entitiesJSON " + msg + "mediaSpoiler " + msg +
          "mediaStore " + msg + "systemKind " + msg + "forwardedOriginalChatId " + msg +
          "forwardedOriginalChatName " + msg + "pointerState " + msg + "pointerJSON " + msg +
          "reactionCountsJSON " + msg + "myReactionsJSON +PostAttachment",
      std::string(msg) + "pollJSON " + msg + "voteCountsJSON " + msg +
          "myVotesJSON MessageEvent+entitiesJSON",
      "MessageEvent+mediaJSON",
      "KandroChatMessage+index",
      std::string(msg) + "sealedMediaJSON",
      std::string(msg) + "sendFailure",
      std::string(msg) + "actionsJSON",
  }};
  const auto& stages = ChatMigrationPlan::stages();
  for (std::size_t k = 0; k < stages.size(); ++k) {
    SCOPED_TRACE("stage " + std::to_string(k + 1));
    EXPECT_EQ(describeStage(stages[k]), expected[k]);
  }
}

TEST(SchemaHistory, MessageEnumsKnowTheRawTextsOfTheirVersion) {
  struct Case {
    int version;
    const char* raw;
    std::optional<std::size_t> kind;
  };
  const std::array<Case, 10> kinds{{
      {1, "text", 0},
      {1, "fileReady", 2},
      {9, "media", std::nullopt},
      {10, "media", 3},
      {11, "post", std::nullopt},
      {12, "post", 4},
      {17, "system", 5},
      {18, "Post", std::nullopt},
      {16, "", std::nullopt},
      {14, "text ", std::nullopt},
  }};
  for (const Case& c : kinds) {
    SCOPED_TRACE(std::string(c.raw) + " at " + std::to_string(c.version));
    EXPECT_EQ(caseFromRawValue(messageEnums(c.version).messageKinds, c.raw), c.kind);
  }
  const std::array<Case, 4> states{{
      {1, "idle", 0},
      {17, "done", 3},
      {8, "Done", std::nullopt},
      {12, "", std::nullopt},
  }};
  for (const Case& c : states) {
    SCOPED_TRACE(std::string(c.raw) + " at " + std::to_string(c.version));
    EXPECT_EQ(caseFromRawValue(messageEnums(c.version).fileStates, c.raw), c.kind);
  }
  // The live model knows the same texts as the last version.
  const auto& latest = messageEnums(18);
  for (std::size_t i = 0; i < latest.messageKinds.size(); ++i) {
    auto kind = KandroChatMessage::messageKindFromRaw(latest.messageKinds[i]);
    ASSERT_TRUE(kind.has_value());
    EXPECT_EQ(static_cast<std::size_t>(*kind), i);
  }
}

}  // namespace
}  // namespace kandro::store
