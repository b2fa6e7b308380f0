// `CallViewModel`: the app's call model, made once by `AppModels` and kept for
// the life of the app. It holds the state of the one call that can exist at a
// time, publishes it through `CallSurface`, registers the call events on
// the current client, and runs every call operation: placing, acknowledging,
// consenting and cancelling outgoing calls; ringing, answering and declining
// incoming ones; the endings, the watchdogs and the call history row that
// every finished call leaves in the store.
//
// Every assignment of the state runs `setState`'s observer afterwards, which
// rings, plays the ringback, stamps the call's start and connect times and,
// at the end of a call, plays the end sound and records the history row.
//
// Time: every timer runs on the injected `state::StateClock`; a timer holds
// the model through a guard and does nothing once the model is gone.
//
// Media: from `startMedia` to `stopMedia` a call has one audio engine (the
// capture path plus the player), the audio capture engine sending the
// microphone, a jitter buffer decoding the peer's audio, and for a video call
// the camera's capture engine and a decoder of the peer's video (the
// model's `CallVideo`). Decoded audio is scheduled on the player within a 600 ms budget; the audio
// engine and its player are the call's `CallAudioGraph`.
//
// Thread safety: main thread only, with these exceptions: the frame handlers
// run on the SDK's received-media thread and only read the media generation
// under its own lock before queueing a copy of the frame to the main thread;
// the jitter buffer hands decoded audio over from its own thread the same
// way; the player's completions lower the backlog account on the speaker's
// thread (the account has its own lock).
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include <QtQml/qqmlregistration.h>
#include <QByteArray>
#include <QString>

#include "app/calls/call_audio_graph.h"
#include "app/calls/call_client.h"
#include "app/calls/call_drop_log.h"
#include "app/calls/call_history_writer.h"
#include "app/calls/call_media_devices.h"
#include "app/calls/call_sounds.h"
#include "app/calls/call_state.h"
#include "app/calls/call_surface.h"
#include "app/calls/call_video.h"
#include "app/calls/received_call_audio.h"
#include "app/media/audio/audio_playout_queue.h"
#include "app/media/video/local_preview_feed.h"
#include "app/media/video/remote_video_feed.h"
#include "app/state/state_clock.h"

namespace kandro::store {
class StorageService;
}
namespace kandro::media {
class AudioCaptureEngine;
class AudioJitterBuffer;
}  // namespace kandro::media

namespace kandro::calls {

using store::Date;

struct CallViewModelDeps {
  // Required; outlives the model.
  state::StateClock* clock = nullptr;
  // The store of the history rows; none: no history is written or counted.
  store::StorageService* storage = nullptr;
  // None: the app's sound module.
  std::shared_ptr<CallSounds> sounds;
  // This side's stream id of a call, never 0; none: uniform in 1 … 2^32-1.
  std::function<uint32_t()> newStreamId;
  // The client behind the object the root window hands to `attachClient`
  // (the chat view model); none or a null answer: no client.
  std::function<std::shared_ptr<CallClient>(QObject*)> clientOf;
  // Where a failed set-up of a call's own transport is reported (room id,
  // operation, reason); none: the model's log only.
  std::function<void(const QString&, const QString&, const QString&)> reportEscalation;
  // The monotonic clock of received-media lateness and the drop lines;
  // none: the steady clock.
  std::function<std::chrono::steady_clock::time_point()> mediaClock;
  // The microphone, speaker and camera of the calls; none: calls carry no
  // media of their own (received frames are still checked and counted).
  std::shared_ptr<CallMediaDevices> media;
  // Hands the memory an ended call freed back to the system, a moment after
  // its media stopped; none: `releaseFreedMemory()` (freed_memory.h).
  std::function<void()> releaseFreedMemory;
};

// The base class is named in full: the QML type description finds a type's
// base by its full name, and without it the QML tools see none of its members.
class CallViewModel final : public kandro::calls::CallSurface {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("the call model is made by the app")
  Q_PROPERTY(bool isMicMuted READ isMicMuted WRITE setMicMuted NOTIFY flagsChanged)
  Q_PROPERTY(
      bool isCallUIMinimized READ isCallUIMinimized WRITE setCallUIMinimized NOTIFY flagsChanged)
  Q_PROPERTY(QString callSecurity READ callSecurity NOTIFY flagsChanged)
  Q_PROPERTY(QString clearCallReason READ clearCallReasonText NOTIFY flagsChanged)
  Q_PROPERTY(QString clearIncomingCallID READ clearIncomingCallIDText NOTIFY flagsChanged)
  Q_PROPERTY(QString statusText READ statusText NOTIFY stateChanged)
  // The call of the screens: its ids, whether it carries video, the controls'
  // choices and the media the screens show.
  Q_PROPERTY(QString callID READ callIDText NOTIFY callStateChanged)
  Q_PROPERTY(QString roomID READ roomIDText NOTIFY callStateChanged)
  Q_PROPERTY(bool hasVideo READ stateHasVideo NOTIFY callStateChanged)
  Q_PROPERTY(int speakerMode READ speakerModeIndex NOTIFY flagsChanged)
  Q_PROPERTY(int localVideoMode READ localVideoModeIndex NOTIFY flagsChanged)
  Q_PROPERTY(bool microphoneSeemsSilent READ microphoneSeemsSilent NOTIFY flagsChanged)
  Q_PROPERTY(QString localCameraID READ localCameraIDText NOTIFY flagsChanged)
  Q_PROPERTY(kandro::media::VideoDecoderHandle* remoteVideo READ remoteVideo NOTIFY flagsChanged)
  Q_PROPERTY(
      kandro::media::CameraSessionHandle* cameraSession READ cameraSession NOTIFY flagsChanged)

