// The key backup part on a key manager of its own (manual clock, recorded
// requests, answers passed by hand), and the record's merge and size cut.
#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <thread>

#include "pkg/e2ee/json_text.h"
#include "pkg/e2ee/key_packet.h"
#include "pkg/frame/frame_types.h"
#include "sdk/client/core/message_payload.h"
#include "sdk/client/keys/byte_views.h"
#include "sdk/client/keys/keys_fixture_for_test.h"

namespace kandro::client {
namespace {

using namespace std::chrono_literals;

e2ee::BackupSecret secretOf(uint8_t n) {
  e2ee::BackupSecret s;
  s.Key = e2ee::Bytes(std::vector<uint8_t>(32, n));
  s.Auth = e2ee::Bytes(std::vector<uint8_t>(32, static_cast<uint8_t>(n + 100)));
  return s;
}

e2ee::HistoryEntry chatEntry(uint8_t key, uint32_t iter) {
  e2ee::HistoryEntry e;
  e.Chat = "bob";
  e.User = "bob";
  e.Device = e2ee::Bytes(std::vector<uint8_t>(8, 1));
  e.KeyID = e2ee::Bytes(std::vector<uint8_t>(8, key));
  e.Chain.Key = e2ee::Bytes(std::vector<uint8_t>(32, static_cast<uint8_t>(iter)));
  e.Chain.Iter = iter;
  return e;
}

e2ee::HistoryEntry epochEntry(const std::string& group, uint64_t seq, uint8_t mark = 0) {
  e2ee::HistoryEntry e;
  e.Group = group;
  e.Card = e2ee::Bytes(std::vector<uint8_t>(32, 3));
  e2ee::EpochKey k;
  k.KeyID =
      e2ee::Bytes({0, 0, 0, 0, 0, 0, static_cast<uint8_t>(seq >> 8), static_cast<uint8_t>(seq)});
  k.Key = e2ee::Bytes(std::vector<uint8_t>(32, mark));
  k.Pos = e2ee::LogPos{1, seq};
  e.Epoch = k;
  return e;
}

TEST(BackupRecord, EntriesMergeByIdentityKeepingTheLowerIteration) {
  BackupEntries entries;
  entries.add(chatEntry(1, 12));
  entries.add(chatEntry(2, 0));
  entries.add(chatEntry(1, 5));
  entries.add(chatEntry(1, 9));
  ASSERT_EQ(entries.chats().size(), 2u);
  EXPECT_EQ(entries.chats()[0].KeyID, chatEntry(1, 0).KeyID);  // the first one's position
  EXPECT_EQ(entries.chats()[0].Chain.Iter, 5u);
  EXPECT_EQ(entries.chats()[0].Chain.Key, chatEntry(1, 5).Chain.Key);
}

TEST(BackupRecord, GroupsKeepTheir64NewestEpochsAndTheFirstCopy) {
  std::map<std::string, std::vector<e2ee::HistoryEntry>> groups;
  for (uint64_t i = 0; i < 80; ++i) groups["g-b"].push_back(epochEntry("g-b", i));
  groups["g-a"] = {epochEntry("g-a", 1, 7), epochEntry("g-a", 2), epochEntry("g-a", 1, 9)};
  const auto lists = backupGroupEntries(groups);
  ASSERT_EQ(lists.size(), 2u);
  ASSERT_EQ(lists[0].size(), 2u);  // "g-a" first: ascending ids
  EXPECT_EQ(lists[0][0].Epoch->Pos.Seq, 2u);
  EXPECT_EQ(lists[0][1].Epoch->Key[0], 7);  // the stored copy wins
  ASSERT_EQ(lists[1].size(), 64u);
  EXPECT_EQ(lists[1].front().Epoch->Pos.Seq, 79u);
  EXPECT_EQ(lists[1].back().Epoch->Pos.Seq, 16u);
}

TEST(BackupRecord, CutDropsTheOldestEpochsOfTheLargestGroupsFirst) {
  e2ee::Backup record;
  record.Seed = e2ee::Bytes(std::vector<uint8_t>(32, 1));
  for (uint8_t i = 0; i < 3; ++i) record.Entries.push_back(chatEntry(i, 0));
  // Entries padded by long group ids so that all of them together come to
  // about 600,000 bytes of JSON.
  const std::string pad(5400, 'x');
  std::vector<std::vector<e2ee::HistoryEntry>> groups(3);
  const size_t sizes[] = {50, 50, 10};
  for (size_t g = 0; g < 3; ++g) {
    for (size_t i = 0; i < sizes[g]; ++i) {
      groups[g].push_back(epochEntry(pad + std::to_string(g), 100 - i));
    }
  }
  e2ee::Backup whole = record;
  for (const auto& g : groups) whole.Entries.insert(whole.Entries.end(), g.begin(), g.end());
  ASSERT_GT(e2ee::backupJSON(whole).size(), 600000u);

  fitBackupGroups(record, groups);
  EXPECT_LE(e2ee::backupJSON(record).size(), e2ee::kBackupSizeLimit);
  std::map<std::string, size_t> kept;
  for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(record.Entries[i].Group.empty());  // chats stay
  for (const auto& e : record.Entries) {
    if (!e.Group.empty()) ++kept[e.Group];
  }
  const size_t first = kept[pad + "0"], second = kept[pad + "1"];
  EXPECT_EQ(kept[pad + "2"], 10u);
  EXPECT_TRUE(first == second || first + 1 == second) << first << " " << second;
  EXPECT_LT(first, 50u);
  // The newest epochs stay.
  EXPECT_EQ(record.Entries[3].Epoch->Pos.Seq, 100u);
}

// A manager that is "ready", with its backup events recorded.
class Backups : public keystest::KeysHarness {
 protected:
  Backups() {
    wire = [this](KeysWiring& w) {
      w.onBackup = [this](const std::string& e, int64_t v) {
        std::lock_guard lk(mu);
        events.emplace_back(e, v);
      };
    };
  }
  void SetUp() override {
    km = ready();
    ASSERT_TRUE(km);
  }
  std::vector<std::pair<std::string, int64_t>> heard() {
    std::lock_guard lk(mu);
    return events;
  }
  E2EEIdentity identity() { return *decodeIdentity(store->text("alice/identity")); }
  size_t sent() { return sender->sent().size(); }
  // Moves time on by `d` and waits until `n` requests went out in all.
  void tickUntilSent(concurrency::Duration d, size_t n) {
    clock.advance(d);
    ASSERT_TRUE(sender->waitSent(n)) << "only " << sent() << " requests";
  }
  // No request beyond the `n` sent comes within a short real wait.
  void expectQuiet(size_t n) {
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(sent(), n);
  }
  frame::KeysResponse reply(const std::string& backup = "") {
    frame::KeysResponse r;
    r.Op = "result";
    r.ReqID = sender->last().ReqID;
    r.Backup.text = backup;
    return r;
  }
  frame::KeysResponse refusal(const std::string& error, int64_t retryAfter = 0) {
    frame::KeysResponse r;
    r.Op = "error";
    r.ReqID = sender->last().ReqID;
    r.Error = error;
    r.RetryAfter = retryAfter;
    return r;
  }
  // A stored backup of version `ver` under `secret`, of this account's seed
  // or of another one.
  std::string storedBackup(uint64_t ver, const e2ee::BackupSecret& secret, bool ownSeed = true) {
    e2ee::Backup b;
    b.Version = ver;
    b.Seed = ownSeed ? identity().AccountSeed : e2ee::Bytes(std::vector<uint8_t>(32, 5));
    b.Entries.push_back(chatEntry(9, 3));
    b.Verified.push_back(e2ee::VerifiedPeer{"carol", e2ee::Bytes(std::vector<uint8_t>(32, 6))});
    return e2ee::toJsonText(*b.Seal("alice", secret.Key));
  }
  e2ee::Backup opened(const frame::KeysRequest& put, const e2ee::BackupSecret& secret) {
    auto sealed = e2ee::fromJsonText<e2ee::SealedBackup>(put.Backup.text);
    EXPECT_TRUE(sealed.ok());
    auto b = sealed->Open("alice", secret.Key);
    EXPECT_TRUE(b.ok());
    return b.ok() ? *b : e2ee::Backup{};
  }
  // Takes a secret into use and lets the first upload read.
  void uploadStarts(const e2ee::BackupSecret& s = secretOf(1)) {
    const size_t before = sent();
    km->backup().useCodeword(s);
    tickUntilSent(kBackupDelay, before + 1);
    EXPECT_EQ(sender->last().Op, "backup_get");
    EXPECT_EQ(sender->last().CodewordAuth, s.Auth.String());
  }

