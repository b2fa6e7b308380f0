// Restoring from a backup on a device that waits to be linked, and the backup
// secret handed over in "e2e_bkey" messages, on key managers of their own.
#include <gtest/gtest.h>

#include <thread>

#include "pkg/e2ee/backup_keys_packet.h"
#include "pkg/e2ee/json_text.h"
#include "pkg/frame/frame_types.h"
#include "sdk/client/core/message_payload.h"
#include "sdk/client/keys/keys_linking_fixture_for_test.h"

namespace kandro::client {
namespace {

using keystest::bytesOf;

e2ee::BackupSecret secretOf(uint8_t n) {
  e2ee::BackupSecret s;
  s.Key = e2ee::Bytes(std::vector<uint8_t>(32, n));
  s.Auth = e2ee::Bytes(std::vector<uint8_t>(32, static_cast<uint8_t>(n + 100)));
  return s;
}

class Restore : public keystest::Linking {
 protected:
  Restore() {
    wire = [this](KeysWiring& w) {
      traffic.wire(w);
      w.onBackup = [this](const std::string& e, int64_t) {
        std::lock_guard lk(mu);
        heard.push_back(e);
      };
    };
  }
  std::vector<std::string> events() {
    std::lock_guard lk(mu);
    return heard;
  }
  // A new device of alice whose backup events are recorded too; with
  // `store`, its manager keeps its keys there.
  std::unique_ptr<keystest::Device> waiting(std::shared_ptr<E2EEStore> store = nullptr) {
    auto d = newDevice("s9");
    KeysWiring w = d->events.wiring();
    d->traffic.wire(w);
    w.onBackup = [this](const std::string& e, int64_t) {
      std::lock_guard lk(mu);
      heard.push_back(e);
    };
    if (!store) store = d->store;
    d->km = *DeviceKeyManager::create("alice", "s9", store, d->sender, clock, nullptr, w);
    d->km->start();
    d->km->handle(keystest::answer(d->sender->last().ReqID,
                                   {nlohmann::json(*a1->directory().ownRecord()).dump()}));
    EXPECT_EQ(d->km->directory().state(), kStateNeedsLink);
    return d;
  }
  // The read answer of `d`'s restore carrying `stored`.
  void answerRestore(keystest::Device& d, const std::string& stored) {
    const auto req = d.sender->last();
    ASSERT_EQ(req.Op, "backup_get");
    frame::KeysResponse r;
    r.Op = "result";
    r.ReqID = req.ReqID;
    r.Backup.text = stored;
    d.km->handle(r);
  }
  std::string sealedOf(const e2ee::Bytes& seed, const e2ee::BackupSecret& s) {
    e2ee::Backup b;
    b.Version = 5;
    b.Seed = seed;
    b.Verified.push_back(e2ee::VerifiedPeer{"carol", e2ee::Bytes(std::vector<uint8_t>(32, 6))});
    return e2ee::toJsonText(*b.Seal("alice", s.Key));
  }
  void deliverBkey(DeviceKeyManager& km, const std::string& from, const std::string& body) {
    frame::MessageHeader h;
    h.MessageID = "b" + std::to_string(++seq);
    h.SenderID = from;
    h.TargetID = "alice";
    h.Kind = "e2e_bkey";
    frame::Frame f;
    f.Type = frame::FrameData;
    f.Payload = frame::PayloadBytes::own(*buildPayload(h, bytesOf(body)));
    EXPECT_TRUE(km.e2eeIncoming(f));
  }

  std::mutex mu;
  std::vector<std::string> heard;
  int seq = 0;
};

TEST_F(Restore, AnswersDecideWhatIsAdopted) {
  const e2ee::Bytes seed(accountKey().Seed().span());
  struct Case {
    const char* name;
    std::function<std::string()> stored;
    const char* event;
    bool adopted;
  };
  const std::vector<Case> cases = {
      {"nothing stored", [] { return std::string(); }, "none", false},
      {"does not open", [&] { return sealedOf(seed, secretOf(2)); }, "invalid_codeword", false},
      {"another account's seed",
       [&] { return sealedOf(e2ee::Bytes(std::vector<uint8_t>(32, 8)), secretOf(1)); }, "failed",
       false},
      {"this account", [&] { return sealedOf(seed, secretOf(1)); }, "restored", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::lock_guard lk(mu);
      heard.clear();
    }
    auto d = waiting();
    ASSERT_TRUE(d->km->backup().restore(secretOf(1)).ok());
    EXPECT_EQ(d->km->backup().restore(secretOf(1)).message(), ErrBackupRunning.message());
    answerRestore(*d, c.stored());
    EXPECT_EQ(events(), std::vector<std::string>{c.event});
    EXPECT_EQ(d->km->directory().holdsAccountKey(), c.adopted);
    const auto id = *decodeIdentity(d->store->text("alice/identity"));
    EXPECT_EQ(id.Backup.has_value(), c.adopted);
    EXPECT_EQ(id.Restored.count("carol"), c.adopted ? 1u : 0u);
    EXPECT_EQ(id.BackupVer, c.adopted ? 5u : 0u);
  }
}

// Each key saved, in order, and whether the identity saved then says a
// backup was taken.
class SaveOrder final : public E2EEStore {
 public:
  Result<std::vector<uint8_t>> Load(const std::string& key) override { return inner.Load(key); }
  Status Save(const std::string& key, std::span<const uint8_t> bytes) override {
    Status s = inner.Save(key, bytes);
    std::string what = key;
    if (key == "alice/identity") {
      auto id = decodeIdentity(inner.text(key));
      if (id.ok() && id->Backup) what += " with backup";
    }
    std::lock_guard lk(mu);
    saved.push_back(std::move(what));
    return s;
  }
  std::vector<std::string> order() {
    std::lock_guard lk(mu);
    return saved;
  }
  MemoryKeyStore inner;

