#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "pkg/frame/frame_types.h"
#include "sdk/client/client.h"
#include "sdk/client/core/recording_transport_for_test.h"

namespace kandro::client {
namespace {

using testsupport::RecordingTransport;

struct Fixture {
  explicit Fixture(concurrency::Clock& clock = concurrency::Clock::system()) {
    auto c = newClientWith({WithToken("tok"), WithLogger(std::make_shared<logger::SilentLogger>()),
                            [&](Options& o) { o.clock = &clock; }},
                           [this](const transport::Options&) {
                             auto t = std::make_unique<RecordingTransport>();
                             rec = t.get();
                             return Result<std::unique_ptr<transport::Transport>>(std::move(t));
                           });
    client = *c;
  }
  ~Fixture() { (void)client->Close(); }
  std::shared_ptr<Client> client;
  RecordingTransport* rec = nullptr;
};

frame::FramePtr makeFrame(frame::FrameType type, uint8_t priority, std::string tag) {
  frame::FramePtr f = frame::GetFrame();
  f->Type = type;
  f->SetPriority(priority);
  f->Payload = frame::PayloadBytes::copyOf(std::string_view(tag));
  return f;
}

TEST(SendQueues, PriorityChoosesTheQueue) {
  struct Case {
    uint8_t priority;
    const char* queue;
  };
  const Case cases[] = {{0, "normal"}, {4, "normal"}, {31, "normal"}, {1, "high"},
                        {2, "high"},   {8, "low"},    {16, "low"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.priority));
    Fixture fx;
    // Fill the high queue with markers; the frame under test goes behind
    // them only when it shares their queue.
    for (size_t i = 0; i < kHighQueue; ++i) {
      ASSERT_TRUE(fx.client->sendPrioritized(makeFrame(frame::FrameData, 1, "h")).ok());
    }
    Status s = fx.client->sendPrioritized(makeFrame(frame::FrameData, c.priority, "x"));
    EXPECT_EQ(s.ok(), std::string(c.queue) != "high") << s.message();
    if (std::string(c.queue) == "high") {
      EXPECT_TRUE(errors::is(s, ErrSendChannelFull));
    }
  }
}

// Every queue full before the loop starts: high first, then audio, then normal
// and video sharing their turns at random, then low.
TEST(SendQueues, LoopDrainsInPreferenceOrder) {
  Fixture fx;
  for (size_t i = 0; i < kLowQueue; ++i)
    ASSERT_TRUE(fx.client->sendPrioritized(makeFrame(frame::FrameData, 16, "low")).ok());
  for (size_t i = 0; i < kNormalQueue; ++i)
    ASSERT_TRUE(fx.client->sendPrioritized(makeFrame(frame::FrameData, 4, "normal")).ok());
  for (size_t i = 0; i < kVideoQueue; ++i)
    ASSERT_TRUE(fx.client->sendPath().queueMedia(makeFrame(frame::FrameVideo, 0, "video")).ok());
  for (size_t i = 0; i < kAudioQueue; ++i)
    ASSERT_TRUE(fx.client->sendPath().queueMedia(makeFrame(frame::FrameAudio, 0, "audio")).ok());
  for (size_t i = 0; i < kHighQueue; ++i)
    ASSERT_TRUE(fx.client->sendPrioritized(makeFrame(frame::FrameData, 1, "high")).ok());
  EXPECT_TRUE(errors::is(fx.client->sendPrioritized(makeFrame(frame::FrameData, 1, "one too many")),
                         ErrSendChannelFull));

  const size_t total = kHighQueue + kAudioQueue + kNormalQueue + kVideoQueue + kLowQueue;
  fx.client->Start();
  ASSERT_TRUE(fx.rec->waitWritten(total));
  auto w = fx.rec->snapshot();
  ASSERT_EQ(w.size(), total);
  size_t i = 0;
  for (; i < kHighQueue; ++i) ASSERT_EQ(w[i].payload, "high") << i;
  for (; i < kHighQueue + kAudioQueue; ++i) ASSERT_EQ(w[i].payload, "audio") << i;
  // While both normal and video wait, each takes about half of the turns.
  size_t normalBeforeVideoRanOut = 0, lastVideo = 0;
  for (size_t j = i; j < i + kNormalQueue + kVideoQueue; ++j) {
    if (w[j].payload == "video") lastVideo = j;
  }
  for (size_t j = i; j < lastVideo; ++j) normalBeforeVideoRanOut += w[j].payload == "normal";
  EXPECT_GT(normalBeforeVideoRanOut, kVideoQueue / 2);
  EXPECT_LT(normalBeforeVideoRanOut, kVideoQueue * 2);
  for (size_t j = i + kNormalQueue + kVideoQueue; j < total; ++j)
    ASSERT_EQ(w[j].payload, "low") << j;
}

// Live media never waits and never fails: a full media queue gives up its
// oldest frame for the new one; the other media queue is not touched.
TEST(SendQueues, AFullMediaQueueDropsItsOldestFrame) {
  Fixture fx;
  for (size_t i = 0; i < kVideoQueue + 2; ++i) {
    ASSERT_TRUE(
        fx.client->sendPath().queueMedia(makeFrame(frame::FrameVideo, 0, std::to_string(i))).ok());
  }
  ASSERT_TRUE(fx.client->sendPath().queueMedia(makeFrame(frame::FrameAudio, 0, "audio")).ok());
  fx.client->Start();
  ASSERT_TRUE(fx.rec->waitWritten(kVideoQueue + 1));
  auto w = fx.rec->snapshot();
  ASSERT_EQ(w.size(), kVideoQueue + 1);
  EXPECT_EQ(w[0].payload, "audio");
  for (size_t i = 0; i < kVideoQueue; ++i) ASSERT_EQ(w[i + 1].payload, std::to_string(i + 2));
}

TEST(SendQueues, HeartbeatIsQueuedEveryInterval) {
  concurrency::ManualClock clock;
  Fixture fx(clock);
  auto& client = fx.client;
  client->Start();
  for (int beat = 1; beat <= 3; ++beat) {
    ASSERT_TRUE(clock.waitForSleeperUntil(clock.now() + std::chrono::seconds(10)));
    clock.advance(std::chrono::seconds(10));
    ASSERT_TRUE(fx.rec->waitWritten(beat));
    auto last = fx.rec->snapshot().back();
    EXPECT_EQ(last.type, frame::FrameHeartbeat);
    EXPECT_EQ(last.flags, 1);
    EXPECT_TRUE(last.payload.empty());
  }
  EXPECT_TRUE(client->Close().ok());
}

TEST(SendQueues, UploadEndWaitsForRoomAndCloseReleasesIt) {
  Fixture fx;
  for (size_t i = 0; i < kLowQueue; ++i)
    ASSERT_TRUE(fx.client->sendPrioritized(makeFrame(frame::FrameData, 16, "low")).ok());
  EXPECT_TRUE(errors::is(fx.client->sendPrioritized(makeFrame(frame::FrameData, 16, "x")),
                         ErrSendChannelFull));
  std::promise<Status> result;
  std::thread uploader([&] {
    result.set_value(fx.client->sendPrioritized(makeFrame(frame::FrameFileUploadEnd, 16, "end")));
  });
  auto future = result.get_future();
  // No loop runs, so the queue stays full: the only way out is the close.
  (void)fx.client->Close();
  uploader.join();
  EXPECT_EQ(future.get().message(), "client closing: could not send FileEnd");
}

TEST(SendQueues, CloseIsIdempotentAndKeepsTheTransportsResult) {
  Fixture fx;
  fx.rec->closeResult = errors::make("close failed");
  fx.client->Start();
  EXPECT_EQ(fx.client->Close().message(), "close failed");
  EXPECT_EQ(fx.client->Close().message(), "close failed");
  EXPECT_TRUE(fx.rec->closed);
}

}  // namespace
}  // namespace kandro::client
