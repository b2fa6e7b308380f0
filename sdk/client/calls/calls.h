// Calls: the client's call part. It owns what the frame dispatch keeps for
// call signalling and media control (types 64 to 79): the repeat record of
// each call, the answers this device gave, and one ordered event queue per
// call, and it handles those frames before the app's call listeners hear of
// them. It also holds the layer under every call: the call-encryption state
// (call_crypto.h) with the sending and taking of call keys, the call
// connections (call_escalations.h) and the move of a lagging call to QUIC
// (call_move.h), the call signalling operations (call_signalling.cpp,
// call_consent.cpp), the redirect of a call this device answered
// (call_redirect.cpp), the call legs (call_streams.cpp), and the quality of
// a call's media: loss repair, receive admission and keyframe requests
// (call_video_receive.cpp), media feedback and the send-rate regulator
// (call_feedback.cpp) and the call's figures (call_stats_client.cpp).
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
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/concurrency/clock.h"
#include "internal/concurrency/timer_queue.h"
#include "internal/logger/logger.h"
#include "pkg/frame/frame.h"
#include "pkg/frame/records_call.h"
#include "pkg/frame/records_message.h"
#include "sdk/client/calls/call_crypto.h"
#include "sdk/client/calls/call_escalations.h"
#include "sdk/client/calls/call_legs.h"
#include "sdk/client/calls/call_move.h"
#include "sdk/client/calls/call_state.h"
#include "sdk/client/calls/call_stats.h"
#include "sdk/client/calls/quality/media_feedback_reporter.h"
#include "sdk/client/calls/quality/send_rate_regulator.h"
#include "sdk/client/calls/quality/video_admission.h"
#include "sdk/client/calls/quality/video_repair.h"
#include "sdk/client/calls/video_reassembler.h"
#include "sdk/client/calls/video_send.h"
#include "sdk/client/core/call_dispatch_queue.h"
#include "sdk/client/core/frame_routes.h"
#include "sdk/client/core/hooks.h"

namespace kandro::client {

class DeviceKeyManager;

KANDRO_SENTINEL inline const Error ErrAudioFrameEmpty =
    errors::sentinel("client: audio frame payload is empty");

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

  // Call encryption. The clock of the call state; the key manager (none
  // while end-to-end encryption is off); an unsealed direct message through
  // the outbox; the signed-in user; whether the server's HELLO announced
  // "e2ee_call".
  concurrency::Clock* clock = &concurrency::Clock::system();
  std::function<std::shared_ptr<DeviceKeyManager>()> keys;
  std::function<Status(const std::string& target, const std::string& kind,
                       std::span<const uint8_t> body)>
      sendPlain;
  std::function<std::string()> selfID;
  std::function<bool()> serverE2EECall;

  // Call quality. Whether the server's HELLO announced "keyframe_request"
  // and "media_feedback"; sends a frame on a request of its own on the main
  // transport, false when the transport offers no such send.
  std::function<bool()> serverKeyframes;
  std::function<bool()> serverFeedback;
  std::function<bool(const frame::Frame&)> sendApart;
};

class Calls {
 public:
  explicit Calls(CallsEnv env);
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
  // The calls that have an event queue (an ended call's goes with its repeat
  // record, once its events have run).
  size_t eventQueueCount();
  PendingAnswerTable& pendingAnswers() { return pendingAnswers_; }
  uint32_t streamSalt() const { return env_.streamSalt; }

