// The stored form of formatting entities: the one encoder the store's write
// and the SDK's formatted sends use, and the reader of the stored column,
// which reads integers by the rules of the callback documents.
#include "app/store/text_entity_json.h"

#include <gtest/gtest.h>

#include <limits>

#include "app/store/chat_message.h"

namespace kandro::store {
namespace {

TEST(TextEntityJsonTest, EncodingSortsKeysAndLeavesOutAbsentLinks) {
  EXPECT_EQ(encodeTextEntities({}), "");
  const std::vector<TextEntity> list{{"bold", 0, 4, std::nullopt},
                                     {"link", 5, 2, std::string("https://k/\"")},
                                     {"code", -1, std::numeric_limits<std::int64_t>::max(), ""}};
  const std::string text = encodeTextEntities(list);
  EXPECT_EQ(text, R"([{"length":4,"offset":0,"type":"bold"},)"
                  R"({"length":2,"offset":5,"type":"link","url":"https://k/\""},)"
                  R"({"length":9223372036854775807,"offset":-1,"type":"code","url":""}])");
  EXPECT_EQ(decodeTextEntities(text), list);
  // Text that is not UTF-8 is replaced rather than failing the write.
  EXPECT_EQ(encodeTextEntities({{"b\xff", 0, 1, std::nullopt}}),
            "[{\"length\":1,\"offset\":0,\"type\":\"b\xef\xbf\xbd\"}]");
}

TEST(TextEntityJsonTest, ARowKeepsItsEntitiesAsTheirText) {
  auto row = KandroChatMessage::make(Uuid::random(), Uuid::random(),
                                     KandroChatMessage::MessageKind::text, "alice", false,
                                     KandroChatMessage::FileState::idle, dateFromSeconds(1));
  row->setEntities({{"italic", 1, 2, std::nullopt}});
  EXPECT_EQ(row->entitiesJSON(), R"([{"length":2,"offset":1,"type":"italic"}])");
  row->setEntities({});
  EXPECT_FALSE(row->entitiesJSON()) << "an empty list leaves the row without any";
}

TEST(TextEntityJsonTest, NumbersOutsideTheSignedRangeAreRefusedNeverWrapped) {
  struct Case {
    const char* name;
    const char* text;
    std::optional<std::vector<TextEntity>> read;
  };
  const Case cases[] = {
      {"the widest", R"([{"type":"b","offset":-9223372036854775808,"length":9223372036854775807}])",
       std::vector<TextEntity>{{"b", std::numeric_limits<std::int64_t>::min(),
                                std::numeric_limits<std::int64_t>::max(), std::nullopt}}},
      {"one past the top", R"([{"type":"b","offset":9223372036854775808,"length":1}])",
       std::nullopt},
      {"the unsigned top", R"([{"type":"b","offset":0,"length":18446744073709551615}])",
       std::nullopt},
      // Below the bottom the parser holds a number as the nearest double:
      // one past it is that double, the bottom itself; far past it, refused.
      {"one below the bottom", R"([{"type":"b","offset":-9223372036854775809,"length":1}])",
       std::vector<TextEntity>{{"b", std::numeric_limits<std::int64_t>::min(), 1, std::nullopt}}},
      {"far below the bottom", R"([{"type":"b","offset":-1e19,"length":1}])", std::nullopt},
      {"far above the top", R"([{"type":"b","offset":0,"length":18446744073709551616}])",
       std::nullopt},
      {"whole number", R"([{"type":"b","offset":3.0,"length":1e0}])",
       std::vector<TextEntity>{{"b", 3, 1, std::nullopt}}},
      {"fraction", R"([{"type":"b","offset":0.5,"length":1}])", std::nullopt},
      {"null list", "null", std::nullopt},
      {"null element", "[null]", std::nullopt},
      {"empty", "", std::nullopt},
      {"empty list", "[]", std::vector<TextEntity>{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decodeTextEntities(c.text), c.read);
  }
}

}  // namespace
}  // namespace kandro::store
