// Two real clients against the loopback service: a text from A to B, its
// receipt, the dropped echo and replay, the chat requests, and the history
// resync after a reconnect with seeded cursors.
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>

#include "internal/config/registry.h"
#include "pkg/frame/frame_types.h"
#include "sdk/client/client.h"
#include "sdk/client/core/connect_for_test.h"
#include "testing/service/test_service.h"

namespace kandro::client {
namespace {

using std::chrono::seconds;
using Records = std::vector<testing::ConnectionRecord>;

// What one client heard, in arrival order.
struct Inbox {
  void add(std::string e) {
    std::lock_guard lk(mu);
    events.push_back(std::move(e));
    cv.notify_all();
  }
  bool waitFor(const std::string& e) {
    std::unique_lock lk(mu);
    return cv.wait_for(lk, seconds(20),
                       [&] { return std::find(events.begin(), events.end(), e) != events.end(); });
  }
  size_t count(const std::string& e) {
    std::lock_guard lk(mu);
    return static_cast<size_t>(std::count(events.begin(), events.end(), e));
  }
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::string> events;
};

class MessagingIntegration : public ::testing::Test {
 protected:
  MessagingIntegration() {
    testing::ServiceOptions o;
    o.tokens = {{"tok-a", "alice"}, {"tok-b", "bob"}};
    service = std::make_unique<testing::TestService>(o);
  }

  std::shared_ptr<Client> make(const std::string& token, Inbox& inbox,
                               std::function<void(Client&)> before = {}) {
    auto c = NewClient({WithServerAddr(service->wsAddr()), WithInsecure(), WithToken(token),
                        WithLogger(std::make_shared<logger::SilentLogger>())});
    EXPECT_TRUE(c.ok());
    auto client = *c;
    client->dispatch().AddOnMessage([&inbox](const ParsedMessage& m) {
      inbox.add("msg " + m.Header.SenderID + " " + std::string(m.Body.text()));
    });
    client->hooks().onMessageSent.set([&inbox](const std::string& id) { inbox.add("sent " + id); });
    client->hooks().onTyping.set(
        [&inbox](const frame::Frame& f) { inbox.add("typing " + std::string(f.Payload.text())); });
    client->hooks().onPresence.set([&inbox](const frame::PresenceStatus& p) {
      inbox.add("presence " + p.UserID + (p.Online ? " online" : " offline"));
    });
    client->hooks().onMessageDeleted.set([&inbox](const frame::MessageDeletedCommand& d) {
      inbox.add("deleted " + d.MessageID + " " + d.Scope);
    });
    client->hooks().onChatCleared.set([&inbox](const frame::ChatClearedCommand& d) {
      inbox.add("cleared " + d.PeerID + " " + d.Scope);
    });
    if (before) before(*client);
    testsupport::connectAndWait(*client);
    return client;
  }

  // The payload of the last frame of `type` the service got from `user`.
  bool serviceGot(const std::string& user, frame::FrameType type, const std::string& payload) {
    return service->core().waitUntil(
        [&](const Records& rs) {
          for (const auto& r : rs) {
            if (r.user != user) continue;
            for (const auto& f : r.frames) {
              if (f.type == type && f.payload == payload) return true;
            }
          }
          return false;
        },
        seconds(20));
  }

