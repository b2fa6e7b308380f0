// The video sender against the client's real send queues (no send loop runs,
// so what a send queued stays there to be looked at) and a real call
// encryption, on a manual clock: fragments and their ext bytes, the size
// gate clear and sealed, skipping after an overflow and after an oversize
// frame, a keyframe the peer asked for, and resends within the budget.
#include <gtest/gtest.h>

#include "internal/logger/logger.h"
#include "pkg/frame/frame_types.h"
#include "pkg/frame/records_call.h"
#include "sdk/client/calls/video_send.h"
#include "sdk/client/sendpath/send_path.h"

namespace kandro::client {
namespace {

using namespace std::chrono_literals;

constexpr uint32_t kStream = 5;
constexpr uint32_t kSalt = 0x0F0F0000;
constexpr uint32_t kWire = kStream ^ kSalt;

std::vector<uint8_t> frameBytes(size_t n, uint8_t seed = 0) {
  std::vector<uint8_t> out(n);
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(i * 7 + seed);
  return out;
}

struct Sent {
  uint32_t seq, pts;
  uint8_t ext, flags;
  uint32_t stream;
  std::vector<uint8_t> body;
};

struct VideoSend : ::testing::Test {
  concurrency::ManualClock clock;
  CallCrypto crypto{clock};
  std::shared_ptr<logger::Logger> log = std::make_shared<logger::SilentLogger>();
  SendPath path{SendPathEnv{log, clock, {}, {}, {}, {}}};
  uint64_t target = 300'000;
  bool congested = false;
  uint32_t feedback = 0;
  int toldTooLarge = 0;
  VideoSender sender{VideoSendEnv{
      crypto, clock, log, kSalt,
      VideoSendQueue{[this](frame::FramePtr f) { (void)path.queueMedia(std::move(f)); },
                     [this] { return path.queuedVideo(); },
                     [this] { return path.takeQueuedVideo(); }, kVideoQueue},
      VideoRegulatorHooks{[this] { ++toldTooLarge; }, [this] { return congested; },
                          [this] { return target; }},
      [this] { return feedback; }}};

  // Everything queued so far, taken out of the queue.
  std::vector<Sent> taken() {
    std::vector<Sent> out;
    for (const auto& f : path.takeQueuedVideo()) {
      const auto p = f->Payload.bytes();
      const auto h = frame::MediaHeader::decode(p);
      EXPECT_TRUE(h);
      EXPECT_EQ(f->Type, frame::FrameVideo);
      out.push_back({h->Seq, h->PTS, f->Ext, f->Flags, f->StreamID,
                     std::vector<uint8_t>(p.begin() + 8, p.end())});
    }
    return out;
  }
  // Fills the video queue with n frames of another stream.
  void crowd(size_t n) {
    for (size_t i = 0; i < n; ++i) {
      frame::FramePtr f = frame::GetFrame();
      f->Type = frame::FrameVideo;
      f->StreamID = 99;
      f->Payload = frame::PayloadBytes::own(std::vector<uint8_t>(8));
      ASSERT_TRUE(path.queueMedia(std::move(f)).ok());
    }
  }
  static std::vector<uint8_t> joined(const std::vector<Sent>& parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.body.begin(), p.body.end());
    return out;
  }
};

TEST_F(VideoSend, FramesAreCutIntoNumberedFragments) {
  struct Case {
    const char* name;
    size_t size;
    bool keyframe;
    std::vector<uint8_t> exts;
    std::vector<size_t> lengths;
  };
  std::vector<uint8_t> full(64);
  std::vector<size_t> fullLengths(64, 1200);
  for (size_t i = 0; i < 64; ++i) full[i] = static_cast<uint8_t>(i << 2);
  full[63] |= 0x02;
  const Case cases[] = {
      {"one whole fragment", 1200, false, {0x02}, {1200}},
      {"one byte over", 1201, false, {0x00, 0x06}, {1200, 1}},
      {"three-fragment keyframe", 3000, true, {0x01, 0x05, 0x0B}, {1200, 1200, 600}},
      {"the largest frame", 76'800, false, full, fullLengths},
  };
  uint32_t seq = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto data = frameBytes(c.size, static_cast<uint8_t>(seq));
    ASSERT_TRUE(sender.send(kStream, 1000 + seq, c.keyframe, data).ok());
    ++seq;
    const auto got = taken();
    ASSERT_EQ(got.size(), c.exts.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].ext, c.exts[i]) << i;
      EXPECT_EQ(got[i].body.size(), c.lengths[i]) << i;
      EXPECT_EQ(got[i].seq, seq);
      EXPECT_EQ(got[i].pts, 999 + seq);
      EXPECT_EQ(got[i].stream, kWire);
      EXPECT_EQ(got[i].flags, 0);
    }
    EXPECT_EQ(joined(got), data);
  }
  EXPECT_EQ(sender.counters().sent, 4u);
  EXPECT_EQ(sender.counters().keyframes, 1u);
  EXPECT_EQ(sender.counters().keyframeBytesMax, 3000u);
}

