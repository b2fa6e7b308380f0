#include "app/client/client_messages.h"

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/client/client_service_fixture.h"

namespace kandro::app {
namespace {

using testing_support::KandroClientServiceTest;
using testing_support::offMain;
using testing_support::pumpUntil;

TEST_F(KandroClientServiceTest, FormattedSendsAndEditsCarryTheirEntities) {
  auto alice = make("tok-a", "alice");
  auto bob = make("tok-b", "bob");
  std::vector<std::vector<TextEntity>> received;
  std::vector<MessageEventPayload::Edit> edits;
  bob->handlers().setOnMessage([&](const std::string& sender, const std::string&,
                                   const std::string&, const std::string&, int64_t,
                                   const std::vector<TextEntity>& entities) {
    if (sender != "alice") return;
    received.push_back(entities);
  });
  bob->handlers().setOnMessageEvent([&](const MessageEventPayload& e) {
    if (e.kind == "edit" && e.body.edit) edits.push_back(*e.body.edit);
  });
  ASSERT_TRUE(offMain([&] { return alice->connect(); }).ok());
  ASSERT_TRUE(offMain([&] { return bob->connect(); }).ok());

  const std::string sent = R"([{"type":"bold","offset":0,"length":4},)"
                           R"({"type":"link","offset":5,"length":4,"url":"https://a.example/x"},)"
                           R"({"type":"spoiler","offset":10,"length":6}])";
  const auto id = alice->messages().sendFormattedMessage("bob", "f-1", "bold link secret", sent);
  ASSERT_EQ(id, std::optional<std::string>("f-1"));
  ASSERT_TRUE(pumpUntil([&] { return !received.empty(); }));
  EXPECT_EQ(received.front(),
            (std::vector<TextEntity>{{"bold", 0, 4, std::nullopt},
                                     {"link", 5, 4, std::string("https://a.example/x")},
                                     {"spoiler", 10, 6, std::nullopt}}));

  const std::string changed = R"([{"type":"italic","offset":0,"length":4}])";
  ASSERT_TRUE(alice->messages().sendFormattedEdit("bob", "f-1", "bold now", changed));
  ASSERT_TRUE(pumpUntil([&] { return !edits.empty(); }));
  EXPECT_EQ(edits.front().messageId, "f-1");
  EXPECT_EQ(edits.front().text, "bold now");
  ASSERT_TRUE(edits.front().entities);
  EXPECT_EQ(*edits.front().entities, (std::vector<TextEntity>{{"italic", 0, 4, std::nullopt}}));
  closeAndWait(bob);
  closeAndWait(alice);
}

}  // namespace
}  // namespace kandro::app
