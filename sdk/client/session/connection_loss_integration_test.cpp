// A real client on each of the five transports whose connection is lost:
// the client tells the app of the loss once, before it is connected again,
// and the app hears the session open again on the new connection, which the
// service knows as the same user; whether the service went away and came
// back on the same ports (a new service that knows no session) or only the
// connection broke (the service resumes the session).
#include <gtest/gtest.h>

#include "sdk/client/client.h"
#include "sdk/client/session/journal_test_support.h"
#include "testing/service/test_service.h"

namespace kandro::client {
namespace {

using std::chrono::seconds;

// The client's events in arrival order.
using Events = testutil::Journal;

uint16_t portOf(const std::string& addr) {
  return static_cast<uint16_t>(std::stoi(addr.substr(addr.rfind(':') + 1)));
}

testing::ServiceOptions serviceOptions() {
  testing::ServiceOptions o;
  o.tokens = {{"tok-a", "alice"}};
  return o;
}

class ConnectionLoss : public ::testing::TestWithParam<const char*> {
 protected:
  ConnectionLoss() {
    testing::ServicePorts any;
    any.shareWebPort = true;
    service = std::make_unique<testing::TestService>(serviceOptions(), any);
    // The same ports for the service that comes back.
    ports.shareWebPort = true;
    ports.web = portOf(service->addrFor("ws"));
    ports.grpc = portOf(service->addrFor("grpc"));
    ports.quic = portOf(service->addrFor("quic"));
    ports.h3 = portOf(service->addrFor("h3"));
  }

  // Alice's client on the transport under test, connected, its events in
  // `events`; null when it could not connect.
  std::shared_ptr<Client> connectAlice(Events& events) {
    const std::string mode = GetParam();
    auto made = NewClient({WithServerAddr(service->addrFor(mode)), WithTransportType(mode),
                           WithInsecure(), WithToken("tok-a")});
    if (!made.ok()) return nullptr;
    auto client = *made;
    client->hooks().onConnect.set([&events] { events.add("connect"); });
    client->hooks().onConnectionLost.set([&events] { events.add("lost"); });
    client->hooks().onDisconnect.set(
        [&events](const Error& e) { events.add("disconnect " + e.message()); });
    if (!client->Connect().ok() || !events.waitFor("connect")) return nullptr;
    return client;
  }

  // Whether alice has signed in on `n` connections of the service.
  bool aliceConnections(size_t n) {
    return service->core().waitUntil(
        [&](const std::vector<testing::ConnectionRecord>& rs) {
          return static_cast<size_t>(std::count_if(rs.begin(), rs.end(), [](const auto& r) {
                   return r.user == "alice" && !r.closed;
                 })) >= n;
        },
        seconds(30));
  }

  testing::ServicePorts ports;
  std::unique_ptr<testing::TestService> service;
};

TEST_P(ConnectionLoss, IsReportedOnceBeforeTheSessionOpensAgain) {
  Events events;
  auto client = connectAlice(events);
  ASSERT_TRUE(client);
  ASSERT_TRUE(aliceConnections(1));

  service.reset();
  ASSERT_TRUE(events.waitFor("lost"));
  EXPECT_FALSE(client->session().transport()->IsConnected());

  service = std::make_unique<testing::TestService>(serviceOptions(), ports);
  ASSERT_TRUE(events.waitFor("connect", 2)) << ::testing::PrintToString(events.all());
  // The new connection carries alice's session, not a stranger's.
  EXPECT_TRUE(aliceConnections(1));
  const std::vector<std::string> seen = events.all();
  EXPECT_EQ(seen, (std::vector<std::string>{"connect", "lost", "connect"}))
      << ::testing::PrintToString(seen);
  EXPECT_TRUE(client->Close().ok());
}

// A connection that breaks while the service stays: the service resumes the
// session, and the app hears of the loss and of the session open again.
TEST_P(ConnectionLoss, ABrokenConnectionIsReportedAndTheSessionOpensAgain) {
  Events events;
  auto client = connectAlice(events);
  ASSERT_TRUE(client);

  ASSERT_TRUE(client->session().InterruptTransport());
  ASSERT_TRUE(events.waitFor("connect", 2)) << ::testing::PrintToString(events.all());
  EXPECT_TRUE(aliceConnections(1));
  const std::vector<std::string> seen = events.all();
  EXPECT_EQ(seen, (std::vector<std::string>{"connect", "lost", "connect"}))
      << ::testing::PrintToString(seen);
  EXPECT_TRUE(client->Close().ok());
}

INSTANTIATE_TEST_SUITE_P(EveryTransport, ConnectionLoss,
                         ::testing::Values("ws", "h2", "grpc", "quic", "h3"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace kandro::client
