// VideoSender: the send half of a call's video. Each encoded frame of an app
// stream is numbered, sealed whole when the call is encrypted, cut into
// fragments of 1,200 bytes (at most 64) and put on the client's video send
// queue. It keeps one send state per app stream id: after the queue
// overflowed it drops delta frames until a keyframe comes, after an oversize
// frame it refuses delta frames until a keyframe comes, and it reports a
// keyframe the peer asked for. Once the peer has sent media feedback, the
// frames of the last 600 ms are kept so that fragments the peer reports
// missing can be sent again, within a byte budget of 10 % of the send rate.
//
// Thread safety: every member may be called from any thread. A stream's
// state lock is held for a whole send, resend or keyframe mark, so these run
// one at a time per stream; the state map has its own lock, never held while
// a state lock is taken. The counters are atomics.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "internal/concurrency/clock.h"
#include "internal/errors/result.h"
#include "internal/logger/logger.h"
#include "pkg/frame/frame.h"
#include "pkg/frame/media_feedback.h"
#include "sdk/client/calls/call_crypto.h"

namespace kandro::client {

// The four outcomes of a video send that callers tell apart.
KANDRO_SENTINEL inline const Error ErrVideoFrameEmpty =
    errors::sentinel("client: video frame payload is empty");
KANDRO_SENTINEL inline const Error ErrVideoFrameTooLarge =
    errors::sentinel("client: video frame exceeds max fragmentable size");
KANDRO_SENTINEL inline const Error ErrVideoQueueFull =
    errors::sentinel("client: video frame dropped, the queue is full");
KANDRO_SENTINEL inline const Error ErrVideoKeyframeWanted =
    errors::sentinel("client: video frame dropped, a keyframe is wanted");
KANDRO_SENTINEL inline const Error ErrVideoKeyframeAsked =
    errors::sentinel("client: video frame sent, a keyframe was asked for");

inline constexpr size_t kVideoFragmentBytes = 1200;
inline constexpr size_t kVideoMaxFragments = 64;
inline constexpr size_t kVideoMaxFrameBytes = kVideoFragmentBytes * kVideoMaxFragments;  // 76,800

// The client's video send queue. `push` never fails: a full queue drops its
// oldest frame instead.
struct VideoSendQueue {
  std::function<void(frame::FramePtr)> push;
  std::function<size_t()> queued;
  // Takes every queued video frame out (of any stream).
  std::function<std::vector<frame::FramePtr>()> takeAll;
  size_t capacity = 128;
};

// What the sender asks of the send-rate regulator.
struct VideoRegulatorHooks {
  // An encoded frame was over the size the call can send.
  std::function<void()> frameTooLarge;
  std::function<bool()> congested;
  // The current video target, bit/s.
  std::function<uint64_t()> current;
};

struct VideoSendEnv {
  CallCrypto& crypto;
  concurrency::Clock& clock;
  std::shared_ptr<logger::Logger> logger;
  uint32_t streamSalt = 0;
  VideoSendQueue queue;
  VideoRegulatorHooks regulator;
  // Media feedback reports received from the peer in the current call.
  std::function<uint32_t()> feedbackGot;
};

// The video send counters of the current call.
struct VideoSendCounters {
  std::atomic<uint32_t> sent{0}, dropped{0}, resent{0}, keyframes{0}, keyframesAsked{0},
      framesTooLarge{0}, keyframesTooLarge{0}, keyframeBytesMax{0}, resendRefusedCongested{0},
      resendNotKept{0}, resendOverBudget{0};
};

class VideoSender {
 public:
  explicit VideoSender(VideoSendEnv env) : env_(std::move(env)) {}
  VideoSender(const VideoSender&) = delete;
  VideoSender& operator=(const VideoSender&) = delete;

  // One encoded frame of the app's stream. Success and
  // ErrVideoKeyframeAsked mean the frame went out; every other error means
  // nothing of it was queued.
  Status send(uint32_t stream, uint32_t pts, bool keyframe, std::span<const uint8_t> data);
  // Sends again the kept fragments that one NACK report names (wire stream
  // id of this client's stream). Refused entries only raise counters.
  void resend(uint32_t wire, const std::vector<frame::MediaNackFrame>& entries);
  // The peer asked for a keyframe on the app's stream.
  void keyframeAsked(uint32_t stream);
  // Whether the app's stream has a send state.
  bool hasState(uint32_t stream) { return state(stream, false) != nullptr; }
  // The call's stream was forgotten: every state drops its kept frames,
  // budget and marks; frame numbering goes on.
  void resetStates();

  VideoSendCounters& counters() { return counters_; }

  static constexpr concurrency::Duration kKeepFor = std::chrono::milliseconds(600);
  static constexpr uint64_t kResendFloorBitrate = 300'000;

 private:
  struct KeptFrame {
    uint32_t seq = 0, pts = 0;
    bool keyframe = false, sealed = false;
    std::vector<uint8_t> data;
    concurrency::TimePoint at;
  };
  struct State {
    std::mutex mu;
    uint32_t seq = 0;
    bool skipping = false, tooLarge = false, keyframeAsked = false;
    std::deque<KeptFrame> sent;  // oldest first
    double resendBudget = 0;
    std::optional<concurrency::TimePoint> resendAt;
  };
  std::shared_ptr<State> state(uint32_t stream, bool create);
  void remember(State& s, const KeptFrame& f, std::span<const uint8_t> body);
  void queueFragment(uint32_t wire, const KeptFrame& f, size_t index, size_t count,
                     std::span<const uint8_t> body);
  Error crowded() const;
  size_t queueRoom() const;

  VideoSendEnv env_;
  VideoSendCounters counters_;
  std::mutex mapMu_;
  std::map<uint32_t, std::shared_ptr<State>> states_;  // by app stream id; guarded by mapMu_
};

}  // namespace kandro::client
