// Verification runs on one key manager (alice's, ready and knowing bob's
// record of two devices), with bob's messages written by hand.
#include <gtest/gtest.h>

#include <thread>

#include <nlohmann/json.hpp>

#include "pkg/frame/frame_types.h"
#include "sdk/client/core/message_payload.h"
#include "sdk/client/keys/keys_linking_fixture_for_test.h"

namespace kandro::client {
namespace {

using namespace std::chrono_literals;
using keystest::testDevice;

struct Heard {
  std::string peer, id, event;
  size_t pieces = 0;
};

class Verify : public keystest::KeysHarness {
 protected:
  Verify() {
    wire = [this](KeysWiring& w) {
      traffic.wire(w);
      w.onVerify = [this](const std::string& peer, const std::string& id, const std::string& event,
                          const std::vector<e2ee::SASPiece>& pieces) {
        std::lock_guard lk(mu);
        heard.push_back({peer, id, event, pieces.size()});
      };
    };
  }
  void SetUp() override {
    km = ready();
    ASSERT_TRUE(km);
    km->directory().refreshPeers({"bob"});
    km->handle(
        keystest::answer(sender->last().ReqID, {bob.record(1, 1, {testDevice(1), testDevice(2)})}));
    ASSERT_TRUE(km->directory().peerState("bob")->record);
  }
  std::vector<std::string> events(const std::string& id = "") {
    std::lock_guard lk(mu);
    std::vector<std::string> out;
    for (const auto& h : heard) {
      if (id.empty() || h.id == id) out.push_back(h.event);
    }
    return out;
  }
  // The e2e_verify messages alice sent, decoded.
  std::vector<nlohmann::ordered_json> sent() {
    std::vector<nlohmann::ordered_json> out;
    for (const auto& b : traffic.bodies("e2e_verify")) {
      out.push_back(nlohmann::ordered_json::parse(b));
    }
    return out;
  }
  // One "e2e_verify" message from `from` (to `to`) reaching alice.
  void receive(const nlohmann::json& body, int64_t ts = 0, const std::string& from = "bob",
               const std::string& to = "alice") {
    frame::MessageHeader h;
    h.MessageID = "m" + std::to_string(++seq);
    h.SenderID = from;
    h.TargetID = to;
    h.Kind = "e2e_verify";
    h.Timestamp = ts;
    const std::string text = body.dump();
    frame::Frame f;
    f.Type = frame::FrameData;
    f.Payload = frame::PayloadBytes::own(*buildPayload(h, keystest::bytesOf(text)));
    EXPECT_TRUE(km->e2eeIncoming(f));
  }
  static nlohmann::json message(const std::string& type, const e2ee::Bytes& id, uint8_t device) {
    return {{"v", 1}, {"t", type}, {"id", id}, {"d", testDevice(device).ID}};
  }
  // A start of bob's device `device`, with a commitment to `key`.
  static nlohmann::json start(const e2ee::Bytes& id, uint8_t device, const e2ee::Bytes& key) {
    auto m = message("start", id, device);
    m["c"] = e2ee::SASCommit(id, key);
    return m;
  }
  static e2ee::Bytes newId() { return *e2ee::NewID(); }

  keystest::TestAccount bob{"bob", 42};
  keystest::Traffic traffic;
  std::shared_ptr<DeviceKeyManager> km;
  std::mutex mu;
  std::vector<Heard> heard;
  int seq = 0;
};

TEST_F(Verify, StartSendsOneCommitmentAndRefusesASecondRun) {
  auto id = km->verification().start("bob");
  ASSERT_TRUE(id.ok());
  EXPECT_EQ(id->size(), 22u);
  auto msgs = sent();
  ASSERT_EQ(msgs.size(), 1u);
  std::vector<std::string> keys;
  for (const auto& [k, _] : msgs[0].items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"v", "t", "id", "d", "c"}));
  EXPECT_EQ(msgs[0]["t"], "start");
  EXPECT_EQ(msgs[0]["id"], *id);
  EXPECT_EQ(msgs[0]["d"], km->directory().deviceId().String());
  EXPECT_EQ(msgs[0]["c"].get<std::string>().size(), 43u);
  EXPECT_EQ(km->verification().start("bob").error().message(), ErrCheckRunning.message());
  EXPECT_EQ(km->verification().start("alice").error().message(), ErrNoPeerKeys.message());
  EXPECT_EQ(km->verification().start("carol").error().message(), ErrNoPeerKeys.message());
}

