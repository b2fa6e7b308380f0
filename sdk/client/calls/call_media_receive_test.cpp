// Received call media as the media loop hands it to the client: payloads too
// short for the media header, clear media refused on a sealed stream, video
// fragments joined into whole frames in any order, and sealed frames opened,
// also when their key came after them.
#include <gtest/gtest.h>

#include "pkg/frame/frame_types.h"
#include "sdk/client/calls/call_crypto_fixture_for_test.h"
#include "sdk/client/dispatch/dispatch_fixture_for_test.h"

namespace kandro::client {
namespace {

using testsupport::DispatchRig;

constexpr uint32_t kPeer = 0x5150;

struct Got {
  uint32_t stream, seq, pts;
  bool keyframe;
  std::vector<uint8_t> data;
};

frame::Frame media(frame::FrameType type, uint32_t seq, uint32_t pts, std::vector<uint8_t> body,
                   uint8_t flags = 0, uint8_t ext = 0, uint32_t stream = kPeer) {
  frame::Frame f;
  f.Type = type;
  f.StreamID = stream;
  f.Flags = flags;
  f.Ext = ext;
  const auto h = frame::MediaHeader{seq, pts}.encode();
  body.insert(body.begin(), h.begin(), h.end());
  f.Payload = frame::PayloadBytes::own(std::move(body));
  return f;
}

// The fragments of one frame body (1,200 bytes each), in index order.
std::vector<frame::Frame> fragments(uint32_t seq, uint32_t pts, const std::vector<uint8_t>& body,
                                    bool keyframe, uint8_t flags = 0) {
  std::vector<frame::Frame> out;
  const size_t n = (body.size() + 1199) / 1200;
  for (size_t i = 0; i < n; ++i) {
    std::vector<uint8_t> part(
        body.begin() + static_cast<ptrdiff_t>(i * 1200),
        body.begin() + static_cast<ptrdiff_t>(std::min(body.size(), (i + 1) * 1200)));
    const auto ext = static_cast<uint8_t>((keyframe ? 1 : 0) | (i + 1 == n ? 2 : 0) | (i << 2));
    out.push_back(media(frame::FrameVideo, seq, pts, std::move(part), flags, ext));
  }
  return out;
}

struct MediaReceive : ::testing::Test {
  MediaReceive() {
    calls.OnAudioFrame([this](uint32_t s, const frame::MediaHeader& h, std::span<const uint8_t> d) {
      audio.push_back({s, h.Seq, h.PTS, false, {d.begin(), d.end()}});
    });
    calls.OnVideoFrame(
        [this](uint32_t s, const frame::MediaHeader& h, bool key, std::span<const uint8_t> d) {
          video.push_back({s, h.Seq, h.PTS, key, {d.begin(), d.end()}});
        });
  }
  DispatchRig rig;
  Calls& calls = rig.client->calls();
  std::vector<Got> audio, video;
};

TEST_F(MediaReceive, AShortPayloadIsDroppedAndAnEightByteOneIsAnEmptyUnit) {
  frame::Frame shortOne = media(frame::FrameAudio, 1, 2, {});
  shortOne.Payload = frame::PayloadBytes::own(std::vector<uint8_t>(7));
  const size_t logged = rig.log->lines().size();
  calls.handleMediaFrame(shortOne);
  EXPECT_TRUE(audio.empty());
  EXPECT_EQ(calls.audioReceived(), 0u);
  EXPECT_EQ(rig.log->lines().size(), logged);  // silently

  calls.handleMediaFrame(media(frame::FrameAudio, 3, 4, {}));
  ASSERT_EQ(audio.size(), 1u);
  EXPECT_EQ(audio[0].seq, 3u);
  EXPECT_EQ(audio[0].pts, 4u);
  EXPECT_TRUE(audio[0].data.empty());
}

TEST_F(MediaReceive, FragmentsInAnyOrderMakeOneWholeFrame) {
  std::vector<uint8_t> body(3000);
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<uint8_t>(i * 13);
  auto parts = fragments(9, 900, body, true);
  calls.handleMediaFrame(parts[2]);  // the last first
  calls.handleMediaFrame(parts[0]);
  EXPECT_TRUE(video.empty());  // still incomplete
  calls.handleMediaFrame(parts[1]);
  ASSERT_EQ(video.size(), 1u);
  EXPECT_EQ(video[0].stream, kPeer);
  EXPECT_EQ(video[0].seq, 9u);
  EXPECT_EQ(video[0].pts, 900u);
  EXPECT_TRUE(video[0].keyframe);
  EXPECT_EQ(video[0].data, body);
  EXPECT_EQ(calls.reassembler().inProgress(), 0u);
  EXPECT_TRUE(audio.empty());
}

// Once a stream was seen sealed its clear audio and video are dropped; sealed
// units open whole. A video frame that came before the key is held and goes
// to the video callback when the next unit of its stream opens it.
TEST_F(MediaReceive, ASealedStreamOpensItsMediaAndRefusesClearMedia) {
  PeerCallKey peer("call-1", kPeer);
  ASSERT_TRUE(calls.crypto().begin("call-1", "bob", 77).ok());
  const auto at = rig.clock.now();
  std::vector<uint8_t> picture(2500, 0x3C);
  auto early = peer.unit(1, picture, at, true);
  for (const auto& f : fragments(1, early.pts, early.data, true, 0x20)) calls.handleMediaFrame(f);
  EXPECT_TRUE(video.empty());  // no key yet: held

  ASSERT_EQ(calls.crypto().takeKey("bob", peer.packet, peer.key), CallKeyTaken::Adopted);
  auto sound = peer.unit(1, std::vector<uint8_t>(160, 0x11), at);
  calls.handleMediaFrame(media(frame::FrameAudio, 1, sound.pts, sound.data, 0x20));
  ASSERT_EQ(video.size(), 1u);
  EXPECT_EQ(video[0].data, picture);
  EXPECT_TRUE(video[0].keyframe);
  ASSERT_EQ(audio.size(), 1u);
  EXPECT_EQ(audio[0].data, std::vector<uint8_t>(160, 0x11));

  std::vector<uint8_t> next(1300, 0x5A);
  auto later = peer.unit(2, next, at, true);
  for (const auto& f : fragments(2, later.pts, later.data, false, 0x20)) calls.handleMediaFrame(f);
  ASSERT_EQ(video.size(), 2u);
  EXPECT_EQ(video[1].data, next);
  EXPECT_FALSE(video[1].keyframe);

  calls.handleMediaFrame(media(frame::FrameAudio, 2, 0, std::vector<uint8_t>(160, 1)));
  for (const auto& f : fragments(3, 0, std::vector<uint8_t>(100, 2), true))
    calls.handleMediaFrame(f);
  EXPECT_EQ(audio.size(), 1u);
  EXPECT_EQ(video.size(), 2u);
}

}  // namespace
}  // namespace kandro::client
