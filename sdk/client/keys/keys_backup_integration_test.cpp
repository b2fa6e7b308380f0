// The key backup between real clients on the loopback service: alice's
// devices upload, restore, change the codeword and meet the service's refusals;
// bob writes to her.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "sdk/client/core/capture_logger_for_test.h"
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
  ASSERT_TRUE(alice->account().ChangePassword(kCodeword).ok());
  ASSERT_TRUE(eventually([&] { return framesWith(*service, kCodeword) == 1; }));
  ASSERT_TRUE(alice->keys().backup().E2EESetCodeword(kCodeword, "").ok());
  ASSERT_TRUE(a1.heardBackup("codeword_set"));
  EXPECT_EQ(alice->keys().backup().E2EEBackupState(), "on");
  ASSERT_TRUE(alice->account().ChangePassword(kCodeword).ok());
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
  ASSERT_TRUE(alice->keys().backup().E2EESetBackupOn(true).ok());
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
  ASSERT_TRUE(alice3->keys().backup().E2EERestoreBackup(kOther).ok());
  ASSERT_TRUE(a3.heardBackup("invalid_codeword"));
  EXPECT_EQ(alice3->keys().E2EEState(), "needs_link");
  EXPECT_FALSE(alice3->keys().deviceKeys()->directory().holdsAccountKey());
  EXPECT_EQ(alice3->keys().backup().E2EEBackupState(), "none");

  ASSERT_TRUE(alice3->keys().backup().E2EERestoreBackup(kCodeword).ok());
  ASSERT_TRUE(a3.heardBackup("restored"));
  ASSERT_TRUE(a3.reached("ready"));
  ASSERT_TRUE(a3.heardFrom("bob", 2));
  EXPECT_EQ(alice3->keys().backup().E2EEBackupState(), "on");
  // A device that is ready restores nothing.
  EXPECT_FALSE(alice3->keys().backup().E2EERestoreBackup(kCodeword).ok());
}

