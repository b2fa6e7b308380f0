// What the linking, account and history tests share: alice's working device
// (the harness's manager) and new devices of hers with their own stores and
// senders, whose link and control messages a test passes by hand.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pkg/e2ee/history_packet.h"
#include "pkg/e2ee/json_text.h"
#include "pkg/e2ee/link_packet.h"
#include "sdk/client/keys/keys_fixture_for_test.h"

namespace kandro::client::keystest {

inline const std::string kMissing = "e2ee: the new device's keys have not arrived yet";

inline std::span<const uint8_t> bytesOf(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// What one device sends and delivers.
struct Traffic {
  std::mutex mu;
  std::vector<std::pair<std::string, std::string>> plain;  // kind, body
  std::vector<std::string> delivered;                      // opened bodies
  void wire(KeysWiring& w) {
    w.sendPlain = [this](const std::string&, const std::string& kind,
                         std::span<const uint8_t> body) {
      std::lock_guard lk(mu);
      plain.emplace_back(kind, std::string(body.begin(), body.end()));
      return okStatus();
    };
    w.deliver = [this](std::vector<uint8_t> payload) {
      std::lock_guard lk(mu);
      const std::string p(payload.begin(), payload.end());
      delivered.push_back(p.substr(p.find('\x1e') + 1));
    };
  }
  std::vector<std::string> bodies(const std::string& kind) {
    std::lock_guard lk(mu);
    std::vector<std::string> out;
    for (const auto& [k, b] : plain) {
      if (k == kind) out.push_back(b);
    }
    return out;
  }
};

// Another device of alice: its own store, sender and events.
struct Device {
  std::shared_ptr<MemoryKeyStore> store = std::make_shared<MemoryKeyStore>();
  std::shared_ptr<RecordingSender> sender = std::make_shared<RecordingSender>();
  Events events;
  Traffic traffic;
  std::shared_ptr<DeviceKeyManager> km;
};

// The link messages a sender sent, in order.
inline std::vector<LinkMessage> linksOf(RecordingSender& s) {
  std::vector<LinkMessage> out;
  for (const auto& r : s.sent()) {
    if (r.Op == "link") out.push_back(*decodeLinkMessage(r.Link.text));
  }
  return out;
}

inline size_t countOf(const std::vector<LinkMessage>& links, const std::string& type) {
  return static_cast<size_t>(std::count_if(links.begin(), links.end(),
                                           [&](const LinkMessage& m) { return m.Type == type; }));
}

inline LinkMessage lastOf(const std::vector<LinkMessage>& links, const std::string& type) {
  for (auto it = links.rbegin(); it != links.rend(); ++it) {
    if (it->Type == type) return *it;
  }
  ADD_FAILURE() << "no " << type;
  return {};
}

inline size_t putsOf(RecordingSender& s) {
  size_t n = 0;
  for (const auto& r : s.sent()) n += r.Op == "put" ? 1 : 0;
  return n;
}

inline void pass(DeviceKeyManager& to, const LinkMessage& m) {
  frame::KeysResponse r;
  r.Op = "link";
  r.Link.text = encodeLinkMessage(m);
  to.handle(r);
}

// alice's working device (the harness's manager, ready) and new devices that
// wait to be linked.
class Linking : public KeysHarness {
 protected:
  Linking() {
    wire = [this](KeysWiring& w) { traffic.wire(w); };
  }
  void SetUp() override {
    a1 = ready();
    ASSERT_TRUE(a1);
  }

  e2ee::SigningKey accountKey() {
    auto id = decodeIdentity(store->text("alice/identity"));
    EXPECT_TRUE(id.ok());
    return *e2ee::SigningKeyFromSeed(id->AccountSeed);
  }
  // The service pushes alice's record with these devices (version + 1).
  void pushOwn(DeviceKeyManager& km, std::vector<e2ee::Device> devices) {
    e2ee::Record r = *a1->directory().ownRecord();
    r.Version += 1;
    r.Devices = std::move(devices);
    ASSERT_TRUE(r.Sign(accountKey()).ok());
    km.handle(answer("", {nlohmann::json(r).dump()}));
  }

  // A new device of alice that learnt the own record and needs linking.
  // With `backupOff` its identity has automatic backup switched off; `extra`
  // adds to its wiring.
  std::unique_ptr<Device> newDevice(const std::string& session, bool backupOff = false,
                                    const std::function<void(KeysWiring&)>& extra = {}) {
    auto d = std::make_unique<Device>();
    if (backupOff) {
      auto id = loadOrMakeIdentity("alice", session, *d->store, clock);
      EXPECT_TRUE(id.ok());
      id->BackupOff = true;
      d->store->put("alice/identity", encodeIdentity(*id));
    }
    KeysWiring w = d->events.wiring();
    d->traffic.wire(w);
    if (extra) extra(w);
    auto km = DeviceKeyManager::create("alice", session, d->store, d->sender, clock, nullptr, w);
    EXPECT_TRUE(km.ok());
    d->km = *km;
    d->km->start();
    EXPECT_TRUE(d->sender->waitSent(1));
    d->km->handle(
        answer(d->sender->last().ReqID, {nlohmann::json(*a1->directory().ownRecord()).dump()}));
    EXPECT_EQ(d->km->directory().state(), kStateNeedsLink);
    return d;
  }

  // Shows `d`'s code and passes its offer to the working device.
  e2ee::LinkCode offered(Device& d) {
    auto text = d.km->linking().linkCode();
    EXPECT_TRUE(text.ok());
    pass(*a1, linksOf(*d.sender).back());
    return *e2ee::ParseLinkCode(*text);
  }

  // The history packets the working device sent, opened for `d`.
  std::vector<std::pair<e2ee::HistoryPacket, size_t>> historyFor(Device& d) {
    auto id = decodeIdentity(d.store->text("alice/identity"));
    const auto kem = *e2ee::KEMKeyFromBytes(id->KEM);
    const e2ee::Record own = *a1->directory().ownRecord();
    const e2ee::Device* sender = own.Device(a1->directory().deviceId());
    std::vector<std::pair<e2ee::HistoryPacket, size_t>> out;
    for (const auto& body : traffic.bodies("e2e_hist")) {
      auto p = *e2ee::fromJsonText<e2ee::HistoryPacket>(body);
      auto entries = p.Open("alice", sender->Sig, id->Device, kem);
      EXPECT_TRUE(entries.ok()) << entries.error().message();
      out.emplace_back(p, entries.ok() ? entries->size() : 0);
    }
    return out;
  }

  std::shared_ptr<DeviceKeyManager> a1;
  Traffic traffic;
};

}  // namespace kandro::client::keystest
