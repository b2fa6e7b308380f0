// Two real clients relaying MAVLink packets through the loopback service:
// single packets and batches arrive packet by packet with their envelope
// fields, and what waits in a batcher goes out on its flush timer.
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>

#include "internal/concurrency/clock.h"
#include "pkg/frame/frame_types.h"
#include "sdk/client/client.h"
#include "sdk/client/core/connect_for_test.h"
#include "testing/service/test_service.h"

namespace kandro::client {
namespace {

using std::chrono::seconds;
using Bytes = std::vector<uint8_t>;

struct Received {
  void add(const ExternalProtocolEvent& e) {
    std::lock_guard lk(mu);
    events.push_back(e);
    cv.notify_all();
  }
  // The first n events (waits up to 20 s for them; fewer on a time-out).
  std::vector<ExternalProtocolEvent> waitFor(size_t n) {
    std::unique_lock lk(mu);
    EXPECT_TRUE(cv.wait_for(lk, seconds(20), [&] { return events.size() >= n; }));
    return {events.begin(), events.begin() + static_cast<long>(std::min(n, events.size()))};
  }
  std::mutex mu;
  std::condition_variable cv;
  std::vector<ExternalProtocolEvent> events;
};

Bytes packet(uint8_t msg, uint8_t tag) { return {0xFE, 1, tag, 1, 1, msg, tag, 0xAA, 0xBB}; }

class RelayIntegration : public ::testing::Test {
 protected:
  RelayIntegration() {
    testing::ServiceOptions o;
    o.tokens = {{"tok-a", "alice"}, {"tok-b", "bob"}};
    service = std::make_unique<testing::TestService>(o);
  }

  std::shared_ptr<Client> connect(const std::string& token, std::vector<Option> extra = {}) {
    std::vector<Option> opts = {WithServerAddr(service->wsAddr()), WithInsecure(), WithToken(token),
                                WithLogger(std::make_shared<logger::SilentLogger>())};
    opts.insert(opts.end(), extra.begin(), extra.end());
    auto c = NewClient(opts);
    EXPECT_TRUE(c.ok());
    testsupport::connectAndWait(**c);
    return *c;
  }

  std::unique_ptr<testing::TestService> service;
};

TEST_F(RelayIntegration, BatchesArriveDeliveredPacketByPacket) {
  Received got;
  auto bob = connect("tok-b");
  bob->relay().AddOnExternalProtocolEvent([&](const ExternalProtocolEvent& e) { got.add(e); });
  // Alice's clock stands still, so her batching depends on nothing but the
  // packets she sends.
  concurrency::ManualClock clock;
  auto alice = connect("tok-a", {[&clock](Options& o) { o.clock = &clock; }});

  ExternalProtocolOptions opts;
  opts.ProtocolID = "mavlink";
  opts.SwarmID = "field";
  opts.AgentID = "alice";
  opts.DefaultPriority = 16;
  opts.StreamID = 3;
  // The first packet goes at once, as a batch of one.
  ASSERT_TRUE(alice->relay().SendMavlinkBatch(opts, packet(30, 1), "broadcast", "").ok());
  const auto start = clock.now();
  auto first = got.waitFor(1);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].Raw, packet(30, 1));
  EXPECT_EQ(first[0].ProtocolID, "mavlink");
  EXPECT_EQ(first[0].SwarmID, "field");
  EXPECT_EQ(first[0].AgentID, "alice");
  EXPECT_EQ(first[0].Ext, 0);

  // The next ones wait for the flush; they arrive in one frame, in order.
  for (uint8_t tag = 2; tag <= 4; ++tag) {
    ASSERT_TRUE(alice->relay().SendMavlinkBatch(opts, packet(30, tag), "broadcast", "").ok());
  }
  alice->relay().flushAllBatchers();
  auto all = got.waitFor(4);
  ASSERT_EQ(all.size(), 4u);
  for (uint8_t tag = 2; tag <= 4; ++tag) EXPECT_EQ(all[tag - 1].Raw, packet(30, tag));
  ASSERT_TRUE(service->core().waitUntil([](const std::vector<testing::ConnectionRecord>& rs) {
    for (const auto& r : rs) {
      size_t batches = 0;
      for (const auto& f : r.frames) batches += f.type == frame::FrameExternalProtocolBatch;
      if (r.user == "alice" && batches == 2) return true;
    }
    return false;
  }));

  // A single unicast packet, then a batch that its flush timer sends when
  // no further packet comes.
  ASSERT_TRUE(alice->relay().SendMavlink(opts, packet(7, 5), "unicast", "bob").ok());
  auto five = got.waitFor(5);
  ASSERT_EQ(five.size(), 5u);
  EXPECT_EQ(five[4].Raw, packet(7, 5));
  ASSERT_TRUE(alice->relay().SendMavlinkBatch(opts, packet(30, 6), "broadcast", "").ok());
  ASSERT_TRUE(clock.waitForSleeperUntil(start + std::chrono::milliseconds(20)));
  clock.advance(std::chrono::milliseconds(20));
  auto six = got.waitFor(6);
  ASSERT_EQ(six.size(), 6u);
  EXPECT_EQ(six[5].Raw, packet(30, 6));
  (void)alice->Close();
  (void)bob->Close();
}

}  // namespace
}  // namespace kandro::client
