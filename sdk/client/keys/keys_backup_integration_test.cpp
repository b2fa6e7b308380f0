// The key backup between real clients on the loopback service: alice's
// devices upload, restore and change the codeword; bob writes to her.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "sdk/client/keys/keys_accounts_fixture_for_test.h"

namespace kandro::client {
namespace {

using namespace std::chrono_literals;

const std::string kCodeword = "abandon ability able about above absent absorb abstract";
const std::string kOther = "zoo zone zero youth young you yellow year";

class E2EEBackup : public keystest::E2EEAccounts {};

// The codeword proof alice's requests carry.
std::string backupProofOf(const std::string& codeword) {
  return BackupValues(codeword, "alice")->Auth.String();
}

// The account frames of alice that carry `text`.
size_t framesWith(testing::TestService& service, const std::string& text) {
  size_t n = 0;
  for (const auto& r : service.core().snapshot()) {
    if (r.user != "alice") continue;
    for (const auto& f : r.frames) n += f.payload.find(text) != std::string::npos ? 1 : 0;
  }
  return n;
}

TEST_F(E2EEBackup, UploadAfterKeyChangesAndRestoreOnAFreshDevice) {
  aliceAndBob();
  // Without a backup secret the account operations carry the codeword
  // itself; with one, only its proof.
  ASSERT_TRUE(alice->ChangePassword(kCodeword).ok());
  ASSERT_TRUE(eventually([&] { return framesWith(*service, kCodeword) == 1; }));
  ASSERT_TRUE(alice->E2EESetCodeword(kCodeword, "").ok());
  ASSERT_TRUE(a1.heardBackup("codeword_set"));
  EXPECT_EQ(alice->E2EEBackupState(), "on");
  ASSERT_TRUE(alice->ChangePassword(kCodeword).ok());
  const std::string proof = backupProofOf(kCodeword);
  ASSERT_TRUE(eventually([&] { return framesWith(*service, proof) >= 2; }));
  EXPECT_EQ(framesWith(*service, kCodeword), 1u);
  const size_t reads = backups().requests("alice", "backup_get");

  // Three changes while the clock stands: a new own key for bob's chat,
  // bob's key received, backup switched on again.
  send(*alice, "bob", {"hi bob"});
  ASSERT_TRUE(b.heardFrom("alice", 1));
  send(*bob, "alice", {"hi alice"});
  ASSERT_TRUE(a1.heardFrom("bob", 1));
  ASSERT_TRUE(alice->E2EESetBackupOn(true).ok());
  pass(2900ms);
  EXPECT_EQ(backups().requests("alice", "backup_get"), reads);
  pass(100ms);
  ASSERT_TRUE(a1.heardBackup("uploaded"));
  EXPECT_EQ(backups().requests("alice", "backup_get"), reads + 1);
  EXPECT_EQ(backups().requests("alice", "backup_put"), 1u);

  // The service holds only sealed bytes: no account seed, no chain key.
  const std::string stored = backups().stored("alice");
  const auto sealed = nlohmann::json::parse(stored);
  std::vector<std::string> keys;
  for (const auto& [k, _] : sealed.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"ct", "kid", "nonce", "v", "ver"}));
  const auto id = decodeIdentity(stores["session-a1"]->text("alice/identity"));
  ASSERT_TRUE(id.ok());
  EXPECT_EQ(stored.find(id->AccountSeed.String()), std::string::npos);
  const auto chat = nlohmann::json::parse(stores["session-a1"]->text("alice/chat.bob"));
  EXPECT_EQ(stored.find(chat.dump()), std::string::npos);

  // A fresh device of alice waits for a link; bob writes meanwhile.
  alice3 = device("tok-a3", "alice", "session-a3", a3);
  ASSERT_TRUE(a3.reached("needs_link"));
  send(*bob, "alice", {"while you were away", "and again"});
  ASSERT_TRUE(a3.pending.waitFor([&](const std::string&) { return a3.pending.items.size() >= 2; }));
  EXPECT_TRUE(a3.textsFrom("bob").empty());

