// A sign-out right after a key change, on the loopback service: the backup
// that waits for its debounce timer reaches the service before the logout,
// and a silent service holds the sign-out only up to the flush limit.
#include <gtest/gtest.h>

#include <future>

#include "sdk/client/keys/keys_accounts_fixture_for_test.h"

namespace kandro::client {
namespace {

using namespace std::chrono_literals;

const std::string kPhrase = "abandon ability able about above absent absorb abstract";
constexpr uint16_t kLogoutFrame = 266;

class E2EEBackupFlush : public keystest::E2EEAccounts {
 protected:
  // The positions, among alice's received frames, of the first backup put
  // and of the first logout request (-1 when none came).
  static std::pair<int, int> putAndLogout(const std::vector<testing::ConnectionRecord>& records) {
    int at = 0, put = -1, logout = -1;
    for (const auto& r : records) {
      if (r.user != "alice") continue;
      for (const auto& f : r.frames) {
        if (put < 0 && f.payload.find("\"backup_put\"") != std::string::npos) put = at;
        if (logout < 0 && f.type == kLogoutFrame) logout = at;
        ++at;
      }
    }
    return {put, logout};
  }

  // alice takes her recovery phrase into use and writes to bob: both are key
  // changes whose upload waits for its timer while the clock stands.
  void changeKeys() {
    ASSERT_TRUE(alice->keys().backup().E2EEUseCodeword(kPhrase).ok());
    send(*alice, "bob", {"hi bob"});
    ASSERT_TRUE(b.heardFrom("alice", 1));
    ASSERT_EQ(backups().requests("alice", "backup_get"), 0u);
  }
};

TEST_F(E2EEBackupFlush, ASignOutUploadsThePendingBackupBeforeTheLogout) {
  aliceAndBob();
  changeKeys();

  ASSERT_TRUE(alice->account().IdentityLogout("").ok());
  // The upload ran at once, and its put was answered before the logout left.
  EXPECT_EQ(backups().requests("alice", "backup_put"), 1u);
  EXPECT_FALSE(backups().stored("alice").empty());
  ASSERT_TRUE(
      service->core().waitUntil([](const auto& rs) { return putAndLogout(rs).second >= 0; }));
  const auto [put, logout] = putAndLogout(service->core().snapshot());
  EXPECT_GE(put, 0);
  EXPECT_LT(put, logout);
  ASSERT_TRUE(a1.heardBackup("uploaded"));

  // The device is wiped after a sign-out: a fresh one restores with the
  // phrase and reads what bob writes.
  (void)alice->Close();
  alice3 = device("tok-a3", "alice", "session-a3", a3);
  ASSERT_TRUE(a3.reached("needs_link"));
  ASSERT_TRUE(alice3->keys().backup().E2EERestoreBackup(kPhrase).ok());
  ASSERT_TRUE(a3.heardBackup("restored"));
  ASSERT_TRUE(a3.reached("ready"));
  EXPECT_EQ(alice3->keys().backup().E2EEBackupState(), "on");
}

TEST_F(E2EEBackupFlush, ASilentServiceHoldsTheSignOutOnlyUpToTheLimit) {
  aliceAndBob();
  backups().silence("alice", true);
  changeKeys();

  auto logout = std::async(std::launch::async, [&] { return alice->account().IdentityLogout(""); });
  ASSERT_TRUE(service->core().waitUntil(
      [&](const auto&) { return backups().requests("alice", "backup_get") == 1; }));
  pass(kBackupFlushLimit - 1s);
  EXPECT_EQ(logout.wait_for(0s), std::future_status::timeout);
  EXPECT_LT(putAndLogout(service->core().snapshot()).second, 0);
  pass(1s);
  EXPECT_TRUE(logout.get().ok());
  ASSERT_TRUE(
      service->core().waitUntil([](const auto& rs) { return putAndLogout(rs).second >= 0; }));
  EXPECT_EQ(backups().requests("alice", "backup_put"), 0u);
}

TEST_F(E2EEBackupFlush, ASignOutWithNothingToUploadSendsTheLogoutAtOnce) {
  aliceAndBob();
  ASSERT_TRUE(alice->account().IdentityLogout("").ok());
  ASSERT_TRUE(
      service->core().waitUntil([](const auto& rs) { return putAndLogout(rs).second >= 0; }));
  EXPECT_EQ(backups().requests("alice", "backup_get"), 0u);
}

}  // namespace
}  // namespace kandro::client
