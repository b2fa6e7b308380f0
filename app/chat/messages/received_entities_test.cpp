// The formatting entities of a received text, from the client's callback
// document to what the text item is given: the callback entry, the app
// state's incoming path, the store's row, the row built from it and the
// row's field.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QString>

#include "app/chat/history/message_list_builder.h"
#include "app/chat/messages/message_row_map.h"
#include "app/client/callback_entries.h"
#include "app/client/callback_storage.h"
#include "app/state/app_state_test_support.h"
#include "app/text/rich_text_value.h"

namespace kandro::store {
void PrintTo(const TextEntity& e, std::ostream* os) {
  *os << "{" << e.type << " " << e.offset << " " << e.length << " " << e.url.value_or("-") << "}";
}
}  // namespace kandro::store

namespace kandro::chat {
namespace {

using store::TextEntity;
using Entities = std::vector<TextEntity>;

class ReceivedEntitiesTest : public state::testing::AppStateTest {
 protected:
  void SetUp() override {
    AppStateTest::SetUp();
    vm_->subscribeToClientCallbacks();
    callbacks_ = std::make_shared<app::CallbackStorage>();
    // The client link hands the app state's handler to the wrapper as it is.
    callbacks_->_onMessage = app::makeHandler<app::OnMessageFn>(
        [this](const std::string& sender, const std::string& target, const std::string& id,
               const std::string& body, int64_t ts, const Entities& entities) {
          client_->onMessage(sender, target, id, body, ts, entities);
        });
  }

  // Delivers the message document with `entities` as its "entities" member
  // ("" leaves the member out).
  void receive(const std::string& id, const std::string& body, const std::string& entities) {
    std::string doc = R"({"sender":"alice","target":"me","message_id":")" + id +
                      R"(","ts":1700000000000,"body":")" + body + "\"";
    if (!entities.empty()) doc += R"(,"entities":)" + entities;
    doc += "}";
    app::entries::onMessageJSON(doc.data(), callbacks_.get());
    drain();
  }

  // The stored row of `id`, if the message was kept.
  store::MessagePtr stored(const std::string& id) {
    for (const auto& m : rowsOf("alice")) {
      if (m->messageId() == id) return m;
    }
    return nullptr;
  }

  // The entities the text item of the row of `id` works with.
  std::optional<Entities> shown(const std::string& id) {
    ChatMessageList list;
    list.chat = chatOf("alice");
    list.selfId = "me";
    list.storage = &s();
    for (const store::UIChatMessage& row : list.rows(100)) {
      if (row.wireId != id) continue;
      return text::entitiesFromVariant(
          messageRowField(row, "me", nullptr, MessageField::entities).toList());
    }
    return std::nullopt;
  }