  // --- call encryption (call_crypto.h; call_keys_send.cpp, call_keys_take.cpp) ---
  CallCrypto& crypto() { return crypto_; }
  // Whether a call to the peer is encrypted: a key manager exists, the
  // server announced call encryption and the peer's record is held.
  bool encryptsCallTo(const std::string& peer);
  // Begins the call's encryption and sends the own key to the peer's devices
  // on a background task; a failed beginning leaves no trace.
  void startCallCrypto(const std::string& callID, const std::string& peer, uint32_t ownWire);
  // Seals the own key to the peer's devices not yet sealed to and sends it.
  // `tries` looks for the peer's record every 300 ms; `sendTries` retries a
  // packet that could not be sealed or sent, 300 ms apart.
  void sendCallKey(const std::string& callID, int tries, int sendTries = kCallKeySendTries);
  // Sends the own key of every call with the peer to its new devices.
  void resealCallKeys(const std::string& peer);
  // An incoming "e2e_call" message; `rechecks` counts the 300 ms looks for
  // the sender's record already spent on it.
  void takeCallKey(const frame::MessageHeader& header, std::span<const uint8_t> body,
                   int rechecks = 0);
  // The invite's payload noted; the caller of an encrypted call asked early.
  void noteCallInvite(std::string_view payload) { noteInvite(payload); }
  // An invite given by its fields (one learned elsewhere), noted as the frame
  // dispatch notes a received one; nothing is noted when a field is not
  // valid UTF-8.
  void noteCallInvite(const std::string& callID, const std::string& callerID, bool e2e);

  static constexpr int kCallKeyTries = 6;
  static constexpr int kCallKeySendTries = 6;
  static constexpr int kCallKeyRechecks = 6;
  static constexpr concurrency::Duration kCallKeyRetry = std::chrono::milliseconds(300);

  // --- call connections and the move to QUIC (call_connections.cpp) ---
  // Wires the call connections once the client's life exists (from the
  // client's constructor).
  void wireEscalations(CallEscalationsEnv env);
  CallEscalations& escalations() { return *escalations_; }
  VideoReassembler& reassembler() { return reassembler_; }
  CallMove& callMove() { return *move_; }
  // Closes every call connection (client close).
  void closeEscalations();
  // One audio feedback window (own receive statistics or the peer's report).
  void noteCallDelay(int32_t delayOverMs, bool incoming, int64_t intervalMs) {
    (void)move_->noteCallDelay(delayOverMs, incoming, intervalMs);
  }
  // (room, operation, error text) of a call whose signalling found no way out.
  void OnCallEscalationFailed(
      std::function<void(const std::string&, const std::string&, const std::string&)> h);

  // --- call signalling (call_signalling.cpp, call_consent.cpp) ---
  // Stream ids are the app's; the wire carries them XOR streamSalt.
  // Places a call: the invite goes out now, or is held until the callee's
  // keys arrive or the user consents to a clear call.
  Status startCall(const std::string& callee, const std::string& room, const std::string& kind);
  Status answerCall(const std::string& callID, const std::string& room, const std::string& kind,
                    uint32_t stream);
  Status joinCallMedia(const std::string& callID, const std::string& room, uint32_t stream);
  // Never fails: the close goes out on a background task, then `done` runs.
  Status hangUp(uint32_t stream, std::function<void()> done = nullptr);
  Status cancelCall(const std::string& callID, const std::string& room, const std::string& reason);
  Status queryCallStatus(const std::string& callID);
  // Sends the room's held invite the user agreed to place unencrypted.
  Status confirmClearCall(const std::string& room);
  // (room, reason) of a held invite that waits for the user's consent.
  void OnCallNeedsConsent(std::function<void(const std::string&, const std::string&)> h);
  void clearPendingAnswer(const std::string& callID);

  // --- call legs (call_streams.cpp); stream ids on the wire ---
  // Notes the stream of the call; every other stream is forgotten first.
  void noteCallStream(uint32_t wire, const std::string& room, const std::string& callID);
  // Forgets the stream and clears the per-call state; `endCrypto` ends the
  // stream's call encryption too.
  void forgetCallStreamFor(uint32_t wire, bool endCrypto);
  std::optional<CallLeg> onlyCallLeg() const { return legs_.only(); }
  bool sendsStream(uint32_t wire) const { return legs_.has(wire); }
  std::vector<CallLeg> callLegs() const { return legs_.all(); }
  // After the main connection came back: joins each call on it again.
  void resumeCalls();

