#include "sdk/transport/eventstream/receive.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "internal/json/base64.h"
#include "pkg/frame/codec.h"
#include "pkg/frame/frame_types.h"
#include "sdk/transport/testsupport/capturing_logger.h"

namespace kandro::transport {
namespace {

using concurrency::Context;
using std::chrono::seconds;

std::string encodedB64(frame::FrameType type, std::string_view payload) {
  frame::Frame f;
  f.Type = type;
  f.Flags = 4;
  f.StreamID = 7;
  f.Payload = frame::PayloadBytes::copyOf(payload);
  auto enc = frame::EncodePooled(f);
  return kandro::json::base64Encode(enc->bytes());
}

TEST(ProcessSSEFrameTest, DecodesFramesAndSkipsBadEvents) {
  testutil::ScopedCapture capture;
  ReceiveQueue q(8);
  const std::string good = encodedB64(frame::FrameData, "secret-token payload");
  // The service may split the base64 text over several data lines.
  std::string split = good.substr(0, 8) + "\n" + good.substr(8);
  const std::string notBase64 = "!!!!";
  std::vector<uint8_t> eleven(11, 0xAB);
  std::vector<uint8_t> hundred(100, 0xCD);  // header claims far more payload than follows

  processSSEFrame(Context::background(), split, q);
  processSSEFrame(Context::background(), notBase64, q);
  processSSEFrame(Context::background(), kandro::json::base64Encode(eleven), q);
  processSSEFrame(Context::background(), kandro::json::base64Encode(hundred), q);
  processSSEFrame(Context::background(), good, q);

  ASSERT_EQ(q.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    auto f = q.tryPop();
    ASSERT_TRUE(f);
    EXPECT_EQ((*f)->Type, frame::FrameData);
    EXPECT_EQ((*f)->StreamID, 7u);
    EXPECT_EQ((*f)->Payload.text(), "secret-token payload");
    EXPECT_TRUE((*f)->Payload.owned());
  }

  EXPECT_EQ(capture.log->linesStartingWith("SSE decode failed").size(), 1u);
  auto bad = capture.log->linesStartingWith("SSE frame decode failed");
  ASSERT_EQ(bad.size(), 2u);
  EXPECT_NE(bad[0].find("len=11"), std::string::npos) << bad[0];
  EXPECT_NE(bad[1].find("len=100"), std::string::npos) << bad[1];
  for (const auto& line : capture.log->lines()) {
    // Only the header's description is logged, never payload bytes.
    EXPECT_EQ(line.find("abab"), std::string::npos) << line;
    EXPECT_EQ(line.find("cdcd"), std::string::npos) << line;
    EXPECT_EQ(line.find("secret-token"), std::string::npos) << line;
  }
}

frame::FramePtr frameOf(frame::FrameType type) {
  auto f = frame::GetFrame();
  f->Type = type;
  return f;
}

TEST(DeliverReceivedTest, FullQueueDropsMediaAndHoldsOtherFrames) {
  ReceiveQueue q(128);
  for (int i = 0; i < 128; ++i) ASSERT_TRUE(deliverReceived(Context::background(), q, frameOf(3)));

  EXPECT_TRUE(deliverReceived(Context::background(), q, frameOf(frame::FrameAudio)));
  EXPECT_TRUE(deliverReceived(Context::background(), q, frameOf(frame::FrameVideo)));
  EXPECT_EQ(q.size(), 128u);

  auto text = std::async(std::launch::async, [&] {
    return deliverReceived(Context::background(), q, frameOf(frame::FrameRoute));
  });
  EXPECT_EQ(text.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  ASSERT_TRUE(q.tryPop());
  ASSERT_EQ(text.wait_for(seconds(20)), std::future_status::ready);
  EXPECT_TRUE(text.get());
  auto all = q.drain();
  EXPECT_EQ(all.back()->Type, frame::FrameRoute);

  // A waiting frame is given up when the context ends.
  for (int i = 0; i < 128; ++i) ASSERT_TRUE(q.tryPush(frameOf(3)));
  auto [ctx, cancel] = Context::withCancel(Context::background());
  auto waiting =
      std::async(std::launch::async, [&, c = ctx] { return deliverReceived(c, q, frameOf(3)); });
  cancel();
  ASSERT_EQ(waiting.wait_for(seconds(20)), std::future_status::ready);
  EXPECT_FALSE(waiting.get());
}

TEST(ReceiveLoopTest, RoutesByKindAndReleasesUnhandled) {
  ReceiveQueue q(16);
  FrameHandlers handlers;
  std::vector<frame::FrameType> frames, media;
  std::promise<void> done;
  handlers.cb = [&](frame::FramePtr f) {
    frames.push_back(f->Type);
    if (f->Type == frame::FrameError) done.set_value();
  };
  auto [ctx, cancel] = Context::withCancel(Context::background());
  std::thread loop([&, c = ctx] { ReceiveLoop(c, q, handlers); });

  ASSERT_TRUE(q.tryPush(frameOf(frame::FrameAudio)));  // no media handler yet: released
  ASSERT_TRUE(q.tryPush(frameOf(frame::FrameRoute)));
  ASSERT_TRUE(q.tryPush(frameOf(frame::FrameError)));
  ASSERT_EQ(done.get_future().wait_for(seconds(20)), std::future_status::ready);
  {
    std::unique_lock lk(handlers.mu);
    handlers.mediaCb = [&](frame::FramePtr f) { media.push_back(f->Type); };
    handlers.cb = [&](frame::FramePtr f) {
      frames.push_back(f->Type);
      if (f->Type == frame::FrameHeartbeat) cancel();
    };
  }
  ASSERT_TRUE(q.tryPush(frameOf(frame::FrameVideo)));
  ASSERT_TRUE(q.tryPush(frameOf(frame::FrameHeartbeat)));
  loop.join();
  EXPECT_EQ(frames, (std::vector<frame::FrameType>{frame::FrameRoute, frame::FrameError,
                                                   frame::FrameHeartbeat}));
  EXPECT_EQ(media, (std::vector<frame::FrameType>{frame::FrameVideo}));
}

}  // namespace
}  // namespace kandro::transport
