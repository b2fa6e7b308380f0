// How the rows of a chat become list entries: runs of one forward batch turn
// into one entry, in origin-date order, identified by the row that joined
// last.
#include "app/chat/history/chat_list_entry.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>

namespace kandro::chat {
namespace {

using store::UIChatMessage;

// Rows named by one letter and digit; the letter is the batch ("M" none).
struct Rows {
  std::map<std::string, UIChatMessage> byName;

  const UIChatMessage& operator[](const std::string& name) {
    auto [it, made] = byName.try_emplace(name);
    if (made) {
      it->second.id = store::Uuid::random();
      it->second.kind = UIChatMessage::Text{"bob", name};
      if (name[0] != 'M') it->second.forwardBatchId = std::string(1, name[0]);
    }
    return it->second;
  }
  void setOrigin(const std::string& name, double seconds) {
    (void)(*this)[name];
    byName[name].forwardedOriginalDate = store::dateFromSeconds(seconds);
  }
  std::string nameOf(const store::Uuid& id) const {
    for (const auto& [name, row] : byName) {
      if (row.id == id) return name;
    }
    return "?";
  }
  // "[A1 A2]@A2 M1" : each entry's rows and, for a batch, its identity.
  std::string describe(const std::vector<ChatListEntry>& entries) const {
    std::string out;
    for (const ChatListEntry& e : entries) {
      if (!out.empty()) out += ' ';
      if (!e.isBatch()) {
        out += nameOf(e.id());
        continue;
      }
      out += '[';
      for (const auto& r : e.batchRows()) out += (out.back() == '[' ? "" : " ") + nameOf(r.id);
      out += "]@" + nameOf(e.id());
    }
    return out;
  }
};

struct GroupCase {
  const char* name;
  std::vector<std::string> input;
  std::string expected;
};

TEST(ChatListEntry, GroupsRunsOfOneBatch) {
  const std::array<GroupCase, 7> cases{{
      {"empty", {}, ""},
      {"no batches", {"M1", "M2", "M3"}, "M1 M2 M3"},
      {"a batch of one between messages", {"M1", "A1", "M2"}, "M1 [A1]@A1 M2"},
      {"two batches in a row", {"A1", "A2", "B1"}, "[A1 A2]@A2 [B1]@B1"},
      {"A1 B1 A2", {"A1", "B1", "A2"}, "[A1]@A1 [B1]@B1 [A2]@A2"},
      {"A1 M A2", {"A1", "M1", "A2"}, "[A1]@A1 M1 [A2]@A2"},
      {"one more row moves the identity", {"M1", "A1", "A2", "A3"}, "M1 [A1 A2 A3]@A3"},
  }};
  for (const GroupCase& c : cases) {
    SCOPED_TRACE(c.name);
    Rows rows;
    std::vector<UIChatMessage> input;
    for (const auto& n : c.input) input.push_back(rows[n]);
    EXPECT_EQ(rows.describe(ChatListEntry::entries(input)), c.expected);
  }
}

TEST(ChatListEntry, SortsABatchByOriginDateAndKeepsTheLastJoinedAsIdentity) {
  Rows rows;
  rows.setOrigin("A1", 1002 * 60);  // 10:02
  rows["A2"];                       // no origin date
  rows.setOrigin("A3", 1001 * 60);  // 10:01, joins last
  rows.setOrigin("A4", 1001 * 60);  // equal dates keep their input order
  rows.setOrigin("A5", 1001 * 60);
  EXPECT_EQ(rows.describe(ChatListEntry::entries({rows["A1"], rows["A2"], rows["A3"]})),
            "[A2 A3 A1]@A3");
  EXPECT_EQ(rows.describe(ChatListEntry::entries({rows["A5"], rows["A4"]})), "[A5 A4]@A4");
  const auto entries = ChatListEntry::entries({rows["A1"], rows["A2"], rows["A3"]});
  EXPECT_EQ(entries[0].identityRow().id, rows["A3"].id);
  EXPECT_TRUE(entries[0].holds(rows["A1"].id));
  EXPECT_FALSE(entries[0].holds(rows["A4"].id));
}

TEST(ChatListEntry, EqualityTellsKindsRowsAndAnchorsApart) {
  Rows rows;
  const UIChatMessage& a1 = rows["A1"];
  const UIChatMessage& a2 = rows["A2"];
  const ChatListEntry message{a1};
  const ChatListEntry single{ChatListEntry::ForwardBatch{{a1}, a1.id}};
  EXPECT_NE(message, single);
  EXPECT_EQ(message.id(), single.id());
  const ChatListEntry atA1{ChatListEntry::ForwardBatch{{a1, a2}, a1.id}};
  const ChatListEntry atA2{ChatListEntry::ForwardBatch{{a1, a2}, a2.id}};
  EXPECT_NE(atA1, atA2);
  UIChatMessage edited = a2;
  edited.isEdited = true;
  EXPECT_NE(atA2, (ChatListEntry{ChatListEntry::ForwardBatch{{a1, edited}, a2.id}}));
  EXPECT_EQ(atA2, (ChatListEntry{ChatListEntry::ForwardBatch{{a1, a2}, a2.id}}));
}

}  // namespace
}  // namespace kandro::chat