 public:
  static constexpr double kMediaStaleThresholdMs = 700.0;
  static constexpr double kCancelRaceWindow = 10.0;
  static constexpr double kInviteAckTimeoutSeconds = 15.0;
  static constexpr double kNoMediaTimeoutSeconds = 10.0;
  static constexpr double kMidCallSilenceTimeoutSeconds = 25.0;
  static constexpr double kMidCallSilenceCheckInterval = 3.0;
  static constexpr double kRingTimeoutSeconds = 60.0;
  static constexpr double kReturnToIdleSeconds = 2.0;
  static constexpr double kReconnectHoldWindow = 3.0;
  static constexpr double kInviteHoldSeconds = 0.3;
  static constexpr double kRingDelaySeconds = 0.5;
  // From a call's media stop to handing what it freed back to the system:
  // time for the media threads to let go of what they held.
  static constexpr double kReleaseFreedMemorySeconds = 2.0;
  static constexpr double kCancelRetrySeconds = 0.1;

  // User texts of the endings.
  static const QString kCouldNotStart;
  static const QString kCouldNotReachServer;
  static const QString kConnectionLost;
  static const QString kNoMedia;
  static const QString kNoRoomToAnswer;

  explicit CallViewModel(CallViewModelDeps deps, std::shared_ptr<CallClient> client = nullptr,
                         QObject* parent = nullptr);
  ~CallViewModel() override;

  // --- state and published flags
  const CallState& callState() const { return state_; }
  bool isMicMuted() const { return isMicMuted_; }
  void setMicMuted(bool on);
  bool isCallUIMinimized() const { return isCallUIMinimized_; }
  void setCallUIMinimized(bool on);
  SpeakerMode speakerMode() const { return speakerMode_; }
  QString callSecurity() const { return callSecurity_; }
  const std::optional<QString>& clearCallReason() const { return clearCallReason_; }
  const std::optional<QString>& clearIncomingCallID() const { return clearIncomingCallID_; }
  // The two above for the screens: "" for none.
  QString clearCallReasonText() const { return clearCallReason_.value_or(QString()); }
  QString clearIncomingCallIDText() const { return clearIncomingCallID_.value_or(QString()); }
  // The current call runs unencrypted by the user's own choice: the caller
  // agreed before its invite left, or the callee answered a ringing call
  // shown as not encrypted. Neither is asked again once the call runs.
  bool clearCallAgreed() const { return clearCallAgreed_; }
  QString statusText() const { return state_.statusText(); }
  QString callIDText() const { return state_.info() ? state_.info()->callID : QString(); }
  QString roomIDText() const { return state_.info() ? state_.info()->roomID : QString(); }
  bool stateHasVideo() const { return state_.is(CallState::Case::active) && state_.hasVideo(); }
  int speakerModeIndex() const { return static_cast<int>(speakerMode_); }
  int localVideoModeIndex() const { return static_cast<int>(video_->mode()); }
  QString localCameraIDText() const { return video_->cameraID().value_or(QString()); }
  // The peer's video decoder as the screens pass it on; null while the call
  // has none.
  media::VideoDecoderHandle* remoteVideo() { return video_->remoteVideo(); }
  // The camera whose frames the self-view shows; null without a camera the
  // preview can follow.
  media::CameraSessionHandle* cameraSession() { return video_->cameraSession(); }
  // The clock of the model's timers, for the screens' own ticks.
  state::StateClock* clock() const { return deps_.clock; }
  bool callIsOutgoing() const { return callIsOutgoing_; }
  std::optional<Date> callStartedAt() const { return callStartedAt_; }
  std::optional<Date> connectedAt() const { return connectedAt_; }
  bool transportConnected() const { return transportConnected_; }
  bool answerPending() const { return answerPending_; }
  const std::set<QString>& joinedRoomIDs() const { return joinedRoomIDs_; }
  uint32_t localStreamID() const { return localStreamID_; }
  int64_t mediaGeneration() const { return mediaGeneration_; }
  bool didReceiveAnyMediaFrame() const { return didReceiveAnyMediaFrame_; }