  std::shared_ptr<app::CallbackStorage> callbacks_;
};

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

TEST_F(ReceivedEntitiesTest, EntityDocumentsReachTheTextItem) {
  struct Case {
    const char* name;
    std::string entities;               // the document's "entities" member, "" for none
    bool kept;                          // the message is stored
    std::optional<std::string> column;  // the stored column
    Entities shown;                     // what the text item gets
  };
  const std::string bold = R"({"type":"bold","offset":0,"length":4})";
  const std::vector<Case> cases{
      {"no member", "", true, std::nullopt, {}},
      {"empty list", "[]", true, std::nullopt, {}},
      {"null list", "null", true, std::nullopt, {}},
      {"bold",
       "[" + bold + "]",
       true,
       R"([{"length":4,"offset":0,"type":"bold"}])",
       {{"bold", 0, 4, std::nullopt}}},
      {"every kind, overlapping, in list order",
       R"([{"type":"italic","offset":2,"length":6},)" + bold +
           R"(,{"type":"link","offset":5,"length":3,"url":"https://k.example/a?b=\"c\""},)"
           R"({"type":"mention","offset":0,"length":5,"url":"kandro://user/bob"},)"
           R"({"type":"code","offset":6,"length":2},{"type":"pre","offset":0,"length":8}])",
       true,
       R"([{"length":6,"offset":2,"type":"italic"},{"length":4,"offset":0,"type":"bold"},)"
       R"({"length":3,"offset":5,"type":"link","url":"https://k.example/a?b=\"c\""},)"
       R"({"length":5,"offset":0,"type":"mention","url":"kandro://user/bob"},)"
       R"({"length":2,"offset":6,"type":"code"},{"length":8,"offset":0,"type":"pre"}])",
       {{"italic", 2, 6, std::nullopt},
        {"bold", 0, 4, std::nullopt},
        {"link", 5, 3, "https://k.example/a?b=\"c\""},
        {"mention", 0, 5, "kandro://user/bob"},
        {"code", 6, 2, std::nullopt},
        {"pre", 0, 8, std::nullopt}}},
      {"unknown kind, unknown keys and a null url kept as they are",
       R"([{"type":"blink","offset":1,"length":2,"url":null,"colour":"red"}])",
       true,
       R"([{"length":2,"offset":1,"type":"blink"}])",
       {{"blink", 1, 2, std::nullopt}}},
      {"out of the text's range",
       R"([{"type":"bold","offset":40,"length":9},)"
       R"({"type":"italic","offset":-3,"length":-1}])",
       true,
       R"([{"length":9,"offset":40,"type":"bold"},{"length":-1,"offset":-3,"type":"italic"}])",
       {{"bold", 40, 9, std::nullopt}, {"italic", -3, -1, std::nullopt}}},
      {"the widest integers",
       R"([{"type":"bold","offset":9223372036854775807,"length":-9223372036854775808}])",
       true,
       R"([{"length":-9223372036854775808,"offset":9223372036854775807,"type":"bold"}])",
       {{"bold", kMax, kMin, std::nullopt}}},
      {"whole numbers written with an exponent or a fraction",
       R"([{"type":"bold","offset":1e1,"length":2.0}])",
       true,
       R"([{"length":2,"offset":10,"type":"bold"}])",
       {{"bold", 10, 2, std::nullopt}}},
      {"offset beyond the signed range",
       R"([{"type":"bold","offset":9223372036854775808,"length":1}])",
       false,
       std::nullopt,
       {}},
      {"length far beyond it",
       R"([{"type":"bold","offset":0,"length":18446744073709551615}])",
       false,
       std::nullopt,
       {}},
      {"fraction", R"([{"type":"bold","offset":0.5,"length":1}])", false, std::nullopt, {}},
      {"length as text", R"([{"type":"bold","offset":0,"length":"4"}])", false, std::nullopt, {}},
      {"type not text", R"([{"type":7,"offset":0,"length":4}])", false, std::nullopt, {}},
      {"url not text",
       R"([{"type":"link","offset":0,"length":4,"url":1}])",
       false,
       std::nullopt,
       {}},
      {"length missing", R"([{"type":"bold","offset":0}])", false, std::nullopt, {}},
      {"null element", "[null]", false, std::nullopt, {}},
      {"element not an object", "[1]", false, std::nullopt, {}},
      {"object for the list", bold, false, std::nullopt, {}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = "m" + std::to_string(++n);
    receive(id, "hello world", c.entities);
    const store::MessagePtr row = stored(id);
    ASSERT_EQ(row != nullptr, c.kept);
    if (!row) continue;
    EXPECT_EQ(row->entitiesJSON(), c.column);
    EXPECT_EQ(shown(id), c.shown);
  }
}

// Rows stored by earlier versions (or by hand) hold what the reader of the
// stored column makes of them.
TEST_F(ReceivedEntitiesTest, StoredColumnsReachTheTextItemByTheDocumentsRules) {
  struct Case {
    const char* name;
    std::string column;
    Entities shown;
  };
  const std::vector<Case> cases{
      {"keys in any order",
       R"([{"offset":1,"type":"bold","length":2}])",
       {{"bold", 1, 2, std::nullopt}}},
      {"the widest integers",
       R"([{"type":"b","offset":-9223372036854775808,"length":9223372036854775807}])",
       {{"b", kMin, kMax, std::nullopt}}},
      {"whole numbers", R"([{"type":"b","offset":1.0,"length":2e0}])", {{"b", 1, 2, std::nullopt}}},
      // Refused as the callback documents refuse them, never wrapped.
      {"beyond the signed range", R"([{"type":"b","offset":9223372036854775808,"length":1}])", {}},
      {"far beyond it", R"([{"type":"b","offset":0,"length":18446744073709551615}])", {}},
      {"not a list", R"({"type":"b","offset":0,"length":1})", {}},
      {"not JSON", "[{", {}},
      {"null element", "[null]", {}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = "s" + std::to_string(++n);
    receive(id, "hello world", "");
    store::MessagePtr row = stored(id);
    ASSERT_TRUE(row);
    row->setEntitiesJSON(c.column);
    s().saveChanges();
    EXPECT_EQ(shown(id), c.shown);
  }
}

}  // namespace
}  // namespace kandro::chat
