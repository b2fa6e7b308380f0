// Creating an encrypted group and its card through the group part: what the
// "create" request carries (never the name), the member limit, the keys and
// member list kept after the reply, and renaming through the stored card.
#include <gtest/gtest.h>

#include <future>

#include "sdk/client/groups/groups_rig_for_test.h"
#include "sdk/client/keys/keys_fixture_for_test.h"

namespace kandro::client {
namespace {

using json = nlohmann::json;
using testsupport::GroupsRig;

std::vector<std::string> users(size_t n) {
  std::vector<std::string> out;
  for (size_t i = 0; i < n; ++i) out.push_back("u" + std::to_string(i));
  return out;
}

class EncryptedGroupOps : public keystest::KeysHarness {
 protected:
  EncryptedGroupOps() { rig.keys = ready("alice"); }

  GroupsRig rig;
};

TEST_F(EncryptedGroupOps, RefusedBeforeAnythingIsSent) {
  struct Case {
    const char* name;
    size_t members;
    bool server;
    bool keys;
    Error want;
  };
  const Case cases[] = {
      {"1024 others", 1024, true, true, ErrTooManyGroupMembers},
      {"not announced by the server", 1, false, true, ErrEncryptedGroupsUnavailable},
      {"no key manager", 1, true, false, ErrEncryptedGroupsUnavailable},
  };
  auto keys = rig.keys;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rig.serverEncryptedGroups = c.server;
    rig.keys = c.keys ? keys : nullptr;
    auto made = rig.groups.CreateEncryptedGroup("walks", "", users(c.members));
    EXPECT_TRUE(errors::is(made.err, c.want)) << made.err.message();
    if (c.members < 1024) {
      EXPECT_TRUE(errors::is(rig.groups.RenameGroup("g-1", "x", ""), c.want));
      EXPECT_TRUE(errors::is(rig.groups.SetGroupCard("g-1", GroupCard{}), c.want));
    }
  }
  EXPECT_EQ(rig.frameCount(), 0u);
  EXPECT_TRUE(keys->groupEpochs().keyring().groupsWithKeys().empty());
}

TEST_F(EncryptedGroupOps, CreateSendsOnlyTheSealedCardAndKeepsTheAskedMembers) {
  const auto asked = users(1023);
  auto made = std::async(std::launch::async, [&] {
    return rig.groups.CreateEncryptedGroup("walks", "on sundays", asked);
  });
  json req = rig.requestAt(0);
  EXPECT_EQ(req["op"], "create");
  EXPECT_EQ(req["type"], "group");
  EXPECT_EQ(req["e2e"], true);
  EXPECT_EQ(req["members"], json(asked));
  EXPECT_FALSE(req.contains("name"));
  EXPECT_FALSE(req.contains("desc"));
  const std::string card = req["card"];
  EXPECT_EQ(
      card.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
      std::string::npos);
  // The reply names one user nobody asked for.
  rig.answer(0, {{"room_id", "g-1"}, {"members", {"u0", "u1", "mallory"}}});
  auto got = made.get();
  ASSERT_TRUE(got.err.ok()) << got.err.message();
  EXPECT_EQ(got.value.RoomID, "g-1");
  EXPECT_EQ(got.value.Members, (std::vector<std::string>{"u0", "u1", "mallory"}));

  // The keys are held and open the card; the member list holds the asked
  // members and the owner, never the stranger.
  auto opened = rig.groups.OpenGroupCard("g-1", card);
  ASSERT_TRUE(opened.second);
  EXPECT_EQ(opened.first.Name, "walks");
  EXPECT_EQ(opened.first.Desc, "on sundays");
  auto [ids, known] = rig.keys->membership().memberList("g-1");
  EXPECT_TRUE(known);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"alice", "u0", "u1"}));
  EXPECT_EQ(rig.keys->membership().groupMember("g-1", "alice")->Role, "owner");
  EXPECT_EQ(rig.keys->groupEpochs().keyring().encryptedGroup("g-1"), true);
  EXPECT_FALSE(rig.groups.OpenGroupCard("g-2", card).second);
}

TEST_F(EncryptedGroupOps, KeysThatCannotBeStoredStopTheCreate) {
  store->failSaves(errors::sentinel("disk full"));
  auto made = rig.groups.CreateEncryptedGroup("walks", "", {"bob"});
  EXPECT_EQ(made.err.message(), "disk full");
  EXPECT_EQ(rig.frameCount(), 0u);
}

TEST_F(EncryptedGroupOps, RenameKeepsTheRestOfTheCard) {
  auto keys = rig.keys->groupEpochs().keyring().createGroupKeys("g-1");
  ASSERT_TRUE(keys.ok());
  GroupCard card{"walks", "on sundays", "#aa0000", "", GroupCardAvatar{7, keys->Card}};
  auto stored = sealCard(keys->Card, card);
  ASSERT_TRUE(stored.ok());

  auto renamed =
      std::async(std::launch::async, [&] { return rig.groups.RenameGroup("g-1", "runs", ""); });
  EXPECT_EQ(rig.requestAt(0)["rooms"], json({"g-1"}));
  rig.answer(0, {{"groups", {{{"room_id", "g-1"}, {"e2e", true}, {"card", *stored}}}}});
  json meta = rig.requestAt(1);
  EXPECT_EQ(meta["op"], "meta");
  EXPECT_EQ(meta["room_id"], "g-1");
  EXPECT_FALSE(meta.contains("name"));
  auto opened = openCard(keys->Card, meta.value("card", ""));
  ASSERT_TRUE(opened.second);
  card.Name = "runs";
  card.Desc = "";
  EXPECT_EQ(opened.first, card);
  rig.answer(1, json::object());
  EXPECT_TRUE(renamed.get().ok());

  // A stored card under another key, or no single group listed.
  struct Case {
    const char* name;
    json reply;
    std::string want;
  };
  auto foreign = sealCard(std::vector<uint8_t>(32, 5), card);
  const Case cases[] = {
      {"other key",
       {{"groups", {{{"room_id", "g-1"}, {"card", *foreign}}}}},
       "the group's card does not open"},
      {"none listed", json::object(), "group card not read: 0 groups listed"},
  };
  size_t n = 2;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = std::async(std::launch::async, [&] { return rig.groups.currentCard("g-1"); });
    rig.answer(n++, c.reply);
    auto got = read.get();
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().message(), c.want);
  }
}

}  // namespace
}  // namespace kandro::client