  std::shared_ptr<DeviceKeyManager> km;
  std::mutex mu;
  std::vector<std::pair<std::string, int64_t>> events;
};

TEST_F(Backups, UploadReadsMergesSealsAndPuts) {
  EXPECT_EQ(km->backup().state(), "none");
  const size_t before = sent();
  km->backup().useCodeword(secretOf(1));
  EXPECT_EQ(km->backup().state(), "on");
  clock.advance(2900ms);
  expectQuiet(before);
  tickUntilSent(100ms, before + 1);

  // Stored version 7 and the device's version 4: the new record is 8.
  auto id = identity();
  id.BackupVer = 4;
  store->put("alice/identity", encodeIdentity(id));
  km = make();  // the same identity, read again
  km->backup().useCodeword(secretOf(1));
  tickUntilSent(kBackupDelay, before + 2);
  km->handle(reply(storedBackup(7, secretOf(1))));
  ASSERT_EQ(sender->last().Op, "backup_put");
  const e2ee::Backup put = opened(sender->last(), secretOf(1));
  EXPECT_EQ(put.Version, 8u);
  EXPECT_EQ(put.Seed, identity().AccountSeed);
  ASSERT_EQ(put.Entries.size(), 1u);  // the stored entry is carried over
  ASSERT_EQ(put.Verified.size(), 1u);
  EXPECT_EQ(put.Verified[0].User, "carol");
  km->handle(reply());
  EXPECT_EQ(identity().BackupVer, 8u);
  EXPECT_EQ(heard(), (std::vector<std::pair<std::string, int64_t>>{{"uploaded", 0}}));
}

TEST_F(Backups, ReadAnswersDecideTheRecord) {
  struct Case {
    const char* name;
    bool stored;
    bool ownSeed;
    uint64_t want;
    size_t entries;
  };
  for (const Case c : {Case{"nothing stored", false, true, 1, 0},
                       Case{"another account seed", true, false, 1, 0}}) {
    SCOPED_TRACE(c.name);
    km = make();
    uploadStarts();
    km->handle(reply(c.stored ? storedBackup(0, secretOf(1), c.ownSeed) : ""));
    ASSERT_EQ(sender->last().Op, "backup_put");
    const e2ee::Backup put = opened(sender->last(), secretOf(1));
    EXPECT_EQ(put.Version, c.want);
    EXPECT_EQ(put.Entries.size(), c.entries);
    EXPECT_EQ(put.Verified.size(), c.stored ? 1u : 0u);  // verified peers stay whatever the seed
  }
}

TEST_F(Backups, RefusalsEndTheUploadWithTheirEvents) {
  struct Case {
    const char* error;
    int64_t retryAfter;
    std::pair<std::string, int64_t> event;
    const char* state;
  };
  for (const Case& c : {Case{"too_many_attempts", 300, {"too_many_attempts", 300}, "on"},
                        Case{"too_large", 0, {"too_large", 0}, "on"},
                        Case{"codeword_old", 0, {"codeword_old", 0}, "on"},
                        Case{"key_changed", 0, {"key_changed", 0}, "stale"},
                        Case{"invalid_codeword", 0, {"key_changed", 0}, "stale"},
                        Case{"whatever", 0, {"failed", 0}, "on"}}) {
    SCOPED_TRACE(c.error);
    km = make();
    {
      std::lock_guard lk(mu);
      events.clear();
    }
    uploadStarts();
    km->handle(reply());
    km->handle(refusal(c.error, c.retryAfter));
    EXPECT_EQ(heard(), (std::vector<std::pair<std::string, int64_t>>{c.event}));
    EXPECT_EQ(km->backup().state(), c.state);
  }
}

TEST_F(Backups, StaleRereadsOnceThenEndsQuietly) {
  uploadStarts();
  km->handle(reply());
  km->handle(refusal("stale"));
  EXPECT_EQ(sender->last().Op, "backup_get");
  km->handle(reply());
  km->handle(refusal("stale"));
  EXPECT_TRUE(heard().empty());
  const size_t n = sent();
  expectQuiet(n);
  // A late answer of the ended upload changes nothing.
  km->handle(reply());
  EXPECT_EQ(sent(), n);
  EXPECT_TRUE(heard().empty());
}

TEST_F(Backups, KeyChangedTakesTheWaitingSecret) {
  // A codeword change whose answer never came left its secret waiting.
  auto id = identity();
  id.Backup = secretOf(1);
  id.BackupNext = secretOf(2);
  store->put("alice/identity", encodeIdentity(id));
  km = make();
  ASSERT_TRUE(km->backup().setOn(true).ok());
  const size_t before = sent();
  tickUntilSent(kBackupDelay, before + 1);
  // The stored backup does not open with the old secret: the new one is
  // tried at once.
  km->handle(reply(storedBackup(3, secretOf(2))));
  ASSERT_EQ(sender->last().Op, "backup_get");
  EXPECT_EQ(sender->last().CodewordAuth, secretOf(2).Auth.String());
  EXPECT_FALSE(identity().BackupNext.has_value());
  km->handle(reply(storedBackup(3, secretOf(2))));
  EXPECT_EQ(opened(sender->last(), secretOf(2)).Version, 4u);
  EXPECT_TRUE(heard().empty());
  EXPECT_EQ(km->backup().state(), "on");
}

TEST_F(Backups, TriggersDuringAnUploadGiveOneMoreAfterThePut) {
  uploadStarts();
  ASSERT_TRUE(km->backup().setOn(true).ok());  // a trigger while the upload runs
  const size_t timers = km->pendingTimers();
  clock.advance(kBackupDelay);
  for (int i = 0; i < 500 && km->pendingTimers() >= timers; ++i) std::this_thread::sleep_for(2ms);
  km->handle(reply());
  const size_t n = sent();
  km->handle(reply());  // the put is accepted
  tickUntilSent(kBackupDelay, n + 1);
  EXPECT_EQ(sender->last().Op, "backup_get");
}

TEST_F(Backups, AnUnansweredRequestEndsAtTheLimit) {
  uploadStarts();
  km->handle(reply());
  ASSERT_EQ(sender->last().Op, "backup_put");
  const std::string putID = sender->last().ReqID;
  // Codeword changes are refused while it runs.
  EXPECT_EQ(km->backup().setCodeword(secretOf(2), "").message(), ErrBackupRunning.message());
  EXPECT_FALSE(identity().BackupNext.has_value());
  clock.advance(kBackupAnswerLimit);
  for (int i = 0; i < 200 && heard().empty(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(heard(), (std::vector<std::pair<std::string, int64_t>>{{"failed", 0}}));
  // The answer that comes after all is ignored; the next trigger uploads.
  frame::KeysResponse late;
  late.Op = "result";
  late.ReqID = putID;
  km->handle(late);
  EXPECT_EQ(heard().size(), 1u);
  const size_t n = sent();
  ASSERT_TRUE(km->backup().setOn(true).ok());
  tickUntilSent(kBackupDelay, n + 1);
  EXPECT_EQ(sender->last().Op, "backup_get");
}

TEST_F(Backups, SwitchingAndStates) {
  km->backup().useCodeword(secretOf(1));
  EXPECT_EQ(km->backup().setOn(false).message(), okStatus().message());
  EXPECT_EQ(sender->last().Op, "backup_delete");
  EXPECT_EQ(km->backup().state(), "off");
  EXPECT_TRUE(identity().Backup.has_value());
  const size_t n = sent();
  clock.advance(kBackupDelay);
  expectQuiet(n);  // the timer armed before finds backup off
  ASSERT_TRUE(km->backup().setOn(true).ok());
  EXPECT_EQ(km->backup().state(), "on");
  tickUntilSent(kBackupDelay, n + 1);
  km->handle(refusal("key_changed"));
  EXPECT_EQ(km->backup().state(), "stale");
  ASSERT_TRUE(km->backup().setOn(true).ok());  // blocked: nothing scheduled
  EXPECT_EQ(km->backup().state(), "stale");
  clock.advance(kBackupDelay);
  expectQuiet(n + 1);
}

TEST_F(Backups, CodewordChange) {
  // No secret yet: no read, the record is built from the local keys alone.
  ASSERT_TRUE(km->backup().setCodeword(secretOf(1), "").ok());
  ASSERT_EQ(sender->last().Op, "codeword_set");
  EXPECT_EQ(sender->last().CodewordAuth, secretOf(1).Auth.String());
  EXPECT_TRUE(sender->last().Password.empty());
  EXPECT_EQ(opened(sender->last(), secretOf(1)).Version, 1u);
  EXPECT_TRUE(identity().BackupNext.has_value());
  km->handle(reply());
  EXPECT_EQ(heard(), (std::vector<std::pair<std::string, int64_t>>{{"codeword_set", 0}}));
  EXPECT_EQ(identity().Backup->Key, secretOf(1).Key);
  EXPECT_EQ(identity().BackupVer, 1u);

  // With a secret: the stored backup is read with the old codeword first;
  // the service asks for the password.
  ASSERT_TRUE(km->backup().setCodeword(secretOf(2), "").ok());
  ASSERT_EQ(sender->last().Op, "backup_get");
  EXPECT_EQ(sender->last().CodewordAuth, secretOf(1).Auth.String());
  km->handle(reply(storedBackup(1, secretOf(1))));
  ASSERT_EQ(sender->last().Op, "codeword_set");
  EXPECT_EQ(opened(sender->last(), secretOf(2)).Version, 2u);
  km->handle(refusal("password_required", 0));
  EXPECT_EQ(heard().back(), (std::pair<std::string, int64_t>{"password_required", 0}));
  EXPECT_FALSE(identity().BackupNext.has_value());
  EXPECT_EQ(identity().Backup->Key, secretOf(1).Key);

  ASSERT_TRUE(km->backup().setCodeword(secretOf(2), "pw").ok());
  km->handle(reply(storedBackup(1, secretOf(1))));
  EXPECT_EQ(sender->last().Password, "pw");
  km->handle(reply());
  EXPECT_EQ(heard().back(), (std::pair<std::string, int64_t>{"codeword_set", 0}));
  EXPECT_EQ(identity().Backup->Key, secretOf(2).Key);
}

TEST_F(Backups, RestoreOnlyWhileWaitingForALink) {
  const size_t n = sent();
  EXPECT_EQ(km->backup().restore(secretOf(1)).message(), ErrRestoreNotWaiting.message());
  EXPECT_EQ(sent(), n);
}

// Alice's manager as in Backups, with key packets from carol's device 1.
class KeysFromCarol : public Backups {
 protected:
  // Answers a peers ask for carol with her record.
  void knowCarol() {
    const size_t before = sent();
    km->directory().refreshPeers({"carol"});
    ASSERT_TRUE(sender->waitSent(before + 1));
    km->handle(answer(sender->last().ReqID, {carol.record(1, 1)}));
  }
  // Hands alice a new key of carol's device 1 (signing seed 9, as every
  // test device) for their chat, sealed to alice's device.
  void keyFromCarol() {
    const e2ee::Device me = km->directory().ownRecord()->Devices[0];
    const e2ee::Recipient to{"alice", me.ID, me.KEM};
    const e2ee::SenderKey key = *e2ee::NewSenderKey();
    auto sealed = e2ee::SealKey("carol", testDevice(1).ID, sig1, "alice", key.KeyID, key.First.Key,
                                key.First.Iter, {&to, 1});
    ASSERT_TRUE(sealed.ok());
    frame::MessageHeader h;
    h.MessageID = "k" + key.KeyID.String();
    h.SenderID = "carol";
    h.TargetID = "alice";
    h.Kind = "e2e_key";
    const std::string body = nlohmann::json((*sealed)[0]).dump();
    frame::Frame f;
    f.Type = frame::FrameData;
    f.Payload = frame::PayloadBytes::own(*buildPayload(h, client::bytesOf(body)));
    EXPECT_TRUE(km->e2eeIncoming(f));
  }

  const TestAccount carol{"carol", 31};
  const e2ee::SigningKey sig1 = *e2ee::SigningKeyFromSeed(std::vector<uint8_t>(32, 9));
};

// A key received from a peer is a key change: it starts an upload, also when
// its packet waited for the sender's record and is taken once that comes.
TEST_F(KeysFromCarol, AReceivedKeyStartsAnUploadAlsoWhenItWaitedForItsSendersRecord) {
  // Carol's record is not known yet in the first case, known in the second.
  const struct {
    const char* name;
    bool recordKnown;
  } cases[] = {{"record after the packet", false}, {"record known", true}};
  uploadStarts();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    km->handle(reply());
    ASSERT_EQ(sender->last().Op, "backup_put");
    km->handle(reply());
    ASSERT_EQ(heard().back().first, "uploaded");
    const size_t before = sent();
    keyFromCarol();
    if (!c.recordKnown) {
      ASSERT_TRUE(sender->waitSent(before + 1));  // carol's record is asked
      EXPECT_NE(sender->last().Op, "backup_get");
      km->handle(answer(sender->last().ReqID, {carol.record(1, 1)}));
    }
    tickUntilSent(kBackupDelay, sent() + 1);
    EXPECT_EQ(sender->last().Op, "backup_get");
  }
}

// Key changes on one thread, flushes on another and the timer's uploads
// race; the service answers each request as it is sent. One backup
// operation runs at a time, so reads and puts alternate, and every flush
// ends with nothing running and nothing due.
TEST_F(KeysFromCarol, KeyChangesFlushesAndTimersRacingRunOneUploadAtATime) {
  knowCarol();
  std::mutex opsMu;
  std::vector<std::string> ops;  // the backup requests, in the order sent
  sender->answerAtOnce = [&](const frame::KeysRequest& req) {
    if (req.Op != "backup_get" && req.Op != "backup_put") return;
    {
      std::lock_guard lk(opsMu);
      ops.push_back(req.Op);
    }
    frame::KeysResponse r;
    r.Op = "result";
    r.ReqID = req.ReqID;
    km->handle(r);
  };
  km->backup().useCodeword(secretOf(1));

  constexpr int kRounds = 20;
  std::thread keys([&] {
    for (int i = 0; i < kRounds; ++i) keyFromCarol();
  });
  // A limit the moved clock never reaches: each flush ends by being idle.
  constexpr auto kLimit = std::chrono::hours(1);
  std::atomic<int> idle{0};
  std::thread flushes([&] {
    for (int i = 0; i < kRounds; ++i) idle += km->backup().flush(kLimit) ? 1 : 0;
  });
  // The clock stays short of the answer limit. It moves in a burst, so a
  // request still on its way back to the manager (both threads may be held
  // up for a while on a busy machine) would otherwise be given up as never
  // answered and end as "failed": the limit doing its work, not two uploads
  // at once.
  constexpr int kSteps = static_cast<int>(kBackupAnswerLimit / kBackupDelay) - 1;
  static_assert(kSteps > 0);
  for (int i = 0; i < kSteps; ++i) clock.advance(kBackupDelay);
  keys.join();
  flushes.join();
  EXPECT_EQ(idle.load(), kRounds);
  EXPECT_TRUE(km->backup().flush(kLimit));  // the last change, uploaded now

  std::lock_guard lk(opsMu);
  ASSERT_FALSE(ops.empty());
  for (size_t i = 0; i < ops.size(); ++i) {
    EXPECT_EQ(ops[i], i % 2 == 0 ? "backup_get" : "backup_put") << "request " << i;
  }
  for (const auto& e : heard()) EXPECT_EQ(e.first, "uploaded");
  EXPECT_EQ(km->backup().state(), "on");
}

}  // namespace
}  // namespace kandro::client
