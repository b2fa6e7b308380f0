#include "sdk/transport/eventstream/send_queues.h"

#include <gtest/gtest.h>

#include <array>
#include <future>

#include "pkg/frame/frame_types.h"

namespace kandro::transport {
namespace {

using concurrency::Context;

struct Item {
  frame::FrameType frameType = 0;
  frame::EncodedFrame data;
};

Item makeItem(frame::FrameType t, frame::EncodedFrame d) { return Item{t, std::move(d)}; }

frame::Frame frameWith(frame::FrameType type, uint8_t flags, uint32_t stream = 0) {
  frame::Frame f;
  f.Type = type;
  f.Flags = flags;
  f.StreamID = stream;
  return f;
}

TEST(SendQueuesTest, PriorityPicksTheQueue) {
  struct Row {
    uint8_t flags;
    const char* queue;
  };
  // Only the low five bits count; delivery-status bits are ignored.
  const std::array<Row, 9> rows{{{1, "high"},
                                 {2, "high"},
                                 {0x22, "high"},
                                 {8, "low"},
                                 {16, "low"},
                                 {0, "normal"},
                                 {3, "normal"},
                                 {4, "normal"},
                                 {0x20, "normal"}}};
  for (const auto& r : rows) {
    SCOPED_TRACE(static_cast<int>(r.flags));
    SendQueues<Item> q(4, 4, 4, 4);
    CloseState closed;
    ASSERT_TRUE(
        SendFrame(Context::background(), closed, frameWith(3, r.flags), q, makeItem, "HTTP/2")
            .ok());
    std::string got = q.high.size() ? "high" : q.low.size() ? "low" : "normal";
    EXPECT_EQ(got, r.queue);
    EXPECT_EQ(q.high.size() + q.normal.size() + q.low.size(), 1u);
  }
}

TEST(SendQueuesTest, ClosedTransportRefusesBeforeEncoding) {
  SendQueues<Item> q(4, 4, 4, 4);
  CloseState closed;
  closed.closed = true;
  const size_t idle = frame::idleBuffersForTest();
  Status s = SendFrame(Context::background(), closed, frameWith(3, 0), q, makeItem, "HTTP/2");
  EXPECT_EQ(s.message(), "HTTP/2 transport closed");
  EXPECT_EQ(frame::idleBuffersForTest(), idle);
  EXPECT_EQ(
      SendMediaFrame(closed, frameWith(frame::FrameAudio, 0x20), q, makeItem, "HTTP/3").message(),
      "HTTP/3 transport closed");
}

TEST(SendQueuesTest, FullQueueWaitsUntilRoomOrCancel) {
  SendQueues<Item> q(1, 1, 1, 1);
  CloseState closed;
  ASSERT_TRUE(SendFrame(Context::background(), closed, frameWith(3, 4), q, makeItem, "gRPC").ok());
  auto [ctx, cancel] = Context::withCancel(Context::background());
  auto waiting = std::async(std::launch::async, [&, c = ctx] {
    return SendFrame(c, closed, frameWith(3, 4), q, makeItem, "gRPC");
  });
  ASSERT_TRUE(q.normal.tryPop());  // room: the waiting frame goes in
  ASSERT_EQ(waiting.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_TRUE(waiting.get().ok());

  auto blocked = std::async(std::launch::async, [&, c = ctx] {
    return SendFrame(c, closed, frameWith(3, 4), q, makeItem, "gRPC");
  });
  cancel();
  ASSERT_EQ(blocked.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(blocked.get().message(), "gRPC transport closed");
}

TEST(SendQueuesTest, MediaOverflowDropsOldestMediaOnly) {
  SendQueues<Item> q(2, 2, 2, 2);
  CloseState closed;
  ASSERT_TRUE(
      SendFrame(Context::background(), closed, frameWith(3, 4), q, makeItem, "HTTP/2").ok());
  for (uint32_t i = 1; i <= 3; ++i) {
    ASSERT_TRUE(
        SendMediaFrame(closed, frameWith(frame::FrameAudio, 0x20, i), q, makeItem, "HTTP/2").ok());
  }
  EXPECT_EQ(q.normal.size(), 1u);
  ASSERT_EQ(q.media.size(), 2u);
  // Stream ids are bytes 4..7 of the header: the first media frame went.
  auto first = q.media.tryPop();
  EXPECT_EQ(first->data.bytes()[7], 2);
}

TEST(SendQueuesTest, OneWorkerPerQueue) {
  SendQueues<Item> q(4, 4, 4, 4);
  concurrency::TaskGroup group;
  std::mutex mu;
  std::vector<frame::FrameType> seen;
  std::function<void(concurrency::BoundedQueue<Item>&)> worker =
      [&](concurrency::BoundedQueue<Item>& queue) {
        for (;;) {
          auto item = queue.pop(Context::background());
          if (!item.ok()) return;
          std::lock_guard lk(mu);
          seen.push_back(item->frameType);
        }
      };
  startSendWorkers(group, worker, q);
  EXPECT_EQ(group.running(), 4u);
  CloseState closed;
  ASSERT_TRUE(SendFrame(Context::background(), closed, frameWith(1, 1), q, makeItem, "x").ok());
  ASSERT_TRUE(SendFrame(Context::background(), closed, frameWith(2, 0), q, makeItem, "x").ok());
  ASSERT_TRUE(SendFrame(Context::background(), closed, frameWith(3, 8), q, makeItem, "x").ok());
  ASSERT_TRUE(SendMediaFrame(closed, frameWith(74, 0x20), q, makeItem, "x").ok());
  for (auto* queue : {&q.high, &q.normal, &q.low, &q.media}) queue->close();
  group.joinAll();
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<frame::FrameType>{1, 2, 3, 74}));
}

}  // namespace
}  // namespace kandro::transport