TEST_F(Verify, SideAAnswersTheFirstKeyOnlyAndDropsAnEarlyMac) {
  auto idText = km->verification().start("bob");
  ASSERT_TRUE(idText.ok());
  const e2ee::Bytes id(*e2ee::base64UrlDecode(*idText));
  // A "mac" before the pieces is dropped; the run goes on.
  auto mac = message("mac", id, 1);
  mac["m"] = e2ee::Bytes(std::vector<uint8_t>(32, 1));
  receive(mac);
  EXPECT_TRUE(events().empty());

  for (uint8_t device : {1, 2}) {
    auto key = message("key", id, device);
    key["e"] = (*e2ee::NewSASKey()).Public();
    receive(key);
  }
  auto msgs = sent();
  ASSERT_EQ(msgs.size(), 2u);  // start, and one key
  EXPECT_EQ(msgs[1]["t"], "key");
  EXPECT_EQ(msgs[1]["to"], testDevice(1).ID.String());
  EXPECT_EQ(events(*idText), std::vector<std::string>{"pieces"});
  // A cancel from the other device is not the run's; from the bound one it is.
  receive(message("cancel", id, 2));
  EXPECT_EQ(events(*idText), std::vector<std::string>{"pieces"});
  receive(message("cancel", id, 1));
  EXPECT_EQ(events(*idText), (std::vector<std::string>{"pieces", "cancelled"}));
}

TEST_F(Verify, OffersAreReplacedHeldAndEnded) {
  const e2ee::Bytes keyA = (*e2ee::NewSASKey()).Public();
  const auto first = newId(), second = newId(), older = newId();
  receive(start(first, 1, keyA), 2000);
  EXPECT_EQ(events(first.String()), std::vector<std::string>{"incoming"});
  // A newer start replaces the waiting offer; an older one is ignored, and
  // so is a repeat of the current id.
  receive(start(second, 1, keyA), 3000);
  receive(start(older, 1, keyA), 1000);
  receive(start(second, 1, keyA), 4000);
  EXPECT_EQ(events(first.String()), (std::vector<std::string>{"incoming", "cancelled"}));
  EXPECT_EQ(events(second.String()), std::vector<std::string>{"incoming"});
  EXPECT_TRUE(events(older.String()).empty());

  // Another device of alice accepted: its copy ends the offer here.
  auto copy = message("key", second, 7);
  copy["e"] = keyA;
  receive(copy, 0, "alice", "bob");
  EXPECT_EQ(events(second.String()), (std::vector<std::string>{"incoming", "cancelled"}));
  // An ended id does not come back.
  receive(start(second, 1, keyA), 5000);
  EXPECT_EQ(events(second.String()).size(), 2u);

  // A start from a device bob's record does not list waits for his record,
  // and is offered when the record comes within 120 s.
  const auto third = newId();
  receive(start(third, 3, keyA), 6000);
  EXPECT_TRUE(events(third.String()).empty());
  km->directory().refreshPeers({"bob"});
  km->handle(keystest::answer(sender->last().ReqID,
                              {bob.record(1, 2, {testDevice(1), testDevice(2), testDevice(3)})}));
  EXPECT_EQ(events(third.String()), std::vector<std::string>{"incoming"});
  EXPECT_EQ(km->verification().confirm("bob", third.String(), false).message(),
            okStatus().message());
  EXPECT_EQ(events(third.String()), (std::vector<std::string>{"incoming", "cancelled"}));
}

TEST_F(Verify, SideBFailsOnABrokenCommitment) {
  const auto id = newId();
  receive(start(id, 1, (*e2ee::NewSASKey()).Public()), 1000);
  EXPECT_EQ(km->verification().accept("bob", "AAAAAAAAAAAAAAAAAAAAAA").message(),
            ErrNoSuchCheck.message());
  ASSERT_TRUE(km->verification().accept("bob", id.String()).ok());
  EXPECT_EQ(km->verification().accept("bob", id.String()).message(), ErrNoSuchCheck.message());
  EXPECT_EQ(km->verification().confirm("bob", id.String(), true).message(),
            ErrNoSuchCheck.message());
  auto key = message("key", id, 1);
  key["e"] = (*e2ee::NewSASKey()).Public();  // not the committed key
  key["to"] = km->directory().deviceId();
  receive(key);
  EXPECT_EQ(events(id.String()), (std::vector<std::string>{"incoming", "failed"}));
  auto msgs = sent();
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(msgs[0]["t"], "key");
  EXPECT_EQ(msgs[1]["t"], "cancel");
}