TEST_F(VideoSend, EmptyAndOversizeFramesAreRefusedBeforeAnythingIsQueued) {
  Status empty = sender.send(kStream, 1, false, {});
  EXPECT_TRUE(errors::is(empty, ErrVideoFrameEmpty));
  EXPECT_EQ(empty.message(), "client: video frame payload is empty");

  Status big = sender.send(kStream, 2, true, frameBytes(76'801));
  EXPECT_TRUE(errors::is(big, ErrVideoFrameTooLarge));
  EXPECT_EQ(big.message(),
            "client: video frame exceeds max fragmentable size: 76801 bytes > 76800 max");
  EXPECT_TRUE(taken().empty());
  EXPECT_EQ(toldTooLarge, 1);
  EXPECT_EQ(sender.counters().framesTooLarge, 1u);
  EXPECT_EQ(sender.counters().keyframesTooLarge, 1u);
  EXPECT_EQ(sender.counters().keyframeBytesMax, 76'801u);  // measured before the gate

  // Neither refusal used a number.
  ASSERT_TRUE(sender.send(kStream, 3, true, frameBytes(10)).ok());
  EXPECT_EQ(taken().at(0).seq, 1u);
}

TEST_F(VideoSend, AnEncryptedCallSealsTheWholeFrameThenCutsIt) {
  ASSERT_TRUE(crypto.begin("call", "bob", kWire).ok());
  const auto plain = frameBytes(76'784);
  ASSERT_TRUE(sender.send(kStream, 40, true, plain).ok());
  const auto got = taken();
  ASSERT_EQ(got.size(), 64u);
  for (const auto& f : got) EXPECT_EQ(f.flags, 0x20);
  EXPECT_EQ(got.back().ext, 0xFF);  // keyframe, last, index 63
  const auto body = joined(got);
  ASSERT_EQ(body.size(), 76'800u);
  EXPECT_NE(std::vector<uint8_t>(body.begin(), body.begin() + 1200),
            std::vector<uint8_t>(plain.begin(), plain.begin() + 1200));

  Status big = sender.send(kStream, 41, true, frameBytes(76'785));
  EXPECT_EQ(big.message(),
            "client: video frame exceeds max fragmentable size: 76801 bytes > 76800 max");
  EXPECT_TRUE(taken().empty());
}

// After an oversize frame delta frames are refused without a number or a
// count until a keyframe of legal size goes out with the next number.
TEST_F(VideoSend, AfterAnOversizeFrameOnlyAKeyframeGoesOut) {
  struct Case {
    const char* name;
    size_t queued;
    const Error& refusal;
  };
  const Case cases[] = {{"calm queue", 0, ErrVideoKeyframeWanted},
                        {"more than half full", 65, ErrVideoQueueFull}};
  uint32_t seq = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    crowd(c.queued);
    EXPECT_TRUE(
        errors::is(sender.send(kStream, 1, false, frameBytes(80'000)), ErrVideoFrameTooLarge));
    for (int i = 0; i < 3; ++i) {
      Status s = sender.send(kStream, 2, false, frameBytes(500));
      EXPECT_TRUE(errors::is(s, c.refusal)) << s.message();
    }
    EXPECT_EQ(sender.counters().dropped, 0u);
    ASSERT_TRUE(sender.send(kStream, 3, true, frameBytes(500)).ok());
    ASSERT_TRUE(sender.send(kStream, 4, false, frameBytes(500)).ok());
    auto got = taken();
    got.erase(got.begin(), got.begin() + static_cast<ptrdiff_t>(c.queued));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].seq, ++seq);
    EXPECT_EQ(got[0].ext, 0x03);
    EXPECT_EQ(got[1].seq, ++seq);
  }
}

// With 100 frames queued a 40-fragment delta frame does not fit: the stream
// skips delta frames (counted, numbers used) until a 40-fragment keyframe
// empties the queue and goes out whole.
TEST_F(VideoSend, AnOverflowSkipsDeltaFramesUntilAKeyframe) {
  crowd(100);
  Status s = sender.send(kStream, 1, false, frameBytes(40 * 1200));
  EXPECT_TRUE(errors::is(s, ErrVideoQueueFull));
  EXPECT_EQ(s.message(), "client: video frame dropped, the queue is full");
  EXPECT_TRUE(errors::is(sender.send(kStream, 2, false, frameBytes(100)), ErrVideoQueueFull));
  EXPECT_EQ(path.queuedVideo(), 100u);
  // The queue drains: a skipping stream still drops delta frames.
  (void)path.takeQueuedVideo();
  EXPECT_TRUE(errors::is(sender.send(kStream, 3, false, frameBytes(100)), ErrVideoKeyframeWanted));
  EXPECT_EQ(sender.counters().dropped, 3u);
  crowd(100);

  ASSERT_TRUE(sender.send(kStream, 4, true, frameBytes(40 * 1200)).ok());
  const auto got = taken();
  ASSERT_EQ(got.size(), 40u);                      // the 100 frames before it are gone
  for (const auto& f : got) EXPECT_EQ(f.seq, 4u);  // 1 to 3 were used up
  EXPECT_EQ(joined(got), frameBytes(40 * 1200));
  ASSERT_TRUE(sender.send(kStream, 5, false, frameBytes(100)).ok());
  EXPECT_EQ(taken().at(0).seq, 5u);
}

TEST_F(VideoSend, AKeyframeAskedForIsReportedUntilOneGoesOut) {
  sender.keyframeAsked(kStream);
  for (int i = 0; i < 2; ++i) {
    Status s = sender.send(kStream, 1, false, frameBytes(100));
    EXPECT_TRUE(errors::is(s, ErrVideoKeyframeAsked));
    EXPECT_EQ(s.message(), "client: video frame sent, a keyframe was asked for");
  }
  EXPECT_TRUE(sender.send(kStream, 2, true, frameBytes(100)).ok());
  EXPECT_TRUE(sender.send(kStream, 3, false, frameBytes(100)).ok());
  EXPECT_EQ(taken().size(), 4u);  // the flagged frames went out too
  EXPECT_EQ(sender.counters().keyframesAsked, 1u);
  EXPECT_EQ(sender.counters().sent, 4u);
}

TEST_F(VideoSend, ResendsPickTheNamedFragmentsOfKeptFrames) {
  feedback = 1;
  target = 10'000'000;  // a budget that limits nothing here
  ASSERT_TRUE(sender.send(kStream, 77, true, frameBytes(4 * 1200 - 100)).ok());
  const auto first = taken();
  struct Case {
    const char* name;
    frame::MediaNackFrame entry;
    std::vector<size_t> indexes;
  };
  const Case cases[] = {
      {"bit 1", {1, 0b10, 0, false}, {1}},
      {"bits 0 and 3", {1, 0b1001, 0, false}, {0, 3}},
      {"from 2", {1, 0, 2, false}, {2, 3}},
      {"whole", {1, 0, 0, true}, {0, 1, 2, 3}},
      {"only beyond the frame", {1, 1ull << 10, 0, false}, {}},
      {"a frame never sent", {9, 0, 0, true}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sender.resend(kWire, {c.entry});
    const auto got = taken();
    ASSERT_EQ(got.size(), c.indexes.size());
    for (size_t i = 0; i < got.size(); ++i) {
      const auto& want = first[c.indexes[i]];
      EXPECT_EQ(got[i].ext, want.ext);
      EXPECT_EQ(got[i].seq, want.seq);
      EXPECT_EQ(got[i].pts, 77u);
      EXPECT_EQ(got[i].body, want.body);
    }
  }
  EXPECT_EQ(sender.counters().resent, 9u);
  EXPECT_EQ(sender.counters().resendOverBudget, 1u);  // selected nothing
  EXPECT_EQ(sender.counters().resendNotKept, 1u);

  // A sealed frame is resent as it was sealed.
  ASSERT_TRUE(crypto.begin("call", "bob", kWire).ok());
  ASSERT_TRUE(sender.send(kStream, 78, false, frameBytes(2000)).ok());
  const auto sealed = taken();
  sender.resend(kWire, {{2, 0, 0, true}});
  const auto again = taken();
  ASSERT_EQ(again.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(again[i].flags, 0x20);
    EXPECT_EQ(again[i].body, sealed[i].body);
  }

  // While the link is congested every entry is refused.
  congested = true;
  sender.resend(kWire, {{1, 0, 0, true}, {2, 0, 0, true}});
  EXPECT_TRUE(taken().empty());
  EXPECT_EQ(sender.counters().resendRefusedCongested, 2u);
}

// At the 300,000 bit/s floor a full budget is 3,750 bytes: 4 whole
// fragments are too many, 3 go, and 3 more go again about 0.92 s later.
TEST_F(VideoSend, ResendsStayWithinTheBudget) {
  feedback = 1;
  target = 200'000;  // below the floor
  ASSERT_TRUE(sender.send(kStream, 1, false, frameBytes(4 * 1200)).ok());
  ASSERT_TRUE(sender.send(kStream, 2, false, frameBytes(3 * 1200)).ok());
  (void)taken();
  sender.resend(kWire, {{1, 0, 0, true}});
  EXPECT_TRUE(taken().empty());
  EXPECT_EQ(sender.counters().resendOverBudget, 1u);
  sender.resend(kWire, {{2, 0, 0, true}});
  EXPECT_EQ(taken().size(), 3u);

  clock.advance(500ms);
  ASSERT_TRUE(sender.send(kStream, 3, false, frameBytes(3 * 1200)).ok());
  (void)taken();
  clock.advance(400ms);  // 0.90 s: 150 + 3,375 bytes
  sender.resend(kWire, {{3, 0, 0, true}});
  EXPECT_TRUE(taken().empty());
  clock.advance(25ms);  // 0.925 s: 3,618.75 bytes
  sender.resend(kWire, {{3, 0, 0, true}});
  EXPECT_EQ(taken().size(), 3u);
  EXPECT_EQ(sender.counters().resent, 6u);
  EXPECT_EQ(sender.counters().resendOverBudget, 2u);
}

TEST_F(VideoSend, FramesAreKeptFor600msOnceThePeerSendsFeedback) {
  ASSERT_TRUE(sender.send(kStream, 1, false, frameBytes(100)).ok());  // no feedback yet
  feedback = 1;
  ASSERT_TRUE(sender.send(kStream, 2, false, frameBytes(100)).ok());
  ASSERT_TRUE(sender.send(kStream, 3, false, frameBytes(100)).ok());
  (void)taken();
  sender.resend(kWire, {{1, 0, 0, true}});
  EXPECT_EQ(sender.counters().resendNotKept, 1u);

  clock.advance(600ms);
  sender.resend(kWire, {{2, 0, 0, true}});
  EXPECT_EQ(taken().size(), 1u);
  clock.advance(1ms);
  sender.resend(kWire, {{3, 0, 0, true}});
  EXPECT_TRUE(taken().empty());
  EXPECT_EQ(sender.counters().resendNotKept, 2u);

  // A forgotten call keeps nothing and no marks; numbering goes on.
  ASSERT_TRUE(sender.send(kStream, 4, false, frameBytes(100)).ok());
  sender.keyframeAsked(kStream);
  sender.resetStates();
  sender.resend(kWire, {{4, 0, 0, true}});
  EXPECT_EQ(sender.counters().resendNotKept, 3u);
  ASSERT_TRUE(sender.send(kStream, 5, false, frameBytes(100)).ok());
  const auto got = taken();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got.back().seq, 5u);
}

}  // namespace
}  // namespace kandro::client