TEST_F(E2EEBackup, CodewordChangeReachesTheOtherDevice) {
  aliceAndBob();
  alice2 = device("tok-a2", "alice", "session-a2", a2);
  ASSERT_TRUE(a2.reached("needs_link"));
  auto code = alice2->keys().E2EELinkCode();
  ASSERT_TRUE(code.ok());
  Status linked;
  for (int i = 0; i < 100; ++i) {
    linked = alice->keys().E2EEAcceptLink(*code);
    if (linked.ok()) break;
    pass(1100ms);  // the new device's offer is on its way
  }
  ASSERT_TRUE(linked.ok()) << linked.message();
  ASSERT_TRUE(a2.reached("ready"));
  ASSERT_TRUE(a1.peers.waitFor([&](const auto&) {
    auto rec = alice->keys().deviceKeys()->directory().ownRecord();
    return rec && rec->Devices.size() == 2;
  }));
  // Neither device has a codeword yet.
  EXPECT_EQ(alice2->keys().backup().E2EEBackupState(), "none");

  ASSERT_TRUE(alice->keys().backup().E2EESetCodeword(kCodeword, "").ok());
  ASSERT_TRUE(a1.heardBackup("codeword_set"));
  ASSERT_TRUE(eventually([&] { return alice2->keys().backup().E2EEBackupState() == "on"; }));
  ASSERT_TRUE(eventually([&] { return storedOfKind("alice", "e2e_bkey") == 1; }));

  // A change once a codeword exists needs the password.
  ASSERT_TRUE(alice->keys().backup().E2EESetCodeword(kOther, "").ok());
  ASSERT_TRUE(a1.heardBackup("password_required"));
  ASSERT_TRUE(alice->keys().backup().E2EESetCodeword(kOther, "alice's password").ok());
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
  ASSERT_TRUE(alice->keys().backup().E2EESetCodeword(kCodeword, "").ok());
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

// Every text form a secret could take in a log line: as given, and its
// bytes as hex (either case) and as base64 (URL-safe or standard, with or
// without padding).
std::vector<std::string> textFormsOf(const e2ee::Bytes& secret) {
  std::string lower, upper;
  for (uint8_t byte : secret) {
    lower += fmt::format("{:02x}", byte);
    upper += fmt::format("{:02X}", byte);
  }
  const std::string url = secret.String();
  std::string standard = url;
  for (char& c : standard) c = c == '-' ? '+' : c == '_' ? '/' : c;
  std::string padded = standard;
  while (padded.size() % 4 != 0) padded += '=';
  return {lower, upper, url, standard, padded};
}

TEST_F(E2EEBackup, CodewordsPasswordsAndSecretsStayOutOfLogsAndErrors) {
  const std::string password = "alice's password";
  const std::string wrongPassword = "not alice's password";
  auto log = std::make_shared<testsupport::CaptureLogger>();
  alice = device("tok-a1", "alice", "session-a1", a1, {WithLogger(log)});
  ASSERT_TRUE(a1.reached("ready"));
  alice3 = device("tok-a3", "alice", "session-a3", a3, {WithLogger(log)});
  ASSERT_TRUE(a3.reached("needs_link"));
  std::vector<std::string> errorTexts;
  auto refused = [&](const Status& s) {
    EXPECT_FALSE(s.ok());
    errorTexts.push_back(s.message());
  };

  // Set, upload, a wrong restore, a change with the wrong password, one
  // refused while an upload hangs, and the change itself.
  ASSERT_TRUE(alice->keys().backup().E2EESetCodeword(kCodeword, "").ok());
  ASSERT_TRUE(a1.heardBackup("codeword_set"));
  ASSERT_TRUE(alice->keys().backup().E2EESetBackupOn(true).ok());
  pass(3100ms);
  ASSERT_TRUE(a1.heardBackup("uploaded"));
  ASSERT_TRUE(alice3->keys().backup().E2EERestoreBackup(kOther).ok());
  ASSERT_TRUE(a3.heardBackup("invalid_codeword"));
  refused(alice3->keys().backup().E2EESetCodeword(kOther, password));  // a3 holds no account key
  ASSERT_TRUE(alice->keys().backup().E2EESetCodeword(kOther, wrongPassword).ok());
  ASSERT_TRUE(a1.heardBackup("invalid_password"));

  backups().silence("alice", true);
  const size_t reads = backups().requests("alice", "backup_get");
  ASSERT_TRUE(alice->keys().backup().E2EESetBackupOn(true).ok());
  pass(3100ms);
  ASSERT_TRUE(eventually([&] { return backups().requests("alice", "backup_get") == reads + 1; }));
  refused(alice->keys().backup().E2EESetCodeword(kOther, password));  // the upload still runs
  pass(kBackupAnswerLimit);
  ASSERT_TRUE(a1.heardBackup("failed"));
  backups().silence("alice", false);

  ASSERT_TRUE(alice->keys().backup().E2EESetCodeword(kOther, password).ok());
  ASSERT_TRUE(a1.heardBackup("codeword_set", 2));
  refused(alice->keys().backup().E2EERestoreBackup(kOther));  // a ready device restores nothing

  std::vector<std::string> secrets = {kCodeword, kOther, password, wrongPassword};
  for (const auto& codeword : {kCodeword, kOther}) {
    auto values = BackupValues(codeword, "alice");
    ASSERT_TRUE(values.ok());
    for (const auto& bytes : {values->Key, values->Auth}) {
      for (auto& form : textFormsOf(bytes)) secrets.push_back(form);
    }
  }
  for (const auto& text : a1.errors.all()) errorTexts.push_back(text);
  for (const auto& text : a3.errors.all()) errorTexts.push_back(text);
  const auto lines = log->lines();
  ASSERT_FALSE(lines.empty());
  for (const auto& secret : secrets) {
    SCOPED_TRACE(secret);
    for (const auto& line : lines) {
      EXPECT_EQ(line.message.find(secret), std::string::npos) << line.message;
      for (const auto& f : line.fields) {
        EXPECT_EQ(f.value.find(secret), std::string::npos) << line.message << " " << f.key;
      }
    }
    for (const auto& text : errorTexts) EXPECT_EQ(text.find(secret), std::string::npos) << text;
  }
}

// A refusal the service gives to alice's next upload, and what she makes of
// it.
struct BackupRefusal {
  std::string name;
  std::string op;  // refused: "backup_get" (the read) or "backup_put"
  std::string error;
  int64_t retryAfter;
  int times;  // requests refused in a row
  std::vector<std::pair<std::string, int64_t>> events;
  size_t reads, puts;  // requests of the upload
  std::string state;   // backup state afterwards
};

void PrintTo(const BackupRefusal& c, std::ostream* os) { *os << c.name; }

class E2EEBackupRefusals : public keystest::E2EEAccounts,
                           public ::testing::WithParamInterface<BackupRefusal> {};

TEST_P(E2EEBackupRefusals, TheUploadEndsWithItsEvent) {
  const BackupRefusal& c = GetParam();
  alice = device("tok-a1", "alice", "session-a1", a1);
  ASSERT_TRUE(a1.reached("ready"));
  ASSERT_TRUE(alice->keys().backup().E2EESetCodeword(kCodeword, "").ok());
  ASSERT_TRUE(a1.heardBackup("codeword_set"));
  const size_t reads = backups().requests("alice", "backup_get");
  const size_t puts = backups().requests("alice", "backup_put");

  backups().refuseNext("alice", c.op, c.error, c.retryAfter, c.times);
  ASSERT_TRUE(alice->keys().backup().E2EESetBackupOn(true).ok());
  pass(3100ms);
  // Every refusal has reached the client.
  ASSERT_TRUE(keystest::Ears::heardTimes(
      a1.answers, [&](const frame::KeysResponse& r) { return r.Error == c.error; },
      static_cast<size_t>(c.times)));
  std::vector<std::pair<std::string, int64_t>> events = {{"codeword_set", 0}};
  events.insert(events.end(), c.events.begin(), c.events.end());
  ASSERT_TRUE(
      a1.backups.waitFor([&](const auto&) { return a1.backups.items.size() >= events.size(); }));
  EXPECT_EQ(a1.backups.all(), events);
  EXPECT_EQ(backups().requests("alice", "backup_get"), reads + c.reads);
  EXPECT_EQ(backups().requests("alice", "backup_put"), puts + c.puts);
  EXPECT_EQ(alice->keys().backup().E2EEBackupState(), c.state);

  // The operation has ended: the next trigger uploads, unless uploads are
  // blocked.
  ASSERT_TRUE(alice->keys().backup().E2EESetBackupOn(true).ok());
  pass(3100ms);
  if (c.state == "stale") {
    EXPECT_EQ(backups().requests("alice", "backup_get"), reads + c.reads);
    EXPECT_EQ(a1.backups.all(), events);
  } else {
    events.emplace_back("uploaded", 0);
    const auto uploads = std::count(events.begin(), events.end(), events.back());
    ASSERT_TRUE(a1.heardBackup("uploaded", static_cast<size_t>(uploads)));
    EXPECT_EQ(a1.backups.all(), events);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Service, E2EEBackupRefusals,
    ::testing::Values(
        // One "stale" re-reads once and the second put is taken.
        BackupRefusal{"StaleOnce", "backup_put", "stale", 0, 1, {{"uploaded", 0}}, 2, 2, "on"},
        // "stale" again ends the upload without an event.
        BackupRefusal{"StaleTwice", "backup_put", "stale", 0, 2, {}, 2, 2, "on"},
        // No waiting secret: uploads are blocked.
        BackupRefusal{
            "KeyChanged", "backup_put", "key_changed", 0, 1, {{"key_changed", 0}}, 1, 1, "stale"},
        // A refused read of an upload counts as a changed codeword.
        BackupRefusal{"InvalidCodewordOnTheRead",
                      "backup_get",
                      "invalid_codeword",
                      0,
                      1,
                      {{"key_changed", 0}},
                      1,
                      0,
                      "stale"},
        BackupRefusal{"TooManyAttemptsOnTheRead",
                      "backup_get",
                      "too_many_attempts",
                      300,
                      1,
                      {{"too_many_attempts", 300}},
                      1,
                      0,
                      "on"},
        BackupRefusal{"TooManyAttemptsOnThePut",
                      "backup_put",
                      "too_many_attempts",
                      300,
                      1,
                      {{"too_many_attempts", 300}},
                      1,
                      1,
                      "on"}),
    [](const ::testing::TestParamInfo<BackupRefusal>& info) { return info.param.name; });

TEST_F(E2EEBackup, WrongCodewordsOnARestoreEndInTooManyAttempts) {
  alice = device("tok-a1", "alice", "session-a1", a1);
  ASSERT_TRUE(a1.reached("ready"));
  ASSERT_TRUE(alice->keys().backup().E2EESetCodeword(kCodeword, "").ok());
  ASSERT_TRUE(a1.heardBackup("codeword_set"));
  alice3 = device("tok-a3", "alice", "session-a3", a3);
  ASSERT_TRUE(a3.reached("needs_link"));

  // Wrong codewords, one after the other, until the service stops taking
  // them: each is "invalid_codeword" until then.
  std::pair<std::string, int64_t> last;
  for (size_t tries = 1; tries <= 10; ++tries) {
    ASSERT_TRUE(alice3->keys().backup().E2EERestoreBackup(kOther).ok()) << tries;
    ASSERT_TRUE(a3.backups.waitFor([&](const auto&) { return a3.backups.items.size() == tries; }));
    last = a3.backups.all().back();
    if (last.first != "invalid_codeword") break;
    EXPECT_EQ(last.second, 0);
  }
  EXPECT_EQ(last, (std::pair<std::string, int64_t>{"too_many_attempts", 300}));
  EXPECT_EQ(alice3->keys().E2EEState(), "needs_link");
  EXPECT_FALSE(alice3->keys().deviceKeys()->directory().holdsAccountKey());
  EXPECT_EQ(alice3->keys().backup().E2EEBackupState(), "none");
  // The refusal ended the restore: another one may start.
  const size_t heard = a3.backups.all().size();
  ASSERT_TRUE(alice3->keys().backup().E2EERestoreBackup(kCodeword).ok());
  ASSERT_TRUE(a3.backups.waitFor([&](const auto&) { return a3.backups.items.size() > heard; }));
}

}  // namespace
}  // namespace kandro::client