  // --- media of the current call
  bool microphoneSeemsSilent() const { return microphoneSeemsSilent_; }
  bool hasJitterBuffer() const { return jitterBuffer_ != nullptr; }
  media::AudioCaptureEngine* audioCaptureEngine() const { return audioCapture_.get(); }
  // The call's audio engine and its player.
  CallAudioGraph& audioGraph() { return *audioGraph_; }
  const CallAudioGraph& audioGraph() const { return *audioGraph_; }
  // The peer's audio on its way to the player: its stream, what it holds,
  // its backlog and its drop lines.
  ReceivedCallAudio& receivedAudio() { return *receivedAudio_; }
  const ReceivedCallAudio& receivedAudio() const { return *receivedAudio_; }
  // The camera's capture, the peer's decoder, the self-view's choice and
  // the lateness of the received pictures.
  CallVideo& video() { return *video_; }
  const CallVideo& video() const { return *video_; }
  void setSpeakerMode(SpeakerMode mode);
  // The controls: the mute flips `isMicMuted` and pauses or resumes the
  // microphone's tap; the speaker goes quiet → loud → muted → quiet.
  Q_INVOKABLE void toggleMute();
  Q_INVOKABLE void cycleSpeakerMode();

  // --- client wiring
  void setClient(std::shared_ptr<CallClient> client) { client_ = std::move(client); }
  // Registers the call events on the current client; nothing without one.
  void attachClient();
  // The root window's form: the client behind `source` becomes the current
  // one (`CallViewModelDeps::clientOf`), then `attachClient()`; invites in
  // the next seconds are held as after a connect.
  void attachClient(QObject* source) override;
  // Receives every log line as "[Call] " + message (also on standard output).
  Q_INVOKABLE void log(const QString& message);

  // --- outgoing calls
  Q_INVOKABLE void startCall(const QString& peerID, const QString& roomID,
                             const QString& kind) override;
  void onInviteAck(const QString& callID, const QString& peerID, const QString& roomID,
                   const QString& kind);
  void handleConsentRequest(const QString& roomID, const QString& reason);
  Q_INVOKABLE void confirmClearCall();
  Q_INVOKABLE void cancelOutgoing();

  // --- incoming calls
  void onCallInvite(const QString& callID, const QString& peerID, const QString& roomID,
                    const QString& kind);
  void handleCallCancelled(const QString& callID, const QString& reason);
  Q_INVOKABLE void performAnswer();
  void answer() override { performAnswer(); }
  Q_INVOKABLE void decline() override;
  void joinCallMedia(const QString& callID);
  // The app state's connect handler, after every successful connect.
  void queryPushOriginCall();

  // --- endings
  Q_INVOKABLE void hangUp() override;
  // Counted in the model's store.
  int unseenMissedCallCount() const override;
  void transportDisconnected();
  void applyCallStatus(const QString& callID, const QString& status);
  void handleCallEnded(const QString& callID, const QString& reason);
  void handleCallTimeout(const QString& callID, const QString& reason);
  // The client's report that a call's own transport or its held invite
  // failed: logged and reported, then `handleEscalationFailure`.
  void handleEscalationFailed(const QString& roomID, const QString& operation,
                              const QString& reason);
  // Ends the current call with "connection_failed" when the report concerns
  // it: its room, or an empty room id. Nothing without a client.
  Q_INVOKABLE void handleEscalationFailure(const QString& roomID);

  // --- choices and security
  Q_INVOKABLE void refreshCallSecurity();
  Q_INVOKABLE void cycleLocalVideo();

  // --- received media (`generation` read when it arrived). Audio on any
  // thread (the SDK's media thread in a call), video on the main thread.
  void receiveAudioFrame(uint32_t streamID, uint32_t sequence, uint32_t timestampMs,
                         const QByteArray& bytes, int64_t generation);
  void receiveVideoFrame(uint32_t streamID, uint32_t timestampMs, bool isKeyframe,
                         const QByteArray& bytes, int64_t generation);

