// The device identity: what is made, kept or refused when a key manager is
// created over what the store holds.
#include "sdk/client/keys/keys_fixture_for_test.h"

namespace kandro::client {
namespace {

using keystest::KeysHarness;

using IdentityTest = KeysHarness;

E2EEIdentity stored(MemoryKeyStore& s, const std::string& user = "alice") {
  auto id = decodeIdentity(s.text(user + "/identity"));
  EXPECT_TRUE(id.ok());
  return id.ok() ? *id : E2EEIdentity{};
}

TEST_F(IdentityTest, CreationOverWhatTheStoreHolds) {
  struct Case {
    const char* name;
    const char* firstSession;
    const char* secondSession;
    bool sameIdentity;
  };
  const Case cases[] = {
      {"same user and session: reused", "s1", "s1", true},
      {"other session: new identity", "s1", "s2", false},
      {"empty session twice: reused", "", "", true},
      {"session after an empty one: new identity", "", "s1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    store = std::make_shared<MemoryKeyStore>();
    auto first = make("alice", c.firstSession);
    EXPECT_EQ(first->directory().state(), kStateStarting);
    E2EEIdentity before = stored(*store);
    EXPECT_EQ(before.User, "alice");
    EXPECT_EQ(before.Device.size(), kDeviceIdSize);
    if (std::string(c.firstSession).empty()) {
      EXPECT_NE(before.Device, sessionDeviceId(""));  // random, not derived
    } else {
      EXPECT_EQ(before.Device, sessionDeviceId(c.firstSession));
    }
    // Settings the device collected since must survive a reuse.
    before.AccountSeed = e2ee::Bytes(std::vector<uint8_t>(32, 5));
    before.BackupOff = true;
    before.BackupVer = 7;
    store->put("alice/identity", encodeIdentity(before));

    auto second = make("alice", c.secondSession);
    const E2EEIdentity after = stored(*store);
    if (c.sameIdentity) {
      EXPECT_EQ(encodeIdentity(after), encodeIdentity(before));
      EXPECT_TRUE(second->directory().holdsAccountKey());
    } else {
      EXPECT_NE(after.Device, before.Device);
      EXPECT_NE(after.SigSeed, before.SigSeed);
      EXPECT_TRUE(after.AccountSeed.empty());
      EXPECT_FALSE(after.BackupOff);
      EXPECT_FALSE(second->directory().holdsAccountKey());
    }
  }
}

TEST_F(IdentityTest, AnotherUsersIdentityIsReplaced) {
  make("bob", "s1");
  store->put("alice/identity", store->text("bob/identity"));
  make("alice", "s1");
  EXPECT_EQ(stored(*store).User, "alice");
}

TEST_F(IdentityTest, UnreadableStoreIsAnErrorAndKeepsItsBytes) {
  struct Case {
    const char* name;
    const char* bytes;
    bool failLoad;
  };
  const Case cases[] = {
      {"not JSON", "{not json", false},
      {"bad base64 field", R"({"user":"alice","device":"***"})", false},
      {"store fails to load", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    store = std::make_shared<MemoryKeyStore>();
    if (*c.bytes != '\0') store->put("alice/identity", c.bytes);
    if (c.failLoad) store->failLoads(errors::make("keychain locked"));
    auto km = DeviceKeyManager::create("alice", "s1", store, sender, clock, nullptr, {});
    EXPECT_FALSE(km.ok());
    store->failLoads(Error());
    EXPECT_EQ(store->text("alice/identity"), c.bytes);
    EXPECT_EQ(store->saves(), 0u);  // never an empty identity saved over it
  }
}

TEST_F(IdentityTest, FailedSaveOfANewIdentityFailsCreation) {
  store->failSaves(errors::make("disk full"));
  auto km = DeviceKeyManager::create("alice", "s1", store, sender, clock, nullptr, {});
  ASSERT_FALSE(km.ok());
  EXPECT_EQ(km.error().message(), "disk full");
}

TEST(IdentityRecords, JsonLeavesEmptyFieldsOutAndRoundTrips) {
  E2EEIdentity id;
  id.User = "alice";
  id.Device = e2ee::Bytes(std::vector<uint8_t>(8, 1));
  id.KEM = e2ee::Bytes(std::vector<uint8_t>(32, 2));
  id.SigSeed = e2ee::Bytes(std::vector<uint8_t>(32, 3));
  id.Created = 42;
  const auto j = nlohmann::json::parse(encodeIdentity(id));
  EXPECT_EQ(j.size(), 5u);
  for (const char* key : {"account_seed", "seen", "bound", "backup", "backup_next", "backup_off",
                          "backup_ver", "restored"}) {
    EXPECT_FALSE(j.contains(key)) << key;
  }
  id.Seen = e2ee::Seen{e2ee::Bytes(std::vector<uint8_t>(32, 4)), 3, 9};
  id.Restored["bob"] = e2ee::Bytes(std::vector<uint8_t>(32, 6));
  auto back = decodeIdentity(encodeIdentity(id));
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(encodeIdentity(*back), encodeIdentity(id));

  E2EEPeer p;
  p.Seen = id.Seen;
  EXPECT_EQ(nlohmann::json::parse(encodePeer(p)).size(), 1u);
  EXPECT_FALSE(decodePeer(R"({"record":{}})").ok());  // no "seen": absent
}

}  // namespace
}  // namespace kandro::client
