// Real clients against the loopback service while it drops connections and
// refuses handshakes: the session opens again on the new connection, nothing
// waiting in the outbox is lost or doubled, a connect in progress survives a
// reconnect, a refused token costs exactly one refresh, and refusals for
// other reasons are reported on the third.
#include <gtest/gtest.h>

#include <future>

#include "pkg/frame/frame_types.h"
#include "sdk/client/client.h"
#include "sdk/client/session/journal_test_support.h"
#include "sdk/transport/errors.h"
#include "sdk/transport/grpc/grpc_errors.h"
#include "testing/service/test_service.h"

namespace kandro::client {
namespace {

using std::chrono::seconds;
using Records = std::vector<testing::ConnectionRecord>;
using Drop = testing::TestControls::Drop;

using testutil::Journal;

// Keeps the messages of the client's log lines.
class JournalLogger final : public logger::Logger {
 public:
  explicit JournalLogger(Journal& j) : journal_(j) {}
  void write(logger::Level, std::string_view message, std::span<const logger::Field>) override {
    journal_.add(std::string(message));
  }

 private:
  Journal& journal_;
};

class ReconnectIntegration : public ::testing::Test {
 protected:
  ReconnectIntegration() { restartService(); }

  // A fresh service, without the refusals of an earlier case.
  void restartService() {
    service.reset();
    testing::ServiceOptions o;
    o.tokens = {{"tok-a", "alice"}, {"tok-a2", "alice"}, {"tok-b", "bob"}};
    service = std::make_unique<testing::TestService>(o);
  }

  std::shared_ptr<Client> make(const std::string& token, Journal& journal, bool connect = true) {
    auto c = NewClient({WithServerAddr(service->wsAddr()), WithInsecure(), WithToken(token),
                        WithLogger(std::make_shared<JournalLogger>(journal))});
    EXPECT_TRUE(c.ok());
    auto client = *c;
    client->dispatch().AddOnMessage([&journal](const ParsedMessage& m) {
      journal.add("msg " + m.Header.SenderID + " " + std::string(m.Body.text()));
    });
    client->hooks().onMessageSent.set(
        [&journal](const std::string& id) { journal.add("sent " + id); });
    client->hooks().onConnect.set([&journal] { journal.add("connect"); });
    client->hooks().onDisconnect.set(
        [&journal](const Error& e) { journal.add("disconnect " + e.message()); });
    if (connect) {
      EXPECT_TRUE(client->Connect().ok());
      EXPECT_TRUE(journal.waitFor("connect"));
    }
    return client;
  }

  // Waits until `user` has authenticated on `n` connections.
  bool authenticatedConnections(const std::string& user, size_t n) {
    return service->core().waitUntil(
        [&](const Records& rs) {
          return static_cast<size_t>(std::count_if(
                     rs.begin(), rs.end(), [&](const auto& r) { return r.user == user; })) >= n;
        },
        seconds(30));
  }

  // The newest connection that is still open.
  uint64_t newestOpen() {
    Records rs = service->core().snapshot();
    for (auto it = rs.rbegin(); it != rs.rend(); ++it) {
      if (!it->closed) return it->id;
    }
    return 0;
  }

  size_t framesOfType(const testing::ConnectionRecord& r, uint16_t type) {
    return static_cast<size_t>(std::count_if(r.frames.begin(), r.frames.end(),
                                             [&](const auto& f) { return f.type == type; }));
  }