 signals:
  void flagsChanged();
  void callStateChanged();

 private:
  // Sets states no flow reaches (connecting) for the screens' tests.
  friend class CallStateDriver;

  // Runs `work` once after `seconds`; dropped with the model.
  void after(double seconds, std::function<void()> work);
  // The current client, or null when there is none or it is gone.
  CallClient* liveClient() const;

  void assignState(CallState next);
  void handleTransition(const CallState& from, const CallState& to);
  void scheduleReturnToIdle();
  void publishSurface();

  void joinRoom(const QString& roomID);
  void leaveCurrentRoom(const QString& roomID, CallClient* client);
  void armInviteAckWatchdog(const QString& roomID);
  void inviteAckTimedOut(const QString& roomID);

  void inviteWasEncrypted(const QString& callID);
  void releaseHeldInvite(const QString& callID, const QString& peerID, const QString& kind,
                         const CallInfo& info);
  bool endCallIfCurrent(const QString& callID, const QString& reason);
  void retryCancelledCallEnd(const QString& callID, const QString& reason, int attempt);
  void pruneRecentlyCancelledCallIDs();
  void ringTimedOut(const QString& callID);

  void endCallForConnectionLoss();
  void endCallForNoMedia();
  void endWithHangUp(const QString& reason);
  void noMediaTimedOut(int64_t generation);
  void checkMidCallSilence(int64_t generation);

  void startMedia(const QString& kind);
  void stopMedia();
  void releaseFreedMemoryLater();
  void makeMediaEngines();
  void logAudioEnvironment();
  void logMediaTotals(const std::optional<media::AudioPlayoutQueue::Counters>& counters);
  // The media clock in seconds (rebuild spacing, drop lines).
  double mediaSeconds() const;
  uint32_t chooseStreamId();
  std::chrono::steady_clock::time_point mediaNow() const;

  CallViewModelDeps deps_;
  std::shared_ptr<CallSounds> sounds_;
  std::shared_ptr<CallClient> client_;

  CallState state_;
  bool isMicMuted_ = false;
  bool isCallUIMinimized_ = false;
  SpeakerMode speakerMode_ = SpeakerMode::quiet;
  QString callSecurity_;
  std::optional<QString> clearCallReason_;
  std::optional<QString> clearIncomingCallID_;
  bool clearCallAgreed_ = false;

  bool callIsOutgoing_ = false;
  std::optional<Date> callStartedAt_;
  std::optional<Date> connectedAt_;
  Date lastConnectedAt_;
  // The history rows of the calls; `historyWritten` after each one saved.
  CallHistoryWriter history_;
  bool transportConnected_ = false;
  bool answerPending_ = false;

  std::set<QString> joinedRoomIDs_;
  // Cancels given before the invite's acknowledgement, per room, oldest
  // first: each is sent with the call id of the next acknowledgement of its
  // room.
  std::map<QString, std::deque<QString>> pendingCancels_;
  std::map<QString, Date> recentlyCancelledCallIDs_;
  // Counts the endings; a return to idle acts only on its own ending.
  uint64_t endingNumber_ = 0;

  uint32_t localStreamID_ = 0;
  int64_t mediaGeneration_ = 0;
  // A copy of `mediaGeneration_` for the SDK's media thread, shared with the
  // frame handlers so that they never touch the model there.
  struct GenerationShadow {
    std::mutex lock;
    int64_t value = 0;
  };
  std::shared_ptr<GenerationShadow> generationShadow_ = std::make_shared<GenerationShadow>();
  bool didReceiveAnyMediaFrame_ = false;
  std::optional<Date> lastMediaFrameAt_;

  // The media engines. The audio graph is declared before the capture
  // engine that taps its engine's input, so that it goes after it.
  std::unique_ptr<CallAudioGraph> audioGraph_;
  std::unique_ptr<media::AudioCaptureEngine> audioCapture_;
  std::unique_ptr<media::AudioJitterBuffer> jitterBuffer_;
  // The peer's audio from the SDK's media thread to the player; shared
  // with the frame handler and the jitter buffer's thread.
  std::shared_ptr<ReceivedCallAudio> receivedAudio_;
  bool microphoneSeemsSilent_ = false;
  std::unique_ptr<CallVideo> video_;

  state::TimerPtr inviteAckWatchdog_;
  state::TimerPtr noMediaWatchdog_;
  state::TimerPtr midCallSilenceTimer_;
  // One-shot work (holds, retries, ring timeouts, returns to idle).
  std::list<state::TimerPtr> oneShots_;
};

}  // namespace kandro::calls