 private:
  std::mutex mu;
  std::vector<std::string> saved;
};

// A restore stores the chat keys it brings before the identity that says
// the backup was taken: a device that stops in between takes the backup
// again at its next start, rather than believing keys it never kept.
TEST_F(Restore, TheChatKeysAreStoredBeforeTheIdentitySaysTheBackupWasTaken) {
  auto store = std::make_shared<SaveOrder>();
  auto d = waiting(store);
  e2ee::Backup b;
  b.Version = 5;
  b.Seed = e2ee::Bytes(accountKey().Seed().span());
  const e2ee::SenderKey key = *e2ee::NewSenderKey();
  b.Entries.push_back(e2ee::HistoryEntry{"bob",
                                         "bob",
                                         e2ee::Bytes(std::vector<uint8_t>(8, 3)),
                                         key.KeyID,
                                         key.First,
                                         {},
                                         {},
                                         std::nullopt});
  ASSERT_TRUE(d->km->backup().restore(secretOf(1)).ok());
  answerRestore(*d, e2ee::toJsonText(*b.Seal("alice", secretOf(1).Key)));
  ASSERT_EQ(events(), std::vector<std::string>{"restored"});
  const auto order = store->order();
  const auto chat = std::find(order.begin(), order.end(), "alice/chat.bob");
  const auto taken = std::find(order.begin(), order.end(), "alice/identity with backup");
  ASSERT_NE(chat, order.end());
  ASSERT_NE(taken, order.end());
  EXPECT_LT(chat, taken);
}

TEST_F(Restore, ADeviceWithoutTheAccountKeyNeverUploads) {
  auto d = waiting();
  d->km->backup().useCodeword(secretOf(1));
  EXPECT_EQ(d->km->backup().state(), "on");
  clock.advance(std::chrono::seconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  for (const auto& r : d->sender->sent()) EXPECT_NE(r.Op, "backup_get");
  EXPECT_EQ(d->km->backup().setCodeword(secretOf(2), "").message(), ErrNoAccountKey.message());
}

TEST_F(Restore, BackupKeysComeOnlyFromAnotherListedOwnDevice) {
  // The new device knows the own record, which lists the first device.
  auto d = newDevice("s2");
  const auto id2 = *decodeIdentity(d->store->text("alice/identity"));
  const e2ee::Bytes mine = a1->directory().deviceId();
  const auto sig =
      *e2ee::SigningKeyFromSeed(decodeIdentity(store->text("alice/identity"))->SigSeed);
  std::vector<e2ee::Recipient> to = {
      {"alice", id2.Device, (*e2ee::KEMKeyFromBytes(id2.KEM)).Public()}};
  const std::string body =
      e2ee::toJsonText(*e2ee::SealBackupKeys("alice", mine, sig, secretOf(3), to));

  deliverBkey(*d->km, "mallory", body);  // another user
  EXPECT_EQ(d->km->backup().state(), "none");
  const std::string forged = e2ee::toJsonText(*e2ee::SealBackupKeys(
      "alice", e2ee::Bytes(std::vector<uint8_t>(8, 77)), sig, secretOf(3), to));
  deliverBkey(*d->km, "alice", forged);  // a device the record does not list
  EXPECT_EQ(d->km->backup().state(), "none");

  deliverBkey(*d->km, "alice", body);
  EXPECT_EQ(d->km->backup().state(), "on");
  EXPECT_EQ(decodeIdentity(d->store->text("alice/identity"))->Backup->Key, secretOf(3).Key);
}

}  // namespace
}  // namespace kandro::client
