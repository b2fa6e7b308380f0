// The post and poll records and the texts a stored post keeps.
#include "app/store/post_records.h"

#include <gtest/gtest.h>

#include <array>

namespace kandro::store {
namespace {

using nlohmann::json;

std::optional<PollPayload> poll(const char* text) { return storedPoll(std::string(text)); }

TEST(PollRecord, DecodingTable) {
  struct Case {
    const char* name;
    const char* text;
    bool decodes;
    std::vector<std::int64_t> correct;  // when a quiz
  };
  const std::array<Case, 11> cases{{
      {"correct as one integer",
       R"({"question":"Q","options":["a","b","c"],"quiz":{"correct":2}})",
       true,
       {2}},
      {"correct as a list",
       R"({"question":"Q","options":["a","b"],"quiz":{"correct":[0,1]}})",
       true,
       {0, 1}},
      {"correct empty", R"({"question":"Q","options":["a"],"quiz":{"correct":[]}})", true, {}},
      {"correct as a string fails the poll",
       R"({"question":"Q","options":["a","b"],"quiz":{"correct":"1"}})",
       false,
       {}},
      {"correct missing",
       R"({"question":"Q","options":["a"],"quiz":{"explanation":"x"}})",
       false,
       {}},
      {"correct list with a string",
       R"({"question":"Q","options":["a"],"quiz":{"correct":[0,"1"]}})",
       false,
       {}},
      {"no question", R"({"options":["a"]})", false, {}},
      {"options not strings", R"({"question":"Q","options":[1]})", false, {}},
      {"multiple of the wrong type",
       R"({"question":"Q","options":[],"multiple":"yes"})",
       false,
       {}},
      {"explanation of the wrong type",
       R"({"question":"Q","options":["a"],"quiz":{"correct":0,"explanation":3}})",
       false,
       {}},
      {"not JSON", "{", false, {}},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = poll(c.text);
    ASSERT_EQ(p.has_value(), c.decodes);
    if (p && p->quiz) {
      EXPECT_EQ(p->quiz->correct, c.correct);
    }
  }
}

TEST(PollRecord, EncodingLeavesOutAbsentMembersAndWritesCorrectAsAList) {
  auto quiz = poll(R"({"question":"Q","options":["a","b","c"],"quiz":{"correct":2},"x":1})");
  ASSERT_TRUE(quiz);
  EXPECT_EQ(json::parse(pollText(*quiz)),
            json::parse(R"({"question":"Q","options":["a","b","c"],"quiz":{"correct":[2]}})"));

  auto bare = poll(R"({"question":"Q","options":["a"],"multiple":null})");
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->multiple);
  EXPECT_FALSE(bare->open);
  EXPECT_EQ(json::parse(pollText(*bare)), json::parse(R"({"question":"Q","options":["a"]})"));

  PollPayload full{"Q", {"a", "b"}, false, PollQuiz{{1}, "because"}, true};
  EXPECT_EQ(storedPoll(pollText(full)), full);

  // Equality sees option order and an explicit false.
  PollPayload swapped = full;
  std::swap(swapped.options[0], swapped.options[1]);
  EXPECT_NE(swapped, full);
  PollPayload unset = full;
  unset.multiple.reset();
  EXPECT_NE(unset, full);
}

TEST(PostEnvelope, DecodesThePostAndFailsAsAWhole) {
  auto empty = decodePostEnvelope(R"({"post":{},"extra":true})");
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->text);
  EXPECT_FALSE(empty->entities);
  EXPECT_FALSE(empty->media);
  EXPECT_FALSE(empty->poll);

  auto full = decodePostEnvelope(
      R"({"post":{"text":"hi","unknown":1,"entities":[{"type":"bold","offset":0,"length":2}],)"
      R"("media":[{"file_id":"f1","type":"photo"},{"file_id":"","type":"photo"}],)"
      R"("poll":{"question":"Q","options":["a"],"quiz":{"correct":0}}}})");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->text, std::optional<std::string>("hi"));
  ASSERT_TRUE(full->entities);
  EXPECT_EQ(full->entities->at(0).type, "bold");
  ASSERT_TRUE(full->media);
  EXPECT_EQ(full->media->size(), 2u);
  ASSERT_TRUE(full->poll);
  EXPECT_EQ(full->poll->quiz->correct, (std::vector<std::int64_t>{0}));

  for (const char* bad :
       {"", "[]", R"({"text":"no envelope"})", R"({"post":null})", R"({"post":{"text":3}})",
        R"({"post":{"entities":{}}})", R"({"post":{"media":[{"type":"photo"}]}})",
        R"({"post":{"poll":{"question":"Q","options":["a"],"quiz":{"correct":"0"}}}})"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(decodePostEnvelope(bad));
  }
}

TEST(StoredPostTexts, WritersNeverStoreEmptyValues) {
  using Counts = std::map<std::string, std::int64_t>;
  EXPECT_FALSE(reactionCountsText(std::nullopt));
  EXPECT_FALSE(reactionCountsText(Counts{}));
  EXPECT_EQ(reactionCountsText(Counts{{"😀", 1}, {"👍", 2}, {"A", 3}}),
            std::optional<std::string>(R"({"A":3,"👍":2,"😀":1})"));
  EXPECT_FALSE(listText(std::optional<std::vector<std::string>>()));
  EXPECT_FALSE(listText(std::vector<std::int64_t>{}));
  EXPECT_EQ(listText(std::vector<std::int64_t>{2, 0}), std::optional<std::string>("[2,0]"));
  EXPECT_EQ(listText(std::vector<std::string>{"👍"}), std::optional<std::string>(R"(["👍"])"));
}

TEST(StoredPostTexts, ReadersFoldBadTextsIntoNothing) {
  KandroChatMessage m;
  EXPECT_TRUE(storedReactionCounts(m).empty());
  EXPECT_TRUE(storedMyReactions(m).empty());

  m.setReactionCountsJSON(std::string(R"({"👍":2,"😀":1})"));
  m.setMyReactionsJSON(std::string(R"(["👍"])"));
  EXPECT_EQ(storedReactionCounts(m), (std::map<std::string, std::int64_t>{{"👍", 2}, {"😀", 1}}));
  EXPECT_EQ(storedMyReactions(m), std::vector<std::string>{"👍"});

  m.setReactionCountsJSON(std::string("not json"));
  m.setMyReactionsJSON(std::string(R"({"👍":true})"));
  EXPECT_TRUE(storedReactionCounts(m).empty());
  EXPECT_TRUE(storedMyReactions(m).empty());
  m.setReactionCountsJSON(std::string(R"({"👍":"2"})"));
  EXPECT_TRUE(storedReactionCounts(m).empty());

  EXPECT_EQ(storedIndexList(std::string("[3,-1,0]")), (std::vector<std::int64_t>{3, -1, 0}));
  EXPECT_FALSE(storedIndexList(std::string(R"([1,"x"])")));
  EXPECT_FALSE(storedIndexList(std::string("{}")));
  EXPECT_FALSE(storedIndexList(std::nullopt));
}

}  // namespace
}  // namespace kandro::store