  // --- call audio (call_media.cpp) ---
  // (wire stream id, header, opened unit) of one received audio unit.
  using AudioHandler =
      std::function<void(uint32_t, const frame::MediaHeader&, std::span<const uint8_t>)>;
  // Numbers, seals when the call is encrypted, and queues one audio unit.
  Status sendAudioFrame(uint32_t stream, uint32_t pts, std::span<const uint8_t> data);
  void OnAudioFrame(AudioHandler h);
  // One received audio or video frame (from the media loop).
  void handleMediaFrame(const frame::Frame& f);
  uint64_t audioReceived() const { return audio_.received.load(); }
  // One audio unit went on the send queue, which then held `depth` units
  // (after dropping its oldest when `dropped`).
  void countAudioQueued(size_t depth, bool dropped) { audio_.noteQueued(depth, dropped); }

  // --- call video (call_media.cpp, video_send.h) ---
  // (wire stream id, header, keyframe, opened frame) of one received frame.
  using VideoHandler =
      std::function<void(uint32_t, const frame::MediaHeader&, bool, std::span<const uint8_t>)>;
  // Hands the client's video send queue to the video sender (from the
  // client's constructor, before any send).
  void wireVideo(VideoSendQueue queue);
  // Numbers, seals when the call is encrypted, cuts and queues one encoded
  // frame; see VideoSender::send for the outcomes.
  Status sendVideoFrame(uint32_t stream, uint32_t pts, bool keyframe,
                        std::span<const uint8_t> data);
  // Fragments the peer reported missing on this client's wire stream.
  void resendVideo(uint32_t wire, const std::vector<frame::MediaNackFrame>& entries) {
    video_->resend(wire, entries);
  }
  void OnVideoFrame(VideoHandler h);
  VideoSender& videoSender() { return *video_; }
  // The send-rate regulator: the app's bitrate ranges start it, the peer's
  // reports drive it.
  VideoRegulator& regulator() { return *regulator_; }
  // The encoder target the app polls: our send queue's drops of the call
  // are told to the regulator first.
  VideoTarget videoTarget();
  // Media feedback reports from the peer in the current call.
  std::atomic<uint32_t>& callFeedbackGot() { return callFeedbackGot_; }

  void countVideoSendFailure(bool tooLarge) {
    videoSendFailed_.fetch_add(1);
    if (tooLarge) videoTooLarge_.fetch_add(1);
  }

  // --- call quality (call_video_receive.cpp, call_feedback.cpp, call_stats_client.cpp) ---
  // The figures of the current call; changes nothing.
  CallStats callStats() const;
  // Sends one media feedback about the received stream `stream` to the peer.
  void sendMediaFeedback(const frame::MediaFeedback& fb, uint32_t stream);
  // Asks the sender of the received stream `stream` for a keyframe.
  void requestKeyframe(uint32_t stream);

 private:
  void handleStatus(const frame::Frame& f);
  void noteInvite(std::string_view payload);
  void lateInviteCrypto(const std::string& callID);
  void clearMediaTransport(const std::string& callID);
  void forgetCall(const std::string& callID, uint32_t keptStreamID);
  void forgetCallRoom(const std::string& roomID);
  // Takes the ended call's event queue out of the map once it has run dry.
  // Called with queueMu_ held.
  void dropQueueOnceIdle(const std::string& callID, const CallDispatchQueue* queue);
  // A redirect of a call this device answered (call_redirect.cpp).
  void handleRedirect(const frame::Frame& f);
  void handleKeyframeRequest(const frame::Frame& f);
  void handleMediaFeedback(const frame::Frame& f);

  Status sendInvite(const std::string& callee, const std::string& room, const std::string& kind);
  void decideHeldInvite(const std::string& callee, const std::string& room, const std::string& kind,
                        const std::shared_ptr<HeldInvite>& held);
  std::string clearCallReason(const std::string& callee);
  void reportCallFailed(const std::string& room, const std::string& operation,
                        const std::string& reason);
  void raiseEscalationFailed(const std::string& room, const std::string& operation,
                             const std::string& err);
  // A frame of a call stream: its media transport, the room's call
  // connection (which becomes the stream's) or straight on the main one.
  Status sendStreamFrame(const std::string& room, uint32_t wire, frame::FramePtr f,
                         const std::string& operation);
  // Sends the frame on the room's call connection on a background task;
  // `retire` closes that connection afterwards.
  void handToEscalation(const std::string& room, frame::FramePtr f, const std::string& operation,
                        bool retire, std::shared_ptr<EscalatedTransport> t = nullptr);