  // A wrong codeword: refused, nothing changes.
  ASSERT_TRUE(alice3->E2EERestoreBackup(kOther).ok());
  ASSERT_TRUE(a3.heardBackup("invalid_codeword"));
  EXPECT_EQ(alice3->E2EEState(), "needs_link");
  EXPECT_FALSE(alice3->deviceKeys()->holdsAccountKey());
  EXPECT_EQ(alice3->E2EEBackupState(), "none");

  ASSERT_TRUE(alice3->E2EERestoreBackup(kCodeword).ok());
  ASSERT_TRUE(a3.heardBackup("restored"));
  ASSERT_TRUE(a3.reached("ready"));
  ASSERT_TRUE(a3.heardFrom("bob", 2));
  EXPECT_EQ(alice3->E2EEBackupState(), "on");
  // A device that is ready restores nothing.
  EXPECT_FALSE(alice3->E2EERestoreBackup(kCodeword).ok());
}

TEST_F(E2EEBackup, CodewordChangeReachesTheOtherDevice) {
  aliceAndBob();
  alice2 = device("tok-a2", "alice", "session-a2", a2);
  ASSERT_TRUE(a2.reached("needs_link"));
  auto code = alice2->E2EELinkCode();
  ASSERT_TRUE(code.ok());
  Status linked;
  for (int i = 0; i < 100; ++i) {
    linked = alice->E2EEAcceptLink(*code);
    if (linked.ok()) break;
    pass(1100ms);  // the new device's offer is on its way
  }
  ASSERT_TRUE(linked.ok()) << linked.message();
  ASSERT_TRUE(a2.reached("ready"));
  ASSERT_TRUE(a1.peers.waitFor([&](const auto&) {
    auto rec = alice->deviceKeys()->ownRecord();
    return rec && rec->Devices.size() == 2;
  }));
  // Neither device has a codeword yet.
  EXPECT_EQ(alice2->E2EEBackupState(), "none");

  ASSERT_TRUE(alice->E2EESetCodeword(kCodeword, "").ok());
  ASSERT_TRUE(a1.heardBackup("codeword_set"));
  ASSERT_TRUE(eventually([&] { return alice2->E2EEBackupState() == "on"; }));
  ASSERT_TRUE(eventually([&] { return storedOfKind("alice", "e2e_bkey") == 1; }));

  // A change once a codeword exists needs the password.
  ASSERT_TRUE(alice->E2EESetCodeword(kOther, "").ok());
  ASSERT_TRUE(a1.heardBackup("password_required"));
  ASSERT_TRUE(alice->E2EESetCodeword(kOther, "alice's password").ok());
  ASSERT_TRUE(a1.heardBackup("codeword_set", 2));
  // One "e2e_bkey" for each confirmed change.
  ASSERT_TRUE(eventually([&] { return storedOfKind("alice", "e2e_bkey") == 2; }));

  // The second device uploads with the new codeword about 3 s later.
  const size_t puts = backups().requests("alice", "backup_put");
  pass(3100ms);
  ASSERT_TRUE(a2.heardBackup("uploaded"));
  EXPECT_GT(backups().requests("alice", "backup_put"), puts);
  EXPECT_TRUE(a2.backups.all().front().first == "uploaded");
}

TEST_F(E2EEBackup, AnUnansweredPutEndsAtTheLimitAndTheNextChangeUploads) {
  aliceAndBob();
  ASSERT_TRUE(alice->E2EESetCodeword(kCodeword, "").ok());
  ASSERT_TRUE(a1.heardBackup("codeword_set"));
  backups().silence("alice", true);
  send(*alice, "bob", {"one"});
  pass(3100ms);
  ASSERT_TRUE(service->core().waitUntil(
      [&](const auto&) { return backups().requests("alice", "backup_get") == 1; }));
  pass(kBackupAnswerLimit);
  ASSERT_TRUE(a1.heardBackup("failed"));

  backups().silence("alice", false);
  send(*bob, "alice", {"two"});
  ASSERT_TRUE(a1.heardFrom("bob", 1));
  pass(3100ms);
  ASSERT_TRUE(a1.heardBackup("uploaded"));
}

}  // namespace
}  // namespace kandro::client