TEST_F(Verify, SettlingChecksTheMacAndTheCurrentKey) {
  struct Case {
    const char* name;
    bool goodMac;
    bool keyChanged;
    const char* event;
    bool cancelSent;
  };
  const e2ee::Bytes aliceAccount = km->directory().ownRecord()->AccountKey;
  for (const Case& c : {Case{"a wrong mac", false, false, "failed", true},
                        Case{"bob's key changed meanwhile", true, true, "failed", false},
                        Case{"both macs hold", true, false, "verified", false}}) {
    SCOPED_TRACE(c.name);
    auto idText = km->verification().start("bob");
    ASSERT_TRUE(idText.ok()) << idText.error().message();
    const e2ee::Bytes id(*e2ee::base64UrlDecode(*idText));
    const e2ee::SASKey bobKey = *e2ee::NewSASKey();
    auto key = message("key", id, 1);
    key["e"] = bobKey.Public();
    receive(key);
    const auto answer = sent().back();
    ASSERT_EQ(answer["t"], "key");
    e2ee::SASRun run;
    run.ID = id;
    run.UserA = "alice";
    run.UserB = "bob";
    run.AccountA = aliceAccount;
    run.AccountB = km->directory().peerState("bob")->record->AccountKey;
    run.DeviceA = km->directory().deviceId();
    run.DeviceB = testDevice(1).ID;
    run.KeyA = e2ee::Bytes(*e2ee::base64UrlDecode(answer["e"].get<std::string>()));
    run.KeyB = bobKey.Public();
    const auto okm = *run.Secret(bobKey, run.KeyA);
    e2ee::Bytes bobMac = *run.Mac(okm.span(), "bob", testDevice(1).ID);
    if (!c.goodMac) bobMac[31] ^= 1;

    if (c.keyChanged) {
      km->directory().refreshPeers({"bob"});
      km->handle(keystest::answer(
          sender->last().ReqID,
          {keystest::TestAccount("bob", 43).record(9, 1, {testDevice(1), testDevice(2)})}));
      ASSERT_NE(km->directory().peerState("bob")->record->AccountKey, run.AccountB);
    }
    auto mac = message("mac", id, 1);
    mac["m"] = bobMac;
    receive(mac);  // before alice confirms: kept until then
    ASSERT_TRUE(km->verification().confirm("bob", *idText, true).ok());
    EXPECT_EQ(events(*idText), (std::vector<std::string>{"pieces", c.event}));
    EXPECT_EQ(sent().back()["t"], c.cancelSent ? "cancel" : "mac");
    EXPECT_EQ(km->verification().verified("bob"), std::string(c.event) == "verified");
  }
}

TEST_F(Verify, ARunEndsAt120Seconds) {
  auto id = km->verification().start("bob");
  ASSERT_TRUE(id.ok());
  const size_t timers = km->pendingTimers();
  clock.advance(kVerifyTTL);
  // The timer's step tells the app first and sends the cancel after it, on
  // the timer's thread: both are waited for.
  auto ended = [&] {
    const auto msgs = sent();
    return !events(*id).empty() && !msgs.empty() && msgs.back()["t"] == "cancel";
  };
  for (int i = 0; i < 500 && !ended(); ++i) std::this_thread::sleep_for(2ms);
  EXPECT_EQ(events(*id), std::vector<std::string>{"cancelled"});
  EXPECT_EQ(sent().back()["t"], "cancel");
  EXPECT_LT(km->pendingTimers(), timers);
  EXPECT_TRUE(km->verification().start("bob").ok());  // the peer is free again
}

TEST_F(Verify, AStartTakenWhileItsSendersRecordArrivesIsOfferedOnce) {
  // The run reads the record under its own lock and the record's arrival
  // hands the held start back after the directory's step: whichever comes
  // first, the start is offered once and never stays held.
  const e2ee::Bytes key = (*e2ee::NewSASKey()).Public();
  for (int i = 0; i < 40; ++i) {
    const std::string peer = "peer" + std::to_string(i);
    const keystest::TestAccount account(peer, static_cast<uint8_t>(100 + i));
    const e2ee::Bytes id = newId();
    std::thread starts([&] { receive(start(id, 1, key), 1000, peer); });
    std::thread records([&] {
      km->directory().refreshPeers({peer});
      km->handle(keystest::answer(sender->last().ReqID, {account.record(1, 1)}));
    });
    starts.join();
    records.join();
    EXPECT_EQ(events(id.String()), std::vector<std::string>{"incoming"}) << peer;
  }
}

}  // namespace
}  // namespace kandro::client