  std::unique_ptr<testing::TestService> service;
};

TEST_F(MessagingIntegration, TextReceiptsAndChatRequestsReachTheOtherSide) {
  Inbox a, b;
  auto alice = make("tok-a", a);
  auto bob = make("tok-b", b);

  auto id = alice->messages().SendTextMessageWithID("bob", "m-1", "hello bob");
  ASSERT_TRUE(id.ok());
  ASSERT_TRUE(b.waitFor("msg alice hello bob"));
  ASSERT_TRUE(a.waitFor("sent m-1"));
  EXPECT_TRUE(alice->PendingMessageIDs().empty());

  // A replayed copy reaches bob's client and is dropped; alice's echo too.
  ASSERT_TRUE(service->core().replayLastMessage("bob"));
  auto marker = bob->messages().SendTextMessageWithID("alice", "m-2", "marker");
  ASSERT_TRUE(marker.ok());
  ASSERT_TRUE(a.waitFor("msg bob marker"));
  ASSERT_TRUE(service->core().replayLastMessage("bob"));
  ASSERT_TRUE(alice->messages().SendTextMessageWithID("bob", "m-3", "after replay").ok());
  ASSERT_TRUE(b.waitFor("msg alice after replay"));
  EXPECT_EQ(b.count("msg alice hello bob"), 1u);
  EXPECT_EQ(a.count("msg alice hello bob"), 0u);

  const std::array<const char*, 3> statuses{"delivered", "read", "played"};
  for (const char* status : statuses) {
    SCOPED_TRACE(status);
    ASSERT_TRUE(bob->messages().SendReceipt("alice", "m-1", status).ok());
    ASSERT_TRUE(
        a.waitFor(std::string("msg bob {\"receipt\":{\"message_id\":\"m-1\",\"status\":\"") +
                  status + "\"}}"));
  }

  ASSERT_TRUE(alice->requests().SendDirectActivity("bob", true, "audio").ok());
  EXPECT_TRUE(
      serviceGot("alice", frame::FrameTyping, R"({"to":"bob","typing":true,"activity":"audio"})"));
  EXPECT_TRUE(
      b.waitFor(R"(typing {"activity":"audio","to":"bob","typing":true,"user_id":"alice"})"));

  ASSERT_TRUE(alice->requests().QueryPresence("bob").ok());
  EXPECT_TRUE(serviceGot("alice", frame::FramePresence, R"({"query":"bob"})"));
  EXPECT_TRUE(a.waitFor("presence bob online"));

  ASSERT_TRUE(alice->requests().DeleteMessage("bob", "m-1", "for_everyone").ok());
  EXPECT_TRUE(serviceGot("alice", frame::FrameDeleteMessage,
                         R"({"message_id":"m-1","peer_id":"bob","scope":"for_everyone"})"));
  EXPECT_TRUE(b.waitFor("deleted m-1 for_everyone"));

  ASSERT_TRUE(alice->requests().ClearChat("bob", "for_both").ok());
  EXPECT_TRUE(
      serviceGot("alice", frame::FrameClearChat, R"({"peer_id":"bob","scope":"for_both"})"));
  // Bob's copy names the other party of the chat.
  EXPECT_TRUE(b.waitFor("cleared alice for_both"));

  EXPECT_TRUE(alice->Close().ok());
  EXPECT_TRUE(bob->Close().ok());
}

TEST_F(MessagingIntegration, ResyncWithSeededCursorsDeliversOnlyUnseenMessages) {
  // Sequences are microseconds of the service's clock: with the usual 15 s
  // overlap every message of this test would come again, so the overlap is
  // one microsecond here.
  config::Registry settings;
  settings.set("sdk.client.resync_overlap", "1us");
  config::ScopedRegistry scoped(std::move(settings));
  service->core().setHistoryPageSize(1);
  Inbox a, b1;
  auto alice = make("tok-a", a);
  auto bob = make("tok-b", b1);
  for (const char* text : {"one", "two", "three"}) {
    ASSERT_TRUE(alice->messages().SendTextMessage("bob", text).ok());
    ASSERT_TRUE(b1.waitFor(std::string("msg alice ") + text));
  }
  // Bob persists what it saw up to "two" and closes.
  std::map<std::string, uint64_t> seqs;
  ASSERT_TRUE(b1.waitFor("msg alice three"));
  auto exported = bob->dedup().ExportReceivedSeqs();
  ASSERT_EQ(exported.count("alice"), 1u);
  seqs["alice"] = exported["alice"] - 1;  // "three" was not persisted
  ASSERT_TRUE(bob->Close().ok());
  ASSERT_TRUE(alice->messages().SendTextMessage("bob", "four").ok());
  ASSERT_TRUE(service->core().waitUntil(
      [](const Records& rs) {
        for (const auto& r : rs) {
          for (const auto& f : r.frames) {
            if (r.user == "alice" && f.payload.find("\x1e"
                                                    "four") != std::string::npos)
              return true;
          }
        }
        return false;
      },
      seconds(20)));

  Inbox b2;
  auto bob2 = make("tok-b", b2, [&](Client& c) { c.dedup().SeedReceivedSeqs(seqs); });
  ASSERT_TRUE(b2.waitFor("msg alice three"));
  ASSERT_TRUE(b2.waitFor("msg alice four"));
  EXPECT_EQ(b2.count("msg alice one"), 0u);
  EXPECT_EQ(b2.count("msg alice two"), 0u);
  EXPECT_EQ(b2.count("msg alice three"), 1u);

  // The first request carried the seeded sequence; a page with more led to
  // a continuation with the acknowledged cursors.
  const std::string first = "{\"type\":\"history_request\",\"last_received_seq\":{\"alice\":" +
                            std::to_string(seqs["alice"] - 1) + "},\"cursors\":{}}";
  EXPECT_TRUE(serviceGot("bob", frame::FrameData, first));
  EXPECT_TRUE(service->core().waitUntil(
      [](const Records& rs) {
        for (const auto& r : rs) {
          for (const auto& f : r.frames) {
            if (r.user == "bob" && f.payload.find("\"continue\":true") != std::string::npos &&
                f.payload.find("\"cursors\":{\"text\":{\"seq\":") != std::string::npos) {
              return true;
            }
          }
        }
        return false;
      },
      seconds(20)));
  EXPECT_TRUE(bob2->resync().currentResyncCursors().Text.has_value());
  EXPECT_TRUE(alice->Close().ok());
  EXPECT_TRUE(bob2->Close().ok());
}

}  // namespace
}  // namespace kandro::client
