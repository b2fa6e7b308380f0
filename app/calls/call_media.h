// `CallMedia`: the media side of `CallViewModel`, owned by it: the engines
// made once for the model, the start and the stop of a call's media, the two
// watchdogs every start arms (no media at all, then silence mid-call), the
// received frames on their way to the jitter buffer and the video decoder,
// and the controls' state (the microphone's mute, the speaker's mode, the
// camera) with what the running call's media tell (the microphone's
// silence, the call's security as the SDK reports it).
//
// From `start` to `stop` a call has one audio engine (the capture path plus
// the player: the `CallAudioGraph`), the audio capture engine sending the
// microphone, a jitter buffer decoding the peer's audio, and for a video call
// the camera's capture engine and a decoder of the peer's video (the
// `CallVideo`). Decoded audio is scheduled on the player within a 600 ms
// budget.
//
// Thread safety: main thread only, with these exceptions: the frame handlers
// of `addFrameEvents` run on the SDK's received-media thread and only read
// the media generation under its own lock before queueing a copy of a video
// frame to the main thread (audio goes on to the jitter buffer there); the
// jitter buffer hands decoded audio over from its own thread the same way;
// the player's completions lower the backlog account on the speaker's thread
// (the account has its own lock).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include <QByteArray>
#include <QString>

#include "app/calls/call_audio_graph.h"
#include "app/calls/call_client.h"
#include "app/calls/call_links.h"
#include "app/calls/call_media_devices.h"
#include "app/calls/call_state.h"
#include "app/calls/call_video.h"
#include "app/calls/received_call_audio.h"
#include "app/media/audio/audio_playout_queue.h"
#include "app/state/state_clock.h"
#include "app/store/value.h"

namespace kandro::media {
class AudioCaptureEngine;
class AudioJitterBuffer;
}  // namespace kandro::media

namespace kandro::calls {

class CallMedia {
 public:
  static constexpr double kMediaStaleThresholdMs = 700.0;
  static constexpr double kNoMediaTimeoutSeconds = 10.0;
  static constexpr double kMidCallSilenceTimeoutSeconds = 25.0;
  static constexpr double kMidCallSilenceCheckInterval = 3.0;
  // From a call's media stop to handing what it freed back to the system:
  // time for the media threads to let go of what they held.
  static constexpr double kReleaseFreedMemorySeconds = 2.0;

  struct Inputs {
    // The microphone, speaker and camera; none: no media of their own.
    std::shared_ptr<CallMediaDevices> devices;
    // The monotonic clock of lateness and the drop lines; none: the steady
    // clock.
    std::function<std::chrono::steady_clock::time_point()> mediaClock;
    // Hands freed memory back to the system; none: `releaseFreedMemory()`.
    std::function<void()> releaseFreedMemory;
    // Hangs up the running call and ends it with the reason (the watchdogs).
    std::function<void(const QString& reason)> endWithHangUp;
    // The parent of the video handles the screens are given.
    QObject* handleParent = nullptr;
  };

  // Everything in `links` and `inputs` outlives the media.
  CallMedia(CallLinks links, Inputs inputs);
  ~CallMedia();

  // --- a call's media
  // Starts the media of a call of `kind` on `streamID` (this side's stream),
  // replacing those of a start without a stop.
  void start(const QString& kind, uint32_t streamID, CallClient& client);
  void stop();
  // Sets the client's received-media events.
  void addFrameEvents(CallEvents& events);
  // The received media (`generation` read when it arrived). Audio on any
  // thread (the SDK's media thread in a call), video on the main thread.
  void receiveAudioFrame(uint32_t streamID, uint32_t sequence, uint32_t timestampMs,
                         const QByteArray& bytes, int64_t generation);
  void receiveVideoFrame(uint32_t streamID, uint32_t timestampMs, bool isKeyframe,
                         const QByteArray& bytes, int64_t generation);

  // --- the controls: the mute pauses or resumes the microphone's tap; the
  // speaker goes quiet → loud → muted → quiet; the camera front → back → off.
  bool isMicMuted() const { return isMicMuted_; }
  void setMicMuted(bool on);
  void toggleMute();
  SpeakerMode speakerMode() const { return speakerMode_; }
  void setSpeakerMode(SpeakerMode mode);
  void cycleSpeakerMode();
  void cycleLocalVideo();

  // --- what the call's media tell
  const QString& callSecurity() const { return callSecurity_; }
  // Asks the SDK for the running call's security; "clear" without an answer.
  void refreshCallSecurity();
  bool microphoneSeemsSilent() const { return microphoneSeemsSilent_; }
  int64_t mediaGeneration() const { return mediaGeneration_; }
  bool didReceiveAnyMediaFrame() const { return didReceiveAnyMediaFrame_; }
  bool hasJitterBuffer() const { return jitterBuffer_ != nullptr; }
  media::AudioCaptureEngine* audioCaptureEngine() const { return audioCapture_.get(); }
  // The call's audio engine and its player.
  CallAudioGraph& audioGraph() { return *audioGraph_; }
  // The peer's audio on its way to the player: its stream, what it holds,
  // its backlog and its drop lines.
  ReceivedCallAudio& receivedAudio() { return *receivedAudio_; }
  // The camera's capture, the peer's decoder, the self-view's choice and
  // the lateness of the received pictures.
  CallVideo& video() { return *video_; }
  const CallVideo& video() const { return *video_; }

 private:
  void noMediaTimedOut(int64_t generation);
  void checkMidCallSilence(int64_t generation);
  void releaseFreedMemoryLater();
  void logAudioEnvironment();
  void logMediaTotals(const std::optional<media::AudioPlayoutQueue::Counters>& counters);
  // The media clock (lateness, drop lines), and in seconds (rebuild
  // spacing, drop lines).
  std::chrono::steady_clock::time_point mediaNow() const;
  double mediaSeconds() const;

  CallLinks links_;
  Inputs inputs_;
  // Work queued for the main thread runs only while this token lives.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool isMicMuted_ = false;
  SpeakerMode speakerMode_ = SpeakerMode::quiet;
  QString callSecurity_;
  bool microphoneSeemsSilent_ = false;

  int64_t mediaGeneration_ = 0;
  // A copy of `mediaGeneration_` for the SDK's media thread, shared with the
  // frame handlers so that they never touch the model there.
  struct GenerationShadow {
    std::mutex lock;
    int64_t value = 0;
  };
  std::shared_ptr<GenerationShadow> generationShadow_ = std::make_shared<GenerationShadow>();
  bool didReceiveAnyMediaFrame_ = false;
  std::optional<store::Date> lastMediaFrameAt_;

  // The media engines. The audio graph is declared before the capture
  // engine that taps its engine's input, so that it goes after it.
  std::unique_ptr<CallAudioGraph> audioGraph_;
  std::unique_ptr<media::AudioCaptureEngine> audioCapture_;
  std::unique_ptr<media::AudioJitterBuffer> jitterBuffer_;
  // The peer's audio from the SDK's media thread to the player; shared
  // with the frame handler and the jitter buffer's thread.
  std::shared_ptr<ReceivedCallAudio> receivedAudio_;
  std::unique_ptr<CallVideo> video_;

  state::TimerPtr noMediaWatchdog_;
  state::TimerPtr midCallSilenceTimer_;
};

}  // namespace kandro::calls
