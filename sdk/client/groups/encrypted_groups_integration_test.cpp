// Encrypted group messages among three real clients on the loopback service
// (TLS WebSockets, manual clock): every member opens the others' sealed
// messages, held first until the sender's record arrives; the service only
// ever carries sealed bodies.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include <nlohmann/json.hpp>

#include "pkg/frame/frame_types.h"
#include "sdk/client/client.h"
#include "sdk/client/keys/keys_client_fixture_for_test.h"
#include "sdk/client/keys/keys_manager.h"
#include "testing/service/test_service.h"

namespace kandro::client {
namespace {

using std::chrono::seconds;

struct Inbox {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<GroupMessage> messages;

  bool waitFor(size_t n, seconds limit = seconds(60)) {
    std::unique_lock lk(mu);
    return cv.wait_for(lk, limit, [&] { return messages.size() >= n; });
  }
  // The texts of `from`'s ordinary messages, sorted: messages held for the
  // sender's record are delivered behind those that opened at once.
  std::vector<std::string> textsFrom(const std::string& from) {
    std::lock_guard lk(mu);
    std::vector<std::string> out;
    for (const auto& m : messages) {
      if (m.Header.SenderID != from || !m.Header.Kind.empty()) continue;
      EXPECT_FALSE(m.Header.E2E.empty());
      out.emplace_back(m.Body.begin(), m.Body.end());
    }
    std::sort(out.begin(), out.end());
    return out;
  }
};

std::vector<std::string> numbered(const std::string& prefix, int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back(prefix + std::to_string(i));
  return out;
}

std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

class EncryptedGroups : public ::testing::Test {
 protected:
  EncryptedGroups() {
    testing::ServiceOptions o;
    o.tokens = {{"tok-a", "alice"}, {"tok-b", "bob"}, {"tok-c", "carol"}};
    o.features = {"e2ee", "groups"};
    service = std::make_unique<testing::TestService>(o);
  }
  ~EncryptedGroups() override {
    for (auto& c : clients) (void)c->Close();
  }

  std::shared_ptr<Client> member(const std::string& token, const std::string& user, Inbox& inbox) {
    stores[user] = std::make_shared<MemoryKeyStore>();
    auto c =
        keystest::connectKeysClient(*service, clock, token, user, "session-" + user, stores[user],
                                    [&inbox](Client& c) {
                                      c.groups().OnGroupMessage([&inbox](const GroupMessage& m) {
                                        std::lock_guard lk(inbox.mu);
                                        inbox.messages.push_back(m);
                                        inbox.cv.notify_all();
                                      });
                                    },
                                    false, {WithGroups()});
    clients.push_back(c);
    const auto end = std::chrono::steady_clock::now() + seconds(20);
    while (c->deviceKeys()->state() != kStateReady && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(c->deviceKeys()->state(), kStateReady);
    return c;
  }

  std::unique_ptr<testing::TestService> service;
  concurrency::ManualClock clock;
  std::map<std::string, std::shared_ptr<MemoryKeyStore>> stores;
  std::vector<std::shared_ptr<Client>> clients;
};

TEST_F(EncryptedGroups, MembersOpenEachOthersSealedMessagesAndTheServiceSeesNone) {
  Inbox ia, ib, ic;
  auto a = member("tok-a", "alice", ia);
  auto b = member("tok-b", "bob", ib);
  auto c = member("tok-c", "carol", ic);

  auto made = a->groups().CreateGroup("group", "", "", {"bob", "carol"});
  ASSERT_TRUE(made.err.ok()) << made.err.message();
  const std::string group = made.value;
  // The group's keys as the members hold them once the epoch reached them.
  auto keys = a->deviceKeys()->createGroupKeys(group);
  ASSERT_TRUE(keys.ok());
  for (const char* user : {"bob", "carol"}) {
    stores[user]->put(std::string(user) + "/egroup." + group, encodeGroupKeys(*keys));
  }

  const auto fromA = numbered("secret-a", 100);
  const auto fromB = numbered("secret-b", 100);
  for (size_t i = 0; i < fromA.size(); ++i) {
    ASSERT_TRUE(a->groups().SendGroupMessage(group, fromA[i]).ok());
    ASSERT_TRUE(b->groups().SendGroupMessage(group, fromB[i]).ok());
  }
  // Every message once (the first ones held until the sender's record came).
  ASSERT_TRUE(ia.waitFor(100));
  ASSERT_TRUE(ib.waitFor(101));
  ASSERT_TRUE(ic.waitFor(201));
  EXPECT_EQ(ib.textsFrom("alice"), sorted(fromA));
  EXPECT_EQ(ic.textsFrom("alice"), sorted(fromA));
  EXPECT_EQ(ia.textsFrom("bob"), sorted(fromB));
  EXPECT_EQ(ic.textsFrom("bob"), sorted(fromB));
  EXPECT_EQ(b->groups().heldGroupMessages() + c->groups().heldGroupMessages(), 0u);

  // What the service got: sealed bodies only.
  size_t sealed = 0;
  for (const auto& r : service->core().snapshot()) {
    for (const auto& f : r.frames) {
      if (f.type != frame::FrameGroupMessage) continue;
      EXPECT_EQ(f.payload.find("secret-"), std::string::npos);
      sealed += f.payload.find("\"e2e\"") != std::string::npos;
    }
  }
  EXPECT_EQ(sealed, 200u);

  // A reply naming the group plain does not make bob send in the clear; a
  // plain group stays plain.
  auto plain = a->groups().CreateGroup("group", "open", "", {"bob"});
  ASSERT_TRUE(plain.err.ok());
  auto info = b->groups().GroupInfo({group, plain.value});
  ASSERT_TRUE(info.err.ok()) << info.err.message();
  ASSERT_EQ(info.value.size(), 2u);
  EXPECT_FALSE(info.value[0].E2E);
  EXPECT_EQ(b->deviceKeys()->encryptedGroup(group), true);
  EXPECT_EQ(b->deviceKeys()->encryptedGroup(plain.value), false);
}

}  // namespace
}  // namespace kandro::client