  std::unique_ptr<testing::TestService> service;
};

TEST(IsAuthRejection, RecognisesRefusalsOfTheToken) {
  struct Case {
    const char* name;
    Error err;
    bool auth;
  };
  const auto refusal = [](const Error& cause) {
    return errors::withCauses(ErrHandshakeRejected.message() + ": " + cause.message(),
                              {ErrHandshakeRejected, cause});
  };
  const std::array<Case, 7> cases{{
      {"the transport's token error, wrapped",
       errors::wrap(transport::ErrTokenRejected, "dial failed"), true},
      // Found by its code alone: the text names no refusal.
      {"a gRPC stream ended as unauthenticated",
       errors::withCauses("stream ended",
                          {transport::grpcStreamEnded(transport::kGrpcUnauthenticated, "expired")}),
       true},
      {"a gRPC stream ended for another reason",
       refusal(transport::grpcStreamEnded(14, "connection reset")), false},
      {"the service's error frame",
       errors::make(R"(server rejected the handshake: {"message":"authentication failed"})"), true},
      {"a gRPC status", errors::make("rpc error: code = Unauthenticated desc = bad token"), true},
      {"another refusal", errors::make(R"(server rejected the handshake: {"message":"busy"})"),
       false},
      {"a time-out", errors::make("timeout waiting for server ROUTE response"), false},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isAuthRejection(c.err), c.auth);
  }
}

TEST_F(ReconnectIntegration, DroppedConnectionDeliversUnackedMessagesExactlyOnce) {
  struct Case {
    const char* name;
    Drop at;
    size_t copiesAtService;  // copies of the message the service handled, at least
  };
  const std::array<Case, 2> cases{{
      {"lost before the service saw it", Drop::BeforeHandling, 1},
      {"delivered, receipt lost", Drop::AfterRouting, 2},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restartService();
    Journal a, b;
    auto alice = make("tok-a", a);
    auto bob = make("tok-b", b);
    const std::string id = std::string("m-") + (c.at == Drop::BeforeHandling ? "before" : "after");

    service->core().controls().dropOnNextMessage("alice", c.at);
    ASSERT_TRUE(alice->messages().SendTextMessageWithID("bob", id, "hello " + id).ok());

    // The transport reconnects, the client opens a new session on it and
    // resends what the service never acknowledged.
    ASSERT_TRUE(a.waitFor("ws reconnected, performing handshake"));
    ASSERT_TRUE(a.waitFor("connect", 2));
    ASSERT_TRUE(a.waitFor("sent " + id));
    ASSERT_TRUE(b.waitFor("msg alice hello " + id));
    EXPECT_TRUE(alice->PendingMessageIDs().empty());

    // A later message proves the earlier copies have all arrived.
    ASSERT_TRUE(alice->messages().SendTextMessageWithID("bob", id + "-marker", "marker").ok());
    ASSERT_TRUE(b.waitFor("msg alice marker"));
    EXPECT_EQ(b.count("msg alice hello " + id), 1u);
    EXPECT_EQ(a.count("disconnect"), 0u);

    size_t copies = 0;
    for (const auto& r : service->core().snapshot()) {
      for (const auto& f : r.frames) {
        if (f.type == frame::FrameData && f.payload.find("\"" + id + "\"") != std::string::npos)
          ++copies;
      }
    }
    // The outbox's own retry may add a copy when the new session is slow to
    // open; the peer still sees one message, which is what matters.
    EXPECT_GE(copies, c.copiesAtService);
    // One connection each, and alice's second one.
    EXPECT_EQ(service->core().snapshot().size(), 3u);
    (void)alice->Close();
    (void)bob->Close();
  }
}

TEST_F(ReconnectIntegration, ReconnectDuringConnectResendsHelloAndAuth) {
  Journal a;
  auto alice = make("tok-a", a, /*connect=*/false);
  service->core().setSendRoute(false);
  auto connecting = std::async(std::launch::async, [&] { return alice->Connect(); });

  // The first connection gets HELLO and AUTH but no ROUTE; then it breaks.
  ASSERT_TRUE(authenticatedConnections("alice", 1));
  service->core().setSendRoute(true);
  ASSERT_EQ(service->core().dropUser("alice"), 1u);

  ASSERT_EQ(connecting.wait_for(seconds(30)), std::future_status::ready);
  Status s = connecting.get();
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_EQ(a.count("ws reconnected during a handshake, resending HELLO+AUTH"), 1u);
  EXPECT_EQ(a.count("ws reconnected, performing handshake"), 0u);

  Records rs = service->core().snapshot();
  ASSERT_EQ(rs.size(), 2u);
  for (const auto& r : rs) {
    EXPECT_EQ(framesOfType(r, frame::FrameHello), 1u);
    EXPECT_EQ(framesOfType(r, frame::FrameAuth), 1u);
    EXPECT_EQ(r.user, "alice");
  }
  // The connect completed with the new connection's ROUTE.
  EXPECT_TRUE(rs[0].resumeToken.empty());
  EXPECT_EQ(alice->session().ResumeToken(), rs[1].resumeToken);
}

TEST_F(ReconnectIntegration, RefusedTokenIsRefreshedExactlyOnce) {
  struct Case {
    const char* name;
    Result<ProvidedToken> fresh;
    // Empty: the session opens again with the fresh token.
    std::string disconnect;
  };
  const std::string refused =
      R"(reconnect handshake failed: server rejected the handshake: {"message":"authentication failed","original_type":9})";
  const std::array<Case, 3> cases{{
      {"fresh token accepted", ProvidedToken{"tok-a2", std::chrono::hours(1)}, ""},
      {"fresh token refused too", ProvidedToken{"tok-unknown", std::chrono::hours(1)},
       "disconnect " + refused},
      {"refresh fails", Result<ProvidedToken>(errors::make("offline")), "disconnect " + refused},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restartService();
    Journal a;
    auto alice = make("tok-a", a);
    std::atomic<int> calls{0};
    alice->session().tokens().setProvider([&] {
      calls++;
      return c.fresh;
    });
    service->core().controls().refuseToken("tok-a");
    ASSERT_EQ(service->core().dropUser("alice"), 1u);

    if (c.disconnect.empty()) {
      ASSERT_TRUE(a.waitFor("connect", 2));
      EXPECT_EQ(a.count("ws reconnect handshake failed"), 1u);
      Records rs = service->core().snapshot();
      ASSERT_FALSE(rs.empty());
      EXPECT_EQ(rs.back().token, "tok-a2");
      EXPECT_EQ(rs.back().user, "alice");
    } else {
      ASSERT_TRUE(a.waitFor(c.disconnect));
      // The transport was closed before the app was told.
      EXPECT_FALSE(alice->session().transport()->IsConnected());
      EXPECT_EQ(a.count("connect"), 1u);
    }
    EXPECT_EQ(calls.load(), 1);
    (void)alice->Close();
    EXPECT_EQ(a.count(c.disconnect.empty() ? "disconnect" : c.disconnect),
              c.disconnect.empty() ? 0u : 1u);
  }
}

TEST_F(ReconnectIntegration, ThirdRefusalForAnotherReasonIsReportedOnce) {
  Journal a;
  auto alice = make("tok-a", a);
  service->core().controls().refuseNextAuth(3, "server busy");
  const std::string report =
      R"(disconnect reconnect handshake failed: server rejected the handshake: {"message":"server busy","original_type":9})";

  for (size_t round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(service->core().dropSession(newestOpen()));
    ASSERT_TRUE(a.waitFor("ws reconnect handshake failed", round));
    if (round == 3) {
      ASSERT_TRUE(a.waitFor(report));
    }
    EXPECT_EQ(a.count(report), round == 3 ? 1u : 0u);
  }
  // The count starts again: the next reconnect opens the session quietly.
  ASSERT_TRUE(service->core().dropSession(newestOpen()));
  ASSERT_TRUE(a.waitFor("connect", 2));
  EXPECT_EQ(a.count(report), 1u);
  EXPECT_TRUE(alice->session().transport()->IsConnected());
}

}  // namespace
}  // namespace kandro::client
