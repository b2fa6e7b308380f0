// What the key manager's unit tests share: a sender that records requests
// (and fails the ones a test picks), accounts that sign records, the events a
// manager raises, and a manager over a manual clock and an in-memory store.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/concurrency/clock.h"
#include "pkg/e2ee/kem_key.h"
#include "pkg/e2ee/signing_key.h"
#include "sdk/client/keys/keys_answer_for_test.h"
#include "sdk/client/keys/keys_manager.h"

namespace kandro::client::keystest {

KANDRO_SENTINEL inline const Error ErrQueueFull = errors::sentinel("send channel full");

class RecordingSender final : public KeysSender {
 public:
  std::string newKeysRequestId() override { return "k" + std::to_string(++seq_); }
  Status sendKeysRequestAs(const frame::KeysRequest& req) override {
    std::function<void(const frame::KeysRequest&)> reply;
    {
      std::lock_guard lk(mu_);
      ++calls_;
      if (failing_.count(calls_) != 0) return ErrQueueFull;
      auto json = encodeKeysRequest(req);
      if (!json.ok()) return json.error();
      sent_.push_back(req);
      cv_.notify_all();
      reply = answerAtOnce;
    }
    if (reply) reply(req);
    return okStatus();
  }
  // Runs for every request sent, on the sender's thread, before the send
  // returns: an answer that comes back before the caller goes on.
  std::function<void(const frame::KeysRequest&)> answerAtOnce;
  // The n-th send from now on (1 = the next) fails with "send channel full".
  void failCall(size_t n) {
    std::lock_guard lk(mu_);
    failing_.insert(calls_ + n);
  }
  // Waits (real time, bounded) until `n` requests went out in all.
  bool waitSent(size_t n) {
    std::unique_lock lk(mu_);
    return cv_.wait_for(lk, std::chrono::seconds(10), [&] { return sent_.size() >= n; });
  }
  std::vector<frame::KeysRequest> sent() {
    std::lock_guard lk(mu_);
    return sent_;
  }
  frame::KeysRequest last() {
    std::lock_guard lk(mu_);
    return sent_.back();
  }

 private:
  std::atomic<uint64_t> seq_{0};
  std::mutex mu_;
  std::condition_variable cv_;
  size_t calls_ = 0;
  std::set<size_t> failing_;
  std::vector<frame::KeysRequest> sent_;
};

// One device entry; every test device shares one KEM key (made once).
inline e2ee::Device testDevice(uint8_t n) {
  static const e2ee::Bytes kem = (*e2ee::NewKEMKey()).Public();
  static const e2ee::Bytes sig = (*e2ee::SigningKeyFromSeed(std::vector<uint8_t>(32, 9))).Public();
  e2ee::Device d;
  d.ID = e2ee::Bytes(std::vector<uint8_t>(8, n));
  d.KEM = kem;
  d.Sig = sig;
  d.Created = 1700000000000 + n;
  return d;
}

// An account whose records a test signs.
struct TestAccount {
  std::string user;
  e2ee::SigningKey key;
  TestAccount(std::string u, uint8_t seed)
      : user(std::move(u)), key(*e2ee::SigningKeyFromSeed(std::vector<uint8_t>(32, seed))) {}
  std::string record(uint32_t epoch, uint64_t version,
                     std::vector<e2ee::Device> devices = {}) const {
    if (devices.empty()) devices.push_back(testDevice(1));
    e2ee::Record r;
    r.User = user;
    r.Epoch = epoch;
    r.Version = version;
    r.Devices = std::move(devices);
    EXPECT_TRUE(r.Sign(key).ok());
    return nlohmann::json(r).dump();
  }
};

struct Events {
  std::mutex mu;
  std::vector<std::string> states;
  std::vector<std::pair<std::string, std::string>> peers;
  std::vector<std::string> peerRecords;
  std::vector<std::pair<std::string, int64_t>> errors;
  int created = 0;

  KeysWiring wiring() {
    KeysWiring w;  // no async runner: events run at once, after the lock
    w.onState = [this](const E2EEState& s) {
      std::lock_guard lk(mu);
      states.push_back(s);
    };
    w.onPeer = [this](const std::string& u, const std::string& e) {
      std::lock_guard lk(mu);
      peers.emplace_back(u, e);
    };
    w.onPeerRecord = [this](const std::string& u) {
      std::lock_guard lk(mu);
      peerRecords.push_back(u);
    };
    w.onError = [this](const std::string& t, int64_t v) {
      std::lock_guard lk(mu);
      errors.emplace_back(t, v);
    };
    w.onCreated = [this] {
      std::lock_guard lk(mu);
      ++created;
    };
    return w;
  }
  std::vector<std::string> peerEvents(const std::string& user) {
    std::lock_guard lk(mu);
    std::vector<std::string> out;
    for (const auto& [u, e] : peers) {
      if (u == user) out.push_back(e);
    }
    return out;
  }
};

class KeysHarness : public ::testing::Test {
 protected:
  std::shared_ptr<DeviceKeyManager> make(const std::string& user = "alice",
                                         const std::string& session = "s1") {
    KeysWiring w = events.wiring();
    if (wire) wire(w);
    auto km = DeviceKeyManager::create(user, session, store, sender, clock, nullptr, std::move(w));
    EXPECT_TRUE(km.ok()) << km.error().message();
    return km.ok() ? *km : nullptr;
  }
  // Starts a fresh manager and answers until it is "ready" with its own new
  // account key (epoch 1, version 1).
  std::shared_ptr<DeviceKeyManager> ready(const std::string& user = "alice") {
    auto km = make(user);
    km->start();
    EXPECT_TRUE(sender->waitSent(1));
    km->handle(answer(sender->last().ReqID, {}, {user}));
    auto put = sender->last();
    EXPECT_EQ(put.Op, "put");
    km->handle(answer(put.ReqID, {put.Record.text}));
    EXPECT_EQ(km->directory().state(), kStateReady);
    return km;
  }
  // Advances the clock to `deadline` once the timer thread sleeps until it.
  void advanceTo(concurrency::TimePoint deadline) {
    ASSERT_TRUE(clock.waitForSleeperUntil(deadline));
    clock.advance(deadline - clock.now());
  }

  // Adds to the wiring of every manager made (message hooks).
  std::function<void(KeysWiring&)> wire;
  concurrency::ManualClock clock;
  std::shared_ptr<MemoryKeyStore> store = std::make_shared<MemoryKeyStore>();
  std::shared_ptr<RecordingSender> sender = std::make_shared<RecordingSender>();
  Events events;
};

}  // namespace kandro::client::keystest
