// Calls: the client's call part. It owns what the frame dispatch keeps for
// call signalling and media control (types 64 to 79): the repeat record of
// each call, the answers this device gave, and one ordered event queue per
// call, and it handles those frames before the app's call listeners hear of
// them. The call operations themselves arrive with the calls work; their
// places are marked in call_owners_pending.cpp.
//
// Thread safety: every member may be called from any thread. The repeat and
// answer tables have their own locks; queueMu_ guards only the queue map.
// Frames are handled on the transport's reading task; listeners run on the
// call's own queue (tasks of the client's task group).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "internal/concurrency/timer_queue.h"
#include "internal/logger/logger.h"
#include "pkg/frame/frame.h"
#include "sdk/client/calls/call_state.h"
#include "sdk/client/core/call_dispatch_queue.h"
#include "sdk/client/core/frame_routes.h"
#include "sdk/client/core/hooks.h"

namespace kandro::client {

// What the call part uses of the client that owns it; every reference must
// outlive the Calls object.
struct CallsEnv {
  Hooks& hooks;
  std::shared_ptr<logger::Logger> logger;
  concurrency::TimerQueue& timers;
  // Starts a background task of the client; false once the client closes.
  CallDispatchQueue::Spawner spawn;
  // Reports a fault (exception) of the named callback.
  std::function<void(std::string_view name, std::string_view what)> logFault;
  // The salt of this client's outgoing media stream ids.
  uint32_t streamSalt = 0;
};

class Calls {
 public:
  explicit Calls(CallsEnv env) : env_(std::move(env)) {}
  Calls(const Calls&) = delete;
  Calls& operator=(const Calls&) = delete;

  // Registers the call signalling and media control frames with handleFrame.
  void ownFrames(FrameRoutes& routes);
  // One call signalling or media control frame.
  void handleFrame(const frame::Frame& f);

  // Runs the events of one call one after another, in arrival order; an
  // event without a call id runs on a task of its own.
  void dispatchEvent(const std::string& callID, std::string name, std::function<void()> work);
  // True when this signalling type was already delivered for the call (and
  // records it otherwise); a call without an id never repeats.
  bool dedupFrame(const std::string& callID, frame::FrameType type) {
    return dedup_.seen(callID, type);
  }
  // Forgets the call's repeat record after sdk.client.call_dedup_clear_delay.
  void clearDedupDeferred(const std::string& callID);
  PendingAnswerTable& pendingAnswers() { return pendingAnswers_; }
  uint32_t streamSalt() const { return env_.streamSalt; }

  // Video send statistics (more counters arrive with calls).
  void countVideoSendFailure(bool tooLarge) {
    videoSendFailed_.fetch_add(1);
    if (tooLarge) videoTooLarge_.fetch_add(1);
  }

 private:
  void handleStatus(const frame::Frame& f);
  // Call operations that the calls work fills in (call_owners_pending.cpp
  // until it exists).
  void noteInvite(std::string_view payload);
  void lateInviteCrypto(const std::string& callID);
  void clearMediaTransport(const std::string& callID);
  void forgetCall(const std::string& callID, uint32_t keptStreamID);
  void forgetCallRoom(const std::string& roomID);
  void handleRedirect(const frame::Frame& f);
  void handleKeyframeRequest(const frame::Frame& f);
  void handleMediaFeedback(const frame::Frame& f);

  CallsEnv env_;
  CallDedupTable dedup_;
  PendingAnswerTable pendingAnswers_;
  std::mutex queueMu_;
  std::map<std::string, std::shared_ptr<CallDispatchQueue>> queues_;  // guarded by queueMu_
  std::atomic<uint32_t> videoSendFailed_{0};
  std::atomic<uint32_t> videoTooLarge_{0};
};

}  // namespace kandro::client