  // A received video fragment: reassembled, then (while loss repair and
  // receive admission take every frame as it comes) opened and handed over.
  void handleVideoFragment(const frame::Frame& f, const frame::MediaHeader& h,
                           std::span<const uint8_t> body);
  void repairVideo(uint32_t wire, const frame::MediaHeader& h,
                   std::optional<VideoReassembler::Frame> whole);
  void deliverVideo(uint32_t wire, HeldVideoFrame frame);
  void repairTimeout();
  void armRepairTimer(concurrency::Duration delay);
  void stopRepairTimer();
  void noteAudioArrival(uint32_t wire, const frame::MediaHeader& h);
  void noteVideoFragment(uint32_t wire, const frame::MediaHeader& h, uint8_t ext, size_t size);
  void sendReport(const std::optional<TakenReport>& taken);
  // A control frame of the call on `wire`: its media transport unless the
  // main connection is WebSocket or gRPC; else the main connection, apart
  // from the queues when `apart` and the transport can.
  void sendControl(uint32_t wire, frame::FramePtr f, bool apart);
  // Takes and zeroes the per-call figures (steps of the forget sequence).
  CallEndFigures takeCallFigures();
  void writeSummaries(const CallEndFigures& end);
  void deliverOpened(uint32_t wire, const frame::MediaHeader& h, bool keyframe,
                     std::vector<uint8_t> bytes);
  // Opens a sealed unit and hands every unit it releases to the callback of
  // the unit's own kind.
  void openAndHand(MediaUnit unit);

  void retryCallKey(const frame::MessageHeader& header, std::vector<uint8_t> body, int rechecks);

  CallsEnv env_;
  CallCrypto crypto_;
  VideoReassembler reassembler_;
  std::unique_ptr<CallEscalations> escalations_;
  std::unique_ptr<CallMove> move_;
  std::mutex failedMu_;
  std::function<void(const std::string&, const std::string&, const std::string&)>
      onEscalationFailed_;  // guarded by failedMu_
  std::function<void(const std::string&, const std::string&)> onNeedsConsent_;  // failedMu_
  // Serialises every step on a held invite (decision, consent, cancel).
  std::mutex inviteMu_;
  CallLegTable legs_;
  uint32_t nextMediaSeq(uint32_t stream);
  std::mutex mediaMu_;
  std::map<uint32_t, uint32_t> mediaSeq_;  // by app stream id; guarded by mediaMu_
  AudioHandler onAudio_;                   // guarded by mediaMu_
  VideoHandler onVideo_;                   // guarded by mediaMu_
  std::unique_ptr<VideoSender> video_;
  std::atomic<uint32_t> callFeedbackGot_{0};
  CallAudioCounters audio_;
  std::atomic<uint32_t> asksSent_{0};
  std::atomic<uint32_t> asksGot_{0};
  // Call quality. Lock order: repair lock, then the admission lock, then the
  // call encryption's record lock; repairTimerMu_ is taken under the repair
  // lock and never the other way round.
  VideoReceives receives_;
  std::unique_ptr<VideoRepair> repair_;
  std::unique_ptr<MediaFeedbackReporter> feedback_;
  std::unique_ptr<VideoRegulator> regulator_;
  std::mutex repairTimerMu_;
  concurrency::TimerQueue::TimerId repairTimer_ = 0;  // guarded by repairTimerMu_
  CallDedupTable dedup_;
  PendingAnswerTable pendingAnswers_;
  std::mutex queueMu_;
  std::map<std::string, std::shared_ptr<CallDispatchQueue>> queues_;  // guarded by queueMu_
  std::atomic<uint32_t> videoSendFailed_{0};
  std::atomic<uint32_t> videoTooLarge_{0};
};

}  // namespace kandro::client
