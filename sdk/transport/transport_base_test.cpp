// The shared part of every transport: the once-only Connect frame and the
// routing of frames to the installed handlers.
#include "sdk/transport/transport_base.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "pkg/frame/frame_types.h"

namespace kandro::transport {
namespace {

const Error kClosed = errors::sentinel("test transport closed");
const Error kAgain = errors::sentinel("test transport: already connected");

// A transport whose first connect fails `failures` times before it succeeds.
class FakeTransport final : public TransportBase {
 public:
  explicit FakeTransport(int failures) : failures_(failures) {}

  Status Connect() override {
    return connectOnce(kClosed, kAgain, [this]() -> Status {
      ++dials;
      if (failures_-- > 0) return errors::make("dial failed");
      setConnected(true);
      return okStatus();
    });
  }
  Status Close() override {
    cancel_();
    return okStatus();
  }
  Status SendFrame(const frame::Frame&) override { return okStatus(); }
  Status SendFrameMedia(const frame::Frame&) override { return okStatus(); }

  FrameHandlers& handlers() { return handlers_; }
  int dials = 0;

 private:
  int failures_;
};

TEST(TransportBase, ConnectDialsUntilItSucceedsAndThenNeverAgain) {
  FakeTransport t(2);
  EXPECT_FALSE(t.IsConnected());
  EXPECT_EQ(t.Connect().message(), "dial failed");
  EXPECT_EQ(t.Connect().message(), "dial failed");
  EXPECT_TRUE(t.Connect().ok());
  EXPECT_TRUE(t.IsConnected());
  EXPECT_TRUE(errors::is(t.Connect(), kAgain));
  EXPECT_EQ(t.dials, 3);

  // Closing ends the connected state and every later Connect, without a dial.
  EXPECT_TRUE(t.Close().ok());
  EXPECT_FALSE(t.IsConnected());
  EXPECT_TRUE(errors::is(t.Connect(), kClosed));
  EXPECT_EQ(t.dials, 3);
}

TEST(TransportBase, ClosedBeforeConnectNeverDials) {
  FakeTransport t(0);
  EXPECT_TRUE(t.Close().ok());
  EXPECT_TRUE(errors::is(t.Connect(), kClosed));
  EXPECT_EQ(t.dials, 0);
}

TEST(TransportBase, FramesReachTheHandlerOfTheirKind) {
  FakeTransport t(0);
  std::string seen;
  t.OnFrame([&](frame::FramePtr f) { seen += "frame:" + std::to_string(f->Type) + " "; });
  t.OnMediaFrame([&](frame::FramePtr f) { seen += "media:" + std::to_string(f->Type) + " "; });
  for (frame::FrameType type : std::array<frame::FrameType, 4>{
           frame::FrameRoute, frame::FrameAudio, frame::FrameVideo, frame::FrameData}) {
    frame::FramePtr f = frame::GetFrame();
    f->Type = type;
    if (FrameHandler h = t.handlers().forType(type)) h(std::move(f));
  }
  EXPECT_EQ(seen, "frame:11 media:74 media:75 frame:" + std::to_string(frame::FrameData) + " ");

  // A handler installed later replaces the earlier one.
  int replaced = 0;
  t.OnFrame([&](frame::FramePtr) { ++replaced; });
  t.handlers().frames()(frame::GetFrame());
  EXPECT_EQ(replaced, 1);
}

}  // namespace
}  // namespace kandro::transport
