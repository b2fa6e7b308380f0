// What the key integration tests share: the events one client heard, and
// real clients of alice (up to three devices) and bob (two) on the loopback
// service with a manual clock.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sdk/client/keys/keys_client_fixture_for_test.h"
#include "sdk/client/keys/keys_manager.h"
#include "sdk/client/requests/profile_integration_fixture_for_test.h"
#include "testing/service/backup_routes.h"
#include "testing/service/directory_routes.h"
#include "testing/service/identity_service.h"

namespace kandro::client::keystest {

using testsupport::Heard;

struct VerifyEvent {
  std::string peer, id, event;
  std::vector<e2ee::SASPiece> pieces;
};

// What one client heard.
struct Ears {
  Heard<std::string> states;
  Heard<std::pair<std::string, std::string>> peers;
  Heard<std::pair<std::string, int64_t>> backups;
  Heard<VerifyEvent> verify;
  Heard<std::pair<std::string, std::string>> texts;  // sender, text
  Heard<std::string> pending;
  Heard<frame::KeysResponse> answers;
  Heard<std::string> errors;
  void listen(Client& c) {
    c.keys().OnKeysResponse([this](const frame::KeysResponse& r) { answers.add(r); });
    c.keys().OnE2EEError([this](const std::string& text, int64_t) { errors.add(text); });
    c.keys().OnE2EEState([this](const std::string& s) { states.add(s); });
    c.keys().OnPeerKeys([this](const std::string& u, const std::string& e) { peers.add({u, e}); });
    c.keys().backup().OnE2EEBackup([this](const std::string& e, int64_t v) {
      backups.add({e, v});
    });
    c.keys().verify().OnE2EEVerify([this](const std::string& peer, const std::string& id,
                                          const std::string& event,
                                          const std::vector<e2ee::SASPiece>& pieces) {
      verify.add({peer, id, event, pieces});
    });
    c.keys().OnE2EEPending([this](const frame::MessageHeader& h, const std::vector<uint8_t>&) {
      pending.add(h.MessageID);
    });
    c.dispatch().AddOnMessage([this](const ParsedMessage& m) {
      if (m.Header.Kind.empty() && !m.Header.E2E.empty()) {
        texts.add({m.Header.SenderID, std::string(m.Body.text())});
      }
    });
  }
  bool reached(const std::string& state) {
    return states.waitFor([&](const std::string& s) { return s == state; }).has_value();
  }
  bool heardPeer(const std::string& user, const std::string& event) {
    return peers.waitFor([&](const auto& p) { return p.first == user && p.second == event; })
        .has_value();
  }
  bool heardBackup(const std::string& event, size_t times = 1) {
    return heardTimes(
        backups, [&](const auto& b) { return b.first == event; }, times);
  }
  std::optional<VerifyEvent> heardVerify(const std::string& id, const std::string& event) {
    return verify.waitFor([&](const VerifyEvent& v) { return v.id == id && v.event == event; });
  }
  std::vector<std::string> textsFrom(const std::string& user) {
    std::vector<std::string> out;
    for (const auto& [from, text] : texts.all()) {
      if (from == user) out.push_back(text);
    }
    return out;
  }
  bool heardFrom(const std::string& user, size_t n) {
    return heardTimes(
        texts, [&](const auto& t) { return t.first == user; }, n);
  }
  // Waits until `times` items that `match` were heard in all.
  template <typename T, typename Match>
  static bool heardTimes(Heard<T>& heard, Match match, size_t times) {
    return heard
        .waitFor([&](const T&) {
          size_t n = 0;
          for (const auto& item : heard.items) n += match(item) ? 1 : 0;
          return n >= times;
        })
        .has_value();
  }
};

class E2EEAccounts : public ::testing::Test {
 protected:
  E2EEAccounts() {
    testing::ServiceOptions o;
    o.tokens = {{"tok-a1", "alice"},
                {"tok-a2", "alice"},
                {"tok-a3", "alice"},
                {"tok-b", "bob"},
                {"tok-b2", "bob"}};
    o.features = {"e2ee"};
    service = std::make_unique<testing::TestService>(o);
    EXPECT_TRUE(service->core().identity().addAccount("alice", "alice's password"));
    EXPECT_TRUE(service->core().identity().addAccount("bob", "bob's password"));
  }
  ~E2EEAccounts() override {
    for (auto& c : clients) (void)c->Close();
  }

  // `extra` options go after the fixture's own (a logger there replaces the
  // silent one).
  std::shared_ptr<Client> device(const std::string& token, const std::string& user,
                                 const std::string& session, Ears& ears,
                                 const std::vector<Option>& extra = {}) {
    auto store = std::make_shared<MemoryKeyStore>();
    stores[session] = store;
    auto client = connectKeysClient(
        *service, clock, token, user, session, store, [&ears](Client& c) { ears.listen(c); }, false,
        extra);
    clients.push_back(client);
    return client;
  }

  // alice's first device and bob, ready, each knowing the other.
  void aliceAndBob() {
    alice = device("tok-a1", "alice", "session-a1", a1);
    ASSERT_TRUE(a1.reached("ready"));
    bob = device("tok-b", "bob", "session-b", b);
    ASSERT_TRUE(b.reached("ready"));
    bob->keys().RefreshPeerKeys({"alice"});
    ASSERT_TRUE(b.heardPeer("alice", "known"));
    alice->keys().RefreshPeerKeys({"bob"});
    ASSERT_TRUE(a1.heardPeer("bob", "known"));
  }

  void send(Client& from, const std::string& to, const std::vector<std::string>& texts) {
    for (const auto& t : texts) ASSERT_TRUE(from.messages().SendTextMessageWithID(to, "", t).ok());
  }

  // Moves the clock on by `d` in small steps, so that every timer due on the
  // way fires at its own time.
  void pass(concurrency::Duration d) {
    const auto step = std::chrono::milliseconds(100);
    for (concurrency::Duration done{0}; done < d; done += step) {
      clock.advance(std::min<concurrency::Duration>(step, d - done));
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  // Waits, in real time and at most 20 s, until `pred` holds.
  static bool eventually(const std::function<bool()>& pred) {
    for (int i = 0; i < 2000; ++i) {
      if (pred()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return pred();
  }
  // The stored messages to `user` of this kind.
  size_t storedOfKind(const std::string& user, const std::string& kind) {
    size_t n = 0;
    for (const auto& m : service->core().storedMessages(user)) {
      n += m.find("\"kind\":\"" + kind + "\"") != std::string::npos ? 1 : 0;
    }
    return n;
  }

  testing::BackupRoutes& backups() { return service->core().backups(); }

  concurrency::ManualClock clock;
  Ears a1, a2, a3, b, b2;
  std::unique_ptr<testing::TestService> service;
  std::map<std::string, std::shared_ptr<MemoryKeyStore>> stores;
  std::vector<std::shared_ptr<Client>> clients;
  std::shared_ptr<Client> alice, alice2, alice3, bob, bob2;
};

}  // namespace kandro::client::keystest
