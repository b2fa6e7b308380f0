// Receive admission and loss repair on a seeded lossy link (loss, delay,
// jitter that reorders fragments and frames), driven on a manual clock: a
// sender cuts 30 frames per second into fragments, keeps them for resends and
// answers NACKs and keyframe requests that travel back over a lossy link of
// their own; the receiver joins, repairs and admits them. The app must see
// frames in order and unchanged, and repair must show more frames than
// taking them as they complete.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

#include "pkg/frame/frame_types.h"
#include "pkg/frame/media_feedback.h"
#include "sdk/client/calls/quality/keyframe_request.h"
#include "sdk/client/calls/quality/lossy_link_for_test.h"
#include "sdk/client/calls/quality/repair_rig_for_test.h"

namespace kandro::client {
namespace {

using std::chrono::milliseconds;
using testsupport::LinkSettings;
using testsupport::LossyLink;
using testsupport::RepairRig;

constexpr uint32_t kStream = 0x77;
constexpr size_t kFragmentBytes = 1200;
constexpr auto kFrameEvery = std::chrono::microseconds(33'333);
constexpr auto kVideoFor = std::chrono::seconds(20);
constexpr auto kDrainFor = std::chrono::seconds(2);

struct Fragment {
  uint32_t seq;
  uint8_t ext;
  std::vector<uint8_t> bytes;
};

struct Control {
  frame::FrameType type;  // 78 keyframe request, 79 media feedback
  std::vector<uint8_t> payload;
};

uint8_t frameByte(uint32_t seq, size_t i) { return static_cast<uint8_t>(seq * 131 + i * 7); }

// The sending side: numbered frames, a keyframe every 3 s or when asked,
// every frame kept so that NACKed fragments can be sent again.
class Sender {
 public:
  explicit Sender(uint32_t seed) : rng_(seed) {}

  std::vector<Fragment> nextFrame() {
    const uint32_t seq = ++seq_;
    const bool key = seq % 90 == 1 || keyframeAsked_;
    keyframeAsked_ = false;
    const size_t size = key ? 14'000 : std::uniform_int_distribution<size_t>(2'000, 8'000)(rng_);
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = frameByte(seq, i);
    sentBytes_[seq] = bytes;
    std::vector<Fragment> out;
    const size_t n = (size + kFragmentBytes - 1) / kFragmentBytes;
    for (size_t i = 0; i < n; ++i) {
      const auto from = bytes.begin() + static_cast<ptrdiff_t>(i * kFragmentBytes);
      const auto to = i + 1 == n ? bytes.end() : from + kFragmentBytes;
      out.push_back(Fragment{seq,
                             testsupport::fragmentExt(static_cast<uint8_t>(i), i + 1 == n, key),
                             std::vector<uint8_t>(from, to)});
    }
    kept_[seq] = out;
    return out;
  }

  // The fragments a control frame from the receiver asks for again.
  std::vector<Fragment> take(const Control& c) {
    std::vector<Fragment> out;
    if (c.type == frame::FrameKeyframeRequest) {
      const std::string_view text(reinterpret_cast<const char*>(c.payload.data()),
                                  c.payload.size());
      const auto req = readKeyframeRequest(text);
      if (req.action == KeyframeRequestRead::Action::SendKeyframe && req.stream == kStream) {
        keyframeAsked_ = true;
        ++keyframeAsks;
      }
      return out;
    }
    const auto head = frame::MediaFeedbackHead(c.payload);
    if (!head || head->Header.StreamID != kStream) return out;
    const auto fb = frame::DecodeMediaFeedback(head->Body);
    if (!fb || fb->Kind != "nack") return out;
    ++nacksGot;
    for (const auto& entry : fb->Frames) {
      auto it = kept_.find(entry.Seq);
      if (it == kept_.end()) continue;
      for (size_t i = 0; i < it->second.size(); ++i) {
        const bool wanted = entry.Whole || (i < 64 && (entry.Missing >> i & 1) != 0) ||
                            (entry.From != 0 && i >= entry.From);
        if (wanted) out.push_back(it->second[i]);
      }
    }
    resent += out.size();
    return out;
  }

  const std::vector<uint8_t>& bytesOf(uint32_t seq) const { return sentBytes_.at(seq); }
  uint32_t frames() const { return seq_; }

  uint32_t keyframeAsks = 0;
  uint32_t nacksGot = 0;
  size_t resent = 0;

 private:
  std::mt19937 rng_;
  uint32_t seq_ = 0;
  bool keyframeAsked_ = false;
  std::map<uint32_t, std::vector<uint8_t>> sentBytes_;
  std::map<uint32_t, std::vector<Fragment>> kept_;
};

struct LinkRun {
  uint32_t sent = 0;
  size_t shown = 0;
  RepairCounts repair;
  RepairLosses losses;
  VideoReceives::Counts admitted;
  size_t asks = 0;
};

// Runs 20 s of video and 2 s more for what is in flight; every frame the app
// is shown is checked against what was sent.
LinkRun runLink(LinkSettings forward, LinkSettings back, uint32_t seed, RepairPath path) {
  RepairRig rig;
  Sender sender(seed);
  LossyLink<Fragment> media(forward, seed * 2 + 1);
  LossyLink<Control> control(back, seed * 2 + 2);
  const auto end = rig.t0 + kVideoFor;
  auto nextFrame = rig.t0;
  size_t asksSent = 0;

  auto sendNack = [&](const VideoRepair::Nack& n) {
    if (n.frames.empty()) return;
    auto payload = frame::EncodeMediaFeedback("room", n.stream, nackFeedback(n.frames));
    EXPECT_TRUE(payload.ok());
    if (payload.ok()) control.send(rig.clock.now(), Control{frame::FrameMediaFeedback, *payload});
  };

  for (;;) {
    std::optional<concurrency::TimePoint> at;
    auto consider = [&](std::optional<concurrency::TimePoint> t) {
      if (t && (!at || *t < *at)) at = t;
    };
    if (nextFrame < end) consider(nextFrame);
    consider(media.nextArrival());
    consider(control.nextArrival());
    consider(rig.due);
    if (!at || *at > end + kDrainFor) break;
    rig.clock.advance(*at - rig.clock.now());
    const auto now = rig.clock.now();

    if (rig.due && *rig.due <= now) {
      rig.due.reset();
      sendNack(rig.repair.timeout(now));
    } else if (media.nextArrival() && *media.nextArrival() <= now) {
      Fragment f = media.pop();
      sendNack(rig.fragment(kStream, f.seq, f.ext, std::move(f.bytes), path));
    } else if (control.nextArrival() && *control.nextArrival() <= now) {
      for (auto& f : sender.take(control.pop())) media.send(now, std::move(f));
    } else {
      for (auto& f : sender.nextFrame()) media.send(now, std::move(f));
      nextFrame += kFrameEvery;
    }
    // Admission asked for a keyframe while frames were handed on.
    for (; asksSent < rig.asks.size(); ++asksSent) {
      auto payload = keyframeRequestPayload("room", kStream);
      EXPECT_TRUE(payload.ok());
      if (!payload.ok()) continue;
      control.send(now, Control{frame::FrameKeyframeRequest,
                                std::vector<uint8_t>(payload->begin(), payload->end())});
    }
  }

  uint32_t last = 0;
  for (const auto& s : rig.shown) {
    EXPECT_GT(s.seq, last) << "frames shown out of order";
    last = s.seq;
    EXPECT_EQ(s.bytes, sender.bytesOf(s.seq)) << "frame " << s.seq << " changed";
  }
  for (size_t i = 1; i < rig.asks.size(); ++i) {
    EXPECT_GE(rig.asks[i] - rig.asks[i - 1], std::chrono::seconds(2)) << "keyframe asks too close";
  }
  LinkRun run;
  run.sent = sender.frames();
  run.shown = rig.shown.size();
  run.repair = rig.repair.counts();
  run.losses = rig.repair.losses();
  run.admitted = rig.admission.counts();
  run.asks = rig.asks.size();
  if (!rig.shown.empty()) {
    // Every number between the first and the last frame shown was either
    // shown or counted lost.
    EXPECT_EQ(run.admitted.delivered + run.admitted.lost,
              rig.shown.back().seq - rig.shown.front().seq + 1);
    EXPECT_EQ(run.admitted.delivered, run.shown);
  }
  return run;
}

TEST(VideoLink, CleanAndReorderingLinksShowEveryFrame) {
  struct Case {
    const char* name;
    LinkSettings link;
  };
  const Case cases[] = {
      {"no loss, fixed delay", {0, milliseconds(20), {}}},
      // Fragments of one frame arrive in any order, and frames 33 ms apart
      // overtake each other.
      {"no loss, 50 ms delay with 25 ms jitter", {0, milliseconds(50), milliseconds(25)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const LinkRun run = runLink(c.link, c.link, 7, RepairPath::Repair);
    EXPECT_EQ(run.shown, run.sent);
    EXPECT_EQ(run.losses.unrepaired, 0u);
    EXPECT_EQ(run.admitted.lost, 0u);
    EXPECT_EQ(run.asks, 0u);
    // Late copies (a frame NACKed while only delayed, then sent again) may
    // be refused as late; the frame itself was shown once, in order.
  }
}

TEST(VideoLink, RepairShowsMoreFramesOnALossyLink) {
  struct Case {
    const char* name;
    LinkSettings forward;
    LinkSettings back;
    uint32_t seed;
  };
  const LinkSettings netem{0.05, milliseconds(50), milliseconds(10)};
  const Case cases[] = {
      {"5 % loss, 50 ms +- 10 ms, nothing lost on the way back",
       netem,
       {0, milliseconds(50), milliseconds(10)},
       1},
      {"5 % loss both ways", netem, netem, 2},
      {"10 % loss, 30 ms +- 10 ms, both ways",
       {0.10, milliseconds(30), milliseconds(10)},
       {0.10, milliseconds(30), milliseconds(10)},
       3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const LinkRun repaired = runLink(c.forward, c.back, c.seed, RepairPath::Repair);
    const LinkRun direct = runLink(c.forward, c.back, c.seed, RepairPath::Direct);
    EXPECT_GT(repaired.repair.repaired, 0u);
    EXPECT_GT(repaired.repair.nacks, 0u);
    // Taking frames as they complete loses every frame one fragment of
    // which is lost; repair gets most of them back (with NACKs and resends
    // lost too, and keyframes asked for, at least half on every seed tried).
    EXPECT_GT(direct.admitted.lost, 0u);
    EXPECT_LT(repaired.admitted.lost * 2, direct.admitted.lost);
    EXPECT_GT(repaired.shown, direct.shown);
    EXPECT_EQ(direct.repair, RepairCounts{});
  }
}

}  // namespace
}  // namespace kandro::client
