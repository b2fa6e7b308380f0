#include "sdk/client/sendpath/outbox.h"

#include <gtest/gtest.h>

#include <thread>

#include "internal/config/registry.h"
#include "pkg/frame/codec.h"
#include "pkg/frame/frame_types.h"
#include "sdk/client/client.h"
#include "sdk/client/core/message_payload.h"
#include "sdk/client/core/recording_transport_for_test.h"

namespace kandro::client {
namespace {

using std::chrono::seconds;

frame::MessageHeader header(std::string id, std::string to = "bob") {
  frame::MessageHeader h;
  h.MessageID = std::move(id);
  h.TargetID = std::move(to);
  return h;
}

std::vector<uint8_t> body(size_t n) { return std::vector<uint8_t>(n, 'x'); }

TEST(Outbox, LimitsAtTheExactBoundary) {
  Outbox byCount(3, 1000);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(byCount.add(header(std::to_string(i)), body(1)).ok());
  EXPECT_TRUE(errors::is(byCount.add(header("x"), body(1)), ErrOutboxFull));
  EXPECT_TRUE(byCount.add(header("1"), body(1)).ok());  // already held: success, no second entry
  EXPECT_EQ(byCount.size(), 3u);

  Outbox byBytes(100, 10);
  ASSERT_TRUE(byBytes.add(header("a"), body(6)).ok());
  EXPECT_TRUE(errors::is(byBytes.add(header("b"), body(5)), ErrOutboxFull));
  EXPECT_TRUE(byBytes.add(header("b"), body(4)).ok());  // exactly the limit
  EXPECT_EQ(byBytes.bytes(), 10);
  EXPECT_TRUE(errors::is(Outbox(100, 10).add(header("big"), body(11)), ErrOutboxFull));
}

TEST(Outbox, DefaultLimitsComeFromTheSettings) {
  Outbox defaults;
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(defaults.add(header(std::to_string(i)), {}).ok());
  EXPECT_TRUE(errors::is(defaults.add(header("1001st"), {}), ErrOutboxFull));

  config::Registry reg;
  reg.set("sdk.client.outbox_max_messages", 2);
  config::ScopedRegistry scoped(std::move(reg));
  Outbox configured;
  ASSERT_TRUE(configured.add(header("a"), {}).ok());
  ASSERT_TRUE(configured.add(header("b"), {}).ok());
  EXPECT_FALSE(configured.add(header("c"), {}).ok());
}

TEST(Outbox, AckRemovesInAnyOrderAndKeepsTheRestInOrder) {
  Outbox o(1000, 1 << 20);
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(o.add(header(std::to_string(i)), body(3)).ok());
  for (int i = 0; i < 200; i += 2) o.ack(std::to_string(i));
  o.ack("not held");
  auto p = o.pending();
  ASSERT_EQ(p.size(), 100u);
  for (size_t i = 0; i < p.size(); ++i)
    EXPECT_EQ(p[i]->header.MessageID, std::to_string(2 * i + 1));
  EXPECT_EQ(o.bytes(), 300);
}

TEST(Outbox, RefusalDelaysDoubleToTheCap) {
  struct Case {
    const char* cap;
    std::vector<int> delays;
  };
  const Case cases[] = {{nullptr, {1, 2, 4, 8, 16, 30, 30}}, {"10s", {1, 2, 4, 8, 10}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cap ? c.cap : "default");
    config::Registry reg;
    if (c.cap) reg.set("sdk.client.outbox_retry_max_backoff", c.cap);
    config::ScopedRegistry scoped(std::move(reg));
    Outbox o(10, 1000);
    ASSERT_TRUE(o.add(header("m"), body(1)).ok());
    for (int want : c.delays) {
      auto r = o.refused("m");
      ASSERT_TRUE(r.scheduled);
      EXPECT_EQ(r.delay, seconds(want));
      EXPECT_FALSE(o.refused("m").scheduled);  // a retry is already pending
      ASSERT_NE(o.retryDue("m"), nullptr);
    }
  }
}

TEST(Outbox, RetryOfAnOldGenerationIsNotDue) {
  Outbox o(10, 1000);
  ASSERT_TRUE(o.add(header("m"), body(1)).ok());
  ASSERT_TRUE(o.refused("m").scheduled);
  o.nextGen();
  EXPECT_EQ(o.retryDue("m"), nullptr);
  EXPECT_TRUE(o.refused("m").scheduled);  // the retry flag was cleared
  o.ack("m");
  EXPECT_EQ(o.retryDue("m"), nullptr);
}

struct ClientFixture {
  explicit ClientFixture(concurrency::Clock& clock) {
    auto c = newClientWith({WithToken("tok"), WithLogger(std::make_shared<logger::SilentLogger>()),
                            [&](Options& o) { o.clock = &clock; }},
                           [this](const transport::Options&) {
                             auto t = std::make_unique<testsupport::RecordingTransport>();
                             rec = t.get();
                             return Result<std::unique_ptr<transport::Transport>>(std::move(t));
                           });
    client = *c;
  }
  ~ClientFixture() { (void)client->Close(); }
  std::shared_ptr<Client> client;
  testsupport::RecordingTransport* rec = nullptr;
};

// The header of a written message frame (group messages share the layout).
frame::MessageHeader parsedHeader(const testsupport::Written& w) {
  frame::Frame f;
  f.Type = frame::FrameData;
  f.Payload = frame::PayloadBytes::copyOf(std::string_view(w.payload));
  auto parsed = ParseMessage(f);
  EXPECT_TRUE(parsed.ok());
  return parsed.ok() ? parsed->Header : frame::MessageHeader{};
}

// A message refused by the transport is retried after 1 s; a new session epoch
// resends everything unacknowledged with the retransmit mark, and a receipt
// acknowledges it.
TEST(Outbox, ClientRetriesResendsOnNewEpochAndAcks) {
  concurrency::ManualClock clock;
  ClientFixture fx(clock);
  auto& c = *fx.client;
  ASSERT_TRUE(c.delivery().outbox().add(header("m1"), body(2)).ok());
  ASSERT_TRUE(c.delivery().enqueueMessage(header("m1"), body(2)).ok());
  ASSERT_TRUE(c.delivery().outbox().add(header("m2", "g-team"), body(2)).ok());
  ASSERT_TRUE(c.delivery().enqueueMessage(header("m2", "g-team"), body(2)).ok());
  fx.rec->failWrites = true;
  c.Start();
  // Both writes fail; each message gets a retry timer of 1 s.
  ASSERT_TRUE(fx.rec->waitFailed(2));
  const auto deadline = std::chrono::steady_clock::now() + seconds(20);
  while (c.pendingTimersForTest() < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  ASSERT_EQ(c.pendingTimersForTest(), 2u);
  {
    std::lock_guard lk(fx.rec->mu);
    fx.rec->failWrites = false;
  }
  clock.advance(seconds(1));
  ASSERT_TRUE(fx.rec->waitWritten(2));
  auto w = fx.rec->snapshot();
  EXPECT_EQ(w[0].type == frame::FrameData ? w[1].type : w[0].type, frame::FrameGroupMessage);
  for (const auto& x : w) EXPECT_TRUE(parsedHeader(x).Retransmit);

  c.session().advanceEpoch();
  ASSERT_TRUE(fx.rec->waitWritten(4));

  frame::FramePtr receipt = frame::GetFrame();
  receipt->Type = frame::FrameDeliveryReceipt;
  receipt->Payload =
      frame::PayloadBytes::copyOf(std::string_view(R"({"message_id":"m1","status":128})"));
  fx.rec->deliver(std::move(receipt));
  EXPECT_EQ(c.PendingMessageIDs(), std::vector<std::string>{"m2"});
}

TEST(Outbox, FailedSendReportFromTheTransportSchedulesARetry) {
  concurrency::ManualClock clock;
  ClientFixture fx(clock);
  auto& c = *fx.client;
  ASSERT_TRUE(c.delivery().outbox().add(header("m1"), body(1)).ok());
  frame::Frame f;
  f.Type = frame::FrameData;
  auto payload = buildPayload(header("m1"), body(1));
  f.Payload = frame::PayloadBytes::own(*payload);
  auto encoded = frame::EncodePooled(&f);
  c.delivery().transportSendFailed(encoded->bytes());
  EXPECT_FALSE(c.delivery().outbox().refused("m1").scheduled);      // already retrying
  c.delivery().transportSendFailed(std::vector<uint8_t>{1, 2, 3});  // not a frame: ignored
}

}  // namespace
}  // namespace kandro::client
